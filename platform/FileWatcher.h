#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace tarvel {

/// Tells of changes to files and folders as they happen, on the main thread.
class FileWatcher
{
public:
    enum Change : unsigned {
        opened = 1u << 0,       ///< the file was opened; running a program opens its file
        entryAdded = 1u << 1,   ///< an entry was created in the folder or moved into it
        entryRemoved = 1u << 2, ///< an entry was deleted from the folder or moved out of it
        changed = 1u << 3,      ///< the file's attributes or its number of links changed
        gone = 1u << 4,         ///< the file itself was moved or deleted
        lost = 1u << 5,         ///< events were dropped; told to every watch whatever it asked for
        closed = 1u << 6,       ///< an opening of the file was closed
    };
    /// `changes` is a set of `Change`s; `name` is the entry's name for the entry changes.
    using Handler = std::function<void(unsigned changes, const QString& name)>;

    /// A watch lasts as long as this object.
    class Watch
    {
    public:
        virtual ~Watch() = default;
    };

    struct Result
    {
        std::unique_ptr<Watch> watch; ///< none when the watch could not be set
        int error = 0;                ///< then the `errno` that says why
    };

    virtual ~FileWatcher() = default;
    /// Watches the file or folder at `path` (a final symbolic link is followed) for `changes`.
    virtual Result watch(const QString& path, unsigned changes, Handler handler) = 0;
};

/// Why a watch could not be set, for the log.
QString watchErrorText(int error);

} // namespace tarvel
