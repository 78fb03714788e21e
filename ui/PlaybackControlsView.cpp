#include "PlaybackControlsView.h"

#include "LabelColours.h"
#include "ViewGeometry.h"

#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tarvel {

namespace {

// The symbols are outlines centred on the origin, sized like a 15-point symbol: about
// 14 points tall. Their corners are softened by stroking with a round join of `kSoften`.
constexpr qreal kSoften = 1.6;

QPainterPath triangle(QPointF a, QPointF b, QPointF c)
{
    QPainterPath path;
    path.moveTo(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    return path;
}

QPainterPath symbolPath(const QString& name)
{
    const qreal inset = kSoften / 2;
    if (name == QLatin1String("play.fill")) {
        // Optically centred: the bounding box, not the centroid, sits on the origin.
        return triangle({-5.5 + inset, -7 + inset * 1.3}, {-5.5 + inset, 7 - inset * 1.3},
                        {6.5 - inset * 1.6, 0});
    }
    if (name == QLatin1String("pause.fill")) {
        QPainterPath path;
        path.addRoundedRect(QRectF(-5.5 + inset, -7 + inset, 4.2 - kSoften, 14 - kSoften), 0.6,
                            0.6);
        path.addRoundedRect(QRectF(1.3 + inset, -7 + inset, 4.2 - kSoften, 14 - kSoften), 0.6,
                            0.6);
        return path;
    }
    // Two triangles that meet at a tip, like a tape deck's wind buttons.
    const qreal h = 6 - inset;
    QPainterPath path;
    if (name == QLatin1String("forward.fill")) {
        path.addPath(triangle({-10 + inset, -h}, {-10 + inset, h}, {0, 0}));
        path.addPath(triangle({0, -h}, {0, h}, {10 - inset * 1.6, 0}));
    } else if (name == QLatin1String("backward.fill")) {
        path.addPath(triangle({10 - inset, -h}, {10 - inset, h}, {0, 0}));
        path.addPath(triangle({0, -h}, {0, h}, {-10 + inset * 1.6, 0}));
    }
    return path;
}

/// The shape with its softened edge, as one outline: filled once, the translucent label
/// colour is even across the whole symbol. Made once per symbol and kept.
const QPainterPath& symbolOutline(const QString& name)
{
    static QHash<QString, QPainterPath> outlines;
    auto it = outlines.find(name);
    if (it == outlines.end()) {
        const QPainterPath symbol = symbolPath(name);
        QPainterPathStroker stroker;
        stroker.setWidth(kSoften);
        stroker.setJoinStyle(Qt::RoundJoin);
        it = outlines.insert(name, symbol.isEmpty() ? symbol
                                                    : stroker.createStroke(symbol).united(symbol));
    }
    return *it;
}

} // namespace

PlaybackControlsView::PlaybackControlsView(QWidget* parent) : QWidget(parent)
{
    resize(216, 32);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(true);
}

void PlaybackControlsView::setPlaying(bool playing)
{
    if (playing == m_isPlaying)
        return;
    m_isPlaying = playing;
    update();
}

QRectF PlaybackControlsView::buttonRect(Control control) const
{
    const qreal i = qreal(int(control));
    return {18 + i * (qreal(width()) - 76) / 2, 2, 40, 28};
}

std::optional<PlaybackControlsView::Control>
PlaybackControlsView::controlAt(const QPointF& point) const
{
    for (Control c : allControls) {
        if (containsHalfOpen(buttonRect(c), point))
            return c;
    }
    return std::nullopt;
}

QString PlaybackControlsView::symbolName(Control control, bool playing)
{
    switch (control) {
    case Control::previous:
        return QStringLiteral("backward.fill");
    case Control::playPause:
        return playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill");
    case Control::next:
        return QStringLiteral("forward.fill");
    }
    return {};
}

QString PlaybackControlsView::accessibilityDescription(Control control, bool playing)
{
    switch (control) {
    case Control::previous:
        return QStringLiteral("Previous Track");
    case Control::playPause:
        return playing ? QStringLiteral("Pause") : QStringLiteral("Play");
    case Control::next:
        return QStringLiteral("Next Track");
    }
    return {};
}

void PlaybackControlsView::setHovered(std::optional<Control> control)
{
    if (control == m_hovered)
        return;
    m_hovered = control;
    update();
}

void PlaybackControlsView::setPressed(std::optional<Control> control)
{
    if (control == m_pressed)
        return;
    m_pressed = control;
    update();
}

void PlaybackControlsView::pointerLeft()
{
    setHovered(std::nullopt);
    setPressed(std::nullopt);
}

void PlaybackControlsView::mouseMoveEvent(QMouseEvent* event)
{
    // Moves go on to the menu, which then takes this row as its current entry and
    // un-highlights the one above; clicks stop here (see mousePressEvent).
    event->ignore();
    if (event->buttons() != Qt::NoButton) {
        // While a button is held Qt keeps sending moves here and withholds the leave
        // event until the release; the row treats crossing its edge as leaving, and moves
        // during a press change no highlight.
        if (!m_leftWhilePressed && !rect().contains(event->position().toPoint())) {
            m_leftWhilePressed = true;
            pointerLeft();
        }
        return;
    }
    setHovered(controlAt(event->position()));
}

void PlaybackControlsView::mousePressEvent(QMouseEvent* event)
{
    // Taken even where it hits nothing: a menu closes on a click that reaches it.
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    m_leftWhilePressed = false;
    setPressed(controlAt(event->position()));
}

void PlaybackControlsView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    m_leftWhilePressed = false;
    setPressed(std::nullopt);
    // The button under the pointer now is the one clicked, wherever the press began.
    const std::optional<Control> hit = controlAt(event->position());
    if (hit && onControl)
        onControl(*hit);
}

void PlaybackControlsView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    pointerLeft();
}

void PlaybackControlsView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    for (Control c : allControls) {
        const QRectF rect = buttonRect(c);
        if (m_hovered == c) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_pressed == c ? LabelColours::tertiaryLabel(pal)
                                            : LabelColours::quaternaryLabel(pal));
            painter.drawRoundedRect(rect, 6, 6);
        }
        const QPainterPath& outline = symbolOutline(symbolName(c, m_isPlaying));
        if (outline.isEmpty())
            continue;
        painter.save();
        painter.translate(rect.center());
        painter.setPen(Qt::NoPen);
        painter.setBrush(LabelColours::label(pal));
        painter.drawPath(outline);
        painter.restore();
    }
}

} // namespace tarvel
