#pragma once

#include "platform/Settings.h"

#include <QJsonObject>

namespace tarvel {

/// Settings kept as one JSON object in a file, rewritten atomically on every change. JSON
/// keeps booleans, texts and numbers apart, which an INI file would not.
class JsonFileSettings final : public Settings {
public:
    explicit JsonFileSettings(QString path);

    std::optional<QJsonValue> value(const QString& key) const override;
    void setValue(const QString& key, const QJsonValue& value) override;
    void remove(const QString& key) override;
    void removeDomain() override;

    QString path() const { return m_path; }

private:
    void save();

    QString m_path;
    QJsonObject m_values;
    bool m_unreadable = false;
    bool m_removed = false;
};

} // namespace tarvel
