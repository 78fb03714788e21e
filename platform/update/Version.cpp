/*
 * Turns dotted version text into numbers and orders two versions, giving non-numeric text a
 * defined place too.
 */
#include "Version.h"

namespace tarvel::update {

std::optional<QList<quint32>> versionComponents(const QString& version)
{
    if (version.isEmpty())
        return std::nullopt;
    QList<quint32> components;
    // The split keeps empty parts, so "1..2" and "1." fail below; the nine-digit limit keeps a
    // part within 32 bits.
    for (const QStringView part : QStringView(version).split(u'.')) {
        // toUInt alone would take a sign, spaces or "0x"; only plain digits count here.
        if (part.isEmpty() || part.size() > 9)
            return std::nullopt;
        for (const QChar c : part)
            if (c < u'0' || c > u'9')
                return std::nullopt;
        components.append(part.toUInt());
    }
    return components;
}

int compareVersions(const QString& a, const QString& b)
{
    const auto left = versionComponents(a);
    const auto right = versionComponents(b);
    // Gives 1 when just the left one is numeric, -1 when just the right one is, 0 when neither is.
    if (!left || !right)
        return int(bool(left)) - int(bool(right));
    const qsizetype count = std::max(left->size(), right->size());
    for (qsizetype i = 0; i < count; ++i) {
        const quint32 x = i < left->size() ? left->at(i) : 0;
        const quint32 y = i < right->size() ? right->at(i) : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

} // namespace tarvel::update
