// What one drawing pass of the menu's custom rows costs; the picker's pass includes lining
// itself up with its menu entry, which draws that entry twice off screen.
#include "ui/AccentPickerView.h"
#include "ui/PlaybackControlsView.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QWidgetAction>
#include <benchmark/benchmark.h>

using namespace tarvel;

namespace {

// Menu, picker and image are built once before the loop, so their set-up stays out of the timing.
void paintPicker(benchmark::State& state)
{
    QMenu menu;
    menu.addAction(QStringLiteral("Show Track Information"))->setCheckable(true);
    menu.addAction(QStringLiteral("Use Custom Theme"))->setCheckable(true);
    auto* picker = new AccentPickerView(QStringLiteral("Use Custom Theme"));
    auto* action = new QWidgetAction(&menu);
    // The action takes ownership of the picker and the menu owns the action, so neither is deleted
    // here.
    action->setDefaultWidget(picker);
    menu.addAction(action);
    // popup returns at once, unlike exec. The events it leaves pending are handled before the
    // picker's size is read for the image.
    menu.popup(QPoint(0, 0));
    QCoreApplication::processEvents();
    QImage image(picker->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    for (auto _ : state) {
        picker->setHovered(state.iterations() % 2 ? Swatch::colour(3) : Swatch::custom());
        picker->render(&image);
    }
    state.counters["textInset"] = picker->textInset();
}
BENCHMARK(paintPicker)->Unit(benchmark::kMicrosecond);

// The same picker with no menu around it; the gap to paintPicker is about what being in one adds.
void paintPickerAlone(benchmark::State& state)
{
    AccentPickerView picker(QStringLiteral("Use Custom Theme"));
    QImage image(picker.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    for (auto _ : state) {
        picker.setHovered(state.iterations() % 2 ? Swatch::colour(3) : Swatch::custom());
        picker.render(&image);
    }
}
BENCHMARK(paintPickerAlone)->Unit(benchmark::kMicrosecond);

void paintControls(benchmark::State& state)
{
    PlaybackControlsView view;
    view.resize(260, 32);
    // 260 by 32 becomes 520 by 64 pixels, and the ratio of 2 makes the view fill them, as on a
    // high-density screen.
    QImage image(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    for (auto _ : state)
        view.render(&image);
}
BENCHMARK(paintControls)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, whose constructor picks the platform. A value already set by
    // the caller is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
