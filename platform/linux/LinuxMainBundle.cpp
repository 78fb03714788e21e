#include "LinuxMainBundle.h"

#include "BuildInfo.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QFileInfo>

namespace tarvel {

LinuxMainBundle::LinuxMainBundle(const QString& executablePath)
{
    const QFileInfo exe(executablePath);
    QDir prefix = exe.absoluteDir(); // .../bin
    prefix.cdUp();
    m_resources = prefix.absoluteFilePath(QStringLiteral("share/tarvel"));
    // A build tree is a folder of its own; an installed copy is only the program file, and
    // moving the shared prefix (say /usr) away would be wrong.
    m_location = executablePath;
    m_prefix = prefix.absolutePath();
    m_buildTree = QFileInfo::exists(prefix.absoluteFilePath(QStringLiteral("CMakeCache.txt")));
    m_info = readPropertyListDictionary(m_resources + QStringLiteral("/Info.plist"))
                 .value_or(QVariantMap{});
}

QStringList LinuxMainBundle::installedItems() const
{
    QStringList items;
    for (const QString& path : BuildInfo::installedPaths)
        items.append(path == QStringLiteral("bin/tarvel") ? m_location : m_prefix + u'/' + path);
    return items;
}

std::optional<QString> LinuxMainBundle::bundleIdentifier() const
{
    const QVariant id = m_info.value(QStringLiteral("CFBundleIdentifier"));
    if (id.typeId() == QMetaType::QString && !id.toString().isEmpty())
        return id.toString();
    return std::nullopt;
}

} // namespace tarvel
