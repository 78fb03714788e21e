#pragma once

#include <QByteArrayView>
#include <QString>
#include <QVariantMap>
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
/// `whyNot` receives the reason for a file that is there but was refused. A file read
/// before is not read again while it is the same file, unchanged (device, inode, size,
/// modification and change times); the answer given then is given again.
std::optional<QVariantMap> readPropertyListDictionary(const QString& path,
                                                      QString* whyNot = nullptr);

} // namespace tarvel
