// What a property list costs the main thread: a hostile 8 KB binary list that expands to a
// million objects, read the first time (refused by the scan before parsing) and again
// unchanged (answered from what was read); and a plain Info.plist of a few KB, parsed.
#include "harness/BinaryPlist.h"
#include "platform/PropertyList.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace tarvel::test;

namespace {

/// About 8 KB that expands to a million objects.
QByteArray millionObjects()
{
    return wideBinary(1000);
}

QByteArray plainInfoPlist()
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                     "<key>CFBundleIdentifier</key><string>com.qobuz.desktop</string>"
                     "<key>CFBundleExecutable</key><string>Qobuz</string>";
    for (int i = 0; i < 60; ++i)
        xml += "<key>Key" + QByteArray::number(i) + "</key><string>value " +
               QByteArray::number(i) + "</string>";
    return xml + "</dict></plist>\n";
}

/// Reads as if the files, just written, had been there a minute: their answers are kept.
tarvel::PropertyListCache settledCache()
{
    return tarvel::PropertyListCache(tarvel::PropertyListCache::statVersion, [] {
        return tarvel::PropertyListCache::wallClock() + 60'000'000'000;
    });
}

QString writeTo(const QTemporaryDir& dir, const QByteArray& bytes)
{
    static int n = 0;
    const QString path = dir.filePath(QStringLiteral("Info%1.plist").arg(++n));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::abort();
    return path;
}

void millionObjectsParsed(benchmark::State& state)
{
    const QByteArray bytes = millionObjects();
    state.counters["bytes"] = double(bytes.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvel::parsePropertyListDictionary(bytes));
}
BENCHMARK(millionObjectsParsed)->Unit(benchmark::kMillisecond);

void millionObjectsReadAgain(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = writeTo(dir, millionObjects());
    tarvel::PropertyListCache cache = settledCache();
    cache.read(path);
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.read(path));
}
BENCHMARK(millionObjectsReadAgain)->Unit(benchmark::kMicrosecond);

void plainInfoPlistParsed(benchmark::State& state)
{
    const QByteArray bytes = plainInfoPlist();
    state.counters["bytes"] = double(bytes.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvel::parsePropertyListDictionary(bytes));
}
BENCHMARK(plainInfoPlistParsed)->Unit(benchmark::kMicrosecond);

void plainInfoPlistReadAgain(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = writeTo(dir, plainInfoPlist());
    tarvel::PropertyListCache cache = settledCache();
    cache.read(path);
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.read(path));
}
BENCHMARK(plainInfoPlistReadAgain)->Unit(benchmark::kMicrosecond);

// The most that is still parsed: objects just under the cap, and the largest XML file.
void largestAcceptedBinary(benchmark::State& state)
{
    const QByteArray bytes = wideBinary(63);
    if (!tarvel::parsePropertyListDictionary(bytes))
        std::abort();
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvel::parsePropertyListDictionary(bytes));
}
BENCHMARK(largestAcceptedBinary)->Unit(benchmark::kMillisecond);

void largestAcceptedXml(benchmark::State& state)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
    for (int i = 0; xml.size() < (120 << 10); ++i)
        xml += "<key>Key" + QByteArray::number(i) + "</key><string>" + QByteArray(40, 'v') +
               "</string>";
    xml += "</dict></plist>\n";
    if (!tarvel::parsePropertyListDictionary(xml))
        std::abort();
    state.counters["bytes"] = double(xml.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvel::parsePropertyListDictionary(xml));
}
BENCHMARK(largestAcceptedXml)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
