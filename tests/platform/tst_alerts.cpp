// The real alerts, as QMessageBoxes on the offscreen platform, answered by clicking.
#include "harness/TestMain.h"
#include "platform/alerts/QtAlerts.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

using namespace tarvel;

// QTest::addColumn and QFETCH carry the style inside a QVariant, which needs this registration. It
// has to stand at global scope, ahead of the first addColumn that names the type.
Q_DECLARE_METATYPE(Alert::Style)

namespace {

// topLevelWidgets also returns widgets that exist but are hidden, so visibility is tested as well:
// an alert that is built but still waiting for its turn must not count as on screen.
QList<QMessageBox*> visibleBoxes()
{
    QList<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            boxes.append(box);
    }
    return boxes;
}

// Compares the whole text, so a title with a mnemonic ampersand would not match its plain form.
// Gives nullptr when no title matches or the match is not a QPushButton.
QPushButton* buttonTitled(QMessageBox* box, const QString& title)
{
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == title)
            return qobject_cast<QPushButton*>(button);
    }
    return nullptr;
}

/// Clicks through alerts as they come: each step waits for an alert with its message on
/// top, then runs `act` on it. Notes the most alerts ever on screen at once.
class Clicker
{
public:
    struct Step
    {
        QString message;
        std::function<void(QMessageBox*)> act;
    };
    // The timer fires inside the event loop that runModal spins, so a Clicker has to be built
    // before the blocking call and outlive it. Its timer is a member, so the ticks end with the
    // Clicker.
    explicit Clicker(QList<Step> steps) : m_steps(std::move(steps))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start(5);
    }
    // The title is captured by value because the returned function runs long after this call. If
    // the button is missing, QVERIFY2 records the failure and leaves the inner lambda alone, not
    // the test slot, and nothing is clicked.
    static std::function<void(QMessageBox*)> click(const QString& title)
    {
        return [title](QMessageBox* box) {
            QPushButton* button = buttonTitled(box, title);
            QVERIFY2(button, qPrintable(title));
            button->click();
        };
    }
    qsizetype mostVisible = 0;
    qsizetype done = 0;
    // Asked at each tick before a step may run. A test replaces it to keep the alert on screen
    // until something else has happened.
    std::function<bool()> ready = [] { return true; };

private:
    void tick()
    {
        const QList<QMessageBox*> boxes = visibleBoxes();
        // Sampled before the early return, so alerts are counted even while `ready` holds the
        // steps back or after the last step is done.
        mostVisible = std::max(mostVisible, boxes.size());
        if (done >= m_steps.size() || !ready())
            return;
        auto* top = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A different message leaves the step pending for a later tick. `done` moves on before
        // `act` is called, so a tick that arrives from an event loop inside `act` can't run the
        // same step twice.
        if (top && top->isVisible() && top->text() == m_steps.at(done).message)
            m_steps.at(done++).act(top);
    }
    QList<Step> m_steps;
    QTimer m_timer;
};

} // namespace

// Slots ending in _data supply the rows for the slot of the same name. The tests share one
// pattern: set up the Clicker, then call runModal, which blocks until a step answers the alert.
class AlertsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void answersByButtonObject_data()
    {
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("click");
        QTest::addColumn<int>("response");
        const QStringList two = {QStringLiteral("Open System Settings"), QStringLiteral("Later")};
        // Responses count up from 1000 in the order the titles were given, so index 0 answers 1000
        // and index 2 answers 1002, wherever the platform places the buttons.
        QTest::addRow("first of two") << two << two.at(0) << 1000;
        QTest::addRow("second of two") << two << two.at(1) << 1001;
        const QStringList three = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
        QTest::addRow("third of three") << three << QStringLiteral("C") << 1002;
        // With no titles given, the alert is expected to show one OK button, which answers as
        // index 0.
        QTest::addRow("the single default button") << QStringList{} << QStringLiteral("OK") << 1000;
    }

    void answersByButtonObject()
    {
        QFETCH(QStringList, buttons);
        QFETCH(QString, click);
        QFETCH(int, response);
        QtAlerts alerts;
        Alert alert{QStringLiteral("Message"), QStringLiteral("Informative"),
                    Alert::Style::informational, buttons};
        QStringList shownTitles;
        QString defaultTitle;
        // The box is inspected in the step because it is on screen only while runModal blocks.
        // Capturing the locals by reference works for the same reason: they are still alive then.
        Clicker clicker({{QStringLiteral("Message"), [&](QMessageBox* box) {
                              QVERIFY(alerts.isShowingAlert());
                              for (QAbstractButton* button : box->buttons())
                                  shownTitles.append(button->text());
                              if (box->defaultButton())
                                  defaultTitle = box->defaultButton()->text();
                              Clicker::click(click)(box);
                          }}});
        QCOMPARE(alerts.runModal(alert), response);
        QVERIFY(!alerts.isShowingAlert());
        QCOMPARE(clicker.done, 1);
        // QMessageBox lists its buttons in an order that depends on the platform's layout, so both
        // lists are sorted before they are compared.
        shownTitles.sort();
        QStringList expected = buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : buttons;
        // Taken before the sort, which would change it: "Open System Settings" and "Later" sort
        // with "Later" first, yet the default must be the first title given.
        const QString first = expected.first();
        expected.sort();
        QCOMPARE(shownTitles, expected);
        QCOMPARE(defaultTitle, first);
    }

    void plainTextAndStyle_data()
    {
        QTest::addColumn<Alert::Style>("style");
        QTest::addColumn<int>("icon");
        QTest::addRow("informational")
            << Alert::Style::informational << int(QMessageBox::Information);
        QTest::addRow("warning") << Alert::Style::warning << int(QMessageBox::Warning);
        QTest::addRow("critical") << Alert::Style::critical << int(QMessageBox::Critical);
    }

    void plainTextAndStyle()
    {
        QFETCH(Alert::Style, style);
        QFETCH(int, icon);
        QtAlerts alerts;
        // Markup that Qt's automatic text format would take for rich text. As plain text the tags
        // and the ampersand have to show literally.
        const QString message = QStringLiteral("<b>Qobuz</b> & co");
        const QString informative = QStringLiteral("Qobuz <i>(Cannot read app.html)</i>\n\nNext");
        Alert alert{message, informative, style, {}};
        Clicker clicker({{message, [&](QMessageBox* box) {
                              QCOMPARE(int(box->icon()), icon);
                              QCOMPARE(box->textFormat(), Qt::PlainText);
                              // The informative text sits in a QLabel of its own, reachable only
                              // by the object name Qt gives it. Its format is checked separately
                              // from that of the main text.
                              auto* label = box->findChild<QLabel*>(
                                  QStringLiteral("qt_msgbox_informativelabel"));
                              QVERIFY(label);
                              QCOMPARE(label->textFormat(), Qt::PlainText);
                              QCOMPARE(label->text(), informative);
                              Clicker::click(QStringLiteral("OK"))(box);
                          }}});
        QCOMPARE(alerts.runModal(alert), 1000);
        QCOMPARE(clicker.done, 1);
    }

    void escapeAnswersAsTheLastButton()
    {
        QtAlerts alerts;
        Alert alert{QStringLiteral("Uninstall Tarvel?"),
                    {},
                    Alert::Style::informational,
                    {QStringLiteral("Uninstall"), QStringLiteral("Cancel")},
                    true};
        // The key goes to the box itself, not to a button. Cancel is at index 1 of the two titles,
        // hence 1001.
        Clicker clicker(
            {{alert.messageText, [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }}});
        QCOMPARE(alerts.runModal(alert), 1001);
    }

    // An alert asked for while one is open (from its event loop) waits for it: never two
    // on screen, and the waiting one comes once the first is answered.
    void secondAlertWaits()
    {
        QtAlerts alerts;
        const Alert first{QStringLiteral("First"),
                          {},
                          Alert::Style::informational,
                          {QStringLiteral("Go"), QStringLiteral("Stop")}};
        const Alert second{QStringLiteral("Second"), {}, Alert::Style::informational, {}};
        QStringList order;
        bool secondAsked = false;
        // Queued before the first runModal, so it fires inside that alert's event loop and the
        // second runModal runs nested in the first.
        QTimer::singleShot(0, [&] {
            // Set before the call below, which doesn't return until the second alert is answered.
            // Set afterwards, it would keep the Clicker waiting forever.
            secondAsked = true;
            order.append(QStringLiteral("second answered ") +
                         QString::number(alerts.runModal(second)));
        });
        Clicker clicker({{QStringLiteral("First"), Clicker::click(QStringLiteral("Stop"))},
                         {QStringLiteral("Second"), Clicker::click(QStringLiteral("OK"))}});
        // Keeps First open until the second has been asked for; otherwise First could be answered
        // before the two ever overlap.
        clicker.ready = [&] { return secondAsked; };
        order.append(QStringLiteral("first answered ") + QString::number(alerts.runModal(first)));
        QCOMPARE(clicker.done, 2);
        QCOMPARE(clicker.mostVisible, 1);
        // First is clicked first, but its runModal is the outer call and can return only after the
        // nested one has, so the second's line is appended before it.
        QCOMPARE(order, (QStringList{QStringLiteral("second answered 1000"),
                                     QStringLiteral("first answered 1001")}));
    }

    // Alerts asked for again and again while one is open (an exported menu's entry chosen
    // over and over) do not each wait in a loop inside the last: one waits its turn, the
    // alert already open is not asked again, and the rest answer at once as closed.
    void onlyOneAlertWaits()
    {
        QtAlerts alerts;
        const Alert first{QStringLiteral("Uninstall Tarvel?"),
                          {},
                          Alert::Style::informational,
                          {QStringLiteral("Uninstall"), QStringLiteral("Cancel")}};
        const Alert other{QStringLiteral("Welcome to Tarvel"),
                          {},
                          Alert::Style::informational,
                          {QStringLiteral("Open System Settings"), QStringLiteral("Later")}};
        QStringList order;
        int depth = 0, deepest = 0;
        // `depth` is the number of runModal calls now on the stack, and `deepest` its peak. The
        // answer is noted after the call returns, so `order` records the order of returning, not
        // of asking.
        const auto ask = [&](const Alert& alert, const QString& name) {
            deepest = std::max(deepest, ++depth);
            const int answer = alerts.runModal(alert);
            --depth;
            order.append(name + u' ' + QString::number(answer));
        };
        // Each from the event loop of whatever is open, as a click would be.
        int asks = 0;
        std::vector<std::unique_ptr<QTimer>> clicks;
        for (int i = 0; i < 50; ++i) {
            auto& click = clicks.emplace_back(std::make_unique<QTimer>());
            click->setSingleShot(true);
            // `i` is copied because the loop variable is gone when the timer fires. Even numbers
            // ask for `other` and odd ones for `first`, 25 of each.
            QObject::connect(click.get(), &QTimer::timeout, [&, i] {
                ++asks;
                ask(i % 2 ? first : other, QStringLiteral("again"));
            });
        }
        // The timers are started from inside the first alert's event loop, so all 50 requests come
        // while it is open.
        QTimer::singleShot(0, [&] {
            for (auto& click : clicks)
                click->start(0);
        });
        // `asks` goes up before each blocking call, so a request that is still waiting counts too.
        // No alert is answered until all 50 have been made.
        const auto asked = [&] { return asks == 50; };
        // Cancel and Later are both second buttons and answer 1001, the same as an alert answered
        // as closed. That is why one count covers all 50 repeats below.
        Clicker clicker({{first.messageText, Clicker::click(QStringLiteral("Cancel"))},
                         {other.messageText, Clicker::click(QStringLiteral("Later"))}});
        clicker.ready = asked;
        ask(first, QStringLiteral("first"));
        QTRY_COMPARE(order.size(), 51);
        QCOMPARE(clicker.done, 2);
        QCOMPARE(clicker.mostVisible, 1);
        // The first, the one waiting, and one being answered at once: never more.
        QCOMPARE(deepest, 3);
        // The one that waited comes once the first is answered; all others were closed.
        QCOMPARE(order.count(QStringLiteral("again 1001")), 50);
        // The first call is the outermost on the stack, so it returns last although its alert was
        // clicked first.
        QCOMPARE(order.last(), QStringLiteral("first 1001"));
    }
};

TARVEL_GUI_TEST_MAIN(AlertsTest)
#include "tst_alerts.moc"
