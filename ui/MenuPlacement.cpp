#include "MenuPlacement.h"

#include <algorithm>

namespace tarvel::MenuPlacement {

bool canPlaceOwnMenu(const QString& qtPlatform, const QString& sessionType,
                     const QString& waylandDisplay)
{
    return qtPlatform != QLatin1String("wayland") && !qtPlatform.startsWith(u"wayland-") &&
           sessionType.compare(QLatin1String("wayland"), Qt::CaseInsensitive) != 0 &&
           waylandDisplay.isEmpty();
}

QPoint menuPosition(QPoint click, QSize menu, const QRect& available)
{
    if (available.isEmpty())
        return click;
    // A click outside the work area is on a panel: the menu goes beside it, on the work
    // area's side, and stays within the work area along the panel.
    auto along = [](int at, int length, int first, int last) {
        return std::max(first, std::min(at, last - length + 1));
    };
    QPoint at = click;
    if (click.y() > available.bottom()) {
        at = {along(click.x(), menu.width(), available.left(), available.right()),
              available.bottom() - menu.height() + 1};
    } else if (click.y() < available.top()) {
        at = {along(click.x(), menu.width(), available.left(), available.right()), available.top()};
    } else if (click.x() < available.left()) {
        at = {available.left(),
              along(click.y(), menu.height(), available.top(), available.bottom())};
    } else if (click.x() > available.right()) {
        at = {available.right() - menu.width() + 1,
              along(click.y(), menu.height(), available.top(), available.bottom())};
    }
    return at;
}

} // namespace tarvel::MenuPlacement
