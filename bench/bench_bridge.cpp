// The bridge's receive path: framing plus parsing of "nowPlaying" lines, beside the JSON
// parser alone on the same lines. The bridge's own share is the difference.
#include "bridge/Protocol.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <benchmark/benchmark.h>

using namespace tarvel;

namespace {

constexpr int lineCount = 2000;

// 2,000 "nowPlaying" lines of about 270 bytes. With `repeat` 1 every line names another track
// and cover (the worst case); with 4, each track is reported four times with its playing state
// toggled, as a loader does when the user pauses and resumes.
QList<QByteArray> makeLines(int repeat)
{
    QList<QByteArray> result;
    for (int i = 0; i < lineCount; ++i) {
        {
            const QString n = QString::number(i / repeat);
            const QJsonObject object{
                {QStringLiteral("type"), QStringLiteral("nowPlaying")},
                {QStringLiteral("title"), QString(QStringLiteral("Track number ") + n +
                                                  QStringLiteral(" (Remastered 2019)"))},
                {QStringLiteral("artist"),
                 QString(QStringLiteral("Some Artist & The Ensemble ") + n)},
                {QStringLiteral("album"),
                 QString(QStringLiteral("A Rather Long Album Title, Vol. ") + n)},
                {QStringLiteral("artwork"),
                 QString(QStringLiteral("https://static.qobuz.example/images/covers/ab/cd/") + n +
                         QStringLiteral("_600.jpg"))},
                {QStringLiteral("playing"), i % 2 == 0},
                {QStringLiteral("source"), QStringLiteral("qobuz")}};
            result.append(QJsonDocument(object).toJson(QJsonDocument::Compact));
        }
    }
    return result;
}

const QList<QByteArray>& lines(int repeat = 1)
{
    static const QList<QByteArray> distinct = makeLines(1);
    static const QList<QByteArray> repeated = makeLines(4);
    return repeat == 1 ? distinct : repeated;
}

QByteArray stream(int repeat = 1)
{
    QByteArray bytes;
    for (const QByteArray& line : lines(repeat))
        bytes += line + '\n';
    return bytes;
}

// The JSON parser alone, on the lines already cut: the cost that no bridge can avoid.
void parserAlone(benchmark::State& state)
{
    const int repeat = int(state.range(0));
    const QList<QByteArray>& all = lines(repeat);
    const qsizetype bytes = stream(repeat).size();
    for (auto _ : state) {
        for (const QByteArray& line : all) {
            QJsonDocument document = QJsonDocument::fromJson(line);
            benchmark::DoNotOptimize(document);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

// Feeds `chunks` through the framing and parses every frame, as the receive loop does.
void feed(benchmark::State& state, const QList<QByteArray>& chunks, qsizetype bytes)
{
    qsizetype frames = 0;
    for (auto _ : state) {
        FrameBuffer buffer;
        for (const QByteArray& chunk : chunks) {
            buffer.append(chunk, [&](QByteArrayView frame) {
                Message message = parseMessage(frame);
                benchmark::DoNotOptimize(message);
                ++frames;
                return true;
            });
        }
    }
    if (frames != qsizetype(state.iterations()) * lineCount)
        state.SkipWithError("lost frames");
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

// Chunks of a fixed size (range 0), cutting frames anywhere, as socket reads do.
void framingAndParsingBySize(benchmark::State& state)
{
    const QByteArray all = stream(int(state.range(1)));
    QList<QByteArray> chunks;
    for (qsizetype at = 0; at < all.size(); at += state.range(0))
        chunks.append(all.mid(at, state.range(0)));
    feed(state, chunks, all.size());
}

// Chunks holding a whole number of frames.
void framingAndParsingByFrames(benchmark::State& state)
{
    QList<QByteArray> chunks;
    QByteArray chunk;
    int inChunk = 0;
    for (const QByteArray& line : lines()) {
        chunk += line + '\n';
        if (++inChunk == state.range(0)) {
            chunks.append(std::exchange(chunk, {}));
            inChunk = 0;
        }
    }
    if (!chunk.isEmpty())
        chunks.append(chunk);
    feed(state, chunks, stream().size());
}

void framingOnly(benchmark::State& state)
{
    const QByteArray all = stream();
    QList<QByteArray> chunks;
    for (qsizetype at = 0; at < all.size(); at += state.range(0))
        chunks.append(all.mid(at, state.range(0)));
    for (auto _ : state) {
        FrameBuffer buffer;
        qsizetype total = 0;
        for (const QByteArray& chunk : chunks)
            buffer.append(chunk, [&](QByteArrayView frame) {
                total += frame.size();
                return true;
            });
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * all.size());
}

} // namespace

BENCHMARK(parserAlone)->ArgName("repeat")->Arg(1)->Arg(4);
BENCHMARK(framingAndParsingBySize)
    ->ArgNames({"chunk", "repeat"})
    ->ArgsProduct({{100, 1024, 16 * 1024, 64 * 1024}, {1, 4}});
BENCHMARK(framingAndParsingByFrames)->Arg(1)->Arg(16)->Arg(256)->Arg(2000);
BENCHMARK(framingOnly)->Arg(100)->Arg(64 * 1024);

BENCHMARK_MAIN();
