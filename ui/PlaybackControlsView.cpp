#include "PlaybackControlsView.h"

#include "LabelColours.h"
#include "Symbols.h"
#include "ViewGeometry.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tarvel {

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
        return QCoreApplication::translate("PlaybackControlsView", "Previous Track");
    case Control::playPause:
        return playing ? QCoreApplication::translate("PlaybackControlsView", "Pause")
                       : QCoreApplication::translate("PlaybackControlsView", "Play");
    case Control::next:
        return QCoreApplication::translate("PlaybackControlsView", "Next Track");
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

void PlaybackControlsView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A menu closed under the pointer must not open again with a stale highlight.
    m_leftWhilePressed = false;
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
        const QPainterPath& outline = Symbols::outline(symbolName(c, m_isPlaying));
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
