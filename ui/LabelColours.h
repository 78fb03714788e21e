#pragma once

#include <QColor>
#include <QPalette>

namespace tarvel::LabelColours {

// The desktop's label colours, as the text colour at falling strengths, so that light and
// dark palettes both work: primary text, secondary text, subtle fills and faint fills.
inline QColor withAlpha(const QPalette& palette, qreal alpha)
{
    // Always the active group: a view that stops taking clicks still draws its own colours
    // and dims itself as a whole.
    QColor c = palette.color(QPalette::Active, QPalette::WindowText);
    c.setAlphaF(float(alpha));
    return c;
}
inline QColor label(const QPalette& p)
{
    return withAlpha(p, 0.85);
}
inline QColor secondaryLabel(const QPalette& p)
{
    return withAlpha(p, 0.55);
}
inline QColor tertiaryLabel(const QPalette& p)
{
    return withAlpha(p, 0.26);
}
inline QColor quaternaryLabel(const QPalette& p)
{
    return withAlpha(p, 0.12);
}

} // namespace tarvel::LabelColours
