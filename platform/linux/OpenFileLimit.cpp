/*
 * Lifts the soft limit on open files to the hard one, which needs no privilege.
 */
#include "OpenFileLimit.h"

#include <sys/resource.h>
#include <utility>

namespace tarvel {

std::optional<std::pair<OpenFileLimit, OpenFileLimit>> raiseOpenFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return std::nullopt;
    const OpenFileLimit before{limit.rlim_cur, limit.rlim_max};
    if (limit.rlim_cur < limit.rlim_max) {
        // The limit is read back afterwards, so a refused raise reports the value still in force.
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    return std::pair(before, OpenFileLimit{limit.rlim_cur, limit.rlim_max});
}

} // namespace tarvel
