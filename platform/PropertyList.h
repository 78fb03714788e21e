#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

namespace tarvel {

/// Reads a property list (XML or binary) whose top level is a dictionary. Absent when the
/// file is missing or unreadable, is not a property list, or its top level is something else.
std::optional<QVariantMap> readPropertyListDictionary(const QString& path);

} // namespace tarvel
