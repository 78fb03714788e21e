#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <array>
#include <optional>

namespace tarvel {

/// One of the fixed accent colours offered in the picker.
struct AccentPreset
{
    QString name;
    QString code; ///< "#RRGGBB", upper case
};

/// The seven presets, in picker order; the index is part of `Swatch`.
const std::array<AccentPreset, 7>& presets();

/// What the accent picker shows and returns: a preset, the theme's own accent, or a colour
/// chosen in the colour dialog. The picker knows it as `AccentPickerView::Swatch`; it lives
/// here so that code without widgets can use it.
struct Swatch
{
    enum class Kind { colour, themeDefault, custom };
    Kind kind = Kind::themeDefault;
    int index = 0; ///< preset index, only for `colour`

    static Swatch colour(int presetIndex) { return {Kind::colour, presetIndex}; }
    static Swatch themeDefault() { return {Kind::themeDefault, 0}; }
    static Swatch custom() { return {Kind::custom, 0}; }

    /// The display text, given the current "accent" value.
    QString name(const std::optional<QString>& accent) const;

    bool operator==(const Swatch& other) const
    {
        return kind == other.kind && (kind != Kind::colour || index == other.index);
    }
};

/// Theme default, the seven presets in table order, then custom.
QList<Swatch> standardSwatches();

/// The swatch that the stored accent selects. Only a code with its "#" matches a preset.
Swatch currentSwatch(const std::optional<QString>& accent);

/// "#RRGGBB" or "RRGGBB" (either case) as an opaque sRGB colour; none for anything else.
std::optional<QColor> colourFromCode(const QString& code);

/// The colour as an upper-case "#RRGGBB" sRGB code, components clamped; none for an invalid
/// colour. Alpha is ignored.
std::optional<QString> codeFromColour(const QColor& colour);

} // namespace tarvel
