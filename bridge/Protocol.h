#pragma once

#include "bridge/NowPlaying.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <algorithm>
#include <cstring>
#include <optional>
#include <variant>

namespace tarvel {

/// The commands Tarvel sends to the loaders.
namespace commands {
inline const QString togglePlay = QStringLiteral("togglePlay");
inline const QString next = QStringLiteral("next");
inline const QString previous = QStringLiteral("previous");
inline const QString setOpenImmersiveOnPlay = QStringLiteral("setOpenImmersiveOnPlay");
inline const QString setAccent = QStringLiteral("setAccent");
inline const QString reloadStyles = QStringLiteral("reloadStyles");
inline const QString reload = QStringLiteral("reload");
} // namespace commands

/// A command's argument: a boolean or a text.
class CommandArgument
{
public:
    CommandArgument(bool flag) : value(flag) {}
    CommandArgument(QString text) : value(std::move(text)) {}
    // A string literal would silently become `true`.
    CommandArgument(const char*) = delete;

    std::variant<bool, QString> value;
};

/// One command line: compact JSON with "command" and, only when given, "argument", then a
/// line feed.
QByteArray encodeCommand(const QString& command,
                         const std::optional<CommandArgument>& argument = std::nullopt);

/// A "log" message's text.
struct LogText
{
    QString text;
    bool operator==(const LogText&) const = default;
};

/// What one frame means: nothing (ignored), a now-playing record, or a line for the log.
using Message = std::variant<std::monostate, NowPlaying, LogText>;

/// Reads one frame (without its line feed). Anything malformed is ignored; a member of the
/// wrong type takes its default without spoiling the rest.
Message parseMessage(QByteArrayView frame);

/// The receive side of the framing: bytes not yet ending in a line feed, cut into frames as
/// chunks arrive. A frame longer than the limit (1 MiB unless chosen) is dropped whole: its
/// bytes are discarded as they come, up to and including its line feed, so a peer that never
/// sends a line feed cannot make the buffer grow without bound.
class FrameBuffer
{
public:
    static constexpr qsizetype maxFrameLength = qsizetype(1) << 20;

    explicit FrameBuffer(qsizetype limit = maxFrameLength) : m_limit(std::max<qsizetype>(1, limit))
    {
    }
    qsizetype limit() const { return m_limit; }

    /// Appends `chunk` and calls `onFrame(QByteArrayView)` for every complete frame, in
    /// order. `onFrame` returns false to stop at once; the buffer may be gone then, so it is
    /// not touched again, and `append` returns false. Costs time linear in the chunk.
    template <typename OnFrame> bool append(QByteArrayView chunk, OnFrame&& onFrame);

    /// The unterminated tail (empty while a long frame is being discarded).
    QByteArrayView pending() const { return m_bytes; }
    bool isDiscarding() const { return m_discarding; }

private:
    static const char* findLineFeed(const char* begin, const char* end)
    {
        return static_cast<const char*>(std::memchr(begin, '\n', size_t(end - begin)));
    }

    qsizetype m_limit;
    QByteArray m_bytes;
    bool m_discarding = false;
};

template <typename OnFrame> bool FrameBuffer::append(QByteArrayView chunk, OnFrame&& onFrame)
{
    const char* p = chunk.data();
    const char* const end = p + chunk.size();
    if (p == end)
        return true;

    if (m_discarding) {
        const char* lf = findLineFeed(p, end);
        if (!lf)
            return true;
        m_discarding = false;
        p = lf + 1;
    } else if (!m_bytes.isEmpty()) {
        // The frame begun in an earlier chunk ends at this chunk's first line feed.
        const char* lf = findLineFeed(p, end);
        const qsizetype head = (lf ? lf : end) - p;
        if (m_bytes.size() + head > m_limit) {
            m_bytes = QByteArray();
            if (!lf) {
                m_discarding = true;
                return true;
            }
        } else {
            m_bytes.append(p, head);
            if (!lf)
                return true;
            if (!onFrame(QByteArrayView(m_bytes)))
                return false;
            m_bytes.resize(0);
        }
        p = lf + 1;
    }

    // Frames that lie wholly inside the chunk are handed out in place, without copying.
    while (p != end) {
        const char* lf = findLineFeed(p, end);
        if (!lf)
            break;
        if (lf - p <= m_limit && !onFrame(QByteArrayView(p, lf - p)))
            return false;
        p = lf + 1;
    }
    // Here the buffer is empty: the tail is copied once, whatever the number of frames.
    if (end - p > m_limit)
        m_discarding = true;
    else if (p != end)
        m_bytes.append(p, end - p);
    if (m_bytes.isEmpty() && m_bytes.capacity() > 64 * 1024)
        m_bytes = QByteArray(); // give back what one long frame made the buffer hold
    return true;
}

} // namespace tarvel
