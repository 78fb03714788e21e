// Writes pictures of the menu's custom rows, in light and dark palettes and in their
// hover, press and dimmed states, to the folder given as the first argument. Run it
// through scripts/view-screens.sh, which renders at twice the pixel density.
#include "ui/AccentPickerView.h"
#include "ui/MenuAppearance.h"
#include "ui/PlaybackControlsView.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QStyleFactory>
#include <QTest>
#include <QWidgetAction>

using namespace tarvel;

namespace {

// A stand-alone menu holding the two custom rows among plain entries. The constructor builds,
// shows and waits for it, so the pictures and the sent events find a real window. The two views
// start without a parent; setDefaultWidget() hands each to its action, and the actions belong to
// the menu, so both pointers last as long as the menu does.
struct Menu
{
    QMenu menu;
    PlaybackControlsView* controls = new PlaybackControlsView;
    AccentPickerView* picker = new AccentPickerView(QStringLiteral("Use Custom Theme"));

    explicit Menu(const QPalette& palette)
    {
        menu.setPalette(palette);
        QAction* track = menu.addAction(QStringLiteral("Song"));
        // Taken from the menu's font, so the bold line grows with the application's font in the
        // large-text pictures.
        QFont bold = menu.font();
        bold.setBold(true);
        track->setFont(bold);
        menu.addAction(QStringLiteral("Band \u2014 Album"));
        menu.addSeparator();
        auto* row = new QWidgetAction(&menu);
        row->setDefaultWidget(controls);
        menu.addAction(row);
        menu.addSeparator();
        QAction* info = menu.addAction(QStringLiteral("Show Track Information"));
        info->setCheckable(true);
        info->setChecked(true);
        menu.addAction(QStringLiteral("Open Fullscreen Player on Play"))->setCheckable(true);
        QAction* theme = menu.addAction(QStringLiteral("Use Custom Theme"));
        theme->setCheckable(true);
        theme->setChecked(true);
        auto* swatches = new QWidgetAction(&menu);
        swatches->setDefaultWidget(picker);
        menu.addAction(swatches);
        menu.addSeparator();
        menu.addAction(QStringLiteral("Show Qobuz"));
        menu.addAction(QStringLiteral("Reload Qobuz"));
        menu.addSeparator();
        menu.addAction(QStringLiteral("Quit Tarvel"));
        // popup() returns at once, where exec() would run its own event loop and keep the caller
        // from driving the menu.
        menu.popup(QPoint(0, 0));
        if (!QTest::qWaitForWindowExposed(&menu))
            qFatal("menu not shown");
    }
    void pointAt(QWidget* view, QPoint p)
    {
        // Sent to the menu's window at the mapped point, not to the row, so the event takes the
        // way through the menu that a real pointer's would.
        QTest::mouseMove(menu.windowHandle(), view->mapTo(&menu, p));
    }
};

} // namespace

int main(int argc, char** argv)
{
    // Must come before the QApplication, which loads the platform plugin as it is constructed. A
    // platform already chosen in the environment is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A fixed style keeps the pictures independent of the desktop's own.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Checked after the QApplication, which takes the options Qt knows out of the arguments, so
    // that the first one left is the folder.
    if (argc < 2)
        qFatal("usage: view_screens FOLDER");
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    auto save = [&](QWidget* w, const QString& name) {
        const QString path = folder + u'/' + name + QStringLiteral(".png");
        if (!w->grab().save(path))
            qFatal("cannot write %s", qPrintable(path));
    };

    // Six pictures for each palette, twelve here, and four more from the second loop.
    for (const auto& [scheme, palette] :
         {std::pair{QStringLiteral("light"), QApplication::palette()},
          std::pair{QStringLiteral("dark"), MenuAppearance::darkPalette()}}) {
        {
            Menu m(palette);
            m.picker->setAccent(QStringLiteral("#FF3B30"));
            save(&m.menu, QStringLiteral("menu-") + scheme);
            m.pointAt(
                m.controls,
                m.controls->buttonRect(PlaybackControlsView::Control::next).center().toPoint());
            save(m.controls, QStringLiteral("controls-hover-") + scheme);
            // The button is held down through the next picture and released at the same point
            // after it, so the picker's pictures start without a pressed button.
            QTest::mousePress(
                m.menu.windowHandle(), Qt::LeftButton, {},
                m.controls->mapTo(&m.menu,
                                  m.controls->buttonRect(PlaybackControlsView::Control::next)
                                      .center()
                                      .toPoint()));
            m.controls->setPlaying(true);
            save(m.controls, QStringLiteral("controls-pressed-playing-") + scheme);
            QTest::mouseRelease(
                m.menu.windowHandle(), Qt::LeftButton, {},
                m.controls->mapTo(&m.menu,
                                  m.controls->buttonRect(PlaybackControlsView::Control::next)
                                      .center()
                                      .toPoint()));
            m.pointAt(m.picker, m.picker->swatchRect(8).center().toPoint());
            save(m.picker, QStringLiteral("picker-hover-custom-") + scheme);
            m.picker->setAccent(QStringLiteral("#A1B2C3"));
            m.pointAt(m.picker, m.picker->swatchRect(3).center().toPoint());
            save(&m.menu, QStringLiteral("menu-hover-swatch-") + scheme);
            // Takes the pointer from the middle of swatch 3, where the last picture left it,
            // before the dimmed one.
            m.pointAt(m.picker, QPoint(5, 45));
            m.picker->setAccent(std::nullopt);
            m.picker->setPickerEnabled(false);
            m.picker->setAlphaValue(0.4);
            save(m.picker, QStringLiteral("picker-disabled-") + scheme);
            m.menu.close();
        }
    }

    // The keys' highlight, and the rows with the desktop's text twice its usual size.
    for (const auto& [name, scale] :
         {std::pair{QStringLiteral("keys"), 1.0}, std::pair{QStringLiteral("large-text"), 2.0}}) {
        // The scale multiplies the font set by the pass before. The factor 1.0 has to come first:
        // 10 points stay 10, then become 20; the other way round both passes would be large. The
        // menu is built after setFont() to pick the size up.
        QFont font = QApplication::font();
        font.setPointSizeF(font.pointSizeF() * scale);
        QApplication::setFont(font);
        Menu m(QApplication::palette());
        m.picker->setAccent(QStringLiteral("#FF3B30"));
        // Separators are skipped, so three steps reach the playback row: title, artist line,
        // controls. The four steps further down pass the two settings and the theme entry and end
        // on the swatches. Adding an entry above either row changes these counts.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(m.menu.windowHandle(), Qt::Key_Down);
        QTest::keyClick(m.menu.windowHandle(), Qt::Key_Right);
        save(&m.menu, QStringLiteral("menu-") + name + QStringLiteral("-controls"));
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(m.menu.windowHandle(), Qt::Key_Down);
        QTest::keyClick(m.menu.windowHandle(), Qt::Key_Right);
        save(&m.menu, QStringLiteral("menu-") + name + QStringLiteral("-swatches"));
        m.menu.close();
    }
    return 0;
}
