/*
 * Supplies the macOS wording that guides the user through granting the App Management permission.
 */
#include "platform/PermissionTexts.h"

namespace tarvel {

const PermissionTexts& permissionTexts()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // The strings are matched to the fields of PermissionTexts by position: swapping two still
    // compiles but shows the wrong text.
    static const PermissionTexts texts{
        QStringLiteral("Needs App Management permission"),
        QStringLiteral(
            "To do that, Tarvel adds one line to a file inside the Qobuz app, which macOS only "
            "allows with your permission.\n\nIn System Settings, turn on Tarvel under App "
            "Management, then come back and click Try Again."),
        QStringLiteral("Open System Settings"),
        QStringLiteral("Turn on Tarvel in App Management"),
        QStringLiteral("When Tarvel is turned on in System Settings, click Try Again."),
        QStringLiteral("Tarvel still can\u2019t modify Qobuz. If Tarvel is already turned on, quit "
                       "Tarvel and open it again."),
        QStringLiteral("Open App Management Settings\u2026"),
        QStringLiteral("Open App Management Settings"),
    };
    return texts;
}

} // namespace tarvel
