#pragma once

#include <QString>
#include <optional>

namespace tarvel {

/// Whether the system starts Tarvel at login. The system keeps that state; Tarvel asks
/// each time instead of keeping a copy.
class LoginItemService
{
public:
    enum class Status { notRegistered = 0, enabled = 1, requiresApproval = 2, notFound = 3 };

    virtual ~LoginItemService() = default;

    /// Registers the running program as a login item; an error description on failure.
    virtual std::optional<QString> registerItem() = 0;
    /// Unregisters it; an error description on failure. Not being registered is success.
    virtual std::optional<QString> unregisterItem() = 0;
    virtual Status status() const = 0;
    /// Shows where the user approves or removes login items.
    virtual void openLoginItemsSettings() = 0;
};

} // namespace tarvel
