#pragma once

#include "bridge/CoverAddress.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <list>
#include <optional>

namespace tarvel {

/// Downloaded covers by address, for the life of the process. Covers are kept at the size
/// the menu shows at most, and the whole cache stays within a byte budget: when a new cover
/// does not fit, the covers used longest ago go first.
class ArtworkCache
{
public:
    /// Some 70 covers at three pixels per point (57 KB each), 160 at two: a long listening
    /// session, while a day of new covers stays within a few megabytes of the idle program.
    static constexpr qsizetype defaultCapacity = 4 * 1024 * 1024;
    /// The menu's 40-point cover at three pixels per point, with room to spare.
    static constexpr int maxSide = 160;

    explicit ArtworkCache(qsizetype capacityBytes = defaultCapacity) : m_capacity(capacityBytes) {}

    /// The cover of `address`, which then counts as just used; none when it is not cached.
    std::optional<QImage> find(const CoverAddress& address);
    bool contains(const CoverAddress& address) const { return m_index.contains(key(address)); }
    /// Stores `image` under `address`, replacing what was there, scaled down to `maxSide`.
    void insert(const CoverAddress& address, const QImage& image);

    qsizetype bytes() const { return m_bytes; }
    qsizetype capacity() const { return m_capacity; }
    int count() const { return int(m_index.size()); }

    /// Addresses compare as the text the loader sent.
    static QString key(const CoverAddress& address) { return address.text; }

private:
    struct Entry
    {
        QString key;
        QImage image;
        qsizetype cost;
    };
    void remove(std::list<Entry>::iterator it);

    qsizetype m_capacity;
    qsizetype m_bytes = 0;
    std::list<Entry> m_entries; ///< most recently used first
    QHash<QString, std::list<Entry>::iterator> m_index;
};

} // namespace tarvel
