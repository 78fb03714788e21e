#include "SupportFiles.h"

#include <QDir>

namespace tarvel::SupportFiles {

QString directory()
{
    // The same place on every platform: the loader tag in Qobuz's page is a fixed text.
    return QDir::homePath() + QStringLiteral("/Library/Application Support/Tarvel");
}

QString socketsDirectory()
{
    return directory() + QStringLiteral("/sockets");
}

} // namespace tarvel::SupportFiles
