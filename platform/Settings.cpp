/*
 * Typed reads over the virtual value(): the JSON type is checked first, so a stored 1 or "true"
 * yields the fallback, not a converted boolean.
 */
#include "Settings.h"

namespace tarvel {

bool Settings::boolValue(const QString& key, bool fallback) const
{
    const std::optional<QJsonValue> v = value(key);
    return v && v->isBool() ? v->toBool() : fallback;
}

std::optional<QString> Settings::stringValue(const QString& key) const
{
    const std::optional<QJsonValue> v = value(key);
    if (v && v->isString())
        return v->toString();
    return std::nullopt;
}

} // namespace tarvel
