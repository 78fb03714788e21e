#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace tarvel {

/// A failed file operation: the error number and a description for people.
struct FileError {
    enum class Operation { read, write };
    Operation operation = Operation::read;
    int code = 0; ///< errno, or 0 when the failure has no error number (e.g. bad encoding)
    QString description;
};

/// Reads a whole file.
std::optional<FileError> readWholeFile(const QString& path, QByteArray& contents);

/// Replaces a file atomically: the bytes go to a new file beside it, which is then renamed
/// over it, so readers see the old or the new contents and never a mixture. The replaced
/// file's permission bits (and, where allowed, owner) are kept. On failure the old file is
/// untouched and nothing is left behind.
std::optional<FileError> writeFileAtomically(const QString& path, const QByteArray& contents);

} // namespace tarvel
