/*
 * Draws menu entries on top of the desktop's style. `drawControl` lets `drawEntry` paint an entry
 * as a ticked setting, as the cover line or just as the desktop does, then adds a ring if the keys
 * rest on a disabled one. For the first two the base style paints a stripped copy of the entry,
 * which keeps its ground and highlight, and the tick or cover goes over it. `sizeFromContents`
 * measures the cover line with the constants `drawEntry` places it by, so the two must change
 * together.
 */
#include "MenuStyle.h"

#include "ui/MenuAppearance.h"
#include "ui/TrayPictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionMenuItem>
#include <utility>

namespace tarvel {

namespace {

// The cover line's own layout: the cover where the check marks of the other lines sit,
// the title after it.
constexpr int kCoverLeft = 6;
constexpr int kCoverPadding = 5;
constexpr int kCoverGap = 10;
constexpr int kCoverLineRight = 16;
constexpr int kMenuCoverSide = int(TrayPictures::menuCoverSide);
// Where the tick of a setting sits: the middle of the check-mark column.
constexpr qreal kTickCentre = 14;

} // namespace

// QProxyStyle takes ownership of `base`, so the caller must not delete it. `isCoverLine` is called
// without a test and must not be empty.
MenuStyle::MenuStyle(QStyle* base, std::function<bool(const QStyleOptionMenuItem&)> isCoverLine)
    : QProxyStyle(base), m_isCoverLine(std::move(isCoverLine))
{
}

QSize MenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                  const QWidget* widget) const
{
    const QSize base = QProxyStyle::sizeFromContents(type, option, size, widget);
    if (type != CT_MenuItem)
        return base;
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (!item || !m_isCoverLine(*item))
        return base;
    const QFontMetrics metrics(item->font);
    // Measured with the font and mnemonic flag used for drawing, so a doubled "&" counts as the
    // one that is shown.
    const int text =
        metrics.boundingRect(QRect(), Qt::TextSingleLine | Qt::TextShowMnemonic, item->text)
            .width();
    // With a cover of 40 and a text 100 wide this gives 6 + 40 + 10 + 100 + 16 = 172, and a height
    // of 40 + 2 * 5 = 50. The desktop's own width is kept where it is larger.
    const int width = kCoverLeft + kMenuCoverSide + kCoverGap + text + kCoverLineRight;
    return {std::max(base.width(), width), kMenuCoverSide + 2 * kCoverPadding};
}

int MenuStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                         QStyleHintReturn* returned) const
{
    // The second hint lets an entry be selected while disabled, the state `drawInactiveEntryFocus`
    // looks for.
    if (hint == SH_Menu_SpaceActivatesItem || hint == SH_Menu_AllowActiveAndDisabled)
        return 1;
    return QProxyStyle::styleHint(hint, option, widget, returned);
}

void MenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                            const QWidget* widget) const
{
    drawEntry(element, option, painter, widget);
    if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        item && element == CE_MenuItem)
        drawInactiveEntryFocus(*item, painter);
}

void MenuStyle::drawInactiveEntryFocus(const QStyleOptionMenuItem& item, QPainter* painter)
{
    if (!(item.state & State_Selected) || (item.state & State_Enabled) ||
        item.menuItemType == QStyleOptionMenuItem::Separator)
        return;
    // The Active group is named because a disabled entry's palette may otherwise give a greyed
    // highlight.
    const QColor mark = MenuAppearance::withContrast(
        item.palette.color(QPalette::Active, QPalette::Highlight),
        MenuAppearance::menuGround(item.palette), MenuAppearance::kMarkContrast);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(mark, 1.5));
    painter->setBrush(Qt::NoBrush);
    // The pen reaches 0.75 to either side of its path, so the ring's outer edge lies 1 inside the
    // entry at the sides and 0.5 at top and bottom, and nothing is painted outside the entry.
    painter->drawRoundedRect(QRectF(item.rect).adjusted(1.75, 1.25, -1.75, -1.25), 3, 3);
    painter->restore();
}

void MenuStyle::drawEntry(ControlElement element, const QStyleOption* option, QPainter* painter,
                          const QWidget* widget) const
{
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    // Tested before the cover line; a checkable entry that has an icon is not caught here.
    if (element == CE_MenuItem && item && item->checkType != QStyleOptionMenuItem::NotCheckable &&
        item->icon.isNull()) {
        drawTickedItem(*item, painter, widget);
        return;
    }
    if (element != CE_MenuItem || !item || !m_isCoverLine(*item)) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // The desktop draws the line's ground and its highlight; the cover and the title
    // go on top.
    QStyleOptionMenuItem ground = *item;
    // Emptied in the copy only, or the desktop would draw its own small icon and the title beneath
    // ours.
    ground.text.clear();
    ground.icon = QIcon();
    QProxyStyle::drawControl(element, &ground, painter, widget);

    const QRect& r = item->rect;
    const QRect cover(r.left() + kCoverLeft, r.top() + (r.height() - kMenuCoverSide) / 2,
                      kMenuCoverSide, kMenuCoverSide);
    // Asks for the picture in device pixels, so that the cover stays sharp on a scaled screen.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->drawPixmap(cover, item->icon.pixmap(cover.size(), ratio));

    // A disabled entry gets no highlight behind it, so highlighted text could be unreadable there.
    const bool selected = (item->state & State_Selected) && (item->state & State_Enabled);
    painter->save();
    painter->setFont(item->font);
    painter->setPen(item->palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    // QRect's right() is its last pixel, hence the + 1. In a line from 0 to 171 the cover takes 6
    // to 45, and the title starts at 56 and is 116 wide, up to 171.
    const QRect text(cover.right() + 1 + kCoverGap, r.top(), r.right() - cover.right() - kCoverGap,
                     r.height());
    painter->drawText(text,
                      Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine | Qt::TextShowMnemonic,
                      item->text);
    painter->restore();
}

// A setting drawn as menus on the desktop's other systems draw it.
void MenuStyle::drawTickedItem(const QStyleOptionMenuItem& item, QPainter* painter,
                               const QWidget* widget) const
{
    QStyleOptionMenuItem plain = item;
    // As an entry that cannot be checked, the copy gets no box or mark from the desktop's style.
    plain.checkType = QStyleOptionMenuItem::NotCheckable;
    plain.checked = false;
    QProxyStyle::drawControl(CE_MenuItem, &plain, painter, widget);
    if (!item.checked)
        return;
    const bool selected = (item.state & State_Selected) && (item.state & State_Enabled);
    QColor colour = item.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    if (!(item.state & State_Enabled))
        colour = item.palette.color(QPalette::Disabled, QPalette::Text);
    const QRect& r = item.rect;
    const QPointF centre(r.left() + kTickCentre, r.center().y() + 0.5);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(colour, 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath tick;
    tick.moveTo(centre + QPointF(-4.2, 0.2));
    tick.lineTo(centre + QPointF(-1.4, 3.0));
    tick.lineTo(centre + QPointF(4.2, -3.6));
    painter->drawPath(tick);
    painter->restore();
}

} // namespace tarvel
