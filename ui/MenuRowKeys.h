#pragma once

class QWidget;

namespace tarvel {

/// Whether the key is one a drawn row takes for itself: Left, Right, Return, Enter, Space.
bool isRowKey(int key);

/// Sends a row the keys meant for it when the pointer, not the keys, made it the menu's
/// current entry: the menu keeps the focus then, and would take Return as a click on the
/// whole entry and close. Called by the rows' constructors.
void passRowKeysFromMenu(QWidget* row);

} // namespace tarvel
