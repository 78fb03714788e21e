#pragma once

#include <QString>

namespace tarvel::SupportFiles {

/// `~/Library/Application Support/Tarvel`, the folder that the loader tag names. Creates
/// nothing.
QString directory();
/// The support folder's `sockets` directory, where each running Qobuz app's loader opens
/// its socket. Creates nothing.
QString socketsDirectory();

} // namespace tarvel::SupportFiles
