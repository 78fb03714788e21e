/*
 * Turns the desktop's raw answers into Qt values: a portal variant or a theme name into a colour
 * scheme, a block of XSETTINGS bytes into a map, a font description into a QFont. The functions
 * fetch nothing and depend only on their arguments. The byte parser works through a local cursor
 * that moves forward with each successful read, so fields have to be taken in the order the format
 * lays them out.
 */
#include "DesktopSettings.h"

#include <QDBusArgument>
#include <QDBusVariant>
#include <QRegularExpression>
#include <QtEndian>

namespace tarvel::DesktopSettings {

ColourScheme colourSchemeFromPortal(const QVariant& value)
{
    // A `Read` answer of v(v(1)) takes two passes to reach the plain number 1, which is then read
    // as dark. The bound of four ends the loop on deeper nesting, and what is left then fails the
    // number check.
    QVariant v = value;
    // `Read` answers v(v(u)), `ReadOne` v(u), a signal v(u); a double gives them unwrapped.
    for (int depth = 0; depth < 4 && v.canConvert<QDBusVariant>() &&
                        v.metaType() == QMetaType::fromType<QDBusVariant>();
         ++depth)
        v = v.value<QDBusVariant>().variant();
    // QtDBus hands over structured values still packed as a QDBusArgument, which holds no plain
    // number.
    if (v.metaType() == QMetaType::fromType<QDBusArgument>())
        return ColourScheme::noPreference;
    bool ok = false;
    const uint scheme = v.toUInt(&ok);
    // toUInt() would accept the text "1" as well, so strings are turned away by their type.
    if (!ok || v.metaType() == QMetaType::fromType<QString>())
        return ColourScheme::noPreference;
    switch (scheme) {
    case 1:
        return ColourScheme::dark;
    case 2:
        return ColourScheme::light;
    default:
        return ColourScheme::noPreference;
    }
}

ColourScheme colourSchemeFromThemeName(const QString& name)
{
    // "dark" has to stand as a word of its own: "Arc-Dark" and "Adwaita:dark" match, while
    // "Arc-Darker" does not because letters follow.
    static const QRegularExpression dark(QStringLiteral("(^|[-_: ])dark($|[-_ ])"),
                                         QRegularExpression::CaseInsensitiveOption);
    return dark.match(name).hasMatch() ? ColourScheme::dark : ColourScheme::noPreference;
}

namespace {

/// Reads the property's fields in its own byte order, refusing to run past its end.
class Reader
{
public:
    explicit Reader(const QByteArray& data) : m_data(data) {}

    bool setOrder()
    {
        if (m_data.size() < 4)
            return false;
        // LSBFirst is 0, MSBFirst 1, as in X11's own byte-order byte.
        m_bigEndian = m_data[0] == 1;
        // The byte-order byte is followed by three unused ones, so the fields start at offset 4.
        m_at = 4;
        return true;
    }
    std::optional<quint32> card32()
    {
        // A read that would pass the end returns nothing and leaves the position where it was.
        if (m_at + 4 > m_data.size())
            return std::nullopt;
        const auto* p = reinterpret_cast<const uchar*>(m_data.constData() + m_at);
        m_at += 4;
        return m_bigEndian ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
    }
    std::optional<quint16> card16()
    {
        if (m_at + 2 > m_data.size())
            return std::nullopt;
        const auto* p = reinterpret_cast<const uchar*>(m_data.constData() + m_at);
        m_at += 2;
        return m_bigEndian ? qFromBigEndian<quint16>(p) : qFromLittleEndian<quint16>(p);
    }
    std::optional<quint8> card8()
    {
        if (m_at + 1 > m_data.size())
            return std::nullopt;
        return quint8(m_data[m_at++]);
    }
    /// `length` bytes, then the padding to four.
    std::optional<QByteArray> bytes(quint32 length)
    {
        // A length of 5 takes up (5 + 3) / 4 * 4 = 8 bytes. The sum is done in 64 bits because a
        // length near the top of quint32 would wrap to a small number and pass the check below.
        const qint64 padded = (qint64(length) + 3) / 4 * 4;
        if (m_at + padded > m_data.size())
            return std::nullopt;
        QByteArray out = m_data.mid(m_at, length);
        m_at += padded;
        return out;
    }
    bool skip(qint64 count)
    {
        if (m_at + count > m_data.size())
            return false;
        m_at += count;
        return true;
    }

private:
    // Held by reference, so the byte array must outlive the reader.
    const QByteArray& m_data;
    qint64 m_at = 0;
    bool m_bigEndian = false;
};

} // namespace

QHash<QString, QVariant> parseXSettings(const QByteArray& data)
{
    QHash<QString, QVariant> settings;
    Reader r(data);
    if (!r.setOrder())
        return settings;
    // The serial is read only to move past it to the count.
    const auto serial = r.card32();
    const auto count = r.card32();
    if (!serial || !count)
        return settings;
    // The count comes from the data itself. One that promises more entries than there are bytes
    // ends at the first read that runs out, keeping the entries before it.
    for (quint32 i = 0; i < *count; ++i) {
        const auto type = r.card8();
        if (!type || !r.skip(1))
            break;
        const auto nameLength = r.card16();
        if (!nameLength)
            break;
        const auto name = r.bytes(*nameLength);
        if (!name || !r.card32()) // the last change's serial
            break;
        const QString key = QString::fromUtf8(*name);
        if (*type == 0) {
            const auto value = r.card32();
            if (!value)
                break;
            // The 32 bits are taken as signed, so 0xFFFFFFFF becomes -1. A name that occurs twice
            // keeps its later value.
            settings.insert(key, qint32(*value));
        } else if (*type == 1) {
            const auto length = r.card32();
            const auto value = length ? r.bytes(*length) : std::nullopt;
            if (!value)
                break;
            settings.insert(key, QString::fromUtf8(*value));
        } else if (*type == 2) {
            if (!r.skip(8))
                break;
        } else {
            break; // an unknown type has an unknown length
        }
    }
    return settings;
}

std::optional<QFont> fontFromDescription(const QString& description)
{
    // The size is the number at the very end: "Noto Sans Bold 11" splits into "Noto Sans Bold" and
    // 11, and "Cantarell 11px" also captures the unit.
    static const QRegularExpression sized(QStringLiteral("^(.*?)[ ,]+([0-9]+(?:\\.[0-9]+)?)(px)?$"));
    const QRegularExpressionMatch m = sized.match(description.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const double size = m.captured(2).toDouble();
    if (size <= 0)
        return std::nullopt;
    // Pango lists the style after the family; Qt takes it as weight and slant.
    static const QRegularExpression styles(
        QStringLiteral("\\s+(Bold|Semi-Bold|Medium|Light|Italic|Oblique|Regular|Book)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    QString family = m.captured(1);
    QFont font;
    const QString lower = family.toLower();
    // The space before the word keeps a family whose name begins with it from being read as a
    // style.
    if (lower.contains(QLatin1String(" bold")))
        font.setWeight(QFont::Bold);
    if (lower.contains(QLatin1String(" italic")) || lower.contains(QLatin1String(" oblique")))
        font.setItalic(true);
    family.remove(styles);
    family = family.trimmed();
    if (family.isEmpty())
        return std::nullopt;
    font.setFamilies({family});
    // Points keep their fraction, whereas Qt's pixel sizes are whole numbers, so 11.5px becomes
    // 11.
    if (m.captured(3).isEmpty())
        font.setPointSizeF(size);
    else
        font.setPixelSize(int(size));
    return font;
}

} // namespace tarvel::DesktopSettings
