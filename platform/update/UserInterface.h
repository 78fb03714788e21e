#pragma once

#include <QString>
#include <QUrl>
#include <functional>

namespace tarvel::update {

/// What the update dialog shows.
struct Offer {
    QString appName;
    QString version;        ///< the version offered
    QString currentVersion; ///< the version running now
    QString notes;          ///< release notes as the feed gives them (text or HTML); may be empty
    QUrl notesLink;         ///< where more notes are; may be empty
};

/// The user's answer to the update dialog.
enum class Choice { install, remindLater, skip };

/// The desktop side of the updater: its dialogs, whether the user is looking at the
/// application, and handing a verified download to the system. Tests script it.
class UserInterface {
public:
    enum class MessageKind { information, failure };

    virtual ~UserInterface() = default;

    /// Whether one of the application's windows is the active one.
    virtual bool applicationInFocus() const = 0;

    /// Shows the update dialog with "Install Update", "Remind Me Later" and "Skip This
    /// Version", brought to the front. `answer` is called once; closing the dialog any other
    /// way counts as "Remind Me Later".
    virtual void showUpdate(const Offer& offer, std::function<void(Choice)> answer) = 0;

    /// A message for a check or an installation the user started.
    virtual void showMessage(MessageKind kind, const QString& title, const QString& text) = 0;

    /// Hands a download whose signature has been verified to the system (opens it with the
    /// handler for its type). False when that failed.
    virtual bool openVerifiedUpdate(const QString& path) = 0;
};

} // namespace tarvel::update
