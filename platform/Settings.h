#pragma once

#include <QJsonValue>
#include <QString>
#include <optional>

namespace tarvel {

/// The per-user settings store. Values keep their JSON type, so a key that holds something
/// other than a boolean can be told apart from one that holds a boolean.
class Settings {
public:
    virtual ~Settings() = default;

    virtual std::optional<QJsonValue> value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QJsonValue& value) = 0;
    virtual void remove(const QString& key) = 0;
    /// Deletes the whole store. Nothing set afterwards is written back.
    virtual void removeDomain() = 0;

    /// The stored boolean, or `fallback` when the key is absent or holds another type.
    bool boolValue(const QString& key, bool fallback) const;
    /// The stored text; absent when the key is absent or holds another type.
    std::optional<QString> stringValue(const QString& key) const;
    void setBool(const QString& key, bool value) { setValue(key, QJsonValue(value)); }
    void setString(const QString& key, const QString& value) { setValue(key, QJsonValue(value)); }
};

} // namespace tarvel
