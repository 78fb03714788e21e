// libFuzzer target: the framing of received bytes and the parsing of every frame.
//
// Input: byte 0 picks a frame limit (1..64, small so that overlong frames are common),
// byte 1 seeds the chunk sizes; the rest is the stream. The stream is fed in chunks and must
// give exactly the frames and tail that cutting it at once gives.
#include "bridge/Protocol.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <cstdint>
#include <cstdlib>

using namespace tarvel;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void exercise(QByteArrayView frame)
{
    const Message message = parseMessage(frame);
    if (const auto* log = std::get_if<LogText>(&message)) {
        // Whatever a loader can send, a command made from it stays one line and reads back.
        const QByteArray line = encodeCommand(log->text, CommandArgument(log->text));
        check(line.endsWith('\n') && line.count('\n') == 1);
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        check(object.value(QStringLiteral("command")).toString() == log->text);
    } else if (const auto* record = std::get_if<NowPlaying>(&message)) {
        check(*record == *record);
        check(!record->artworkURL || record->artworkURL->url.isValid());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const qsizetype limit = 1 + data[0] % 64;
    unsigned state = data[1];
    const QByteArrayView stream(reinterpret_cast<const char*>(data) + 2, qsizetype(size - 2));

    // What cutting the whole stream at once gives.
    QList<QByteArrayView> expected;
    qsizetype start = 0;
    for (qsizetype i = 0; i < stream.size(); ++i) {
        if (stream[i] == '\n') {
            if (i - start <= limit)
                expected.append(stream.sliced(start, i - start));
            start = i + 1;
        }
    }
    const QByteArrayView tail = stream.sliced(start);

    FrameBuffer buffer(limit);
    QList<QByteArray> frames;
    for (qsizetype at = 0; at < stream.size();) {
        state = state * 1103515245u + 12345u;
        const qsizetype n =
            std::min<qsizetype>(1 + qsizetype((state >> 16) % 97), stream.size() - at);
        const bool goOn = buffer.append(stream.sliced(at, n), [&](QByteArrayView frame) {
            check(!frame.contains('\n') && frame.size() <= limit);
            frames.append(frame.toByteArray());
            exercise(frame);
            return true;
        });
        check(goOn);
        check(buffer.pending().size() <= limit);
        at += n;
    }
    check(frames.size() == expected.size());
    for (qsizetype i = 0; i < frames.size(); ++i)
        check(frames[i] == expected[i]);
    if (tail.size() > limit)
        check(buffer.isDiscarding() && buffer.pending().isEmpty());
    else
        check(buffer.pending() == tail);

    exercise(stream);
    return 0;
}
