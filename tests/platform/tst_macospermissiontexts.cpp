// The macOS port's texts about the App Management permission, built here on their own so
// that they stay exactly as written while the Linux program carries its own.
#include "platform/PermissionTexts.h"

#include <QTest>

using namespace tarvel;

// Compares each text with a literal copy, so a change of wording has to be made here as well. No
// harness is needed, as the texts are plain data.
class MacPermissionTextsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void textsAsWritten()
    {
        const PermissionTexts& t = permissionTexts();
        QCOMPARE(t.reason, QStringLiteral("Needs App Management permission"));
        QCOMPARE(
            t.permissionText,
            QString::fromUtf8("To do that, Tarvel adds one line to a file inside the Qobuz app, "
                              "which macOS only allows with your permission.\n\nIn System "
                              "Settings, turn on Tarvel under App Management, then come back "
                              "and click Try Again."));
        QCOMPARE(t.openButton, QStringLiteral("Open System Settings"));
        QCOMPARE(t.turnOnMessage, QStringLiteral("Turn on Tarvel in App Management"));
        QCOMPARE(t.turnOnText,
                 QStringLiteral("When Tarvel is turned on in System Settings, click Try Again."));
        // The three escaped bytes are the UTF-8 form of the curly apostrophe, which is why
        // fromUtf8 decodes them at run time. The letter t after them is no hex digit, so it does
        // not run into the last escape.
        QCOMPARE(t.retryText,
                 QString::fromUtf8("Tarvel still can\xE2\x80\x99t modify Qobuz. If Tarvel "
                                   "is already turned on, quit Tarvel and open it again."));
        // The menu entry ends in an ellipsis character, the button below has none.
        QCOMPARE(t.menuEntry, QString::fromUtf8("Open App Management Settings\xE2\x80\xA6"));
        QCOMPARE(t.uninstallButton, QStringLiteral("Open App Management Settings"));
    }
};

// Runs without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(MacPermissionTextsTest)
#include "tst_macospermissiontexts.moc"
