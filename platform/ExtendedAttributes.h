#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace tarvel {

/// Named attributes kept with a file by the file system, read and written on a path with
/// symbolic links followed.
class ExtendedAttributes
{
public:
    virtual ~ExtendedAttributes() = default;

    /// The attribute's value; none when it is missing, empty or cannot be read whole.
    virtual std::optional<QByteArray> value(const QString& path, const QString& name) const = 0;
    /// Sets the attribute; on failure, the error number.
    virtual std::optional<int> setValue(const QString& path, const QString& name,
                                        const QByteArray& value) = 0;
    /// Removes the attribute; one already missing counts as removed. On failure, the error
    /// number.
    virtual std::optional<int> remove(const QString& path, const QString& name) = 0;
};

} // namespace tarvel
