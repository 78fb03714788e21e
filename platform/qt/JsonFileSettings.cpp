/*
 * Reads a JSON object into memory once, at construction, and answers lookups from that copy;
 * changes made through setValue and remove reach the disk in save, which writes the whole object
 * again. Two flags steer save: m_unreadable has it move the old file away before writing, and
 * m_removed turns it into a no-op.
 */
#include "JsonFileSettings.h"

#include "platform/FileIO.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <cerrno>

namespace tarvel {

JsonFileSettings::JsonFileSettings(QString path) : m_path(std::move(path))
{
    QByteArray bytes;
    if (auto error = readWholeFile(m_path, bytes)) {
        // A missing file counts as empty settings, not as a failure: no flag is set, and the first
        // save creates it.
        if (error->code != ENOENT) {
            m_unreadable = true;
            log(QStringLiteral("Reading settings failed: ") + error->description);
        }
        return;
    }
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (!doc.isObject()) {
        m_unreadable = true;
        log(QStringLiteral("Reading settings failed: ") + m_path + QStringLiteral(" is not a JSON object"));
        return;
    }
    m_values = doc.object();
}

std::optional<QJsonValue> JsonFileSettings::value(const QString& key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return std::nullopt;
    return *it;
}

void JsonFileSettings::setValue(const QString& key, const QJsonValue& value)
{
    m_values.insert(key, value);
    save();
}

void JsonFileSettings::remove(const QString& key)
{
    if (!m_values.contains(key))
        return;
    m_values.remove(key);
    save();
}

void JsonFileSettings::removeDomain()
{
    m_values = {};
    // Never reset, so a later setValue changes only the values in memory and cannot bring the file
    // back.
    m_removed = true;
    QFile::remove(m_path);
}

void JsonFileSettings::save()
{
    if (m_removed)
        return;
    if (m_unreadable) {
        // Keep the unreadable file for the user instead of overwriting it.
        const QString aside = m_path + QStringLiteral(".unreadable");
        // QFile::rename does not overwrite, so an older copy under that name has to go first.
        QFile::remove(aside);
        QFile::rename(m_path, aside);
        m_unreadable = false;
    }
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    const QByteArray bytes = QJsonDocument(m_values).toJson(QJsonDocument::Indented);
    if (auto error = writeFileAtomically(m_path, bytes))
        log(QStringLiteral("Writing settings failed: ") + error->description);
}

} // namespace tarvel
