/*
 * Puts command-line messages around the storage layer's reads and writes. Translation files are
 * read into one string, while input files come in pieces. Every write to a file ends in Report,
 * which turns the outcome into a result and a message. Text made on the fly first passes through
 * Gather, which hands large pieces to the file or to standard output.
 */
#include "FileAccess.h"

#include "TranslationDocument.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qrx {

namespace storage = halvorn::storage;

// Reading stops once end says that the last entry is complete. *identity is set only on success;
// handed to a later write as expected, it lets that write notice a change in between.
std::optional<std::string> ReadTranslationFile(const std::string &path, std::string *error,
                                               storage::FileIdentity *identity)
{
    std::string bytes;
    halvorn::TranslationFileEnd end;  // the bytes after the last entry are not read
    const storage::Outcome read =
        storage::ReadTranslationFile(path, bytes, [&end](std::string_view soFar) { return end.reached(soFar); });
    if (read.status == storage::Status::InUse) {
        *error = path + ": " + read.reason();
        return std::nullopt;
    }
    if (!read.ok()) {
        *error = "Cannot open file " + path + ": " + read.reason();
        return std::nullopt;
    }
    if (identity)
        *identity = read.identity;
    return bytes;
}

bool InputFileText::open(const std::string &path, std::string *error)
{
    path_ = path;
    const storage::Outcome opened = file_.open(path);
    if (!opened.ok()) {
        *error = "Cannot open file " + path + ": " + opened.reason();
        return false;
    }
    return true;
}

// next() returns text and no error, so a caller has to ask here after the last piece before
// trusting that the input was complete.
bool InputFileText::ok(std::string *error) const
{
    if (!file_.error())
        return true;
    *error = "Cannot read file " + path_ + ": " + file_.reason();
    return false;
}

namespace {

bool Report(const std::string &path, const storage::Outcome &written, std::string *error)
{
    switch (written.status) {
    case storage::Status::Ok:
        return true;
    case storage::Status::InUse:
        *error = path + ": " + written.reason();
        break;
    case storage::Status::Changed:
        *error = path + ": the file was changed by another program while this command ran; nothing was written";
        break;
    default:
        *error = "Cannot create file " + path + ": " + written.reason();
        break;
    }
    return false;
}

// Gathers small pieces of text into large ones for put, and remembers the
// first failure, after which nothing more is put.
class Gather {
public:
    static constexpr std::size_t kPiece = 1 << 20;

    explicit Gather(std::function<int(std::string_view)> put) : put_(std::move(put)) { buffer_.reserve(kPiece); }

    // Flushing before the buffer would pass kPiece keeps the pieces in order and the reserved
    // space sufficient: with 1,000,000 bytes held, 100,000 more exceed 1,048,576, so the held ones
    // go first. Text of kPiece or more skips the buffer.
    void add(std::string_view text)
    {
        if (error_)
            return;
        if (buffer_.size() + text.size() > kPiece)
            flush();
        if (text.size() >= kPiece) {
            // The flush above may just have failed.
            if (!error_)
                error_ = put_(text);
        } else {
            buffer_.append(text);
        }
    }
    // Must be called after the last add, or the text still held is lost. Returns the first error,
    // even one from an earlier piece.
    int flush()
    {
        if (!error_ && !buffer_.empty())
            error_ = put_(buffer_);
        buffer_.clear();
        return error_;
    }

private:
    std::function<int(std::string_view)> put_;
    std::string buffer_;
    int error_ = 0;
};

int PutStdout(std::string_view data)
{
    // Flushing each piece brings a failure out here. EIO stands in when errno is 0, since 0 would
    // mean success.
    if (std::fwrite(data.data(), 1, data.size(), stdout) != data.size() || std::fflush(stdout) != 0)
        return errno ? errno : EIO;
    return 0;
}

}  // namespace

bool WriteTranslationFile(const std::string &path, std::string_view data, std::string *error,
                          const storage::FileIdentity &expected)
{
    return Report(path, storage::ReplaceTranslationFile(path, data, expected), error);
}

bool WriteTranslationFile(const std::string &path, const storage::ContentWriter &content, std::string *error,
                          const storage::FileIdentity &expected)
{
    return Report(path, storage::ReplaceTranslationFile(path, content, expected), error);
}

bool WriteText(const std::optional<std::string> &path, const std::function<void(const TextOut &)> &make,
               std::string *error, const storage::FileIdentity &expected)
{
    if (path && *path != "-") {
        return WriteTranslationFile(
            *path,
            [&make](const std::function<int(std::string_view)> &write) {
                // Gather is made in here because write exists only during this call; the error
                // that flush returns tells the storage layer that the content failed.
                Gather out(write);
                make([&out](std::string_view piece) { out.add(piece); });
                return out.flush();
            },
            error, expected);
    }
    Gather out(PutStdout);
    make([&out](std::string_view piece) { out.add(piece); });
    if (const int e = out.flush()) {
        *error = std::string("Cannot write to standard output: ") + std::strerror(e);
        return false;
    }
    return true;
}

}  // namespace qrx
