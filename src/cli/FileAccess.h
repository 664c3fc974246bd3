#pragma once

// qrx's messages around the file access it shares with the editor.

#include "Storage.h"

#include <optional>
#include <string>
#include <string_view>

namespace qrx {

// A translation file, read under the lock. On failure, empty with *error set
// to the reason, without the path ("the file is in use by another
// program", "Cannot open file PATH: reason").
std::optional<std::string> ReadTranslationFile(const std::string &path, std::string *error,
                                               halvorn::storage::FileIdentity *identity = nullptr);

// Any file or stream whole (a PO or CSV file); *error names the path.
std::optional<std::string> ReadInputFile(const std::string &path, std::string *error);

// Replaces (or creates) a translation file as the editor does. With
// expected.known, a file that another program changed since is left alone.
// On failure *error is the whole message, naming the path.
bool WriteTranslationFile(const std::string &path, std::string_view data, std::string *error,
                          const halvorn::storage::FileIdentity &expected = {});

// Writes data to standard output and flushes it; false on a write error.
bool WriteStdout(std::string_view data, std::string *error);

}  // namespace qrx
