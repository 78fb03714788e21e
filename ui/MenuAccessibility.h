#pragma once

#include <QStyle>
#include <optional>

class QPainter;
class QStyleOptionMenuItem;

namespace tarvel {

/// What Tarvel's menu style answers differently from the desktop's, so that the keys reach
/// every line and do the same on every entry: Space presses what Return presses, and the
/// lines that cannot be chosen (the patch section's status lines) can still be moved to and
/// read, though choosing them does nothing.
std::optional<int> menuStyleHint(QStyle::StyleHint hint);

/// Marks the keys' place on a line that cannot be chosen, which the desktop's style draws
/// without its highlight: a ring in the highlight colour, 3:1 against the menu.
void drawInactiveEntryFocus(const QStyleOptionMenuItem& item, QPainter* painter);

/// Lets assistive tools tell a setting from a command: a menu's checkable entry is a check
/// box, checked or not, where Qt shows it as a plain entry while it is off. Safe to call
/// again.
void installMenuEntryAccessibility();

} // namespace tarvel
