/*
 * Checks how accent colour text maps to swatches, how swatches are named, and how colour codes
 * convert to and from QColor. Qt Test runs the private slots and feeds each function its rows from
 * the slot of the same name ending in _data, so the two must agree on column names, types and
 * order. Parsing and formatting are first tested separately, then joined in a round trip. No state
 * passes between tests, so they can run singly.
 */
#include "harness/TestMain.h"
#include "support/AccentColours.h"

using namespace tarvel;

using OptText = std::optional<QString>;
// Table cells travel as QVariant, so types used as columns must be known to the meta-type system.
Q_DECLARE_METATYPE(OptText)
Q_DECLARE_METATYPE(tarvel::Swatch)

namespace {
// Rows need this typed constant because the type streamed into a row must match its column
// exactly; a bare std::nullopt would not be an OptText.
const OptText none = std::nullopt;
// The result holds a value whatever s contains, so it never equals none.
OptText text(const char* s)
{
    return QString::fromUtf8(s);
}
} // namespace

// The class is defined in a source file, so its moc output is included at the end, after the full
// definition.
class AccentColoursTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void presetTableAndStandardRow()
    {
        QCOMPARE(presets().size(), size_t(7));
        QCOMPARE(presets()[0].code, QStringLiteral("#FF3B30"));
        QCOMPARE(presets()[6].name, QStringLiteral("Grey"));
        const QList<Swatch> row = standardSwatches();
        QCOMPARE(row.size(), 9);
        QCOMPARE(row.first(), Swatch::themeDefault());
        // The presets sit one place to the right of their index: the theme default is at 0,
        // presets 0 to 6 are at 1 to 7, and custom is at 8.
        for (int i = 0; i < 7; ++i)
            QCOMPARE(row[i + 1], Swatch::colour(i));
        QCOMPARE(row.last(), Swatch::custom());
        // The index matters only for presets.
        QVERIFY(Swatch::colour(1) != Swatch::colour(2));
        QCOMPARE((Swatch{Swatch::Kind::custom, 3}), Swatch::custom());
    }

    void currentSwatchFromAccent_data()
    {
        QTest::addColumn<OptText>("accent");
        QTest::addColumn<Swatch>("expected");
        QTest::addRow("absent") << none << Swatch::themeDefault();
        QTest::addRow("preset as written") << text("#FF3B30") << Swatch::colour(0);
        QTest::addRow("preset in lower case") << text("#ff3b30") << Swatch::colour(0);
        QTest::addRow("mixed case, last preset") << text("#8e8E93") << Swatch::colour(6);
        // Matching ignores case but needs the #. This text still parses as a colour in
        // colourFromCode, yet it does not select preset 0.
        QTest::addRow("preset without #") << text("FF3B30") << Swatch::custom();
        QTest::addRow("other code") << text("#A1B2C3") << Swatch::custom();
        QTest::addRow("not a code") << text("blue") << Swatch::custom();
        QTest::addRow("empty text") << text("") << Swatch::custom();
    }
    void currentSwatchFromAccent()
    {
        QFETCH(OptText, accent);
        QFETCH(Swatch, expected);
        QCOMPARE(currentSwatch(accent), expected);
    }

    void swatchNames_data()
    {
        QTest::addColumn<Swatch>("swatch");
        QTest::addColumn<OptText>("accent");
        QTest::addColumn<QString>("expected");
        QTest::addRow("preset") << Swatch::colour(4) << none << QStringLiteral("Blue");
        QTest::addRow("theme default")
            << Swatch::themeDefault() << text("#A1B2C3") << QStringLiteral("Theme Default");
        // The custom label depends on the accent: it keeps the ellipsis while the accent is absent
        // or a preset, and loses it once the accent itself counts as custom, even if it cannot be
        // parsed.
        QTest::addRow("custom, no accent")
            << Swatch::custom() << none << QStringLiteral("Custom\u2026");
        QTest::addRow("custom, preset accent")
            << Swatch::custom() << text("#ff9500") << QStringLiteral("Custom\u2026");
        QTest::addRow("custom, custom accent")
            << Swatch::custom() << text("#A1B2C3") << QStringLiteral("Custom");
        QTest::addRow("custom, unreadable accent")
            << Swatch::custom() << text("blue") << QStringLiteral("Custom");
    }
    void swatchNames()
    {
        QFETCH(Swatch, swatch);
        QFETCH(OptText, accent);
        QFETCH(QString, expected);
        QCOMPARE(swatch.name(accent), expected);
    }

    void colourFromCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("rgb");
        QTest::addRow("upper case") << QStringLiteral("#A1B2C3") << true << 0xA1B2C3;
        QTest::addRow("lower case") << QStringLiteral("#abcdef") << true << 0xABCDEF;
        QTest::addRow("no #") << QStringLiteral("ABCDEF") << true << 0xABCDEF;
        // Black is valid with value 0, so failure must show as an empty optional and not as zero.
        // The 0 in the invalid rows is filler that is never compared.
        QTest::addRow("black") << QStringLiteral("#000000") << true << 0;
        QTest::addRow("white") << QStringLiteral("#FFFFFF") << true << 0xFFFFFF;
        QTest::addRow("three digits") << QStringLiteral("#FFF") << false << 0;
        QTest::addRow("seven digits") << QStringLiteral("#ABCDEFA") << false << 0;
        QTest::addRow("not hex") << QStringLiteral("#GG0000") << false << 0;
        QTest::addRow("two #") << QStringLiteral("##ABCDEF") << false << 0;
        // This and the sign and space rows have six characters after any #, so a length check
        // alone passes them, and QString's hex number conversion would accept them too.
        QTest::addRow("0x prefix") << QStringLiteral("0xABCD") << false << 0;
        QTest::addRow("# and 0x") << QStringLiteral("#0xABCD") << false << 0;
        QTest::addRow("plus sign") << QStringLiteral("+ABCDE") << false << 0;
        QTest::addRow("minus sign") << QStringLiteral("-ABCDE") << false << 0;
        QTest::addRow("leading space") << QStringLiteral(" ABCDE") << false << 0;
        QTest::addRow("trailing space") << QStringLiteral("#ABCDE ") << false << 0;
        // QChar::isDigit accepts these characters, so digits must be tested against the ASCII
        // range.
        QTest::addRow("full-width digits")
            << QStringLiteral("#\uFF11\uFF12\uFF13\uFF14\uFF15\uFF16") << false << 0;
        QTest::addRow("empty") << QString() << false << 0;
        QTest::addRow("only #") << QStringLiteral("#") << false << 0;
    }
    void colourFromCodes()
    {
        QFETCH(QString, code);
        QFETCH(bool, valid);
        QFETCH(int, rgb);
        const std::optional<QColor> colour = colourFromCode(code);
        QCOMPARE(colour.has_value(), valid);
        if (!valid)
            return;
        QCOMPARE(colour->spec(), QColor::Rgb);
        // Comparing rgba() also checks that the colour is opaque: 0xA1B2C3 must come back as
        // 0xFFA1B2C3.
        QCOMPARE(colour->rgba(), QRgb(0xFF000000u | unsigned(rgb)));
    }

    void codesFromColours_data()
    {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<OptText>("expected");
        // 0.5 * 255 is 127.5, which becomes 128, or 80 in hex. In the next row 0.002 * 255 is
        // 0.51, which truncation would turn into 0.
        QTest::addRow("half rounds up") << QColor::fromRgbF(1.0f, 0.5f, 0.0f) << text("#FF8000");
        QTest::addRow("0.51 rounds up") << QColor::fromRgbF(0.002f, 0.0f, 0.0f) << text("#010000");
        QTest::addRow("9.498/255 rounds down")
            << QColor::fromRgbF(float(9.498 / 255), 0.0f, 0.0f) << text("#090000");
        // QColor can hold components outside 0 to 1 and remain valid, so the limit has to be
        // applied when the code is made.
        QTest::addRow("above one clamps") << QColor::fromRgbF(1.5f, 0.0f, 0.0f) << text("#FF0000");
        QTest::addRow("below zero clamps")
            << QColor::fromRgbF(-0.25f, 1.0f, 0.0f) << text("#00FF00");
        QTest::addRow("alpha ignored") << QColor(0x12, 0x34, 0x56, 10) << text("#123456");
        QTest::addRow("hsv converted") << QColor::fromHsv(240, 255, 255) << text("#0000FF");
        QTest::addRow("cmyk converted") << QColor::fromCmyk(0, 255, 255, 0) << text("#FF0000");
        // An invalid colour must give no code, or it would be mistaken for black.
        QTest::addRow("invalid") << QColor() << none;
    }
    void codesFromColours()
    {
        QFETCH(QColor, colour);
        QFETCH(OptText, expected);
        QCOMPARE(codeFromColour(colour), expected);
    }

    // Each component of k + offset/255 rounds to the nearest byte, for every k and channel.
    void componentsRoundToTheNearestByte_data()
    {
        QTest::addColumn<double>("offset");
        QTest::addColumn<int>("step"); // what the offset adds to k
        QTest::addRow("k + 0.49") << 0.49 << 0;
        QTest::addRow("k - 0.49") << -0.49 << 0;
        QTest::addRow("k + 0.51") << 0.51 << 1;
        QTest::addRow("k - 0.51") << -0.51 << -1;
    }
    void componentsRoundToTheNearestByte()
    {
        QFETCH(double, offset);
        QFETCH(int, step);
        for (int k = 0; k < 256; ++k) {
            const float component = float((k + offset) / 255.0);
            // The clamp matters at the ends: k = 0 with step -1 stays 0, and k = 255 with step 1
            // stays 255.
            const int expected = std::clamp(k + step, 0, 255);
            for (int channel = 0; channel < 3; ++channel) {
                // The other two channels keep distinct values, so swapped channels show up as a
                // wrong code.
                float rgb[3] = {0.0f, 1.0f, 0.5f};
                rgb[channel] = component;
                int bytes[3] = {0, 255, 128};
                bytes[channel] = expected;
                const QString code =
                    QString::asprintf("#%02X%02X%02X", bytes[0], bytes[1], bytes[2]);
                const QString actual = codeFromColour(QColor::fromRgbF(rgb[0], rgb[1], rgb[2]))
                                           .value_or(QStringLiteral("none"));
                QVERIFY2(actual == code, qPrintable(QStringLiteral("k %1, channel %2: %3, not %4")
                                                        .arg(k)
                                                        .arg(channel)
                                                        .arg(actual, code)));
            }
        }
    }

    void everyCodeSurvivesTheRoundTrip()
    {
        for (unsigned v = 0; v < 256; ++v) {
            // Green takes the edge and middle values plus one that varies with v. As 37 is odd, v
            // * 37 modulo 256 reaches every byte once; v = 10 gives 0x72 and the code #0A72F5.
            for (unsigned g : {0u, 0x7Fu, 0x80u, 0xFFu, (v * 37u) & 0xFFu}) {
                const QString code = QString::asprintf("#%02X%02X%02X", v, g, 255 - v);
                const std::optional<QColor> colour = colourFromCode(code);
                QVERIFY(colour);
                // The comparison is exact, so the output must have the # and upper-case digits.
                QCOMPARE(codeFromColour(*colour), OptText(code));
                // A colour made from floats that a code can express comes back too.
                QCOMPARE(codeFromColour(QColor::fromRgbF(float(v) / 255.0f, float(g) / 255.0f,
                                                         float(255 - v) / 255.0f)),
                         OptText(code));
            }
        }
    }
};

TARVEL_TEST_MAIN(AccentColoursTest)
#include "tst_accentcolours.moc"
