/*
 * Declares the Linux side of ExtendedAttributes: reading gives the bytes or nothing, while writing
 * and removing give nothing on success and an errno value on failure.
 */
#pragma once

#include "platform/ExtendedAttributes.h"

namespace tarvel {

/// Extended attributes through Linux's `getxattr`, `setxattr` and `removexattr`.
class LinuxExtendedAttributes final : public ExtendedAttributes
{
public:
    std::optional<QByteArray> value(const QString& path, const QString& name) const override;
    std::optional<int> setValue(const QString& path, const QString& name,
                                const QByteArray& value) override;
    std::optional<int> remove(const QString& path, const QString& name) override;
};

} // namespace tarvel
