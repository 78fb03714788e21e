#pragma once

namespace tarvel {

/// Lets assistive tools tell a setting from a command: a menu's checkable entry is a check
/// box, checked or not, where Qt shows it as a plain entry while it is off. Safe to call
/// again.
void installMenuEntryAccessibility();

} // namespace tarvel
