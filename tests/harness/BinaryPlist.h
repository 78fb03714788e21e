#pragma once

// Header-only: bench_plist builds the same lists without linking the rest of the harness.
#include <QByteArray>
#include <QList>

namespace tarvel::test {

inline QByteArray bigEndian(quint64 value, int width)
{
    QByteArray out(width, '\0');
    for (int k = width - 1; k >= 0; --k, value >>= 8)
        out[k] = char(value & 0xff);
    return out;
}

/// A binary property list made of `objects` (encoded, references four bytes wide), the
/// first of them at the top.
inline QByteArray binaryPlist(const QList<QByteArray>& objects)
{
    QByteArray out = "bplist00";
    QByteArray table;
    for (const QByteArray& object : objects) {
        table += bigEndian(quint64(out.size()), 4);
        out += object;
    }
    const quint64 tableAt = quint64(out.size());
    out += table;
    out += QByteArray(6, '\0') + char(4) + char(4) + bigEndian(quint64(objects.size()), 8) +
           bigEndian(0, 8) + bigEndian(tableAt, 8);
    return out;
}

/// A binary dictionary {"k": outer}, where `outer` holds `width` references to one array of
/// `width` references to an empty array: width² objects once expanded. With 1000, about 8 KB
/// and a million objects.
inline QByteArray wideBinary(int width)
{
    const auto array = [width](quint64 ref) {
        QByteArray out = QByteArray("\xaf\x11", 2) + bigEndian(quint64(width), 2);
        for (int i = 0; i < width; ++i)
            out += bigEndian(ref, 4);
        return out;
    };
    return binaryPlist({QByteArray("\xd1") + bigEndian(1, 4) + bigEndian(2, 4), QByteArray("\x51k"),
                        array(3), array(4), QByteArray("\xa0")});
}

} // namespace tarvel::test
