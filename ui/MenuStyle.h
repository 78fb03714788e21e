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

private:
    void drawTickedItem(const QStyleOptionMenuItem& item, QPainter* painter,
                        const QWidget* widget) const;

    std::function<bool(const QStyleOptionMenuItem&)> m_isCoverLine;
};

} // namespace tarvel
