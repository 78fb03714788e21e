#include "AccentPickerView.h"

#include "ControlRowAccessible.h"
#include "LabelColours.h"
#include "MenuRowKeys.h"
#include "ViewGeometry.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionMenuItem>
#include <cmath>

namespace tarvel {

namespace {

constexpr qreal kSwatchPitch = 21;
constexpr qreal kSwatchTop = 8.25;
constexpr qreal kSwatchSize = 13;
constexpr qreal kHoverGrowth = 1.5;
constexpr qreal kHitGrowth = 4;
constexpr qreal kRingGrowth = 3.5;
constexpr qreal kRingWidth = 1.5;
constexpr qreal kTextTop = 29.5;
// What the row leaves under its text line at the usual small menu font (11 points of a
// 13-point line in a 49.5-point row); kept when larger text makes the row taller.
constexpr qreal kTextBottomMargin = 7;

QRectF grown(const QRectF& rect, qreal by)
{
    return rect.adjusted(-by, -by, by, by);
}

/// A menu title as shown, without its mnemonic markers ("&&" is a literal "&").
QString shownText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        out.append(text[i]);
    }
    return out;
}

QLabel* findTitleLabel(QWidget* widget, const QString& title)
{
    if (auto* label = qobject_cast<QLabel*>(widget); label && label->text() == title)
        return label;
    for (QObject* child : widget->children()) {
        if (auto* w = qobject_cast<QWidget*>(child)) {
            if (QLabel* found = findTitleLabel(w, title))
                return found;
        }
    }
    return nullptr;
}

// QMenu::initStyleOption is protected; naming it through a derived class yields a pointer
// to QMenu's own member, which any QMenu can be called with.
struct MenuStyleAccess : QMenu
{
    using QMenu::initStyleOption;
};

} // namespace

AccentPickerView::AccentPickerView(QString alignedTitle, QWidget* parent)
    : QWidget(parent), m_alignedTitle(std::move(alignedTitle))
{
    resize(245, 50); // 49.5 points tall, rounded up to whole pixels
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(true);
    // A menu hands the focus to its row when the keys reach it, never on a click.
    setFocusPolicy(Qt::TabFocus);
    installControlRowAccessibility();
    passRowKeysFromMenu(this);
}

QFont AccentPickerView::captionFont() const
{
    // The menu's font at the small-to-regular ratio of 11 to 13.
    QFont small = font();
    if (small.pointSizeF() > 0)
        small.setPointSizeF(small.pointSizeF() * 11.0 / 13.0);
    else
        small.setPixelSize(std::max(1, int(std::lround(small.pixelSize() * 11.0 / 13.0))));
    return small;
}

QSize AccentPickerView::sizeHint() const
{
    const qreal needed = kTextTop + QFontMetricsF(captionFont()).height() + kTextBottomMargin;
    return {245, std::max(50, int(std::ceil(needed)))};
}

void AccentPickerView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateGeometry();
}

void AccentPickerView::setAccent(std::optional<QString> accent)
{
    if (accent == m_accent) {
        update();
        return;
    }
    // Readers are told only of what changed: the swatch that lost the mark, the one that
    // gained it, the custom swatch's name and the text lines. Nine renames per pick would
    // drown the one that matters.
    const Swatch before = currentSwatch(m_accent);
    QStringList names;
    for (const Swatch& swatch : swatches)
        names.append(swatch.name(m_accent));
    const QString caption = this->caption();
    const QString resting = restingCaption();

    m_accent = std::move(accent);
    update();

    const Swatch after = currentSwatch(m_accent);
    QAccessible::State checked;
    checked.checked = true;
    for (int i = 0; i < swatches.size(); ++i) {
        if (swatches[i].name(m_accent) != names[i])
            announceRename(this, i);
        if (before != after && (swatches[i] == before || swatches[i] == after))
            announceStateChange(this, checked, i);
    }
    if (this->caption() != caption)
        announceRename(this, int(swatches.size())); // the text line
    if (restingCaption() != resting)
        announceRename(this);
}

void AccentPickerView::setPickerEnabled(bool enabled)
{
    if (enabled == m_pickerEnabled)
        return;
    m_pickerEnabled = enabled;
    QAccessible::State disabled;
    disabled.disabled = true;
    for (int i = -1; i <= swatches.size(); ++i)
        announceStateChange(this, disabled, i);
}

void AccentPickerView::setAlphaValue(qreal alpha)
{
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (alpha == m_alpha)
        return;
    m_alpha = alpha;
    update();
}

void AccentPickerView::setHovered(std::optional<Swatch> swatch)
{
    if (swatch == m_hovered)
        return;
    m_hovered = swatch;
    update();
    announceRename(this, int(swatches.size())); // the text line
}

QRectF AccentPickerView::swatchRect(int index) const
{
    return {m_textInset + kSwatchPitch * index, kSwatchTop, kSwatchSize, kSwatchSize};
}

std::optional<Swatch> AccentPickerView::swatchAt(const QPointF& point) const
{
    for (int i = 0; i < swatches.size(); ++i) {
        if (containsHalfOpen(grown(swatchRect(i), kHitGrowth), point))
            return swatches[i];
    }
    return std::nullopt;
}

QString AccentPickerView::caption() const
{
    if (m_hovered)
        return m_hovered->name(m_accent);
    return restingCaption();
}

QString AccentPickerView::restingCaption() const
{
    QString name = currentSwatch(m_accent).name(m_accent);
    name.remove(u'\u2026');
    return QCoreApplication::translate("AccentPickerView", "Accent: %1").arg(name);
}

void AccentPickerView::mouseMoveEvent(QMouseEvent* event)
{
    // Moves go on to the menu, which then takes this row as its current entry and
    // un-highlights the one above; clicks stop here (see mousePressEvent).
    event->ignore();
    if (event->buttons() != Qt::NoButton) {
        // During a press Qt sends the moves here and withholds the leave event until the
        // release: crossing the edge counts as leaving, and drags change no hover.
        if (!m_leftWhilePressed && !rect().contains(event->position().toPoint())) {
            m_leftWhilePressed = true;
            setHovered(std::nullopt);
        }
        return;
    }
    if (!m_pickerEnabled)
        return;
    setHovered(swatchAt(event->position()));
}

void AccentPickerView::mousePressEvent(QMouseEvent* event)
{
    // Taken even where it hits nothing: a menu closes on a click that reaches it.
    event->accept();
    m_leftWhilePressed = false;
}

void AccentPickerView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    m_leftWhilePressed = false;
    if (event->button() != Qt::LeftButton || !m_pickerEnabled)
        return;
    if (const std::optional<Swatch> hit = swatchAt(event->position()))
        press(*hit);
}

void AccentPickerView::press(const Swatch& swatch)
{
    if (!m_pickerEnabled)
        return;
    switch (swatch.kind) {
    case Swatch::Kind::colour: {
        if (swatch.index < 0 || swatch.index >= int(presets().size()))
            return; // a swatch the owner made up: no preset to pick
        const QString code = presets()[size_t(swatch.index)].code;
        setAccent(code);
        if (onPick)
            onPick(code);
        break;
    }
    case Swatch::Kind::themeDefault:
        setAccent(std::nullopt);
        if (onPick)
            onPick(std::nullopt);
        break;
    case Swatch::Kind::custom:
        if (onCustom)
            onCustom();
        break;
    }
}

void AccentPickerView::keyPressEvent(QKeyEvent* event)
{
    // With the picker off the row still takes its keys, and does nothing with them.
    if (!takeRowKey(this, event))
        return;
    const int key = event->key();
    if (!m_pickerEnabled || (event->modifiers() & ~Qt::KeypadModifier))
        return;
    const int at = m_hovered ? int(swatches.indexOf(*m_hovered)) : -1;
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        if (at >= 0)
            press(swatches[at]);
        return;
    }
    const int next =
        key == Qt::Key_Right ? (at < 0 ? 0 : at + 1) : (at < 0 ? int(swatches.size()) - 1 : at - 1);
    if (next >= 0 && next < swatches.size())
        moveKeyboardFocus(next);
}

void AccentPickerView::moveKeyboardFocus(int index)
{
    // The keys draw their place with the pointer's enlargement, and that is what they pick.
    setHovered(swatches[index]);
    announceFocus(this, index);
}

void AccentPickerView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    if (event->reason() != Qt::TabFocusReason && event->reason() != Qt::BacktabFocusReason)
        return;
    // Like a group of radio buttons, the keys arrive at the one that is chosen. With the
    // picker off nothing is highlighted, and readers hear that swatch as unavailable.
    const int current = int(swatches.indexOf(currentSwatch(m_accent)));
    if (current < 0)
        return;
    if (m_pickerEnabled)
        moveKeyboardFocus(current);
    else
        announceFocus(this, current);
}

std::optional<int> AccentPickerView::keyboardFocus() const
{
    if (!hasFocus())
        return std::nullopt;
    const qsizetype at = m_pickerEnabled ? (m_hovered ? swatches.indexOf(*m_hovered) : -1)
                                         : swatches.indexOf(currentSwatch(m_accent));
    return at >= 0 ? std::optional<int>(int(at)) : std::nullopt;
}

void AccentPickerView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    if (!underMouse())
        setHovered(std::nullopt);
}

void AccentPickerView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setHovered(std::nullopt); // also while the picker is off
}

void AccentPickerView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A menu closed under the pointer must not open again with a stale hover, nor with the
    // focus left here, which a reader would announce before any key is pressed.
    m_leftWhilePressed = false;
    setHovered(std::nullopt);
    if (hasFocus())
        clearFocus();
}

std::optional<qreal> AccentPickerView::titleLeftInMenu(QMenu* menu) const
{
    // A menu draws its entries itself, so there is no text widget to measure. The style
    // draws the entry once with its title and once without, and the first column where
    // the two differ is where the title's text begins, whatever the style's margins,
    // check-mark column and icon column are.
    QAction* entry = nullptr;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator() && action->isVisible() &&
            shownText(action->text()) == m_alignedTitle) {
            entry = action;
            break;
        }
    }
    if (!entry)
        return std::nullopt;
    const QRect geometry = menu->actionGeometry(entry);
    if (geometry.isEmpty())
        return std::nullopt;

    QStyleOptionMenuItem option;
    void (QMenu::*initOption)(QStyleOptionMenuItem*, const QAction*) const =
        &MenuStyleAccess::initStyleOption;
    (menu->*initOption)(&option, entry);
    option.rect = QRect(QPoint(0, 0), geometry.size());
    option.state &= ~QStyle::State_Selected;
    auto render = [&](const QString& text) {
        QImage image(geometry.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QStyleOptionMenuItem o = option;
        o.text = text;
        QPainter painter(&image);
        menu->style()->drawControl(QStyle::CE_MenuItem, &o, &painter, menu);
        return image;
    };
    const QImage with = render(option.text);
    const QImage without = render(QString());
    for (int x = 0; x < with.width(); ++x) {
        for (int y = 0; y < with.height(); ++y) {
            if (with.pixel(x, y) != without.pixel(x, y))
                return mapFrom(menu, QPointF(geometry.x() + x, 0)).x();
        }
    }
    return std::nullopt;
}

void AccentPickerView::alignWithTitle()
{
    QWidget* top = window();
    if (top == this)
        return;
    std::optional<qreal> left;
    if (QLabel* label = findTitleLabel(top, m_alignedTitle))
        left = mapFrom(top, label->mapTo(top, QPointF(0, 0))).x();
    for (QWidget* w = parentWidget(); !left && w; w = w->parentWidget()) {
        if (auto* menu = qobject_cast<QMenu*>(w))
            left = titleLeftInMenu(menu);
    }
    if (left && *left > 0)
        m_textInset = *left;
}

void AccentPickerView::paintEvent(QPaintEvent*)
{
    alignWithTitle();
    QPainter painter(this);
    if (m_alpha >= 1) {
        paintContents(painter);
        return;
    }
    // Dimmed as a whole, like a view with an alpha: drawn into a layer first, so that the
    // overlapping wedges and the rings do not show through each other.
    const qreal ratio = devicePixelRatioF();
    QImage layer(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter layerPainter(&layer);
        paintContents(layerPainter);
    }
    painter.setOpacity(m_alpha);
    painter.drawImage(QPointF(0, 0), layer);
}

void AccentPickerView::paintContents(QPainter& painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    const Swatch current = currentSwatch(m_accent);
    for (int i = 0; i < swatches.size(); ++i) {
        const Swatch& swatch = swatches[i];
        const QRectF plain = swatchRect(i);
        drawSwatch(painter, swatch, m_hovered == swatch ? grown(plain, kHoverGrowth) : plain);
        if (swatch == current) {
            painter.setPen(QPen(LabelColours::label(palette()), kRingWidth));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(grown(plain, kRingGrowth));
        }
    }

    const QFont small = captionFont();
    painter.setFont(small);
    painter.setPen(LabelColours::secondaryLabel(palette()));
    // drawText takes the baseline; the line's top is what sits at kTextTop.
    painter.drawText(QPointF(m_textInset, kTextTop + QFontMetricsF(small).ascent()), caption());
}

void AccentPickerView::drawSwatch(QPainter& painter, const Swatch& swatch, const QRectF& rect) const
{
    switch (swatch.kind) {
    case Swatch::Kind::colour:
        if (swatch.index < 0 || swatch.index >= int(presets().size()))
            return;
        painter.setPen(Qt::NoPen);
        painter.setBrush(*colourFromCode(presets()[size_t(swatch.index)].code));
        painter.drawEllipse(rect);
        return;
    case Swatch::Kind::themeDefault: {
        // An empty ring crossed by a slash rising to the right.
        painter.setPen(QPen(LabelColours::secondaryLabel(palette()), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(rect.adjusted(0.5, 0.5, -0.5, -0.5));
        const qreal dx = 0.2 * rect.width();
        const qreal dy = 0.2 * rect.height();
        painter.drawLine(QPointF(rect.left() + dx, rect.bottom() - dy),
                         QPointF(rect.right() - dx, rect.top() + dy));
        return;
    }
    case Swatch::Kind::custom:
        if (currentSwatch(m_accent).kind == Swatch::Kind::custom) {
            if (const std::optional<QColor> colour = colourFromCode(*m_accent)) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(*colour);
                painter.drawEllipse(rect);
                return;
            }
        }
        break;
    }
    // The hue wheel: 36 wedges clockwise from the right, each overlapping the next by half
    // a degree so that no seam shows.
    painter.setPen(Qt::NoPen);
    const QPointF centre = rect.center();
    const qreal radius = rect.width() / 2;
    const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    for (int n = 0; n < 36; ++n) {
        QPainterPath wedge;
        wedge.moveTo(centre);
        // Qt's angles run anticlockwise on screen; the wheel runs the other way.
        wedge.arcTo(circle, -10.0 * n, -10.5);
        wedge.closeSubpath();
        painter.setBrush(QColor::fromHsvF(float(n) / 36.0f, 0.85f, 1.0f, 1.0f));
        painter.drawPath(wedge);
    }
}

} // namespace tarvel
