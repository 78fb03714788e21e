/*
 * Keeps images within a byte budget, dropping the least recently used first. A list holds them
 * latest use first, and an index maps each key to its list node. List, index and byte total change
 * together.
 */
#include "ArtworkCache.h"

namespace tarvel {

std::optional<QImage> ArtworkCache::find(const CoverAddress& address)
{
    const auto found = m_index.constFind(key(address));
    if (found == m_index.cend())
        return std::nullopt;
    // Relinks the node without copying, so the iterator in the index stays valid.
    m_entries.splice(m_entries.begin(), m_entries, *found);
    return m_entries.front().image;
}

void ArtworkCache::insert(const CoverAddress& address, const QImage& image)
{
    if (image.isNull())
        return;
    const QString k = key(address);
    if (const auto found = m_index.constFind(k); found != m_index.cend())
        remove(*found);
    QImage stored = image;
    if (stored.width() > maxSide || stored.height() > maxSide)
        stored = stored.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const qsizetype cost = stored.sizeInBytes();
    // Any older image under this key is already gone here.
    if (cost > m_capacity)
        return;
    while (m_bytes + cost > m_capacity && !m_entries.empty())
        remove(std::prev(m_entries.end()));
    m_entries.push_front({k, std::move(stored), cost});
    m_index.insert(k, m_entries.begin());
    m_bytes += cost;
}

void ArtworkCache::remove(std::list<Entry>::iterator it)
{
    m_bytes -= it->cost;
    m_index.remove(it->key);
    // Comes last because the steps above read the node.
    m_entries.erase(it);
}

} // namespace tarvel
