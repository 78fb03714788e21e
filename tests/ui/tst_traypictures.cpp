// The pictures the tray items and the menus show, drawn apart from them.
#include "harness/TestMain.h"
#include "ui/TrayPictures.h"

#include <QColor>
#include <QPainter>

using namespace tarvel;

namespace {

// Coordinates are device pixels, as QImage::pixel() counts them whatever the ratio: a picture with
// a side of 40 at ratio 2 is addressed from 0 to 79.
bool isTransparent(const QImage& image, int x, int y)
{
    return qAlpha(image.pixel(x, y)) == 0;
}

} // namespace

class TrayPicturesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void roundedImage()
    {
        QImage blue(10, 20, QImage::Format_RGB32);
        blue.fill(Qt::blue);
        // A side of 40 at ratio 2 gives 80 by 80 device pixels, and the picture carries the ratio,
        // so that it is still laid out at 40.
        const QImage r = TrayPictures::roundedImage(blue, 40, 4, 2);
        QCOMPARE(r.size(), QSize(80, 80));
        QCOMPARE(r.devicePixelRatio(), 2.0);
        // The first and the last pixel, so two opposite corners are seen to be cut.
        QVERIFY(isTransparent(r, 0, 0));
        QVERIFY(isTransparent(r, 79, 79));
        // Stretched to fill, aspect not kept.
        QCOMPARE(QColor(r.pixel(40, 1)), QColor(Qt::blue));
        // The source is half as wide as it is tall: fitted with its aspect kept, 10 by 20 would
        // cover only columns 20 to 59 of the 80, and column 1 would not be blue.
        QCOMPARE(QColor(r.pixel(1, 40)), QColor(Qt::blue));
        // No image: the transparent square, never a null picture for the tray.
        const QImage none = TrayPictures::roundedImage(QImage(), 18, 3, 2);
        QCOMPARE(none.size(), QSize(36, 36));
        QVERIFY(isTransparent(none, 18, 18));
    }

    // The exported menu carries a picture only for the playback symbols, each drawn once.
    void exportedSymbols_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("drawn");
        QTest::addRow("play") << QStringLiteral("play.fill") << true;
        QTest::addRow("pause") << QStringLiteral("pause.fill") << true;
        QTest::addRow("previous") << QStringLiteral("backward.fill") << true;
        QTest::addRow("next") << QStringLiteral("forward.fill") << true;
        QTest::addRow("none") << QString() << false;
        QTest::addRow("unknown") << QStringLiteral("no.such.symbol") << false;
    }
    void exportedSymbols()
    {
        QFETCH(QString, symbol);
        QFETCH(bool, drawn);
        const QByteArray png = TrayPictures::exportedSymbolPng(symbol);
        // An empty array is the answer for a symbol without a picture, whether its name is empty
        // or unknown.
        QCOMPARE(!png.isEmpty(), drawn);
        QCOMPARE(TrayPictures::exportedSymbolPng(symbol).constData(), png.constData());
        if (drawn) {
            // Decoded as PNG and nothing else: bytes in another format give a null image, whose
            // size of 0 by 0 fails the comparison.
            const QImage image = QImage::fromData(png, "PNG");
            QCOMPARE(image.size(), QSize(36, 36));
        }
    }

    void coversAndIcons()
    {
        QImage red(100, 100, QImage::Format_RGB32);
        red.fill(Qt::red);
        const QImage tray = TrayPictures::trayCover(red);
        QCOMPARE(tray.size(), QSize(36, 36));
        QVERIFY(isTransparent(tray, 0, 0));
        QCOMPARE(QColor(tray.pixel(18, 18)), QColor(Qt::red));
        const QIcon menu = TrayPictures::menuCover(red);
        QVERIFY(!menu.isNull());
        const QImage exported = QImage::fromData(TrayPictures::iconPng(menu), "PNG");
        // The menu's icon goes through a PNG and back here; both sides of the exported picture
        // follow the one constant.
        QCOMPARE(exported.size(),
                 QSize(TrayPictures::exportedIconPixels, TrayPictures::exportedIconPixels));

        QVERIFY(TrayPictures::patchSymbol(QString(), Qt::black).isNull());
        QVERIFY(!TrayPictures::patchSymbol(QStringLiteral("checkmark.circle"), Qt::black).isNull());
        // Both states of the play/pause item are drawn, and differ.
        QCOMPARE(TrayPictures::playPause(true).size(), QSize(36, 36));
        QVERIFY(TrayPictures::playPause(true) != TrayPictures::playPause(false));
    }
};

TARVEL_GUI_TEST_MAIN(TrayPicturesTest)
#include "tst_traypictures.moc"
