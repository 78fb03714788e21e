#pragma once

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace tarvel::test {

/// A window holding one view at `origin`, with room around it, driven through the
/// window's own mouse events so that Qt's routing (enter, leave, implicit grab) applies.
class ViewHost
{
public:
    explicit ViewHost(QWidget* view, QSize windowSize = {320, 90}) : m_view(view)
    {
        m_window.resize(windowSize);
        view->setParent(&m_window);
        view->move(origin);
        m_window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
        QTest::mouseMove(handle(), QPoint(windowSize.width() - 1, windowSize.height() - 1));
    }

    QWidget& window() { return m_window; }
    QWindow* handle() { return m_window.windowHandle(); }

    // Positions are in the view's coordinates.
    void move(QPoint p) { QTest::mouseMove(handle(), origin + p); }
    void press(QPoint p) { QTest::mousePress(handle(), Qt::LeftButton, {}, origin + p); }
    void release(QPoint p) { QTest::mouseRelease(handle(), Qt::LeftButton, {}, origin + p); }
    void click(QPoint p)
    {
        move(p);
        press(p);
        release(p);
    }
    /// A leave event as the window system sends it when the pointer leaves the view.
    void leave()
    {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(m_view, &event);
    }

    /// The view painted over white.
    QImage render() const
    {
        QImage image(m_view->size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        m_view->render(&image, {}, {}, QWidget::DrawChildren);
        return image;
    }

    const QPoint origin{10, 10};

private:
    QWidget m_window;
    QWidget* m_view;
};

/// `colour` drawn over white.
inline QRgb overWhite(const QColor& colour)
{
    QImage one(1, 1, QImage::Format_ARGB32);
    one.fill(Qt::white);
    QPainter painter(&one);
    painter.fillRect(QRect(0, 0, 1, 1), colour);
    painter.end();
    return one.pixel(0, 0);
}

inline bool near(QRgb a, QRgb b, int tolerance = 3)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace tarvel::test
