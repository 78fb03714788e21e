#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <optional>

namespace tarvel {

/// Light or dark, as the desktop asks applications to look.
enum class ColourScheme { noPreference, dark, light };

/// What the desktop says about how applications should look, for where Qt's platform
/// theme says nothing: desktops without a theme plugin for Qt, or with one that stays light.
class Appearance : public QObject
{
    Q_OBJECT
public:
    /// The desktop's colour scheme: its appearance setting where it has one, else what its
    /// theme's name says.
    virtual ColourScheme colourScheme() const = 0;
    /// The desktop's interface font, where it publishes one.
    virtual std::optional<QFont> desktopFont() const = 0;

Q_SIGNALS:
    /// The colour scheme or the font changed while Tarvel runs.
    void changed();
};

/// An appearance that says only what it is told, for tests and where nothing can be asked.
class FixedAppearance final : public Appearance
{
public:
    ColourScheme colourScheme() const override { return scheme; }
    std::optional<QFont> desktopFont() const override { return font; }
    /// Changes what it says and tells its listeners, as the desktop would.
    void set(ColourScheme newScheme, std::optional<QFont> newFont = std::nullopt)
    {
        scheme = newScheme;
        font = std::move(newFont);
        Q_EMIT changed();
    }

    ColourScheme scheme = ColourScheme::noPreference;
    std::optional<QFont> font;
};

} // namespace tarvel
