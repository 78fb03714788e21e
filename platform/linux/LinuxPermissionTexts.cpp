#include "platform/PermissionTexts.h"

namespace tarvel {

// Here the permission is the Qobuz install's own file permissions: the buttons open its
// folder, and the texts say what has to change there.
const PermissionTexts& permissionTexts()
{
    static const PermissionTexts texts{
        QStringLiteral("Needs write access to its files"),
        QStringLiteral(
            "To do that, Tarvel adds one line to a file inside the Qobuz app, but the Qobuz "
            "app\u2019s "
            "files are not writable for you.\n\nOpen its folder, give yourself write access to it "
            "and everything in it, then come back and click Try Again."),
        QStringLiteral("Open Qobuz Folder"),
        QStringLiteral("Give yourself write access to Qobuz"),
        QStringLiteral("When the Qobuz app\u2019s files are writable for you, click Try Again."),
        QStringLiteral(
            "Tarvel still can\u2019t modify Qobuz. Check that you can write to the Qobuz "
            "app\u2019s folder and everything in it, then click Try Again."),
        QStringLiteral("Open Qobuz Folder\u2026"),
        QStringLiteral("Open Qobuz Folder"),
    };
    return texts;
}

} // namespace tarvel
