#pragma once

// Reading and writing whole translation files on disk. Two copies of the
// editor exclude each other on the same file: each holds an exclusive
// advisory lock on it while reading or writing. Saving goes through a
// temporary file in the same folder that replaces the old file only once
// everything was written, so a failed save leaves the old file as it was.

#include <QString>

#include <string>
#include <string_view>

namespace halvorn {

struct FileResult {
    bool ok = false;
    QString error;  // for the user: names the path; empty when ok
};

// Reads the whole file; on failure error is "Cannot open file <path>".
FileResult ReadWholeFile(const QString &path, std::string &bytes);

// Replaces the file with bytes; on failure error is
// "Cannot create file <path>: <reason>". An existing file keeps its
// permission bits; a symbolic link stays a link to the new contents.
FileResult WriteWholeFile(const QString &path, std::string_view bytes);

// For tests: make every later write fail once this many bytes have been
// written to a file (-1: never). Stands for a disk that fills up.
void SetWriteLimitForTesting(qint64 bytes);

}  // namespace halvorn
