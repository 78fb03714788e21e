#pragma once

#include <QProxyStyle>
#include <functional>

class QStyleOptionMenuItem;

namespace tarvel {

/// The desktop's style with two changes for Tarvel's menu: the track line, once it has a
/// cover, is drawn with the 40-point cover and its title beside it (menus draw every icon
/// at one small size in one column, which would shrink the cover to a stamp), and a setting
/// shows a tick when on and nothing when off, rather than a box.
class MenuStyle final : public QProxyStyle
{
public:
    /// `isCoverLine` tells the track line with its cover from the other entries.
    MenuStyle(QStyle* base, std::function<bool(const QStyleOptionMenuItem&)> isCoverLine);

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    /// Space presses what Return presses, and the keys reach the lines that cannot be
    /// chosen (the patch section's status lines) so that they can be read, though choosing
    /// them does nothing.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override;

private:
    void drawEntry(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const;
    void drawTickedItem(const QStyleOptionMenuItem& item, QPainter* painter,
                        const QWidget* widget) const;
    /// The keys' place on a line that cannot be chosen, which the desktop's style draws
    /// without its highlight: a ring in the highlight colour, 3:1 against the menu.
    static void drawInactiveEntryFocus(const QStyleOptionMenuItem& item, QPainter* painter);

    std::function<bool(const QStyleOptionMenuItem&)> m_isCoverLine;
};

} // namespace tarvel
