#include "Patcher.h"

namespace tarvel {

// The install's custom icon, set along with the patch and taken back with it.
std::optional<FileError> Patcher::installIcon(const QobuzApp&)
{
    return std::nullopt;
}

std::optional<FileError> Patcher::removeIcon(const QobuzApp&)
{
    return std::nullopt;
}

} // namespace tarvel
