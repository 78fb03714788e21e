#pragma once

#include "platform/loginitem/LoginItemService.h"

namespace tarvel {

/// The login item as an XDG autostart entry, `$XDG_CONFIG_HOME/autostart/<id>.desktop`,
/// which desktop sessions run at login. It counts as enabled when it exists and is neither
/// marked `Hidden=true` nor `X-GNOME-Autostart-enabled=false`; there is no approval step.
class XdgAutostartItem final : public LoginItemService
{
public:
    /// `executablePath` is the running program's absolute path.
    XdgAutostartItem(QString bundleID, QString executablePath);

    std::optional<QString> registerItem() override;
    std::optional<QString> unregisterItem() override;
    Status status() const override;
    void openLoginItemsSettings() override;

    /// Where the entry lives, read from the environment each time.
    QString entryPath() const;
    /// The entry's text.
    QByteArray entryContents() const;

    /// One argument of an `Exec` key, quoted as the Desktop Entry specification asks:
    /// in double quotes, with `"`, `` ` ``, `$` and `\` escaped, `%` doubled, and then
    /// escaped once more as a string value.
    static QString quoteExecArgument(const QString& argument);
    /// `text` as a key file's string value: backslash, newline, tab and carriage return
    /// escaped.
    static QString keyFileString(const QString& text);

private:
    QString m_bundleID;
    QString m_executablePath;
};

} // namespace tarvel
