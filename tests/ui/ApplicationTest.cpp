// The window inside the program's own application object, as lpttest runs
// it: its style and its last catch for exceptions that slip past a guard.
// The other window tests run under Qt Test's plain application.

#include "Application.h"
#include "FormFixture.h"
#include "RecordingPort.h"
#include "Unit1.h"

#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <stdexcept>

namespace {

using lpt::test::RecordingPort;

// Throws from inside event handling, as a handler without a guard would.
class Thrower : public QObject {
public:
    QEvent::Type on;
    explicit Thrower(QEvent::Type type) : on(type) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == on)
            throw std::runtime_error("Poort weg");
        return false;
    }
};

} // namespace

class ApplicationTest : public QObject {
    Q_OBJECT

    lpt::test::FormFixture f_;

    void showForm() { QVERIFY(f_.show()); }

private slots:
    void init() { f_.init(); }
    void cleanup() { f_.cleanup(); }

    void theApplicationIsTheProgramsOwn() {
        QVERIFY(dynamic_cast<lpt::ui::Application*>(QCoreApplication::instance()) != nullptr);
    }

    void classicStyle() {
        QCOMPARE(QApplication::style()->name().toLower(), QString("windows"));
        QCOMPARE(f_.form->Button3->style()->name().toLower(), QString("windows"));
    }

    // A posted event: Qt's mouse and key dispatch keep copies of the event
    // on the stack, which an exception leaks on its way to the last catch
    // (Qt has no cleanup for exceptions); the guards at the handlers are
    // what keeps those from ever seeing one.
    void exceptionFromAHandlerIsShownAndTheWindowGoesOn() {
        showForm();
        f_.form->Button3->setFocus();
        const auto type = QEvent::Type(QEvent::registerEventType());
        Thrower thrower{type};
        f_.form->Button3->installEventFilter(&thrower);
        QCoreApplication::postEvent(f_.form->Button3, new QEvent(type));
        QTRY_COMPARE(f_.shown, QStringList{"Poort weg."});
        QCOMPARE(f_.port.calls, std::vector<std::string>{});

        QTest::keyClick(f_.form->Button3, Qt::Key_Space);
        QCOMPARE(f_.port.calls, std::vector<std::string>{"PortOut(888,0)"});
        QCOMPARE(f_.shown.size(), 1);
    }

    // From a timer, through the event loop itself, into the real box.
    void exceptionFromTheLoopReachesTheBoxAndTheLoopGoesOn() {
        lpt::ui::SetErrorDisplay(nullptr);
        showForm();
        QString seen;
        QTimer::singleShot(0, [] { throw std::runtime_error("Poort weg"); });
        QTimer::singleShot(50, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                seen = box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
        bool later = false;
        QTimer::singleShot(100, [&] { later = true; });
        QTRY_VERIFY(later);
        QCOMPARE(seen, QString("Poort weg."));
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }
};

int main(int argc, char** argv) {
    lpt::ui::Application app(argc, argv);
    ApplicationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ApplicationTest.moc"
