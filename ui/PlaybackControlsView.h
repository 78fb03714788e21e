#pragma once

#include <QWidget>
#include <functional>
#include <optional>

namespace tarvel {

/// The row of previous, play/pause and next buttons in the menu, drawn in code. It reports
/// clicks through `onControl` and knows nothing of what they do.
class PlaybackControlsView : public QWidget
{
    Q_OBJECT
public:
    /// Left to right; also the order of hit-testing and drawing.
    enum class Control { previous, playPause, next };
    static constexpr Control allControls[] = {Control::previous, Control::playPause, Control::next};

    /// 216 × 32; the width then follows the menu's.
    explicit PlaybackControlsView(QWidget* parent = nullptr);

    bool isPlaying() const { return m_isPlaying; }
    /// Chooses the play or the pause symbol; repaints when it changed.
    void setPlaying(bool playing);

    /// Called with the button under the pointer when the mouse is released there.
    std::function<void(Control)> onControl;

    std::optional<Control> hovered() const { return m_hovered; }
    std::optional<Control> pressed() const { return m_pressed; }

    QRectF buttonRect(Control control) const;
    std::optional<Control> controlAt(const QPointF& point) const;

    /// The symbol shown for a control ("play.fill", …) and what it says to assistive tools.
    static QString symbolName(Control control, bool playing);
    static QString accessibilityDescription(Control control, bool playing);

    /// Does what a click on the control does; the keys and assistive tools press through it.
    void press(Control control);

    QSize sizeHint() const override { return {216, 32}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void moveKeyboardFocus(Control control);
    void setHovered(std::optional<Control> control);
    void setPressed(std::optional<Control> control);
    void pointerLeft();

    bool m_isPlaying = false;
    std::optional<Control> m_hovered;
    std::optional<Control> m_pressed;
    bool m_leftWhilePressed = false;
};

} // namespace tarvel
