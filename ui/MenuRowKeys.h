#pragma once

class QKeyEvent;
class QWidget;

namespace tarvel {

/// Whether the key is one a drawn row takes for itself: Left, Right, Return, Enter, Space.
bool isRowKey(int key);

/// Takes a key press for a drawn row while it is the menu's current entry: its own keys are
/// accepted even where they do nothing (at its ends, or disabled), so that the menu does not
/// take them; Up, Down and Escape are left to the menu. True when the row takes the key.
bool takeRowKey(const QWidget* row, QKeyEvent* event);

/// Sends a row the keys meant for it when the pointer, not the keys, made it the menu's
/// current entry: the menu keeps the focus then, and would take Return as a click on the
/// whole entry and close. Called by the rows' constructors.
void passRowKeysFromMenu(QWidget* row);

} // namespace tarvel
