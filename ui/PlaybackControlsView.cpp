#include "PlaybackControlsView.h"

#include "ControlRowAccessible.h"
#include "LabelColours.h"
#include "MenuRowKeys.h"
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
    // A menu hands the focus to its row when the keys reach it, never on a click.
    setFocusPolicy(Qt::TabFocus);
    installControlRowAccessibility();
    passRowKeysFromMenu(this);
}

void PlaybackControlsView::setPlaying(bool playing)
{
    if (playing == m_isPlaying)
        return;
    m_isPlaying = playing;
    update();
    // The middle button is now called "Play" or "Pause", and the row by its buttons.
    announceRename(this, int(Control::playPause));
    announceRename(this);
}

void PlaybackControlsView::press(Control control)
{
    if (onControl)
        onControl(control);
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
    if (hit)
        press(*hit);
}

void PlaybackControlsView::keyPressEvent(QKeyEvent* event)
{
    // With a modifier the row still takes its keys, and does nothing with them.
    if (!takeRowKey(this, event))
        return;
    const int key = event->key();
    if (event->modifiers() & ~Qt::KeypadModifier)
        return;
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        if (m_hovered)
            press(*m_hovered);
        return;
    }
    const int step = key == Qt::Key_Right ? 1 : -1;
    const int at = m_hovered ? int(*m_hovered) + step : (step > 0 ? 0 : 2);
    if (at >= 0 && at <= 2)
        moveKeyboardFocus(Control(at));
}

void PlaybackControlsView::moveKeyboardFocus(Control control)
{
    // The keys draw their place with the pointer's highlight, and that is what they press.
    setHovered(control);
    announceFocus(this, int(control));
}

void PlaybackControlsView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // Only a move of the keys into the row starts at its first button; focus given back
    // to a reopened menu leaves the highlight alone.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
        moveKeyboardFocus(Control::previous);
}

void PlaybackControlsView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    if (!underMouse())
        setHovered(std::nullopt);
}

void PlaybackControlsView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    pointerLeft();
}

void PlaybackControlsView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A menu closed under the pointer must not open again with a stale highlight, nor
    // with the focus left here, which a reader would announce before any key is pressed.
    m_leftWhilePressed = false;
    pointerLeft();
    if (hasFocus())
        clearFocus();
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
            // The keys' place needs a mark that reads against the menu (3:1); the faint
            // fill alone is the pointer's.
            if (hasFocus()) {
                painter.setPen(QPen(LabelColours::label(pal), 1.5));
                painter.setBrush(Qt::NoBrush);
                painter.drawRoundedRect(rect.adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
            }
        }
        const QPainterPath outline = Symbols::outline(symbolName(c, m_isPlaying));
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
