#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <mutex>
#include <optional>

namespace tarvel {

/// Property lists larger than this are refused unread; a real `Info.plist` is a few
/// kilobytes of plain keys.
inline constexpr qint64 maxPropertyListSize = qint64(128) << 10;
/// Arrays and dictionaries nested deeper than this are refused before they are parsed.
inline constexpr int maxPropertyListNesting = 64;
/// Lists of more objects than this, counted as the parser makes them (a binary list's
/// shared objects once per reference), are refused before they are parsed: what parsing
/// costs grows with it.
inline constexpr int maxPropertyListObjects = 4096;

/// Parses a property list (XML or binary) whose top level is a dictionary. Absent when the
/// bytes are not one, or its top level is something else. Input too large or too deeply
/// nested for the parser is refused before it is parsed; `whyNot` then says why.
std::optional<QVariantMap> parsePropertyListDictionary(QByteArrayView bytes,
                                                       QString* whyNot = nullptr);

/// Reads a property-list dictionary from a file. Absent when the file is missing or
/// unreadable, is not a regular file, or `parsePropertyListDictionary` gives nothing.
/// `whyNot` receives the reason for a file that is there but was refused. Answers come from
/// `PropertyListCache::shared()`.
std::optional<QVariantMap> readPropertyListDictionary(const QString& path,
                                                      QString* whyNot = nullptr);

/// The answers of `readPropertyListDictionary`: a file read before is not read again while
/// it is the same file, unchanged (device, inode, size, modification and change times), and
/// its times were old enough at the read to tell a later change apart. File systems keep
/// times to a second or two (FAT to two), and even fine ones advance them a clock tick at a
/// time, so a file rewritten within that of the read, at the same size, looks the same: an
/// answer read that soon after a change is not kept.
class PropertyListCache
{
public:
    struct FileVersion
    {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modified = 0; ///< nanoseconds since the epoch
        qint64 changed = 0;  ///< moves on every write, even one that puts the old times back
        bool operator==(const FileVersion&) const = default;
    };
    using VersionOf = std::function<std::optional<FileVersion>(const QString& path)>;
    /// The wall clock, in nanoseconds since the epoch, as file times are.
    using Now = std::function<qint64()>;

    /// How far a file's times must lie behind the read for its answer to be kept.
    static constexpr qint64 timeResolution = qint64(2) * 1000 * 1000 * 1000;

    explicit PropertyListCache(VersionOf versionOf = statVersion, Now now = wallClock);
    std::optional<QVariantMap> read(const QString& path, QString* whyNot = nullptr);

    static PropertyListCache& shared();
    /// Replaces the clock; tests read files they have just written as if time had passed.
    void setNow(Now now);
    /// Of a regular file; absent for anything else.
    static std::optional<FileVersion> statVersion(const QString& path);
    static qint64 wallClock();

private:
    struct Answer
    {
        FileVersion version;
        std::optional<QVariantMap> dictionary;
        QString whyNot;
    };
    VersionOf m_versionOf;
    Now m_now;
    std::mutex m_lock;
    QHash<QString, Answer> m_answers;
};

} // namespace tarvel
