#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <sys/types.h>

namespace tarvel {

/// A failed file operation: the error number and a description for people.
struct FileError {
    enum class Operation { read, write };
    Operation operation = Operation::read;
    int code = 0; ///< errno, or 0 when the failure has no error number (e.g. bad encoding)
    QString description; ///< in English, as the log has it
    /// The file was replaced after it was read, so the new contents were not written.
    bool changedMeanwhile = false;
    /// What the description was made from, to show it in the user's language: a text marked
    /// with QT_TRANSLATE_NOOP("FileError", ...), the arguments for its placeholders and,
    /// with `systemMessage`, the system's message for `code` after them.
    const char* text = nullptr;
    QStringList arguments = {};
    bool systemMessage = false;

    /// The description in the user's language: the text's translation, and the system's
    /// message in the user's locale where Tarvel has a translation (in English where it has
    /// none, so that no line mixes two languages). The description itself without a text.
    QString displayed() const;
};

/// The C library's message for the error number `code`, in English whatever the locale.
QString englishSystemMessage(int code);

/// A failure described by `text` (marked with QT_TRANSLATE_NOOP("FileError", ...)), filled
/// with `arguments` and then, with `systemMessage`, the system's English message for `code`.
FileError fileError(FileError::Operation operation, int code, const char* text,
                    const QStringList& arguments = {}, bool systemMessage = false);

/// Which file a path named when it was read: the same inode, size and modification time
/// mean the same contents.
struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 modifiedNanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
};

/// Reads a whole regular file of at most `maxSize` bytes. Anything else (a FIFO, a device, a
/// folder) is refused without blocking, and so is a larger file, before it is read.
/// `identity`, when given, receives which file was read.
std::optional<FileError> readWholeFile(const QString& path, QByteArray& contents,
                                       qint64 maxSize = qint64(64) << 20,
                                       FileIdentity* identity = nullptr);

/// The names of the entries of the folder at `path`, hidden ones included, in the order the
/// file system gives them; the failure when it cannot be read (its `code` tells a missing
/// folder, ENOENT, from one that could not be opened for lack of files, EMFILE).
std::optional<FileError> listFolder(const QString& path, QStringList& names);

/// Replaces a file atomically: the bytes go to a new file beside it, which is then renamed
/// over it, so readers see the old or the new contents and never a mixture. The replaced
/// file's permission bits (and, where allowed, owner) are kept. On failure the old file is
/// untouched and nothing is left behind. With `expected`, the file is replaced only while it
/// is still the one that was read; otherwise the error has `changedMeanwhile` set.
std::optional<FileError>
writeFileAtomically(const QString& path, const QByteArray& contents,
                    const std::optional<FileIdentity>& expected = std::nullopt);

/// Removes the temporary files that an interrupted `writeFileAtomically` of `path` left
/// beside it. Only names of its own pattern, and only files old enough that no write
/// running now can own them.
void removeStaleTemporaries(const QString& path);

/// Runs between writing the new file aside and renaming it over the old one; for tests
/// that need something to happen at that moment. Empty by default.
void setBeforeReplaceHook(std::function<void(const QString& path)> hook);

} // namespace tarvel
