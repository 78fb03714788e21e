/*
 * Converts between three forms of an accent: the stored optional code string, the swatch the
 * picker shows, and a QColor. The preset table ties the first two together: standardSwatches()
 * numbers its entries, currentSwatch() searches it for a stored code, and Swatch::name() uses the
 * index to find the label. The two conversions at the end work without the table, one reading a
 * code digit by digit and the other clamping and rounding each component.
 */
#include "AccentColours.h"

#include <QCoreApplication>
#include <cmath>

namespace tarvel {

const std::array<AccentPreset, 7>& presets()
{
    // Built on the first call, so returned references stay valid while the program runs.
    // QT_TRANSLATE_NOOP only marks the names for translation; Swatch::name() translates them at
    // each call, with the translators installed at that moment.
    static const std::array<AccentPreset, 7> table = {{
        {QStringLiteral(QT_TRANSLATE_NOOP("AccentColours", "Red")), QStringLiteral("#FF3B30")},
        {QStringLiteral(QT_TRANSLATE_NOOP("AccentColours", "Orange")), QStringLiteral("#FF9500")},
        {QStringLiteral(QT_TRANSLATE_NOOP("AccentColours", "Yellow")), QStringLiteral("#FFCC00")},
        {QStringLiteral(QT_TRANSLATE_NOOP("AccentColours", "Green")), QStringLiteral("#28CD41")},
        {QStringLiteral(QT_TRANSLATE_NOOP("AccentColours", "Blue")), QStringLiteral("#007AFF")},
        {QStringLiteral(QT_TRANSLATE_NOOP("AccentColours", "Purple")), QStringLiteral("#AF52DE")},
        {QStringLiteral(QT_TRANSLATE_NOOP("AccentColours", "Grey")), QStringLiteral("#8E8E93")},
    }};
    return table;
}

QString Swatch::name(const std::optional<QString>& accent) const
{
    switch (kind) {
    case Kind::colour:
        // The index is a plain public field, so it is checked before the table is read: -1 or 7
        // gives an empty name.
        if (index >= 0 && index < int(presets().size()))
            return QCoreApplication::translate("AccentColours",
                                               presets()[size_t(index)].name.toUtf8().constData());
        return {};
    case Kind::themeDefault:
        return QCoreApplication::translate("AccentColours", "Theme Default");
    case Kind::custom:
        // Without a custom colour set, the swatch opens the colour dialog.
        return currentSwatch(accent).kind == Kind::custom
                   ? QCoreApplication::translate("AccentColours", "Custom")
                   : QCoreApplication::translate("AccentColours", "Custom…");
    }
    return {};
}

QList<Swatch> standardSwatches()
{
    QList<Swatch> row{Swatch::themeDefault()};
    for (int i = 0; i < int(presets().size()); ++i)
        row.append(Swatch::colour(i));
    row.append(Swatch::custom());
    return row;
}

Swatch currentSwatch(const std::optional<QString>& accent)
{
    if (!accent)
        return Swatch::themeDefault();
    for (int i = 0; i < int(presets().size()); ++i) {
        if (accent->compare(presets()[size_t(i)].code, Qt::CaseInsensitive) == 0)
            return Swatch::colour(i);
    }
    // Whatever text matches no preset ends up here, even one that colourFromCode() rejects, such
    // as "#FFF".
    return Swatch::custom();
}

namespace {

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

int byteFromComponent(double component)
{
    if (!(component > 0.0)) // also catches NaN
        return 0;
    // Only the upper bound is left to cut: 1.2 becomes 255, while 0.5 gives 127.5 and rounds to
    // 128.
    return int(std::round(std::min(component, 1.0) * 255.0)); // std::round: half away from zero
}

} // namespace

std::optional<QColor> colourFromCode(const QString& code)
{
    // Exactly six ASCII hex digits: QString::toUInt would also take "0x", signs and spaces.
    const QStringView digits = code.startsWith(u'#') ? QStringView(code).mid(1) : QStringView(code);
    if (digits.size() != 6)
        return std::nullopt;
    unsigned value = 0;
    for (QChar c : digits) {
        const int d = hexDigit(c);
        if (d < 0)
            return std::nullopt;
        // Six digits of four bits fill 24 bits, so this cannot overflow. "#FF9500" becomes
        // 0xFF9500, split below into 255, 149 and 0.
        value = value * 16 + unsigned(d);
    }
    return QColor::fromRgb(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
}

std::optional<QString> codeFromColour(const QColor& colour)
{
    if (!colour.isValid())
        return std::nullopt;
    double components[3];
    if (colour.spec() == QColor::ExtendedRgb) {
        // Its components may lie outside 0...1; they are clamped below, not wrapped.
        components[0] = double(colour.redF());
        components[1] = double(colour.greenF());
        components[2] = double(colour.blueF());
    } else {
        // Read the 16-bit components exactly: toExtendedRgb() would pass them through
        // half-precision floats, which puts some colours near a rounding edge on the
        // wrong side of it.
        const QRgba64 rgb = colour.toRgb().rgba64();
        // An 8-bit value is widened by 257, and 65535 is 255 * 257, so it comes back unchanged:
        // 149 is held as 38293, and 38293 / 65535 * 255 is 149 again.
        components[0] = rgb.red() / 65535.0;
        components[1] = rgb.green() / 65535.0;
        components[2] = rgb.blue() / 65535.0;
    }
    return QString::asprintf("#%02X%02X%02X", byteFromComponent(components[0]),
                             byteFromComponent(components[1]), byteFromComponent(components[2]));
}

} // namespace tarvel
