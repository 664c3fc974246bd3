#pragma once

// Reading whole files and replacing them atomically.

#include <optional>
#include <string>
#include <string_view>

namespace qrx {

// The whole file, or empty with *error set to "Cannot open file PATH: reason".
std::optional<std::string> ReadWholeFile(const std::string &path, std::string *error);

// Replaces (or creates) the file with data: writes a temporary file in the
// same folder, flushes it to disk and renames it over the target, so that
// readers see either the old file or the complete new one. An existing
// file keeps its permission bits; a new one gets 0666 less the umask. On
// failure the target is untouched, the temporary file is removed and *error
// says what went wrong.
bool WriteFileAtomically(const std::string &path, std::string_view data, std::string *error);

// Writes data to standard output and flushes it; false on a write error.
bool WriteStdout(std::string_view data, std::string *error);

}  // namespace qrx
