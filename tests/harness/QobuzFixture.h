#pragma once

#include "patcher/PatchFormat.h"

#include <QString>
#include <QVariantMap>

namespace tarvel::test {

enum class PlistFormat { xml, binary };

/// The page of a Qobuz release as it ships: the bundle script indented by four spaces.
QString samplePage();

/// Writes a property list whose top level is a dictionary.
void writePlist(const QString& path, const QVariantMap& dictionary, PlistFormat format);

struct InstallSpec {
    QString folder{};          ///< where the bundle goes (e.g. the home's Applications)
    QString name = QStringLiteral("Qobuz");
    QString bundleID = QStringLiteral("com.qobuz.desktop");
    PlistFormat format = PlistFormat::xml;
    QString page = samplePage();
    QVariantMap extraInfo{};   ///< more Info.plist entries
    QString executable{};      ///< file copied to Contents/MacOS/<name>, if set
};

/// Lays out a Qobuz install with the real layout and returns it.
QobuzApp makeInstall(const InstallSpec& want);

/// Copies a built bundle (the stand-in app) into `folder` as Qobuz.app, as a user installs
/// it; its path, or empty when the copy failed.
QString copyInstall(const QString& bundle, const QString& folder);

/// A program that runs until a signal ends it (see FakeApp.cpp): the executable for
/// installs whose app must really run.
QString fakeAppPath();

QByteArray readBytes(const QString& path);
void writeBytes(const QString& path, const QByteArray& bytes);

} // namespace tarvel::test
