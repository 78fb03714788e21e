#pragma once

#include "Feed.h"

namespace tarvel::update {

/// How the updater came to present an update.
struct UserUpdateState {
    bool userInitiated = false;
};

/// Questions the standard user interface asks about presenting updates, and the events it
/// reports. The defaults give the plain behaviour: every update found is shown at once.
class UserDriverDelegate {
public:
    virtual ~UserDriverDelegate() = default;

    /// Whether the application takes part in presenting updates found by scheduled checks.
    virtual bool supportsGentleScheduledUpdateReminders() const { return false; }

    /// Asked only when gentle reminders are supported: should an update found by a scheduled
    /// check be shown now? When not, it waits until the user checks.
    virtual bool shouldHandleShowingScheduledUpdate(const FeedItem& update, bool immediateFocus)
    {
        (void)update;
        (void)immediateFocus;
        return true;
    }

    /// An update is about to be presented (`handleShowingUpdate` false: it waits unseen).
    virtual void willHandleShowingUpdate(bool handleShowingUpdate, const FeedItem& update,
                                         const UserUpdateState& state)
    {
        (void)handleShowingUpdate;
        (void)update;
        (void)state;
    }

    /// The update cycle is over, however it ended.
    virtual void willFinishUpdateSession() {}
};

} // namespace tarvel::update
