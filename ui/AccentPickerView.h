#pragma once

#include "support/AccentColours.h"

#include <QWidget>
#include <functional>
#include <optional>

class QMenu;

namespace tarvel {

/// The row of accent swatches under "Use Custom Theme", with one line of text below it.
/// It marks the swatch of the current accent, enlarges the one under the pointer and
/// reports clicks; it stores nothing itself.
class AccentPickerView : public QWidget
{
    Q_OBJECT
public:
    using Swatch = tarvel::Swatch;

    /// `alignedTitle` names the menu entry whose text the row lines up with.
    explicit AccentPickerView(QString alignedTitle, QWidget* parent = nullptr);

    /// The swatches, left to right. Initially the standard row.
    QList<Swatch> swatches = standardSwatches();

    const QString& alignedTitle() const { return m_alignedTitle; }

    const std::optional<QString>& accent() const { return m_accent; }
    /// The stored accent code, as in the "accent" setting; repaints.
    void setAccent(std::optional<QString> accent);

    /// Whether the pointer and clicks are taken. This is the picker's own switch, not
    /// QWidget's enabled state, which QWidgetAction overwrites from its action.
    bool isPickerEnabled() const { return m_pickerEnabled; }
    void setPickerEnabled(bool enabled);

    /// The opacity of the whole view, 0 to 1 (the owner dims it to 0.4 when disabled).
    qreal alphaValue() const { return m_alpha; }
    void setAlphaValue(qreal alpha);

    const std::optional<Swatch>& hovered() const { return m_hovered; }
    /// Repaints when the value changed.
    void setHovered(std::optional<Swatch> swatch);

    /// Called with a preset's code, or with none for the theme's own accent.
    std::function<void(std::optional<QString>)> onPick;
    /// Called when the custom swatch is clicked.
    std::function<void()> onCustom;

    /// x of the first swatch and of the text line; 28 until aligned with the title.
    qreal textInset() const { return m_textInset; }
    QRectF swatchRect(int index) const;
    std::optional<Swatch> swatchAt(const QPointF& point) const;
    /// The swatch the keys are on while the row has the focus: the highlighted one, or with
    /// the picker off the chosen one, which assistive tools then tell as unavailable.
    std::optional<int> keyboardFocus() const;

    /// What the text line says now.
    QString caption() const;
    /// What it says with no swatch under the pointer or the keys.
    QString restingCaption() const;

    /// Does what a click on the swatch does, and nothing while the picker is off; the keys
    /// and assistive tools pick through it.
    void press(const Swatch& swatch);

    /// The text line's font: the small size of the menu's font.
    QFont captionFont() const;

    /// 245 × 50, taller when the text line needs it (a desktop with large text).
    QSize sizeHint() const override;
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
    void changeEvent(QEvent* event) override;

private:
    void moveKeyboardFocus(int index);
    void alignWithTitle();
    std::optional<qreal> titleLeftInMenu(QMenu* menu) const;
    void paintContents(QPainter& painter) const;
    void drawSwatch(QPainter& painter, const Swatch& swatch, const QRectF& rect) const;

    QString m_alignedTitle;
    std::optional<QString> m_accent;
    bool m_pickerEnabled = true;
    qreal m_alpha = 1.0;
    std::optional<Swatch> m_hovered;
    qreal m_textInset = 28;
    bool m_leftWhilePressed = false;
};

} // namespace tarvel
