#pragma once

#include "UserInterface.h"

namespace tarvel::update {

/// The updater's dialogs as Qt widgets, focus from the application state, and downloads
/// handed to the desktop's handler for their type.
class QtUserInterface : public UserInterface {
public:
    bool applicationInFocus() const override;
    void showUpdate(const Offer& offer, std::function<void(Choice)> answer) override;
    void showMessage(MessageKind kind, const QString& title, const QString& text) override;
    bool openVerifiedUpdate(const QString& path) override;
};

/// The object names of the update dialog and its buttons, for finding them.
inline constexpr char updateDialogName[] = "tarvelUpdateDialog";
inline constexpr char installButtonName[] = "installUpdate";
inline constexpr char remindButtonName[] = "remindMeLater";
inline constexpr char skipButtonName[] = "skipThisVersion";
inline constexpr char updateMessageName[] = "tarvelUpdateMessage";

} // namespace tarvel::update
