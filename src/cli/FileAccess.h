#pragma once

// qrx's messages around the file access it shares with the editor.

#include "Interchange.h"
#include "Input.h"
#include "Storage.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qrx {

// A translation file, read under the lock. On failure, empty with *error the
// whole message, which names the path once ("PATH: the file is in use by
// another program", "Cannot open file PATH: reason").
std::optional<std::string> ReadTranslationFile(const std::string &path, std::string *error,
                                               halvorn::storage::FileIdentity *identity = nullptr);

// An input file (PO, CSV, XLIFF) read a piece at a time: only a regular
// file is taken (see storage::InputFile).
class InputFileText : public InputText {
public:
    // On failure false, with *error the whole message, naming the path.
    bool open(const std::string &path, std::string *error);
    std::string_view next() override { return file_.next(); }
    bool rewind() override { return file_.rewind(); }
    // After the reading: false, with *error the message, if it failed.
    bool ok(std::string *error) const override;

private:
    std::string path_;
    halvorn::storage::InputFile file_;
};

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
