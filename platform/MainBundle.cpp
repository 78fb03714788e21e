/*
 * Answers lookups from the folder and dictionary that a subclass supplies, asking for them anew on
 * each call.
 */
#include "MainBundle.h"

#include <QFileInfo>

namespace tarvel {

std::optional<QString> MainBundle::resourcePath(const QString& name, const QString& extension,
                                                const QString& subdirectory) const
{
    QString path = resourceDirectory();
    if (!subdirectory.isEmpty())
        path += u'/' + subdirectory;
    path += u'/' + name;
    if (!extension.isEmpty())
        path += u'.' + extension;
    // A folder at that path counts as existing too.
    if (QFileInfo::exists(path))
        return path;
    return std::nullopt;
}

std::optional<QString> MainBundle::infoString(const QString& key) const
{
    const QVariant v = infoDictionary().value(key);
    // A missing key gives an invalid variant, which fails this test too.
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    return std::nullopt;
}

} // namespace tarvel
