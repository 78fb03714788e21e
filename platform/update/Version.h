#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace tarvel::update {

/// The numeric components of a version such as "1.10.2"; absent unless the text is one or
/// more groups of decimal digits joined by dots.
std::optional<QList<quint32>> versionComponents(const QString& version);

/// Compares two versions component by component, as numbers, with missing components read
/// as zero ("1.2" equals "1.2.0", "1.10" is newer than "1.9"). Negative, zero or positive.
/// A version that is not numeric sorts before every numeric one.
int compareVersions(const QString& a, const QString& b);

} // namespace tarvel::update
