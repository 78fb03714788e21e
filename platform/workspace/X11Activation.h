#pragma once

namespace tarvel {

/// Asks the window manager of the X display to bring a top-level window of process `pid`
/// to the front (`_NET_ACTIVE_WINDOW`, the window found through `_NET_CLIENT_LIST` and
/// `_NET_WM_PID`). False when there is no display, no window list or no such window.
bool activateX11Window(int pid);

} // namespace tarvel
