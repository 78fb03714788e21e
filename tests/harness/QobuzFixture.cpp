/*
 * Builds app bundles on disk for tests to work on. makeInstall lays out the folders, turns a
 * QVariantMap into an Info.plist through libplist, writes the page, optionally adds an executable,
 * and finally backdates the Contents folder. copyInstall instead clones a bundle that already
 * exists. Files written here go through writeBytes, which creates missing parent folders and
 * aborts the test process when a file cannot be opened.
 */
#include "QobuzFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <plist/plist.h>

namespace tarvel::test {

QString samplePage()
{
    return QStringLiteral("<!DOCTYPE html>\n<html>\n  <head>\n    <meta charset=\"utf-8\">\n"
                          "    <title>Qobuz</title>\n  </head>\n  <body>\n    <div id=\"root\"></div>\n"
                          "    <script src=\"/bundle.js\"></script>\n  </body>\n</html>\n");
}

namespace {

// Converts recursively: maps become dictionaries, lists become arrays, and a type without a case
// of its own is written as its string form. The caller owns the returned node; a child handed to a
// dictionary or array belongs to that parent, so freeing the root frees the whole tree.
plist_t toNode(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return plist_new_bool(value.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return plist_new_uint(value.toULongLong());
    case QMetaType::Double:
        return plist_new_real(value.toDouble());
    case QMetaType::QVariantMap: {
        plist_t dict = plist_new_dict();
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            plist_dict_set_item(dict, it.key().toUtf8().constData(), toNode(it.value()));
        return dict;
    }
    case QMetaType::QVariantList: {
        plist_t array = plist_new_array();
        for (const QVariant& item : value.toList())
            plist_array_append_item(array, toNode(item));
        return array;
    }
    default:
        return plist_new_string(value.toString().toUtf8().constData());
    }
}

} // namespace

void writePlist(const QString& path, const QVariantMap& dictionary, PlistFormat format)
{
    plist_t root = toNode(dictionary);
    char* out = nullptr;
    uint32_t length = 0;
    if (format == PlistFormat::xml)
        plist_to_xml(root, &out, &length);
    else
        plist_to_bin(root, &out, &length);
    // QByteArray copies the buffer libplist allocated, so the buffer and the tree can both be
    // released afterwards.
    writeBytes(path, QByteArray(out, qsizetype(length)));
    std::free(out);
    plist_free(root);
}

QString copyInstall(const QString& bundle, const QString& folder)
{
    const QString copy = folder + QStringLiteral("/Qobuz.app");
    // The -a option keeps links, modes and times as they are in the source bundle. A cp that
    // cannot start also gives a nonzero result, and so an empty path.
    if (!QDir().mkpath(folder) ||
        QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), bundle, copy}) != 0)
        return {};
    return copy;
}

QobuzApp makeInstall(const InstallSpec& want)
{
    const QString bundle = want.folder + u'/' + want.name + QStringLiteral(".app");
    QDir().mkpath(bundle + QStringLiteral("/Contents/Resources/app"));
    QDir().mkpath(bundle + QStringLiteral("/Contents/MacOS"));
    QVariantMap info{{QStringLiteral("CFBundleIdentifier"), want.bundleID},
                     {QStringLiteral("CFBundleName"), want.name},
                     {QStringLiteral("CFBundleExecutable"), want.name}};
    // Inserted after the defaults, so an extra entry with the same key replaces one: a
    // CFBundleName given here wins over want.name in the plist, while the paths still use
    // want.name.
    for (auto it = want.extraInfo.begin(); it != want.extraInfo.end(); ++it)
        info.insert(it.key(), it.value());
    // Creating this file directly in Contents updates that folder's modification time, so the
    // backdating by 3600 seconds has to stay after it, at the end.
    writePlist(bundle + QStringLiteral("/Contents/Info.plist"), info, want.format);
    writeBytes(bundle + QStringLiteral("/Contents/Resources/app/app.html"), want.page.toUtf8());
    if (!want.executable.isEmpty()) {
        const QString target = bundle + QStringLiteral("/Contents/MacOS/") + want.name;
        // QFile::copy refuses to overwrite, so an executable left by an earlier install at the
        // same path has to go first.
        QFile::remove(target);
        QFile::copy(want.executable, target);
        QFile(target).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                     QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                     QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                     QFileDevice::ExeOther);
    }
    // Laid out a while ago, as installs are: a bundle changed this moment is still being
    // installed, and gets no icon yet.
    const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(bundle + QStringLiteral("/Contents")).constData(),
                times, 0);
    return {want.bundleID, bundle};
}

QString fakeAppPath()
{
    return QStringLiteral(TARVEL_FAKE_APP_PATH);
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(bytes);
}

} // namespace tarvel::test
