#pragma once

#include "platform/Platform.h"
#include "platform/update/StandardUpdaterController.h"

#include <memory>

namespace tarvel {

/// Tarvel's updates: starts the updater when the information dictionary names both the feed
/// and the signing key, and presents updates found by scheduled checks gently, through the
/// menu, while the user is not looking at Tarvel.
class Updater final : public update::UserDriverDelegate {
public:
    /// The information dictionary's entries for the feed address and its signing key.
    static const QString feedUrlKey;
    static const QString publicKeyKey;

    /// `interface` (null: the Qt dialogs) must outlive the updater.
    explicit Updater(const Platform& platform, update::UserInterface* interface = nullptr);
    ~Updater() override;

    /// Absent when updates are off; then for the life of the process.
    std::unique_ptr<update::StandardUpdaterController> controller;
    /// True from the moment a scheduled check is about to present an update until that update
    /// cycle ends; the menu then offers "Update Available…".
    bool updateAvailable = false;

    /// Whether a user-initiated check can start now.
    bool canCheck() const;
    /// A user-initiated check with the standard interface; nothing when updates are off.
    void check();

    bool supportsGentleScheduledUpdateReminders() const override;
    bool shouldHandleShowingScheduledUpdate(const update::FeedItem& update, bool immediateFocus) override;
    void willHandleShowingUpdate(bool handleShowingUpdate, const update::FeedItem& update,
                                 const update::UserUpdateState& state) override;
    void willFinishUpdateSession() override;

private:
    std::unique_ptr<update::UserInterface> m_ownInterface;
};

} // namespace tarvel
