/*
 * Works out a palette and a font that keep the menu readable on whatever theme the desktop has.
 * Colours are judged by their WCAG contrast ratio, and one that falls short is moved toward black
 * or white by as little as will do. The palette starts from the theme's or from the built-in dark
 * one; its texts are corrected first, then the highlight together with the text on it. The
 * functions share no state, so applying them again after a desktop change starts afresh from the
 * application's values.
 */
#include "MenuAppearance.h"

#include <QApplication>
#include <QMenu>
#include <cmath>

namespace tarvel::MenuAppearance {

namespace {

double channel(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so black gives 0 and white 1. Alpha is ignored, so a translucent colour
// must be laid over its ground first.
double luminance(const QColor& c)
{
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
           0.0722 * channel(c.blueF());
}

// The result is opaque and the ground's own alpha is not looked at: black at alpha 0.5 over white
// gives a 0.5 grey.
QColor over(const QColor& top, const QColor& ground)
{
    const double a = top.alphaF();
    auto mix = [a](double t, double g) { return t * a + g * (1 - a); };
    return QColor::fromRgbF(float(mix(top.redF(), ground.redF())),
                            float(mix(top.greenF(), ground.greenF())),
                            float(mix(top.blueF(), ground.blueF())));
}

QColor mixed(const QColor& from, const QColor& to, double t)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t),
                            from.alphaF());
}

} // namespace

double contrast(const QColor& foreground, const QColor& background)
{
    // The 0.05 on both sides keeps the division defined for black and bounds the ratio: black on
    // white gives 1.05 / 0.05 = 21, equal colours give 1.
    const double a = luminance(over(foreground, background)) + 0.05;
    const double b = luminance(background) + 0.05;
    return a > b ? a / b : b / a;
}

QColor withContrast(const QColor& colour, const QColor& against, double ratio)
{
    if (contrast(colour, against) >= ratio)
        return colour;
    // Flattened first, so that the search starts from the colour as it is seen; the result is
    // therefore opaque, while a colour that already passes keeps its alpha.
    const QColor opaque = over(colour, against);
    const QColor black(Qt::black), white(Qt::white);
    // The better of the two reaches at least about 4.58:1 on any opaque ground, so both ratios
    // used here can be met. For a ratio out of reach, `high` stays at 1 and the target itself
    // comes out.
    const QColor target = contrast(black, against) >= contrast(white, against) ? black : white;
    // The least move that reaches the ratio, found by halving: contrast grows steadily
    // along the way from the colour to the far end.
    double low = 0, high = 1;
    for (int i = 0; i < 24; ++i) {
        const double t = (low + high) / 2;
        (contrast(mixed(opaque, target, t), against) >= ratio ? high : low) = t;
    }
    // `high` is the end that met the ratio; `low` lies just short of it.
    QColor out = mixed(opaque, target, high);
    out.setAlphaF(1.0f);
    return out;
}

QColor menuGround(const QPalette& palette)
{
    return palette.color(QPalette::Active, QPalette::Base).lighter(108);
}

bool isDark(const QPalette& palette)
{
    return palette.color(QPalette::Active, QPalette::Window).lightnessF() < 0.5;
}

QPalette lightPalette()
{
    // Qt's own light palette, the one it uses without a theme.
    QPalette p(QColor(0xEF, 0xEF, 0xEF));
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, Qt::black);
    p.setColor(QPalette::WindowText, Qt::black);
    p.setColor(QPalette::ButtonText, Qt::black);
    p.setColor(QPalette::Highlight, QColor(0x30, 0x8C, 0xC6));
    p.setColor(QPalette::HighlightedText, Qt::white);
    // Setting a colour without a group fills all groups, so the greyed colours must come after the
    // plain ones.
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0xBE, 0xBE, 0xBE));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0xBE, 0xBE, 0xBE));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0xBE, 0xBE, 0xBE));
    return p;
}

QPalette darkPalette()
{
    const QColor window(0x2F, 0x2F, 0x2F), text(0xEE, 0xEE, 0xEE);
    QPalette p(window);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::Base, QColor(0x26, 0x26, 0x26));
    p.setColor(QPalette::AlternateBase, QColor(0x2C, 0x2C, 0x2C));
    p.setColor(QPalette::Button, QColor(0x3A, 0x3A, 0x3A));
    for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText,
                      QPalette::BrightText, QPalette::ToolTipText})
        p.setColor(role, text);
    p.setColor(QPalette::ToolTipBase, QColor(0x3A, 0x3A, 0x3A));
    p.setColor(QPalette::Light, QColor(0x4A, 0x4A, 0x4A));
    p.setColor(QPalette::Midlight, QColor(0x3F, 0x3F, 0x3F));
    p.setColor(QPalette::Mid, QColor(0x24, 0x24, 0x24));
    p.setColor(QPalette::Dark, QColor(0x1C, 0x1C, 0x1C));
    p.setColor(QPalette::Shadow, QColor(0x10, 0x10, 0x10));
    p.setColor(QPalette::Highlight, QColor(0x3D, 0x7E, 0xC6));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x7E, 0xB6, 0xF0));
    p.setColor(QPalette::PlaceholderText, QColor(0x9A, 0x9A, 0x9A));
    for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x50, 0x50, 0x50));
    return p;
}

QPalette menuPalette(const QPalette& theme, ColourScheme scheme)
{
    QPalette p = theme;
    if (scheme == ColourScheme::dark && !isDark(theme))
        p = darkPalette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor ground = p.color(group, QPalette::Base).lighter(108);
        const QColor window = p.color(group, QPalette::Window);
        for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
            // Entries are drawn on the base, the custom rows on the window colour.
            QColor c = withContrast(p.color(group, role), ground, kTextContrast);
            // The window may differ from the ground, so passing on one is not enough. In the dark
            // palette the greyed 0x80 text has about 3.7:1 on the ground and is raised to 4.5,
            // which is only about 4.1:1 on the lighter window, so it moves again.
            c = withContrast(c, window, kTextContrast);
            p.setColor(group, role, c);
        }
        if (group == QPalette::Disabled)
            continue;
        QColor highlight = withContrast(p.color(group, QPalette::Highlight), ground, kMarkContrast);
        // Moved away from its text where that does not undo the mark; otherwise the text.
        const QColor text = p.color(group, QPalette::HighlightedText);
        // In the dark palette white on the highlight has about 4.2:1, so the highlight is darkened
        // to give 4.5; it still has about 3.2:1 against the ground and is kept.
        if (contrast(text, highlight) < kTextContrast) {
            const QColor deeper = withContrast(highlight, text, kTextContrast);
            if (contrast(deeper, ground) >= kMarkContrast)
                highlight = deeper;
            else
                p.setColor(group, QPalette::HighlightedText,
                           withContrast(text, highlight, kTextContrast));
        }
        p.setColor(group, QPalette::Highlight, highlight);
    }
    return p;
}

QFont menuFont(const QFont& themeMenu, const QFont& general, const std::optional<QFont>& desktop)
{
    if (themeMenu != general)
        return themeMenu;
    if (desktop)
        return *desktop;
    QFont font = general;
    constexpr qreal desktopDefault = 10;
    // A font sized in pixels reports -1 points and is left as it is; 9 points become 10.
    if (font.pointSizeF() > 0 && font.pointSizeF() < desktopDefault)
        font.setPointSizeF(desktopDefault);
    return font;
}

void apply(QMenu& menu, const Appearance& appearance)
{
    // Read from the application, not from the menu, whose own palette is the result of the last
    // call and would be corrected a second time.
    menu.setPalette(menuPalette(QApplication::palette("QMenu"), appearance.colourScheme()));
    menu.setFont(menuFont(QApplication::font("QMenu"), QApplication::font(),
                          appearance.desktopFont()));
}

} // namespace tarvel::MenuAppearance
