/*
 * Checks both directions of a line-based JSON protocol: commands are encoded as one line each,
 * incoming bytes are cut into frames by FrameBuffer, and a frame is parsed into a Message. Most
 * tests are table-driven: a function ending in _data fills the rows and the function of the same
 * name runs once per row. The tables lean on each other, since what framing leaves in a frame,
 * such as a CR or a piece of pretty-printed JSON, turns up again as input to the parser. Equality
 * of NowPlaying has its own table, because the parser test relies on it too.
 */
#include "tst_protocol.h"

#include "bridge/NowPlaying.h"
#include "bridge/Protocol.h"
#include "harness/TestMain.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace tarvel;

// QTest keeps column values as metatypes, so the types used in addColumn() and QFETCH are declared
// here. The macro specialises a template and has to stand at global scope, outside the namespace
// below.
Q_DECLARE_METATYPE(tarvel::NowPlaying)
Q_DECLARE_METATYPE(tarvel::Message)
Q_DECLARE_METATYPE(std::optional<tarvel::CommandArgument>)

namespace {

// The defaults match an empty, paused record, so a row spells out just the fields it is about.
NowPlaying record(QString title, QString artist = {}, QString album = {},
                  std::optional<CoverAddress> artwork = {}, bool playing = false,
                  QString source = {})
{
    return NowPlaying{std::move(title),   std::move(artist), std::move(album),
                      std::move(artwork), playing,           std::move(source)};
}

// Gives QCOMPARE a text to print when a row fails. A Message that is neither ignored nor a log is
// taken to be a NowPlaying; std::get would throw for anything else.
QString describe(const Message& message)
{
    if (std::holds_alternative<std::monostate>(message))
        return QStringLiteral("ignored");
    if (const auto* log = std::get_if<LogText>(&message))
        return QStringLiteral("log(%1)").arg(log->text);
    const auto& r = std::get<NowPlaying>(message);
    // All values go into one arg() call, which replaces the markers in a single pass. With chained
    // calls a title containing "%2" would itself be filled in with the artist.
    return QStringLiteral("nowPlaying(%1|%2|%3|%4|%5|%6)")
        .arg(r.title, r.artist, r.album,
             r.artworkURL ? r.artworkURL->text : QStringLiteral("<none>"),
             r.isPlaying ? QStringLiteral("playing") : QStringLiteral("paused"), r.source);
}

// Feeds `chunks` one by one, as reads would deliver them.
QList<QByteArray> feed(FrameBuffer& buffer, const QList<QByteArray>& chunks)
{
    QList<QByteArray> frames;
    for (const QByteArray& chunk : chunks) {
        // The frame is a view, so it is copied before the handler returns; the list must not
        // depend on storage the buffer may reuse.
        const bool goOn = buffer.append(chunk, [&](QByteArrayView frame) {
            frames.append(frame.toByteArray());
            return true;
        });
        // The handler returns true for every frame, so false here means append() broke its
        // contract. QVERIFY is no help in a function that returns a list, as it leaves with a
        // plain return.
        if (!goOn)
            qFatal("append stopped without being asked to");
    }
    return frames;
}

} // namespace

void ProtocolTest::encodeCommand_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<std::optional<CommandArgument>>("argument");
    QTest::addColumn<QByteArray>("line");
    const std::optional<CommandArgument> none;
    QTest::addRow("no argument: member left out")
        << commands::togglePlay << none << QByteArray("{\"command\":\"togglePlay\"}\n");
    // An optional holding false still has a value, so the member must be written; testing the
    // value instead of has_value() would lose it.
    QTest::addRow("boolean false")
        << commands::setOpenImmersiveOnPlay << std::optional<CommandArgument>(false)
        << QByteArray("{\"command\":\"setOpenImmersiveOnPlay\",\"argument\":false}\n");
    QTest::addRow("boolean true")
        << commands::setOpenImmersiveOnPlay << std::optional<CommandArgument>(true)
        << QByteArray("{\"command\":\"setOpenImmersiveOnPlay\",\"argument\":true}\n");
    QTest::addRow("text") << commands::setAccent
                          << std::optional<CommandArgument>(QStringLiteral("#FF3B30"))
                          << QByteArray("{\"command\":\"setAccent\",\"argument\":\"#FF3B30\"}\n");
    QTest::addRow("accent reset: no argument, never null")
        << commands::setAccent << none << QByteArray("{\"command\":\"setAccent\"}\n");
    QTest::addRow("escapes keep it one line")
        << QStringLiteral("a\"b") << std::optional<CommandArgument>(QStringLiteral("x\ny\\z\u00e9"))
        << QByteArray(R"({"command":"a\"b","argument":"x\ny\\z)"
                      "\xc3\xa9"
                      R"("})"
                      "\n");
}

void ProtocolTest::encodeCommand()
{
    QFETCH(QString, command);
    QFETCH(std::optional<CommandArgument>, argument);
    QFETCH(QByteArray, line);
    const QByteArray encoded = tarvel::encodeCommand(command, argument);
    QCOMPARE(encoded, line);
    // The one line feed is the terminator. A second one would make the receiver see two frames.
    QCOMPARE(encoded.count('\n'), 1);
    // What the loader will read back.
    const QJsonObject object = QJsonDocument::fromJson(encoded.chopped(1)).object();
    QCOMPARE(object.value(QStringLiteral("command")).toString(), command);
    // Reading a missing member and reading a null one both give an empty string, so contains() is
    // needed to tell that the member was left out.
    QCOMPARE(object.contains(QStringLiteral("argument")), argument.has_value());
}

void ProtocolTest::parseMessage_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<Message>("expected");
    const Message ignored = std::monostate{};
    const CoverAddress cover(QStringLiteral("https://static.example/cover/600.jpg"));

    // The unknown member "extra" must not affect the result.
    QTest::addRow("full nowPlaying")
        << QByteArray(
               R"({"type":"nowPlaying","title":"So What","artist":"Miles Davis","album":"Kind of Blue",)"
               R"("artwork":"https://static.example/cover/600.jpg","playing":true,"source":"qobuz","extra":[1]})")
        << Message(record(QStringLiteral("So What"), QStringLiteral("Miles Davis"),
                          QStringLiteral("Kind of Blue"), cover, true, QStringLiteral("qobuz")));
    QTest::addRow("nowPlaying with no members is the empty record")
        << QByteArray(R"({"type":"nowPlaying"})") << Message(NowPlaying{});
    QTest::addRow("playing 1 is false")
        << QByteArray(R"({"type":"nowPlaying","title":"T","playing":1})")
        << Message(record(QStringLiteral("T")));
    QTest::addRow("playing \"true\" is false")
        << QByteArray(R"({"type":"nowPlaying","title":"T","playing":"true"})")
        << Message(record(QStringLiteral("T")));
    // Title, album and source have the wrong type and fall back to empty, while artist and playing
    // are still taken from the same object.
    QTest::addRow("a wrong member spoils only itself")
        << QByteArray(
               R"({"type":"nowPlaying","title":7,"artist":"A","album":null,"source":{},"playing":true})")
        << Message(record({}, QStringLiteral("A"), {}, {}, true));
    // Neither the case of scheme and host nor the escape %7E is normalised; the text stays as it
    // was sent.
    QTest::addRow("artwork keeps its text")
        << QByteArray(R"({"type":"nowPlaying","title":"T","artwork":"HTTP://Example.COM/%7Ea"})")
        << Message(record(QStringLiteral("T"), {}, {},
                          CoverAddress(QStringLiteral("HTTP://Example.COM/%7Ea"))));
    QTest::addRow("empty artwork: no address")
        << QByteArray(R"({"type":"nowPlaying","title":"T","artwork":""})")
        << Message(record(QStringLiteral("T")));
    QTest::addRow("unparsable artwork: no address")
        << QByteArray(R"({"type":"nowPlaying","title":"T","artwork":"http://[::1"})")
        << Message(record(QStringLiteral("T")));
    QTest::addRow("relative artwork: no address")
        << QByteArray(R"({"type":"nowPlaying","title":"T","artwork":"cover.jpg"})")
        << Message(record(QStringLiteral("T")));
    QTest::addRow("artwork of another type: no address")
        << QByteArray(R"({"type":"nowPlaying","title":"T","artwork":42})")
        << Message(record(QStringLiteral("T")));
    // FrameBuffer leaves the CR of a CRLF line in the frame. JSON counts it as whitespace, so the
    // message still parses.
    QTest::addRow("line ending in CR") << QByteArray("{\"type\":\"log\",\"message\":\"hi\"}\r")
                                       << Message(LogText{QStringLiteral("hi")});
    QTest::addRow("whitespace around")
        << QByteArray(" \t{ \"type\" : \"log\" , \"message\" : \"hi\" } ")
        << Message(LogText{QStringLiteral("hi")});
    // Mixes raw UTF-8 (c3 b6) with JSON escapes. The surrogate pair d83c dfb5 has to be joined
    // into the single code point U+1F3B5.
    QTest::addRow("unicode text")
        << QByteArray("{\"type\":\"log\",\"message\":\"Bj\xc3\xb6rk \\u2013 \\ud83c\\udfb5\"}")
        << Message(LogText{QStringLiteral("Bj\u00f6rk \u2013 \U0001F3B5")});
    // The type alone decides that this is a log; a missing or mistyped message gives empty text,
    // not an ignored frame.
    QTest::addRow("log without message") << QByteArray(R"({"type":"log"})") << Message(LogText{});
    QTest::addRow("log message of another type")
        << QByteArray(R"({"type":"log","message":["x"]})") << Message(LogText{});
    QTest::addRow("type differing in case")
        << QByteArray(R"({"type":"NowPlaying","title":"T"})") << ignored;
    QTest::addRow("unknown type") << QByteArray(R"({"type":"hello"})") << ignored;
    QTest::addRow("no type") << QByteArray(R"({"title":"T"})") << ignored;
    QTest::addRow("type not a string") << QByteArray(R"({"type":1})") << ignored;
    QTest::addRow("top level array") << QByteArray(R"([{"type":"log"}])") << ignored;
    QTest::addRow("top level string") << QByteArray(R"("log")") << ignored;
    QTest::addRow("empty line") << QByteArray() << ignored;
    QTest::addRow("whitespace only") << QByteArray("\r") << ignored;
    QTest::addRow("not JSON") << QByteArray("hello") << ignored;
    QTest::addRow("truncated") << QByteArray(R"({"type":"log","message":"hi")") << ignored;
    QTest::addRow("trailing garbage") << QByteArray(R"({"type":"log"} x)") << ignored;
    QTest::addRow("invalid UTF-8")
        << QByteArray("{\"type\":\"log\",\"message\":\"\xff\xfe\"}") << ignored;
    // Framing cuts at every line feed, so a pretty-printed object arrives in pieces like these
    // two, and none of them is a whole JSON document.
    QTest::addRow("pretty-printed first piece") << QByteArray("{") << ignored;
    QTest::addRow("pretty-printed middle piece") << QByteArray("  \"type\": \"log\",") << ignored;
    // The length is given because the constructor would otherwise stop at the NUL. The object
    // takes 14 bytes and the NUL is the 15th; without it the row would hold a valid log message.
    QTest::addRow("NUL inside") << QByteArray("{\"type\":\"log\"}\0", 15) << ignored;
}

void ProtocolTest::parseMessage()
{
    QFETCH(QByteArray, frame);
    QFETCH(Message, expected);
    const Message parsed = tarvel::parseMessage(frame);
    // Compared as text first, for a readable failure. This also catches what operator== lets pass,
    // since NowPlaying treats composed and decomposed letters as equal and the text comparison
    // does not.
    QCOMPARE(describe(parsed), describe(expected));
    QVERIFY(parsed == expected);
}

// "chunks" are the reads in order, "frames" the lines handed out without their line feed, and
// "pending" the bytes held after the last chunk.
void ProtocolTest::framing_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<QByteArray>>("frames");
    QTest::addColumn<QByteArray>("pending");
    using L = QList<QByteArray>;
    // Taken from the class so that the rows follow the limit if it changes. The line feed does not
    // count towards it: a frame of exactly max bytes passes, one of max + 1 is dropped.
    const qsizetype max = FrameBuffer::maxFrameLength;
    const QByteArray atLimit(max, 'a');
    const QByteArray overLimit(max + 1, 'b');

    QTest::addRow("two frames in one chunk") << L{"one\ntwo\n"} << L{"one", "two"} << QByteArray();
    // "on", "e-and-" and "a-half" join into one frame at the line feed, and "ne" waits for the
    // next read.
    QTest::addRow("frame split across three chunks")
        << L{"on", "e-and-", "a-half\nne"} << L{"one-and-a-half"} << QByteArray("ne");
    QTest::addRow("line feed alone completes the frame")
        << L{"abc", "\n"} << L{"abc"} << QByteArray();
    QTest::addRow("chunk ending at a line feed leaves nothing")
        << L{"a\nb\n"} << L{"a", "b"} << QByteArray();
    QTest::addRow("empty lines are empty frames")
        << L{"\n\na\n", "\n"} << L{"", "", "a", ""} << QByteArray();
    QTest::addRow("CR stays in the frame") << L{"a\r\nb\r\n"} << L{"a\r", "b\r"} << QByteArray();
    QTest::addRow("unterminated tail is kept, not handed out")
        << L{"a\nrest"} << L{"a"} << QByteArray("rest");
    QTest::addRow("pretty-printed JSON is cut at every line feed")
        << L{"{\n  \"type\": \"log\"\n}\n"} << L{"{", "  \"type\": \"log\"", "}"} << QByteArray();
    QTest::addRow("empty chunk changes nothing") << L{"ab", "", "c\n"} << L{"abc"} << QByteArray();
    QTest::addRow("frame at the limit is kept, whole chunk")
        << L{atLimit + "\nx\n"} << L{atLimit, "x"} << QByteArray();
    // 10 + (max - 20) + 10 bytes make exactly max, and the line feed comes in a chunk of its own.
    QTest::addRow("frame at the limit is kept, in pieces")
        << L{atLimit.left(10), atLimit.mid(10, max - 20), atLimit.right(10), "\n"} << L{atLimit}
        << QByteArray();
    // Exactly max bytes must be held, because a line feed may still follow and complete a valid
    // frame.
    QTest::addRow("tail at the limit is kept") << L{"x\n" + atLimit} << L{"x"} << atLimit;
    QTest::addRow("frame over the limit in one chunk is dropped, neighbours kept")
        << L{"a\n" + overLimit + "\nb\n"} << L{"a", "b"} << QByteArray();
    // The pieces hold 100, max - 200 and 101 bytes, so the third takes the line to max + 1. "bbb"
    // and "bb" still belong to that line and go with it; "c" is the next frame and "d" stays
    // pending.
    QTest::addRow("frame over the limit in pieces is dropped up to its line feed")
        << L{"a\n" + overLimit.left(100), overLimit.mid(100, max - 200), overLimit.right(101),
             "bbb", "bb\nc\nd"}
        << L{"a", "c"} << QByteArray("d");
    // The line is already too long when the first chunk ends, so "more" is dropped as well, and
    // frames resume after the next line feed.
    QTest::addRow("overlong tail of one chunk is discarded as it arrives")
        << L{"a\n" + overLimit, "more", "\nnext\n"} << L{"a", "next"} << QByteArray();
    // max - 1 buffered bytes plus "xx" make max + 1, so the part already buffered must be thrown
    // away too.
    QTest::addRow("buffered head plus chunk over the limit")
        << L{atLimit.left(max - 1), "xx\nok\n"} << L{"ok"} << QByteArray();
    QTest::addRow("thousands of frames in one chunk")
        << L{QByteArray("f\n").repeated(5000) + "t"} << L(5000, "f") << QByteArray("t");
}

void ProtocolTest::framing()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<QByteArray>, frames);
    QFETCH(QByteArray, pending);
    FrameBuffer buffer;
    // One buffer takes all chunks of the row, so held bytes and the discarding state carry over
    // from read to read.
    const QList<QByteArray> got = feed(buffer, chunks);
    QCOMPARE(got.size(), frames.size());
    QVERIFY(got == frames);
    QVERIFY(buffer.pending() == pending);
    QVERIFY(buffer.pending().size() <= FrameBuffer::maxFrameLength);
}

void ProtocolTest::framingStopsWhenAsked()
{
    // The handler of a frame may remove the connection that owns the buffer.
    FrameBuffer buffer;
    QList<QByteArray> seen;
    const auto stopAtB = [&](QByteArrayView frame) {
        seen.append(frame.toByteArray());
        return frame != "b";
    };
    QVERIFY(buffer.append("a", stopAtB));
    // The line feed completes the "a" held from the call before, then "b" makes the handler return
    // false. append() must pass that on and leave "c" undelivered.
    QVERIFY(!buffer.append("\nb\nc\n", stopAtB));
    QCOMPARE(seen, (QList<QByteArray>{"a", "b"}));
    // Here the refused frame is itself joined from two chunks, "b" and the line feed after it. The
    // stop must work on that path as well as for a frame lying whole in one chunk.
    FrameBuffer joined;
    seen.clear();
    QVERIFY(joined.append("b", stopAtB));
    QVERIFY(!joined.append("\nc\n", stopAtB));
    QCOMPARE(seen, QList<QByteArray>{"b"});
}

void ProtocolTest::discardingHoldsNoMemory()
{
    FrameBuffer buffer;
    const QByteArray junk(64 * 1024, 'j');
    for (int i = 0; i < 40; ++i) // 2.5 MiB with no line feed
        feed(buffer, {junk});
    QVERIFY(buffer.isDiscarding());
    // Dropping the line from the result is not enough: the bytes must not pile up while its end is
    // awaited.
    QCOMPARE(buffer.pending().size(), 0);
    // The leading "junk" is the end of the overlong line and is dropped with it; the line feed
    // ends discarding, and the object behind it is an ordinary frame.
    QCOMPARE(feed(buffer, {"junk\n{\"type\":\"log\"}\n"}), QList<QByteArray>{"{\"type\":\"log\"}"});
    QVERIFY(!buffer.isDiscarding());
}

void ProtocolTest::nowPlayingEquality_data()
{
    QTest::addColumn<NowPlaying>("a");
    QTest::addColumn<NowPlaying>("b");
    QTest::addColumn<bool>("equal");
    const CoverAddress cover(QStringLiteral("https://example.test/c.jpg"));
    QTest::addRow("empty records") << NowPlaying{} << NowPlaying{} << true;
    // U+00E9 and e followed by U+0301 are canonically equivalent, so the same title spelled either
    // way counts as one record.
    QTest::addRow("precomposed and decomposed title")
        << record(QStringLiteral("Caf\u00e9")) << record(QStringLiteral("Cafe\u0301")) << true;
    QTest::addRow("decomposed artist, album, source")
        << record({}, QStringLiteral("\u00c5"), QStringLiteral("\u00f1"), {}, false,
                  QStringLiteral("\u00fc"))
        << record({}, QStringLiteral("A\u030a"), QStringLiteral("n\u0303"), {}, false,
                  QStringLiteral("u\u0308"))
        << true;
    QTest::addRow("case differs") << record(QStringLiteral("abc")) << record(QStringLiteral("ABC"))
                                  << false;
    // The ligature U+FB01 matches "fi" under compatibility normalisation but not under canonical,
    // so these two must stay different.
    QTest::addRow("compatibility forms differ")
        << record(QStringLiteral("\ufb01")) << record(QStringLiteral("fi")) << false;
    QTest::addRow("playing differs")
        << record(QStringLiteral("t"), {}, {}, {}, true) << record(QStringLiteral("t")) << false;
    QTest::addRow("cover only on one")
        << record(QStringLiteral("t"), {}, {}, cover) << record(QStringLiteral("t")) << false;
    // The second address is built anew from the same text, so equality has to rest on the text and
    // not on a shared object.
    QTest::addRow("same cover text")
        << record(QStringLiteral("t"), {}, {}, cover)
        << record(QStringLiteral("t"), {}, {}, CoverAddress(cover.text)) << true;
    // Texts that QUrl reads as one address are two addresses.
    QTest::addRow("cover scheme and host in other case")
        << record(QStringLiteral("t"), {}, {}, CoverAddress(QStringLiteral("HTTP://Example.COM/a")))
        << record(QStringLiteral("t"), {}, {}, CoverAddress(QStringLiteral("http://example.com/a")))
        << false;
    QTest::addRow("cover with an escaped letter")
        << record(QStringLiteral("t"), {}, {}, CoverAddress(QStringLiteral("http://e.test/%7Ea")))
        << record(QStringLiteral("t"), {}, {}, CoverAddress(QStringLiteral("http://e.test/~a")))
        << false;
    QTest::addRow("cover differs")
        << record(QStringLiteral("t"), {}, {}, cover)
        << record(QStringLiteral("t"), {}, {},
                  CoverAddress(QStringLiteral("https://example.test/d.jpg")))
        << false;
    QTest::addRow("source differs")
        << record(QStringLiteral("t"), {}, {}, {}, false, QStringLiteral("x"))
        << record(QStringLiteral("t")) << false;
}

void ProtocolTest::nowPlayingEquality()
{
    QFETCH(NowPlaying, a);
    QFETCH(NowPlaying, b);
    QFETCH(bool, equal);
    // Checked in both directions, since equality has to be symmetric and most rows list their pair
    // in one order.
    QCOMPARE(a == b, equal);
    QCOMPARE(b == a, equal);
}

TARVEL_TEST_MAIN(ProtocolTest)
