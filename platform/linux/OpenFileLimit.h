#pragma once

#include <optional>
#include <utility>

namespace tarvel {

/// The process's limit on open files: what it may raise itself to (hard) and what holds now
/// (soft).
struct OpenFileLimit
{
    unsigned long long soft = 0;
    unsigned long long hard = 0;
};

/// Raises the soft limit on open files to the hard one, so that what other processes do
/// (many sockets to connect to) cannot use up the few hundred a desktop session starts
/// with. Returns the limits before and after; none when they cannot be read.
std::optional<std::pair<OpenFileLimit, OpenFileLimit>> raiseOpenFileLimit();

} // namespace tarvel
