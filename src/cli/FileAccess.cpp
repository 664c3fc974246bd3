#include "FileAccess.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qrx {

namespace storage = halvorn::storage;

std::optional<std::string> ReadTranslationFile(const std::string &path, std::string *error,
                                               storage::FileIdentity *identity)
{
    std::string bytes;
    const storage::Outcome read = storage::ReadTranslationFile(path, bytes);
    if (read.status == storage::Status::InUse) {
        *error = read.reason();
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

std::optional<std::string> ReadInputFile(const std::string &path, std::string *error)
{
    std::string bytes;
    const storage::Outcome read = storage::ReadWholeStream(path, bytes);
    if (!read.ok()) {
        *error = "Cannot open file " + path + ": " + read.reason();
        return std::nullopt;
    }
    return bytes;
}

bool WriteTranslationFile(const std::string &path, std::string_view data, std::string *error,
                          const storage::FileIdentity &expected)
{
    const storage::Outcome written = storage::ReplaceTranslationFile(path, data, expected);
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

bool WriteStdout(std::string_view data, std::string *error)
{
    if (std::fwrite(data.data(), 1, data.size(), stdout) != data.size() || std::fflush(stdout) != 0) {
        *error = std::string("Cannot write to standard output: ") + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace qrx
