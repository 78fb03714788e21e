/*
 * Shows the updater's questions and messages as non-modal Qt windows and hands finished downloads
 * to the desktop. The calls that open a window return at once; the user's choice comes back later
 * through the callback given to showUpdate. Windows have no parent and delete themselves when
 * closed, so nothing here keeps track of them. Text from the feed is displayed as plain text,
 * apart from the one link that is built here.
 */
#include "QtUserInterface.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextDocumentFragment>
#include <QVBoxLayout>
#include <memory>

namespace tarvel::update {

bool QtUserInterface::applicationInFocus() const
{
    // Active means that one of the application's own windows has the focus.
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

// Builds the dialog from top to bottom, then connects the ways of closing it to a single shared
// answer.
void QtUserInterface::showUpdate(const Offer& offer, std::function<void(Choice)> answer)
{
    auto* dialog = new QDialog;
    dialog->setObjectName(QLatin1StringView(updateDialogName));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QCoreApplication::translate("QtUserInterface", "Software Update"));

    auto* layout = new QVBoxLayout(dialog);
    auto* heading = new QLabel(
        QCoreApplication::translate("QtUserInterface", "A new version of %1 is available!")
            .arg(offer.appName));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    heading->setTextFormat(Qt::PlainText);
    layout->addWidget(heading);

    // Passing the three values in one arg() call fills the markers in a single pass, so a "%1"
    // inside a version is not replaced again.
    auto* summary = new QLabel(QCoreApplication::translate("QtUserInterface",
                                                           "%1 %2 is now available—you have %3. "
                                                           "Would you like to download it now?")
                                   .arg(offer.appName, offer.version, offer.currentVersion));
    summary->setObjectName(QStringLiteral("summary"));
    // Without this, QLabel would guess the format and could render markup found in the version.
    summary->setTextFormat(Qt::PlainText);
    summary->setWordWrap(true);
    layout->addWidget(summary);

    if (!offer.notes.isEmpty()) {
        // The notes come from the network: shown as plain text, whatever markup they carry.
        auto* notes = new QTextBrowser;
        notes->setObjectName(QStringLiteral("releaseNotes"));
        notes->setOpenLinks(false);
        // The conversion drops tags and keeps their text: "<b>Fixed</b> a crash" is shown as
        // "Fixed a crash".
        notes->setPlainText(QTextDocumentFragment::fromHtml(offer.notes).toPlainText());
        layout->addWidget(notes);
    }
    // An item without a usable link carries an empty QUrl, which is not valid, and gets no label.
    if (offer.notesLink.isValid()) {
        // The address is percent-encoded and then HTML-escaped so that it cannot end the href
        // attribute early. Both arguments go into one arg() call because a "%2F" in the address
        // would otherwise be read as the marker %2.
        auto* link =
            new QLabel(QStringLiteral("<a href=\"%1\">%2</a>")
                           .arg(offer.notesLink.toString(QUrl::FullyEncoded).toHtmlEscaped(),
                                QCoreApplication::translate("QtUserInterface", "Release notes")
                                    .toHtmlEscaped()));
        link->setObjectName(QStringLiteral("releaseNotesLink"));
        link->setTextFormat(Qt::RichText);
        link->setOpenExternalLinks(true);
        layout->addWidget(link);
    }

    auto* buttons = new QDialogButtonBox;
    auto add = [&](const QString& text, const char* name, QDialogButtonBox::ButtonRole role) {
        QPushButton* button = buttons->addButton(text, role);
        button->setObjectName(QLatin1StringView(name));
        return button;
    };
    QPushButton* install = add(QCoreApplication::translate("QtUserInterface", "Install Update"),
                               installButtonName, QDialogButtonBox::AcceptRole);
    QPushButton* remind = add(QCoreApplication::translate("QtUserInterface", "Remind Me Later"),
                              remindButtonName, QDialogButtonBox::RejectRole);
    QPushButton* skip = add(QCoreApplication::translate("QtUserInterface", "Skip This Version"),
                            skipButtonName, QDialogButtonBox::DestructiveRole);
    install->setDefault(true);
    layout->addWidget(buttons);

    // One answer, however the dialog goes away; Escape and the close button mean "later".
    auto pending = std::make_shared<std::function<void(Choice)>>(std::move(answer));
    // The connections below hold copies of this lambda, so they share the callback through
    // `pending`. It is emptied before the call, so a second reply, even one made during the
    // callback, finds nothing to call.
    auto reply = [pending](Choice choice) {
        auto callback = std::move(*pending);
        *pending = nullptr;
        if (callback)
            callback(choice);
    };
    // The reply must come before accept(): closing emits finished, whose handler would otherwise
    // answer "later" first and the install choice would be lost. The other two buttons depend on
    // the same order.
    QObject::connect(install, &QPushButton::clicked, dialog, [dialog, reply] {
        reply(Choice::install);
        dialog->accept();
    });
    QObject::connect(remind, &QPushButton::clicked, dialog, [dialog, reply] {
        reply(Choice::remindLater);
        dialog->reject();
    });
    QObject::connect(skip, &QPushButton::clicked, dialog, [dialog, reply] {
        reply(Choice::skip);
        dialog->reject();
    });
    QObject::connect(dialog, &QDialog::finished, dialog, [reply] { reply(Choice::remindLater); });

    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void QtUserInterface::showMessage(MessageKind kind, const QString& title, const QString& text)
{
    // Opened with show() rather than exec(), so the caller carries on while the message is still
    // on screen.
    auto* box = new QMessageBox(kind == MessageKind::failure ? QMessageBox::Warning : QMessageBox::Information,
                                title, text, QMessageBox::Ok);
    box->setObjectName(QLatin1StringView(updateMessageName));
    // The text can contain error details from the network or the system, so markup in it is not
    // interpreted.
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
    box->raise();
    box->activateWindow();
}

bool QtUserInterface::openVerifiedUpdate(const QString& path)
{
    // fromLocalFile keeps characters such as "#" or "%" in the path from being read as URL syntax.
    // False means the desktop did not take the file, which the controller reports as a failed
    // install.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace tarvel::update
