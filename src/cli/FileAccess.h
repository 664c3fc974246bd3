#pragma once

// qrx's messages around the file access it shares with the editor.

#include "Interchange.h"
#include "Storage.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qrx {

// A translation file, read under the lock. On failure, empty with *error set
// to the reason, without the path ("the file is in use by another
// program", "Cannot open file PATH: reason").
std::optional<std::string> ReadTranslationFile(const std::string &path, std::string *error,
                                               halvorn::storage::FileIdentity *identity = nullptr);

// Any file or stream whole (a PO, CSV or XLIFF file); *error names the path.
std::optional<std::string> ReadInputFile(const std::string &path, std::string *error);

// Replaces (or creates) a translation file as the editor does. With
// expected.known, a file that another program changed since is left alone.
// On failure *error is the whole message, naming the path.
bool WriteTranslationFile(const std::string &path, std::string_view data, std::string *error,
                          const halvorn::storage::FileIdentity &expected = {});

// The same for content made as it is written (see storage::ContentWriter).
bool WriteTranslationFile(const std::string &path, const halvorn::storage::ContentWriter &content,
                          std::string *error, const halvorn::storage::FileIdentity &expected = {});

// Writes the text that make produces to the file (replaced as the editor
// replaces files, once all of it is written) or, without a path or with
// "-", to standard output, flushed as it goes. Whole pieces of about a
// megabyte are passed on, so the text is never whole in memory. False with
// *error set when a write failed; what make writes after that is dropped.
bool WriteText(const std::optional<std::string> &path, const std::function<void(const TextOut &)> &make,
               std::string *error, const halvorn::storage::FileIdentity &expected = {});

}  // namespace qrx
