#pragma once

#include <QByteArray>
#include <QString>
#include <map>
#include <optional>

namespace tarvel::test {

/// A fresh home folder for one test: HOME and the XDG folders point into it while the
/// object lives, and it is deleted afterwards. Nothing a test does leaves it.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return m_path; }
    QString applications() const { return m_path + QStringLiteral("/Applications"); }
    QString supportFolder() const { return m_path + QStringLiteral("/Library/Application Support/Tarvel"); }
    QString configHome() const { return m_path + QStringLiteral("/.config"); }
    QString runtimeDir() const { return m_path + QStringLiteral("/.runtime"); }

private:
    QString m_path;
    std::map<QByteArray, std::optional<QByteArray>> m_saved;
};

/// Sets HOME and the XDG folders to a new temporary folder for the whole test process,
/// before anything reads them. Called by the test main.
void isolateProcessHome();

} // namespace tarvel::test
