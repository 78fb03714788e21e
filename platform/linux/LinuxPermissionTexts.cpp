#include "platform/PermissionTexts.h"

namespace tarvel {

// Here the permission is the Qobuz install's own file permissions: the buttons open its
// folder, and the texts say what has to change there.
const PermissionTexts& permissionTexts()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // good. QT_TRANSLATE_NOOP only marks a text for translation, so these are the English sources.
    // The texts are matched by position, and their order must not change.
    static const PermissionTexts texts{
        //: A status after a colon, not a sentence
        QStringLiteral(QT_TRANSLATE_NOOP("PermissionTexts", "Needs write access to its files")),
        QStringLiteral(QT_TRANSLATE_NOOP(
            "PermissionTexts",
            "To do that, Tarvel adds one line to a file inside the Qobuz app, but the Qobuz "
            "app’s "
            "files are not writable for you.\n\nOpen its folder, give yourself write access to it "
            "and everything in it, then come back and click Try Again.")),
        QStringLiteral(QT_TRANSLATE_NOOP("PermissionTexts", "Open Qobuz Folder")),
        QStringLiteral(QT_TRANSLATE_NOOP("PermissionTexts", "Give yourself write access to Qobuz")),
        QStringLiteral(
            QT_TRANSLATE_NOOP("PermissionTexts",
                              "When the Qobuz app’s files are writable for you, click Try Again.")),
        QStringLiteral(QT_TRANSLATE_NOOP(
            "PermissionTexts",
            "Tarvel still can’t modify Qobuz. Check that you can write to the Qobuz "
            "app’s folder and everything in it, then click Try Again.")),
        QStringLiteral(QT_TRANSLATE_NOOP("PermissionTexts", "Open Qobuz Folder…")),
        QStringLiteral(QT_TRANSLATE_NOOP("PermissionTexts", "Open Qobuz Folder")),
    };
    return texts;
}

} // namespace tarvel
