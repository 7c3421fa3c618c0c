#include "ConnectorWindow.h"
#include "Application.h"
#include "FakePorts.h"
#include "FakePpdev.h"
#include "PinWidget.h"
#include "PortError.h"
#include "PortSession.h"
#include "RegisterBackend.h"
#include "RegisterPortIo.h"
#include "SocketView.h"
#include "StandardPairs.h"
#include "TraceView.h"
#include "Unit1.h"
#include "VirtualBackend.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <chrono>
#include <fstream>

#include <memory>
#include <optional>
#include <vector>

namespace {

using lpt::test::FakePorts;
using lpt::test::kStandardPairs;
using lpt::test::StandardRows;

using lpt::ui::ConnectorWindow;
using lpt::ui::PinWidget;

// What assistive software would read for the widget. A widget without an interface gives "(none)",
// so a comparison fails with a readable text instead of following a null pointer.
QString Accessible(QWidget* w, QAccessible::Text what) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface != nullptr ? iface->text(what) : QString("(none)");
}

// Rows are in pin order and count from 0, so pin 14 is read from row 13. The cell must exist: its
// item is used without a null check.
QString Cell(const ConnectorWindow& window, int pin, int column) {
    return window.table()->item(pin - 1, column)->text();
}
// Columns count from 0, as the table's item() takes them. Column 2, which portList reads directly,
// names the register and its address.
constexpr int kDirectionColumn = 4;
constexpr int kLevelColumn = 5;
// What the window's port may wait for a claim: long, so that a wait would show.
constexpr std::chrono::milliseconds kClaimTimeout{3000};

} // namespace

// Lets PlugFault travel through Qt's variants, which is how selfTestFaults gets it from its data
// table. The macro has to stand outside any namespace, and before the class that uses the type as
// a test column.
Q_DECLARE_METATYPE(lpt::PlugFault)

class ConnectorWindowTest : public QObject {
    Q_OBJECT

    FakePorts* backend_ = nullptr;           // owned by io_
    lpt::VirtualBackend* virtual_ = nullptr; // or this one, with a plug
    // The files and users behind a faked port; outlives the port.
    std::unique_ptr<lpt::test::FixtureSystem> machine_;
    // Each of these three is built on the one above it: the session on *io_, the window on
    // *session_. Members are destroyed from the last one up, which is also the order of the resets
    // in cleanup and in the functions that make a port.
    std::unique_ptr<lpt::RegisterPortIo> io_;
    std::unique_ptr<lpt::ui::PortSession> session_;
    std::unique_ptr<ConnectorWindow> window_;
    QStringList shown_;
    lpt::ui::ErrorDisplay previous_;

    // Replaces the port by plain fake registers, one set for each base: {0x378, 0xD010} gives
    // regs[0] and regs[1], and an empty list gives a machine without a port. No window is open
    // afterwards, so a test can still set registers before the first reading.
    void makePorts(std::vector<std::uint32_t> bases, bool virtualPort = false) {
        // The window and the session go first, because assigning io_ below destroys the port they
        // were built on.
        window_.reset();
        session_.reset();
        auto backend = std::make_unique<FakePorts>(bases);
        // The raw pointer has to be taken before the move, which leaves the local unique_ptr null.
        // It stays good for as long as io_ keeps the backend.
        backend_ = backend.get();
        virtual_ = nullptr;
        io_ = std::make_unique<lpt::RegisterPortIo>(std::move(backend));
        session_ = std::make_unique<lpt::ui::PortSession>(*io_, virtualPort);
    }

    // Shows a window on the current session; nullopt opens it without a port. Whatever the first
    // reading should find must be set in the backend before this call.
    ConnectorWindow& open(std::optional<std::int32_t> base = 0x378) {
        window_ = std::make_unique<ConnectorWindow>(*session_, base);
        window_->show();
        window_->activateWindow();
        // Keyboard focus, and with it the Tab and Space tests, depends on the window being active.
        // A failure is only a warning here, because QVERIFY leaves with a plain return and so
        // cannot stand in a function that returns a value.
        if (!QTest::qWaitForWindowActive(window_.get()))
            qWarning("the connector window did not become active");
        return *window_;
    }

    // The virtual port at $378 with `plug` fitted.
    void makeVirtual(lpt::VirtualPlug plug, bool withIrq = true) {
        // Same order as in makePorts. backend_ is cleared below, so a test on a plugged port
        // reaches the registers through virtual_, and its writes go past the session: the window
        // learns of them from a later reading.
        window_.reset();
        session_.reset();
        auto backend = std::make_unique<lpt::VirtualBackend>(std::move(plug), withIrq);
        virtual_ = backend.get();
        backend_ = nullptr;
        io_ = std::make_unique<lpt::RegisterPortIo>(std::move(backend));
        session_ = std::make_unique<lpt::ui::PortSession>(*io_, true);
    }

    PinWidget* pin(int number) const { return window_->pin(number); }

    void pressSelfTest() { QTest::mouseClick(window_->selfTestButton(), Qt::LeftButton); }

    QStringList resultRows() const {
        QStringList rows;
        for (int i = 0; i < window_->selfTestResults()->count(); ++i)
            rows << window_->selfTestResults()->item(i)->text();
        return rows;
    }

    // The pins ringed in the drawing.
    QList<int> markedPins() const {
        QList<int> marked;
        for (int n = 1; n <= lpt::connector::kPinCount; ++n)
            if (pin(n)->faulty())
                marked << n;
        return marked;
    }

    // The window's port as the program opens it, through the kernel's stand-in.
    // `second`: a second port, parport1 at $278.
    void makeSharedPpdev(const std::filesystem::path& root, lpt::test::FakeCalls& fake,
                         bool second = false) {
        namespace fs = std::filesystem;
        // Window and session are dropped before the files are laid out, so nothing reads the old
        // port while the new one is prepared.
        window_.reset();
        session_.reset();
        // The base-addr files hold decimal numbers: 888 is $378 and 632 is $278, the addresses the
        // tests pass to the window and to PortOut.
        for (const auto& [name, base] :
             {std::pair<std::string, const char*>{"parport0", "888"}, {"parport1", "632"}}) {
            // parport1 is last in the list, so leaving the loop skips just that one. Its device
            // file is made below in either case; what `second` decides is whether it gets a proc
            // entry.
            if (name == "parport1" && !second)
                break;
            fs::create_directories(root / "proc" / name / "devices");
            std::ofstream(root / "proc" / name / "base-addr") << base << "\t0\n";
            // "none" stands for a port nobody holds. Tests overwrite this file with a name such as
            // ppdev3.0 to make another program the holder, and that name then turns up in the
            // window's text and in the error.
            std::ofstream(root / "proc" / name / "devices" / "active") << "none\n";
        }
        fs::create_directories(root / "dev");
        fs::create_directories(root / "run");
        std::ofstream(root / "dev" / "parport0");
        std::ofstream(root / "dev" / "parport1");
        lpt::PpdevBackend::Options o;
        o.procRoot = (root / "proc").string();
        o.devRoot = (root / "dev").string();
        o.calls = &fake;
        // The old port has to be gone before machine_ is replaced on the next line, since it may
        // still refer to the system object that the assignment destroys. The new port gets the new
        // object as a plain pointer, so machine_ stays its owner.
        io_.reset();
        machine_ = std::make_unique<lpt::test::FixtureSystem>(root.string());
        o.system = machine_.get();
        o.share = true;
        o.claimTimeout = kClaimTimeout;
        // State records live in the run folder, one file for each port name. Tests plant a record
        // there to say which control value another program left behind.
        o.records = {(root / "run").string(), {}, lpt::test::FixtureSystem::kLp};
        io_ = std::make_unique<lpt::RegisterPortIo>(std::make_unique<lpt::PpdevBackend>(o));
        session_ = std::make_unique<lpt::ui::PortSession>(*io_, false);
    }

private slots:
    // Live, the window claims the port for each reading and lets it go; a
    // port another program holds is skipped at once, said in the window, and
    // read again as that program left it once it is free.
    void sharesThePortReadingByReading() {
        // Goes through three stages on one window: a free port, a port whose holder the active
        // file names, and a port that looks free but refuses the claim. After them the holder lets
        // go and the window must recover by itself.
        QTemporaryDir dir;
        const std::filesystem::path root = dir.path().toStdString();
        lpt::test::FakeCalls fake;
        makeSharedPpdev(root, fake);
        ConnectorWindow& window = open(0x378);
        QVERIFY(window.live()->isChecked());
        // Forgets the calls made while the window opened, so the walk below starts with the port
        // let go.
        fake.calls.clear();
        QTest::qWait(8 * ConnectorWindow::kLiveIntervalMs);
        // Follows the log as a two-state machine: a claim is allowed only while the port is let
        // go, a release only while it is claimed, and any other call only between the two. Eight
        // intervals need to yield just three readings, which leaves room for a slow machine.
        bool claimed = false;
        int readings = 0;
        for (const auto& call : fake.calls) {
            if (call.request == PPCLAIM) {
                QVERIFY2(!claimed, "claimed twice");
                claimed = true;
                ++readings;
            } else if (call.request == PPRELEASE) {
                QVERIFY2(claimed, "released unclaimed");
                claimed = false;
            } else {
                QVERIFY2(claimed, "the port touched while not claimed");
            }
        }
        // The log also has to end let go: control is back in the test, so no reading may have left
        // its claim standing.
        QVERIFY(!claimed);
        QVERIFY2(readings >= 3, qPrintable(QString::number(readings)));

        // Another program holds it; a claim now would sleep for seconds. A
        // wait for the holder would look again and again, telling the
        // session each time through this hook (it stands in for the
        // session's own, which only keeps the window drawn).
        std::ofstream(root / "proc" / "parport0" / "devices" / "active") << "ppdev3.0\n";
        fake.held = true;
        // Emptied here so that the later check for an empty log proves more than a failed claim:
        // no call was made at all, and the active file alone was enough to skip the reading.
        fake.calls.clear();
        int waits = 0;
        io_->WhileWaiting([&] {
            ++waits;
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
        auto* status = window.findChild<QLabel*>(QStringLiteral("Status"));
        QTRY_VERIFY(status->text().contains(QStringLiteral("(ppdev3.0)")));
        // The status text has already appeared; these further intervals give later readings their
        // chance to wait for the holder, which would raise the counter.
        QTest::qWait(6 *
                     ConnectorWindow::kLiveIntervalMs); // the readings after it, as many as come
        QCOMPARE(waits, 0);
        QVERIFY(!fake.stuck);
        QVERIFY(fake.calls.empty());
        QVERIFY(status->text().contains(QStringLiteral("in gebruik door een ander programma")));
        QVERIFY(status->text().contains(QStringLiteral("(ppdev3.0)")));
        QVERIFY(window.live()->isChecked());
        QVERIFY(shown_.isEmpty());

        // Taken between the look and the claim: the claim gives up at once,
        // its timer set well short of the wait a command may have.
        std::ofstream(root / "proc" / "parport0" / "devices" / "active") << "none\n";
        // The text from the previous stage is wiped, so that the wait below can only end on a text
        // set by a new reading. The timers are cleared for the same reason: those checked next
        // belong to this stage.
        status->clear();
        fake.claimTimers.clear();
        QTRY_VERIFY(status->text().contains(QStringLiteral("in gebruik door een ander programma")));
        QCOMPARE(waits, 0);
        QVERIFY(!fake.stuck);
        QVERIFY(!fake.claimTimers.empty());
        // A tenth of the 3000 ms that a command may wait is 300 ms, so a live reading that used
        // the command's timeout would fail here.
        for (const std::chrono::milliseconds timer : fake.claimTimers)
            QVERIFY2(timer < kClaimTimeout / 10, qPrintable(QString::number(timer.count())));
        QVERIFY(shown_.isEmpty());

        // It let go, having driven nAutoFd (pin 14) low and recorded it.
        QCOMPARE(Cell(window, 14, kLevelColumn), QStringLiteral("Hoog"));
        // 0x0E is 0x0C with bit 1 set. That bit drives pin 14 inverted, so setting it takes the
        // line from Hoog to Laag. The record is written before the port is freed, so the first
        // successful reading already finds it.
        std::ofstream(root / "run" / "parport0")
            << lpt::staterecord::Format({0x378, 0x0E}); // nAutoFd is inverted
        fake.held = false;
        std::ofstream(root / "proc" / "parport0" / "devices" / "active") << "none\n";
        QTRY_COMPARE(Cell(window, 14, kLevelColumn), QStringLiteral("Laag"));
        // The message about the other program has to vanish by itself once a reading succeeds
        // again.
        QTRY_VERIFY(status->text().isEmpty());
        QVERIFY(shown_.isEmpty());
    }

    // Reading live, the window keeps the device open between readings, so no
    // claim resets the lines it finds as recorded; with Live off or the window
    // closed, it lets go of the device too.
    void liveReadingLeavesTheLinesAlone() {
        // The record with 0x0E is planted before the window opens, so pin 14 must read Laag from
        // the start. Were the lines reset at a later claim, another value than 0x0E would show up
        // in the logged lines.
        QTemporaryDir dir;
        const std::filesystem::path root = dir.path().toStdString();
        const std::filesystem::path device = root / "dev" / "parport0";
        lpt::test::FakeCalls fake;
        makeSharedPpdev(root, fake);
        std::ofstream(root / "run" / "parport0") << lpt::staterecord::Format({0x378, 0x0E});
        ConnectorWindow& window = open(0x378);
        QTRY_COMPARE(lpt::test::FakeCalls::openOn(device), 1);
        QCOMPARE(Cell(window, 14, kLevelColumn), QStringLiteral("Laag"));
        // Both counts are taken after the first reading. From here on the number of opens must
        // stand still while the logged lines grow by more than four, which shows that readings
        // went on over the one open device.
        const std::size_t opens = fake.opened.size();
        const std::size_t lines = fake.lines.size();
        QTest::qWait(8 * ConnectorWindow::kLiveIntervalMs);
        QCOMPARE(fake.opened.size(), opens);
        QVERIFY(fake.lines.size() > lines + 4);
        for (std::size_t i = lines; i < fake.lines.size(); ++i)
            QCOMPARE(fake.lines[i], 0x0E);
        QCOMPARE(lpt::test::FakeCalls::openOn(device), 1);

        window.live()->setChecked(false);
        // Checked with no wait in between: unticking Live, ticking it again and closing the window
        // each take effect on the device before the call returns.
        QCOMPARE(lpt::test::FakeCalls::openOn(device), 0);
        window.live()->setChecked(true);
        QCOMPARE(lpt::test::FakeCalls::openOn(device), 1);
        window.close();
        QCOMPARE(lpt::test::FakeCalls::openOn(device), 0);
    }

    // Only the port read live keeps its device open: not one a command used,
    // nor the one read before another was chosen.
    void liveReadingKeepsOnlyItsOwnPortOpen() {
        QTemporaryDir dir;
        const std::filesystem::path root = dir.path().toStdString();
        const std::filesystem::path first = root / "dev" / "parport0";
        const std::filesystem::path second = root / "dev" / "parport1";
        lpt::test::FakeCalls fake;
        makeSharedPpdev(root, fake, true);
        ConnectorWindow& window = open(0x378);
        QTRY_COMPARE(lpt::test::FakeCalls::openOn(first), 1);
        // A command to the other port: 0x278 is parport1. It needs that device open for the write,
        // and the wait that follows gives the live readings time to close it again while parport0
        // stays open.
        session_->run([](lpt::PortIo& io) { io.PortOut(0x278, 0x5A); });
        QTest::qWait(3 * ConnectorWindow::kLiveIntervalMs);
        QCOMPARE(lpt::test::FakeCalls::openOn(second), 0);
        QCOMPARE(lpt::test::FakeCalls::openOn(first), 1);

        window.choosePort(0x278);
        // The new port's device opens with a reading, hence the retry. The wait after it lets
        // further readings run before the old port is checked to be closed.
        QTRY_COMPARE(lpt::test::FakeCalls::openOn(second), 1);
        QTest::qWait(3 * ConnectorWindow::kLiveIntervalMs);
        QCOMPARE(lpt::test::FakeCalls::openOn(first), 0);
        QCOMPARE(lpt::test::FakeCalls::openOn(second), 1);
        window.close();
        QCOMPARE(lpt::test::FakeCalls::openOn(second), 0);
    }

    // A main-window command that waits for a port another program holds
    // keeps the windows painting and their timers running, with the busy
    // cursor; input waits for it. The one error comes as before.
    void aMainWindowCommandWaitingForTheHeldPortKeepsTheWindowsAlive() {
        QTemporaryDir dir;
        const std::filesystem::path root = dir.path().toStdString();
        lpt::test::FakeCalls fake;
        makeSharedPpdev(root, fake);
        // The form brings a session of its own, built on the same port, so the fixture's session
        // is removed first.
        session_.reset();
        TForm1 form(*io_);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Called directly, as a click on the button would do; it makes the connector window that
        // the next line fetches.
        form.Button11Click();
        ConnectorWindow& window = *form.connectorWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        std::ofstream(root / "proc" / "parport0" / "devices" / "active") << "ppdev3.0\n";
        bool whileWaiting = false;
        bool busyCursor = false;
        bool painted = false;
        // A timer of 0 ms fires only when events are processed. It is set just before the click,
        // and the flags are checked straight after it, so they can be true only if the waiting
        // command let events through. The session's running() confirms that the command was still
        // under way at that moment.
        QTimer::singleShot(0, &form, [&] {
            whileWaiting = form.session().running();
            busyCursor = QGuiApplication::overrideCursor() != nullptr &&
                         QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
            // Changing the text and grabbing the field makes it draw itself in the middle of the
            // wait; an empty picture would mean that painting does not work there.
            form.Edit12->setText(QStringLiteral("~"));
            painted = !form.Edit12->grab().isNull();
        });
        QTest::mouseClick(form.Button9, Qt::LeftButton);
        QVERIFY(whileWaiting);
        QVERIFY(busyCursor);
        QVERIFY(painted);
        // The busy cursor must be taken off again even though the command ended in an error.
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        QCOMPARE(shown_.size(), 1);
        QVERIFY2(shown_[0].contains(QStringLiteral("held by another program (ppdev3.0)")),
                 qPrintable(shown_[0]));
        // The connector window's readings while the command waited were
        // skipped, as another program's hold is.
        QVERIFY(window.live()->isChecked());
    }

    // A command waits for the port as a program's start would, then shows the
    // one error, which names the holder.
    void aCommandOnAHeldPortShowsTheOneError() {
        QTemporaryDir dir;
        const std::filesystem::path root = dir.path().toStdString();
        lpt::test::FakeCalls fake;
        makeSharedPpdev(root, fake);
        ConnectorWindow& window = open(0x378);
        // With Live off, the click is the only thing that uses the port, so the one error and the
        // register value checked below can come from nothing else.
        window.live()->setChecked(false);
        std::ofstream(root / "proc" / "parport0" / "devices" / "active") << "ppdev3.0\n";
        QTest::mouseClick(window.pin(14), Qt::LeftButton);
        QCOMPARE(shown_.size(), 1);
        QVERIFY2(shown_[0].contains(QStringLiteral("held by another program (ppdev3.0)")),
                 qPrintable(shown_[0]));
        // Inverting pin 14 would have turned 0x0C into 0x0E; the unchanged value shows that the
        // refused command wrote nothing.
        QCOMPARE(fake.control, 0x0C);
    }

    // Qt Test runs this before each test function and again before each data row, so a row never
    // sees registers or errors of the one before. The handler collects error texts in shown_; with
    // the normal display a message box would halt the test.
    void init() {
        shown_.clear();
        previous_ = lpt::ui::SetErrorDisplay([this](const QString& text) { shown_ << text; });
        makePorts({0x378});
    }

    // Window, session and port go in that order, and the error display is put back last, so an
    // error raised while they close still lands in shown_.
    void cleanup() {
        window_.reset();
        session_.reset();
        io_.reset();
        lpt::ui::SetErrorDisplay(previous_);
    }

    // Each row inverts one bit of one register. Pin 1 is control bit 0, inverted: 0x0C becomes
    // 0x0D and the line goes low. Pin 16 is bit 2, not inverted: 0x0C becomes 0x08, also low. Pin
    // 17 is bit 3, inverted: 0x0C becomes 0x04, and clearing the bit makes the line high.
    void outputPinInverts_data() {
        QTest::addColumn<int>("pin");
        QTest::addColumn<bool>("byKey"); // Space while it has the focus, else a click
        QTest::addColumn<int>("data");
        QTest::addColumn<int>("control");
        QTest::addColumn<int>("dataAfter");
        QTest::addColumn<int>("controlAfter");
        QTest::addColumn<QString>("levelAfter");
        QTest::newRow("pin 2, D0, click") << 2 << false << 0x00 << 0x0C << 0x01 << 0x0C << "Hoog";
        QTest::newRow("pin 9, D7, space") << 9 << true << 0x80 << 0x0C << 0x00 << 0x0C << "Laag";
        QTest::newRow("pin 1, nStrobe, inverted") << 1 << false << 0 << 0x0C << 0 << 0x0D << "Laag";
        QTest::newRow("pin 16, nInit, not inverted")
            << 16 << true << 0 << 0x0C << 0 << 0x08 << "Laag";
        QTest::newRow("pin 17, nSelectIn, inverted")
            << 17 << false << 0 << 0x0C << 0 << 0x04 << "Hoog";
    }

    void outputPinInverts() {
        QFETCH(int, pin);
        QFETCH(bool, byKey);
        QFETCH(int, data);
        QFETCH(int, control);
        QFETCH(int, dataAfter);
        QFETCH(int, controlAfter);
        QFETCH(QString, levelAfter);
        // Set before the window opens, so that its first reading knows the levels the press has to
        // invert.
        backend_->regs[0].data = std::uint8_t(data);
        backend_->regs[0].control = std::uint8_t(control);
        open().live()->setChecked(false); // the click alone must refresh
        if (byKey) {
            this->pin(pin)->setFocus(Qt::TabFocusReason);
            QTest::keyClick(this->pin(pin), Qt::Key_Space);
        } else {
            // Clicks the middle of the drawn pin rather than of the widget, whose area may be
            // larger than the shape.
            QTest::mouseClick(this->pin(pin), Qt::LeftButton, {},
                              this->pin(pin)->shapeRect().center());
        }
        QCOMPARE(shown_, QStringList());
        QCOMPARE(int(backend_->regs[0].data), dataAfter);
        QCOMPARE(int(backend_->regs[0].control), controlAfter);
        // The level is checked in the pin and in the table, since both have to follow the same
        // write.
        QCOMPARE(lpt::ui::LevelText(this->pin(pin)->state().high), levelAfter);
        QCOMPARE(Cell(*window_, pin, kLevelColumn), levelAfter);
    }

    // 0x2C is 0x0C with bit 5 (0x20) set, which turns the data lines into inputs. Pin 2 then
    // refuses a press that it accepts with 0x0C, and its tooltip has to name that bit as the
    // reason.
    void inputPinDoesNothing_data() {
        QTest::addColumn<int>("pin");
        QTest::addColumn<int>("control");
        QTest::addColumn<QString>("why"); // in its tooltip
        QTest::newRow("pin 10, status") << 10 << 0x0C << "statusregister";
        QTest::newRow("pin 15, status") << 15 << 0x0C << "statusregister";
        QTest::newRow("pin 2 while the data lines are inputs") << 2 << 0x2C << "bit 5";
        QTest::newRow("pin 18, ground") << 18 << 0x0C << "Massa";
    }

    void inputPinDoesNothing() {
        QFETCH(int, pin);
        QFETCH(int, control);
        QFETCH(QString, why);
        backend_->regs[0].control = std::uint8_t(control);
        open().live()->setChecked(false);
        // Counted after opening, so only the click and the Space key that follow can raise it. A
        // refused press must neither write nor show an error; the tooltip carries the explanation.
        const int writes = backend_->writes;
        QTest::mouseClick(this->pin(pin), Qt::LeftButton, {}, this->pin(pin)->shapeRect().center());
        this->pin(pin)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(this->pin(pin), Qt::Key_Space);
        QCOMPARE(backend_->writes, writes);
        QCOMPARE(shown_, QStringList());
        QVERIFY2(this->pin(pin)->toolTip().contains(why), qPrintable(this->pin(pin)->toolTip()));
    }

    // On a shared virtual port the inputs are the user's to set, as a device
    // on the connector: by mouse and by key, and another program sees it.
    void inputPinSetOnASharedPort_data() {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("click") << false;
        QTest::newRow("space") << true;
    }

    // Fits nothing to a shared virtual port and presses pin 13 twice: the first press pulls the
    // input low, the second lets it go high again. Between the two, a second backend looks at the
    // port as another program would.
    void inputPinSetOnASharedPort() {
        QFETCH(bool, byKey);
        QTemporaryDir dir;
        lpt::VirtualBackend::SharedPort port;
        port.name = "window";
        port.share = true;
        port.directory = dir.path().toStdString();
        window_.reset();
        session_.reset();
        auto backend =
            std::make_unique<lpt::VirtualBackend>(lpt::sharedvirtual::Fitted::Nothing, port);
        virtual_ = backend.get();
        backend_ = nullptr;
        io_ = std::make_unique<lpt::RegisterPortIo>(std::move(backend));
        session_ = std::make_unique<lpt::ui::PortSession>(*io_, true);
        open();
        // An input normally has the role of static text, as directionFollowsControlBit5 checks.
        // Here it can be pressed, so it must present itself as a button.
        QCOMPARE(QAccessible::queryAccessibleInterface(pin(13))->role(), QAccessible::Button);
        QCOMPARE(pin(13)->accessibleName(), QString("Pin 13"));
        QVERIFY2(pin(13)->toolTip().contains("gedeeld"), qPrintable(pin(13)->toolTip()));
        const auto press = [&] {
            if (byKey) {
                pin(13)->setFocus(Qt::TabFocusReason);
                QTest::keyClick(pin(13), Qt::Key_Space);
            } else {
                QTest::mouseClick(pin(13), Qt::LeftButton, {}, pin(13)->shapeRect().center());
            }
        };
        press();
        QCOMPARE(shown_, QStringList());
        QTRY_COMPARE(Cell(*window_, 13, kLevelColumn), QString("Laag"));
        // A separate backend with the same name and directory, so it meets the window's port
        // through what they share on disk. It claims without waiting, and releases before the next
        // press so that the window's own readings can go on.
        lpt::VirtualBackend other(lpt::sharedvirtual::Fitted::Nothing, port);
        other.claim(0, lpt::RegisterBackend::Wait::Never);
        QCOMPARE(other.readStatus(0) & 0x10, 0); // Select, status bit 4
        other.release(0);
        press();
        QTRY_COMPARE(Cell(*window_, 13, kLevelColumn), QString("Hoog"));
        // An output stays the port's: driven, not set from outside.
        QCOMPARE(QAccessible::queryAccessibleInterface(pin(2))->role(), QAccessible::Button);
        // Closed here and not left to cleanup, which runs after this function returns: by then the
        // temporary directory that the shared port lives in would be gone.
        window_.reset();
        session_.reset();
        io_.reset();
    }

    // The four control pins must each carry the warning in their tooltip that the levels shown are
    // not read from the wire.
    void controlPinsSayTheyAreNoInputs() {
        open();
        for (const int number : {1, 14, 16, 17})
            QVERIFY(pin(number)->toolTip().contains("niet zoals ze op de draad staan"));
    }

    // The status goes from 0x7F to 0x3F, which clears bit 6 and takes nAck low, and then to 0xFF.
    // That sets bit 6 again, so nAck returns to high, and sets bit 7; Busy is inverted, so it goes
    // low. No command runs: the changes can arrive only through live readings.
    void statusChangeShowsAtNextRefresh() {
        open();
        QCOMPARE(Cell(*window_, 10, kLevelColumn), QString("Hoog"));
        backend_->regs[0].status = 0x3F; // nAck (bit 6) low
        QTRY_COMPARE(Cell(*window_, 10, kLevelColumn), QString("Laag"));
        QCOMPARE(pin(10)->state().high, false);
        QCOMPARE(Accessible(pin(10), QAccessible::Description), QString("nAck, In, Laag"));
        backend_->regs[0].status = 0xFF; // Busy (bit 7, inverted) low too
        QTRY_COMPARE(Cell(*window_, 11, kLevelColumn), QString("Laag"));
        QCOMPARE(Cell(*window_, 10, kLevelColumn), QString("Hoog"));
    }

    void directionFollowsControlBit5() {
        open();
        QCOMPARE(Cell(*window_, 2, kDirectionColumn), QString("Uit"));
        backend_->regs[0].control = 0x2C;
        QTRY_COMPARE(Cell(*window_, 2, kDirectionColumn), QString("In"));
        // The description reads as name, direction, level, so the second part between the commas
        // is the direction. As an input the pin can no longer be pressed, which its role has to
        // say too.
        QCOMPARE(Accessible(pin(9), QAccessible::Description).section(", ", 1, 1), QString("In"));
        QCOMPARE(QAccessible::queryAccessibleInterface(pin(9))->role(), QAccessible::StaticText);
    }

    // Starts at Live, so the first Tab must land on pin 1. With a single port there is no port
    // list, and the round closes at Live again; shrinksAndScrolls walks it with the list present.
    void tabReachesEveryPin() {
        open();
        window_->live()->setFocus(Qt::TabFocusReason);
        for (int n = 1; n <= lpt::connector::kPinCount; ++n) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(pin(n)));
        }
        // Then on past the table, not into its cells, and round to the first
        // control.
        for (QWidget* next : std::initializer_list<QWidget*>{
                 window_->table(), window_->selfTestButton(), window_->wiringField(),
                 window_->selfTestResults(), window_->live()}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }

    // Inverted lines are the ones to watch. With status 0x7F, bit 7 is clear and Busy reads Hoog;
    // with control 0x0C, bit 0 is clear and nStrobe reads Hoog, while bit 3 is set and nSelectIn
    // reads Laag. Ground pins have neither direction nor level.
    void accessibleNames_data() {
        QTest::addColumn<int>("pin");
        QTest::addColumn<QString>("description");
        QTest::addColumn<int>("role");
        // Data 0x01, status 0x7F, control 0x0C.
        QTest::newRow("pin 1") << 1 << "nStrobe, Uit, Hoog" << int(QAccessible::Button);
        QTest::newRow("pin 2") << 2 << "D0, Uit, Hoog" << int(QAccessible::Button);
        QTest::newRow("pin 3") << 3 << "D1, Uit, Laag" << int(QAccessible::Button);
        QTest::newRow("pin 11") << 11 << "Busy, In, Hoog" << int(QAccessible::StaticText);
        QTest::newRow("pin 17") << 17 << "nSelectIn, Uit, Laag" << int(QAccessible::Button);
        QTest::newRow("pin 25") << 25 << "GND, massa" << int(QAccessible::StaticText);
    }

    void accessibleNames() {
        QFETCH(int, pin);
        QFETCH(QString, description);
        QFETCH(int, role);
        backend_->regs[0].data = 0x01;
        open();
        QCOMPARE(Accessible(this->pin(pin), QAccessible::Name), QString("Pin %1").arg(pin));
        QCOMPARE(Accessible(this->pin(pin), QAccessible::Description), description);
        QCOMPARE(int(QAccessible::queryAccessibleInterface(this->pin(pin))->role()), role);
    }

    // What a screen reader reads follows the level, not only what is drawn.
    void descriptionKeptCurrent() {
        // Live is off, so the new description has to come from the click itself and not from a
        // later reading.
        open().live()->setChecked(false);
        QCOMPARE(Accessible(pin(2), QAccessible::Description), QString("D0, Uit, Laag"));
        QTest::mouseClick(pin(2), Qt::LeftButton, {}, pin(2)->shapeRect().center());
        QCOMPARE(Accessible(pin(2), QAccessible::Description), QString("D0, Uit, Hoog"));
        QCOMPARE(Accessible(pin(2), QAccessible::Name), QString("Pin 2"));
    }

    // Pressing the pin through the accessibility interface, as a screen
    // reader does, drives it like a click.
    void accessiblePress() {
        open().live()->setChecked(false);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(pin(2));
        QVERIFY(iface->actionInterface() != nullptr);
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(int(backend_->regs[0].data), 0x01);
        // A status pin still has an action interface, but must not offer the press action, or a
        // screen reader would announce something that does nothing.
        QAccessibleInterface* input = QAccessible::queryAccessibleInterface(pin(10));
        QVERIFY(!input->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));
    }

    // The first failed reading must untick Live. Otherwise the timer would run into the same
    // failure at each interval and pile up errors, which the wait of five intervals would bring to
    // light.
    void liveReadFailureStopsAndShowsOneError() {
        open();
        QVERIFY(window_->live()->isChecked());
        backend_->readError = lpt::PortError("Reading parport0 failed.");
        QTRY_VERIFY(!window_->live()->isChecked());
        const int reads = backend_->reads;
        QTest::qWait(5 * ConnectorWindow::kLiveIntervalMs);
        QCOMPARE(backend_->reads, reads); // no reading after the failure
        QCOMPARE(shown_, QStringList{"Reading parport0 failed."});

        // Ticked again, it reads at once.
        backend_->readError.reset();
        window_->live()->setChecked(true);
        // One reading takes three register reads: data, status and control. The count is compared
        // with no event loop in between, so those three come from ticking the box; the next line
        // then waits for the timer to add more.
        QCOMPARE(backend_->reads, reads + 3);
        QTRY_VERIFY(backend_->reads > reads + 3);
    }

    void readsOnlyWhileShownAndLive() {
        open();
        // More than six reads means more than two readings of three registers, so the timer is
        // running and not just the first reading on opening.
        QTRY_VERIFY(backend_->reads > 6);
        window_->live()->setChecked(false);
        int reads = backend_->reads;
        QTest::qWait(4 * ConnectorWindow::kLiveIntervalMs);
        QCOMPARE(backend_->reads, reads);

        window_->live()->setChecked(true);
        QTRY_VERIFY(backend_->reads > reads + 3);
        window_->hide();
        // Counted again after hiding, as readings went on until then. Live is still ticked here,
        // so being hidden must be enough to stop them.
        reads = backend_->reads;
        QTest::qWait(4 * ConnectorWindow::kLiveIntervalMs);
        QCOMPARE(backend_->reads, reads);
    }

    // Every command of the main window shows at once, Live or not.
    void mainWindowCommandsRefresh() {
        // The form has its own session on the fixture's port, so its buttons and its connector
        // window share that session, and backend_ still shows the registers.
        TForm1 form(*io_);
        form.show();
        QTest::mouseClick(form.Button11, Qt::LeftButton);
        ConnectorWindow* window = form.connectorWindow();
        QVERIFY(window != nullptr);
        window->live()->setChecked(false);
        QCOMPARE(window->pin(2)->state().high, false);

        form.Edit5->setText("00000001");
        QTest::mouseClick(form.Button3, Qt::LeftButton);
        QCOMPARE(window->pin(2)->state().high, true);
        form.Edit4->setText("5");
        form.Edit1->setText("$37A");
        QTest::mouseClick(form.Button4, Qt::LeftButton);
        // Setting bit 5 at $37A turns 0x0C into 0x2C and so makes the data lines inputs. Row 1 is
        // pin 2.
        QCOMPARE(window->table()->item(1, kDirectionColumn)->text(), QString("In"));
        QCOMPARE(shown_, QStringList());
    }

    // With Live off, a command's own reads and writes are all the window
    // takes in: no register the command did not touch is read for it.
    void liveOffReadsNothingMore_data() {
        // The levels expected are the ones the command could have learned. Reading $378 notices D0
        // high but leaves nAck at its old high level; setting a bit in $37A reads just the control
        // register, so D0 still shows low; reading bit 6 of $379 finds nAck low and knows nothing
        // of D0. Writing data reads nothing, and D0 is known from the byte written.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("field"); // the command's second field
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("reads"); // the command's own
        QTest::addColumn<bool>("d0High");
        QTest::addColumn<bool>("dataIn");
        QTest::addColumn<bool>("nAckHigh");
        // Meanwhile D0 went high on the wires and nAck low.
        QTest::newRow("Poort Uitlezen, data") << "Button9"
                                              << "$378"
                                              << ""
                                              << "" << 1 << true << false << true;
        QTest::newRow("Data naar poort") << "Button3"
                                         << "$378"
                                         << "Edit5"
                                         << "00000001" << 0 << true << false << true;
        QTest::newRow("SetBit 5, control") << "Button4"
                                           << "$37A"
                                           << "Edit4"
                                           << "5" << 1 << false << true << true;
        QTest::newRow("GetPortBit 6, status") << "Button7"
                                              << "$379"
                                              << "Edit10"
                                              << "6" << 1 << false << false << false;
    }

    void liveOffReadsNothingMore() {
        QFETCH(QString, button);
        QFETCH(QString, address);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(int, reads);
        QFETCH(bool, d0High);
        QFETCH(bool, dataIn);
        QFETCH(bool, nAckHigh);
        TForm1 form(*io_);
        form.show();
        QTest::mouseClick(form.Button11, Qt::LeftButton);
        ConnectorWindow* window = form.connectorWindow();
        QVERIFY(window != nullptr);
        window->live()->setChecked(false);
        // Changed after the window took its levels and Live went off, so it still shows D0 low and
        // nAck high. Either one moves only if the command touches its register.
        backend_->regs[0].data = 0x01;
        backend_->regs[0].status = 0x3F;
        const int before = backend_->reads;

        form.Edit1->setText(address);
        if (!field.isEmpty())
            form.findChild<QLineEdit*>(field)->setText(value);
        QTest::mouseClick(form.findChild<QPushButton*>(button), Qt::LeftButton);
        QCOMPARE(shown_, QStringList());
        QCOMPARE(backend_->reads - before, reads);
        QCOMPARE(window->pin(2)->state().high, d0High);
        QCOMPARE(window->pin(2)->state().direction == lpt::connector::Direction::In, dataIn);
        QCOMPARE(window->pin(10)->state().high, nAckHigh);
    }

    // With one port there is nothing to choose, so portList() must give null instead of a list
    // with a single entry.
    void portList_data() {
        QTest::addColumn<int>("ports");
        QTest::addColumn<bool>("listShown");
        QTest::newRow("one port, no list") << 1 << false;
        QTest::newRow("two ports, a list") << 2 << true;
    }

    void portList() {
        QFETCH(int, ports);
        QFETCH(bool, listShown);
        makePorts(ports == 1 ? std::vector<std::uint32_t>{0x378}
                             : std::vector<std::uint32_t>{0x378, 0xD010});
        // Modes as the kernel lists them for the card; none known for the
        // first port.
        backend_->portFacts.resize(2);
        backend_->portFacts[1].modes = {"PCSPP", "TRISTATE", "EPP"};
        // A new session after the modes are filled in, as the one from makePorts was built before
        // they were known. No window is open on the old one at this point.
        session_ = std::make_unique<lpt::ui::PortSession>(*io_, false);
        open(0x378);
        QCOMPARE(window_->portList() != nullptr, listShown);
        if (!listShown)
            return;
        QCOMPARE(window_->portList()->itemText(0), QString("parport0 ($0378)"));
        QCOMPARE(window_->portList()->itemText(1),
                 QString("parport1 ($D010) · PCSPP, TRISTATE, EPP"));
        QCOMPARE(window_->portList()->currentIndex(), 0);

        // The first port keeps nAck high, so a low level in the table proves that the reading came
        // from the newly chosen port.
        backend_->regs[1].status = 0x3F; // nAck low on the second port only
        window_->portList()->setFocus();
        QTest::keyClick(window_->portList(), Qt::Key_Down);
        QCOMPARE(window_->port(), std::optional<std::int32_t>(0xD010));
        QCOMPARE(window_->windowTitle(), QString("Pinnen van de poort $D010"));
        // The register column follows the port as well: status lies one above the base, and $D010
        // plus 1 is $D011.
        QCOMPARE(Cell(*window_, 10, 2), QString("Status $D011"));
        QCOMPARE(Cell(*window_, 10, kLevelColumn), QString("Laag"));
    }

    // Each click on pin 5 (D3) flips nAck through the plug; every rising
    // edge is one interrupt.
    void interruptsCountedLive_data() {
        QTest::addColumn<bool>("withIrq");
        QTest::addColumn<bool>("wired"); // the plug passes the interrupt on
        QTest::addColumn<bool>("live");
        QTest::addColumn<int>("pulses");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        const QString none = "IRQ 7 · 0 onderbrekingen";
        QTest::newRow("none yet") << true << true << true << 0 << none << none;
        QTest::newRow("one") << true << true << true << 1 << none << "IRQ 7 · 1 onderbreking";
        QTest::newRow("three") << true << true << true << 3 << none << "IRQ 7 · 3 onderbrekingen";
        QTest::newRow("Live off: shown once Live is on")
            << true << true << false << 2 << none << "IRQ 7 · 2 onderbrekingen";
        QTest::newRow("interrupt never arrives") << true << false << true << 2 << none << none;
        QTest::newRow("no IRQ") << false << true << true << 2 << "geen IRQ"
                                << "geen IRQ";
    }

    void interruptsCountedLive() {
        QFETCH(bool, withIrq);
        QFETCH(bool, wired);
        QFETCH(bool, live);
        QFETCH(int, pulses);
        QFETCH(QString, before);
        QFETCH(QString, after);
        // Both plugs have the standard wiring. The second one still passes the levels on but
        // suppresses the interrupt, so nAck moves while the count stays at 0.
        makeVirtual(
            wired ? lpt::VirtualPlug::Loopback()
                  : lpt::VirtualPlug(lpt::wiring::Standard(), {lpt::PlugFault::NoInterrupt()}),
            withIrq);
        open();
        window_->live()->setChecked(live);
        QLabel* label = window_->interrupts();
        QCOMPARE(label->text(), before);
        // Two clicks make one pulse: the first takes D3 up and the second takes it down again,
        // with one rising edge of nAck. Three pulses are therefore six clicks and three
        // interrupts.
        for (int i = 0; i < 2 * pulses; ++i)
            QTest::mouseClick(pin(5), Qt::LeftButton, {}, pin(5)->shapeRect().center());
        QCOMPARE(shown_, QStringList());
        // With Live off, interrupts must not be lost, only not shown: the label stays as it was
        // for three intervals, and the full count appears after Live is ticked.
        if (!live) {
            QTest::qWait(3 * ConnectorWindow::kLiveIntervalMs);
            QCOMPARE(label->text(), before);
            window_->live()->setChecked(true);
        }
        QTRY_COMPARE(label->text(), after);
        QCOMPARE(Accessible(label, QAccessible::Name), after);
        QCOMPARE(label->focusPolicy(), Qt::NoFocus);
    }

    // Data lines turned to inputs add rows to the trace: a window that showed
    // all of itself grows to show them too; one made smaller stays so.
    void growsWithTheTrace_data() {
        QTest::addColumn<bool>("shrunk");
        QTest::newRow("all in view") << false;
        QTest::newRow("made smaller") << true;
    }

    // The five status lines are inputs from the start; with control 0x2C the eight data lines join
    // them, which makes 13 rows. Whether the window may grow depends on whether it showed its
    // whole content before.
    void growsWithTheTrace() {
        QFETCH(bool, shrunk);
        ConnectorWindow& window = open();
        auto* scroll = window.findChild<QScrollArea*>();
        QTRY_COMPARE(window.trace().inputs().size(), 5);
        if (shrunk) {
            window.resize(640, 480);
            QTRY_COMPARE(window.size(), QSize(640, 480));
        }
        const QSize before = window.size();
        backend_->regs[0].control = 0x2C; // data lines in
        QTRY_COMPARE(window.trace().inputs().size(), 13);
        if (shrunk) {
            // Nothing should happen here, so there is no event to wait for; a few readings are let
            // by before the size is compared.
            QTest::qWait(3 * ConnectorWindow::kLiveIntervalMs);
            QCOMPARE(window.size(), before);
            QVERIFY(scroll->verticalScrollBar()->isVisible());
            return;
        }
        QTRY_VERIFY(window.height() > before.height());
        // Grown to exactly its preferred size: any less would leave a scroll bar, which the next
        // lines rule out.
        QCOMPARE(window.size(), window.sizeHint());
        QTRY_VERIFY(!scroll->verticalScrollBar()->isVisible());
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
    }

    // The count gains digits; Live beside it stays where it is.
    void liveStaysWhileTheCountGrows() {
        // The pulses add up over the three steps: 9, then 1 more, then 990 more. The text goes
        // from one digit to two and then to four, the moments at which a label sized to its text
        // would push its neighbours aside.
        makeVirtual(lpt::VirtualPlug::Loopback());
        open();
        QCheckBox* live = window_->live();
        const QPoint at = live->mapTo(window_.get(), QPoint(0, 0));
        int pulses = 0;
        for (const int count : {9, 10, 1000}) {
            // D3 up and down: the plug raises nAck, one interrupt each time.
            for (; pulses < count; ++pulses) {
                virtual_->writeData(0, 0x08);
                virtual_->writeData(0, 0x00);
            }
            QTRY_COMPARE(window_->interrupts()->text(),
                         QString("IRQ 7 · %1 onderbrekingen").arg(count));
            // A layout change waits as a posted event. Delivering it now makes sure that a shift,
            // if there is one, has happened before the position is compared.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCOMPARE(live->mapTo(window_.get(), QPoint(0, 0)), at);
        }
    }

    // While interrupts arrive the count changes at every reading; that must
    // not lay the whole window out again each time.
    void aChangingCountLaysNothingOut() {
        // The filters go on after the first interrupt, so the changes to 2, 3 and 4 are what is
        // measured, and none of them may ask an ancestor of the label for a new layout.
        makeVirtual(lpt::VirtualPlug::Loopback());
        open();
        struct Counter : QObject {
            int layouts = 0;
            // Only counts; returning false lets each event go on to the widget as usual.
            bool eventFilter(QObject*, QEvent* event) override {
                layouts += event->type() == QEvent::LayoutRequest ? 1 : 0;
                return false;
            }
        } counter;
        for (int count = 1; count <= 4; ++count) {
            // D3 up and down: the plug raises nAck, one interrupt each time.
            virtual_->writeData(0, 0x08);
            virtual_->writeData(0, 0x00);
            // Compared by its beginning, because the singular "onderbreking" is also the start of
            // the plural, so one pattern fits a count of 1 as well as the later ones.
            QTRY_VERIFY(window_->interrupts()->text().startsWith(
                QStringLiteral("IRQ 7 · %1 onderbreking").arg(count)));
            // Flushes requests that are still waiting. In the first round this keeps those of the
            // opening and the first count away from the filters installed next.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            // From the first interrupt on: what the count changes, and no more.
            if (count == 1)
                for (QWidget* w = window_->interrupts()->parentWidget(); w != nullptr;
                     w = w->parentWidget())
                    w->installEventFilter(&counter);
        }
        QCOMPARE(counter.layouts, 0);
    }

    void virtualPortInTitle() {
        makePorts({0x378}, true);
        open();
        QCOMPARE(window_->windowTitle(),
                 QString("Pinnen van de poort $0378") + lpt::ui::VirtualPortSuffix());
    }

    // Without a port the window still opens, with the levels unknown, and each way to start a
    // command must do nothing and show no error.
    void noPort() {
        makePorts({});
        open(std::nullopt);
        QCOMPARE(backend_->reads, 0);
        QCOMPARE(shown_, QStringList());
        QCOMPARE(Accessible(pin(2), QAccessible::Description), QString("D0, onbekend"));
        QTest::mouseClick(pin(2), Qt::LeftButton, {}, pin(2)->shapeRect().center());
        QCOMPARE(backend_->writes, 0);
        QVERIFY(!window_->selfTestButton()->isEnabled());
        // Return in the wiring field is a second way to start the self-test, one that a disabled
        // button does not close off, so it is tried separately.
        window_->wiringField()->setFocus();
        QTest::keyClick(window_->wiringField(), Qt::Key_Return);
        QCOMPARE(backend_->writes, 0);
        QCOMPARE(shown_, QStringList());
    }

    void selfTestWithTheLoopbackPlug() {
        makeVirtual(lpt::VirtualPlug::Loopback());
        open();
        pressSelfTest();
        QCOMPARE(shown_, QStringList());
        QCOMPARE(resultRows(), StandardRows(QStringList(5, "in orde")));
        QCOMPARE(window_->selfTestSummary()->text(),
                 QString("Zelftest geslaagd: alle 5 paren in orde."));
        QCOMPARE(markedPins(), QList<int>());
        QCOMPARE(Accessible(pin(2), QAccessible::Description).endsWith("fout bij zelftest"), false);
    }

    // Without a plug each pair fails on its own, yet the summary must say that no plug was found
    // instead of counting five faults.
    void selfTestWithNothingFitted() {
        makeVirtual(lpt::VirtualPlug());
        open();
        pressSelfTest();
        QCOMPARE(window_->selfTestSummary()->text(),
                 QString("Geen stekker gevonden: geen ingang volgde een uitgang."));
        QCOMPARE(resultRows(), StandardRows(QStringList(5, "FOUT, geen verbinding")));
        QCOMPARE(shown_, QStringList());
    }

    // The standard pairs in row order are 2-15, 3-13, 4-12, 5-10 and 6-11, and a faulty pair rings
    // both its pins. A short between 12 and 13 spoils rows two and three, so four pins are ringed.
    // In the short of D2 with D5, pin 7 belongs to no pair: the verdict names it, but only 4 and
    // 12 are ringed.
    void selfTestFaults_data() {
        using F = lpt::PlugFault;
        QTest::addColumn<F>("fault");
        QTest::addColumn<QStringList>("verdicts");
        QTest::addColumn<QList<int>>("marked");
        const QString ok = "in orde";
        QTest::newRow("Busy stuck low")
            << F::StuckLow(11) << QStringList{ok, ok, ok, ok, "FOUT, blijft laag"}
            << QList<int>{6, 11};
        QTest::newRow("nError stuck high")
            << F::StuckHigh(15) << QStringList{"FOUT, blijft hoog", ok, ok, ok, ok}
            << QList<int>{2, 15};
        QTest::newRow("wire to nAck missing")
            << F::Missing(10) << QStringList{ok, ok, ok, "FOUT, geen verbinding", ok}
            << QList<int>{5, 10};
        QTest::newRow("Select and PError shorted")
            << F::Shorted(12, 13)
            << QStringList{ok, "FOUT, kortgesloten met pin 4 (D2)",
                           "FOUT, kortgesloten met pin 3 (D1)", ok, ok}
            << QList<int>{3, 4, 12, 13};
        QTest::newRow("D2 shorted to D5, in no pair")
            << F::Shorted(4, 7) << QStringList{ok, ok, "FOUT, kortgesloten met pin 7 (D5)", ok, ok}
            << QList<int>{4, 12};
        QTest::newRow("nError read inverted")
            << F::Inverted(15) << QStringList{"FOUT, omgekeerd", ok, ok, ok, ok}
            << QList<int>{2, 15};
    }

    void selfTestFaults() {
        QFETCH(lpt::PlugFault, fault);
        QFETCH(QStringList, verdicts);
        QFETCH(QList<int>, marked);
        makeVirtual(lpt::VirtualPlug(lpt::wiring::Standard(), {fault}));
        open();
        pressSelfTest();
        QCOMPARE(shown_, QStringList());
        QCOMPARE(resultRows(), StandardRows(verdicts));
        QCOMPARE(markedPins(), marked);
        // Derived from the expected verdicts, so the summary's number is tied to the rows: the
        // short between Select and PError gives 2 of 5, the other faults 1 of 5.
        const int faulty = int(verdicts.filter("FOUT").size());
        QCOMPARE(window_->selfTestSummary()->text(),
                 QString("Zelftest mislukt: %1 van 5 paren fout.").arg(faulty));
        // Red must mark just the failing rows, so the colour is compared for each row and not only
        // for the faulty ones.
        for (int row = 0; row < 5; ++row) {
            const bool red = window_->selfTestResults()->item(row)->foreground().color() ==
                             lpt::ui::look::Fault();
            QCOMPARE(red, verdicts[row].startsWith("FOUT"));
        }
        QCOMPARE(
            Accessible(pin(marked[0]), QAccessible::Description).endsWith(", fout bij zelftest"),
            true);
        QVERIFY(pin(marked[0])->toolTip().contains("zelftest"));
    }

    // The plug stays the standard one while the field says what to test. For "2-13" the plug has
    // pin 13 on D1, so the verdict names pin 3 as the one it follows. The spaces and the capital
    // in " Standaard " must not matter.
    void selfTestWiringFromTheField_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QList<int>>("marked");
        QTest::newRow("the hint's word")
            << " Standaard " << StandardRows(QStringList(5, "in orde")) << QList<int>();
        QTest::newRow("part of the plug, in another order")
            << "3-13, 2-15"
            << QStringList{"pin 3 (D1) -> pin 13 (Select): in orde",
                           "pin 2 (D0) -> pin 15 (nError): in orde"}
            << QList<int>();
        QTest::newRow("a wire the plug has elsewhere")
            << "2-13" << QStringList{"pin 2 (D0) -> pin 13 (Select): FOUT, volgt pin 3 (D1)"}
            << QList<int>{2, 13};
    }

    void selfTestWiringFromTheField() {
        QFETCH(QString, text);
        QFETCH(QStringList, rows);
        QFETCH(QList<int>, marked);
        makeVirtual(lpt::VirtualPlug::Loopback());
        open();
        window_->wiringField()->setText(text);
        pressSelfTest();
        QCOMPARE(shown_, QStringList());
        QCOMPARE(resultRows(), rows);
        QCOMPARE(markedPins(), marked);

        // The next run starts afresh: the standard plug when the field is empty.
        window_->wiringField()->clear();
        pressSelfTest();
        QCOMPARE(resultRows(), StandardRows(QStringList(5, "in orde")));
        QCOMPARE(markedPins(), QList<int>());
    }

    // Three rows fail on the text in the field, before the port is used; the last has valid wiring
    // but a port that cannot be read. The same promises hold for both kinds.
    void selfTestErrorChangesNothing_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("failReads");
        QTest::addColumn<QString>("error"); // part of the one error shown
        QTest::newRow("ground pin") << "2-15,3-18" << false << "Pin 18";
        QTest::newRow("two outputs") << "1-14" << false << "two outputs";
        QTest::newRow("not a pair") << "2-15;3-13" << false << "2-15;3-13";
        QTest::newRow("the port fails") << "" << true << "Reading parport0 failed.";
    }

    void selfTestErrorChangesNothing() {
        QFETCH(QString, text);
        QFETCH(bool, failReads);
        QFETCH(QString, error);
        open().live()->setChecked(false);
        // This first run gives the window rows, rings and a summary to lose; without it, a failed
        // run that cleared them would go unnoticed.
        pressSelfTest(); // nothing fitted: every pair faulty, every pin ringed
        const QStringList rows = resultRows();
        const QList<int> marked = markedPins();
        const QString summary = window_->selfTestSummary()->text();
        QCOMPARE(rows.size(), 5);
        const FakePorts::Registers before = backend_->regs[0];
        // Taken after the first run, which writes to the port itself. The failing run must add
        // nothing, not even when the port fails: it has to stop at a read that comes before its
        // first write.
        const int writes = backend_->writes;
        QSignalSpy changed(session_.get(), &lpt::ui::PortSession::changed);

        window_->wiringField()->setText(text);
        if (failReads)
            backend_->readError = lpt::PortError("Reading parport0 failed.");
        pressSelfTest();
        QCOMPARE(shown_.size(), 1);
        QVERIFY2(shown_[0].contains(error), qPrintable(shown_[0]));
        QCOMPARE(resultRows(), rows);
        QCOMPARE(markedPins(), marked);
        QCOMPARE(window_->selfTestSummary()->text(), summary);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(backend_->writes, writes);
        QCOMPARE(backend_->regs[0].data, before.data);
        QCOMPARE(backend_->regs[0].control, before.control);
    }

    // The test puts the registers back; the windows still hear of it, as
    // after any command.
    void selfTestLeavesTheRegisters_data() {
        QTest::addColumn<int>("data");
        QTest::addColumn<int>("control");
        QTest::newRow("data lines out") << 0xA5 << 0x0E;
        QTest::newRow("data lines in") << 0x3C << 0x25;
    }

    // 0x25 has bit 5 set, so in that row the data lines are inputs and reading the data register
    // would give the levels from outside. The comparison therefore uses latch(), the value last
    // written.
    void selfTestLeavesTheRegisters() {
        QFETCH(int, data);
        QFETCH(int, control);
        makeVirtual(lpt::VirtualPlug::Loopback());
        virtual_->writeData(0, std::uint8_t(data));
        virtual_->writeControl(0, std::uint8_t(control));
        open();
        QSignalSpy changed(session_.get(), &lpt::ui::PortSession::changed);
        pressSelfTest();
        QCOMPARE(shown_, QStringList());
        QCOMPARE(window_->selfTestResults()->count(), 5);
        QCOMPARE(int(virtual_->latch()), data);
        QCOMPARE(int(virtual_->readControl(0)), control);
        // The run writes the registers many times over, but the windows hear of it once, after the
        // registers are back.
        QCOMPARE(changed.count(), 1);
    }

    // Tabs are counted from the pin table, in the order tabReachesEveryPin checks: one reaches the
    // button, two reach the wiring field.
    void selfTestByKeyboard_data() {
        QTest::addColumn<int>("tabs"); // from the pin table
        QTest::addColumn<int>("key");
        QTest::newRow("Space on the button") << 1 << int(Qt::Key_Space);
        QTest::newRow("Enter on the button") << 1 << int(Qt::Key_Enter);
        QTest::newRow("Return on the button") << 1 << int(Qt::Key_Return);
        QTest::newRow("Return in the field") << 2 << int(Qt::Key_Return);
    }

    void selfTestByKeyboard() {
        QFETCH(int, tabs);
        QFETCH(int, key);
        makeVirtual(lpt::VirtualPlug::Loopback());
        open();
        QCOMPARE(Accessible(window_->selfTestButton(), QAccessible::Name), QString("Zelftest"));
        QCOMPARE(Accessible(window_->wiringField(), QAccessible::Name),
                 QString("Bedrading voor de zelftest"));
        QCOMPARE(Accessible(window_->selfTestResults(), QAccessible::Name),
                 QString("Uitkomst van de zelftest"));
        window_->table()->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < tabs; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QCOMPARE(resultRows(), StandardRows(QStringList(5, "in orde")));
        // The list's description repeats the summary, so a screen reader that lands on the rows
        // also gives the outcome as a whole.
        QCOMPARE(Accessible(window_->selfTestResults(), QAccessible::Description),
                 window_->selfTestSummary()->text());
    }

    // Another port's results would point at the wrong pins.
    void selfTestResultsBelongToTheirPort() {
        // Nothing is fitted to these ports, so the first run leaves five faulty rows and ringed
        // pins. Choosing the other port must clear the rows, the rings and the summary.
        makePorts({0x378, 0xD010});
        open(0x378).live()->setChecked(false);
        pressSelfTest();
        QCOMPARE(resultRows().size(), 5);
        QVERIFY(!markedPins().isEmpty());
        window_->choosePort(0xD010);
        QCOMPARE(resultRows(), QStringList());
        QCOMPARE(markedPins(), QList<int>());
        QCOMPARE(window_->selfTestSummary()->text(), QString());
    }

    void statusChangeInTrace() {
        open();
        QTRY_VERIFY(window_->trace().size() > 0);
        backend_->regs[0].status = 0x3F; // nAck low
        // Looks at the newest entry only. Pin 10 has to be among its inputs too, since a pin that
        // was not traced would also be missing from the high ones.
        const auto nAckLow = [this] {
            const lpt::ui::TraceModel& trace = window_->trace();
            return trace.size() > 0 && trace[trace.size() - 1].inputs.contains(10) &&
                   !trace[trace.size() - 1].high.contains(10);
        };
        QTRY_VERIFY(nAckLow());
        QVERIFY(window_->trace().size() >= 2); // high before, low now

        // Live off: the trace takes nothing more.
        window_->live()->setChecked(false);
        const std::size_t entries = window_->trace().size();
        backend_->regs[0].status = 0x7F;
        // The command's own reading moves the pin back to high, but the trace belongs to live
        // reading and must not gain an entry from it.
        session_->run([](lpt::PortIo& io) { io.PortIn(0x379); }); // a command that reads it
        QCOMPARE(window_->pin(10)->state().high, true);
        QCOMPARE(window_->trace().size(), entries);
    }

    // Closed and opened again, the window is where it was left, at its size.
    void reopensWhereLeft() {
        ConnectorWindow& window = open();
        // Larger than the window's own choice by 24 by 16 pixels, so returning to the default size
        // on reopening could not pass for keeping the old one.
        const QRect placed(QPoint(140, 110), window.size() + QSize(24, 16));
        window.setGeometry(placed);
        QTRY_COMPARE(window.geometry(), placed);
        window.close();
        QVERIFY(!window.isVisible());
        window.show();
        QTRY_VERIFY(window.isVisible());
        QCOMPARE(window.geometry(), placed);
    }

    // All of the window where the screen has room for it; else a window the
    // screen holds, which scrolls, and only the way it must.
    void opensWithinTheScreen_data() {
        QTest::addColumn<QString>("screen"); // as screens.json names it
        QTest::addColumn<int>("pixels");     // the font's
        QTest::addColumn<bool>("across");    // scrolls left and right
        QTest::addColumn<bool>("down");
        QTest::newRow("desk") << "desk" << 11 << false << false;
        QTest::newRow("desk, large text") << "desk" << 17 << false << false;
        QTest::newRow("1024 x 768") << "bench" << 11 << false << false;
        QTest::newRow("1024 x 768, large text") << "bench" << 17 << true << true;
        QTest::newRow("1280 x 720, large text") << "wide" << 15 << false << true;
        QTest::newRow("768 x 1024") << "portrait" << 11 << true << false;
    }

    void opensWithinTheScreen() {
        QFETCH(QString, screen);
        QFETCH(int, pixels);
        QFETCH(bool, across);
        QFETCH(bool, down);
        QScreen* target = nullptr;
        for (QScreen* s : QGuiApplication::screens())
            if (s->name() == screen)
                target = s;
        // The rows name screens that exist only when the test platform was started with that
        // configuration; on another setup the row is skipped and does not fail.
        if (target == nullptr)
            QSKIP("needs the screens of screens.json, as ctest gives them");
        // Not made through open(), because the font, the screen and the position must all be set
        // before the window is first shown: that is when it chooses its size.
        window_ = std::make_unique<ConnectorWindow>(*session_, 0x378);
        QFont font = window_->font();
        font.setPixelSize(pixels);
        window_->setFont(font);
        window_->setScreen(target);
        window_->move(target->availableGeometry().topLeft());
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));

        const QSize room = target->availableSize();
        QVERIFY2(
            window_->width() <= room.width() && window_->height() <= room.height(),
            qPrintable(QStringLiteral("%1 x %2").arg(window_->width()).arg(window_->height())));
        auto* scroll = window_->findChild<QScrollArea*>();
        // The first check waits until the layout has settled; the other bar is then read as it
        // stands.
        QTRY_COMPARE(scroll->horizontalScrollBar()->isVisible(), across);
        QCOMPARE(scroll->verticalScrollBar()->isVisible(), down);
        if (!across && !down)
            QCOMPARE(window_->size(), window_->sizeHint());
        // Scrolled or not, the content has all it needs.
        const QWidget* content = scroll->widget();
        QVERIFY(content->width() >= content->minimumSizeHint().width());
        QVERIFY(content->height() >= content->minimumSizeHint().height());
        auto* socket = window_->findChild<lpt::ui::SocketView*>();
        QCOMPARE(socket->size(), socket->sizeHint());
    }

    // Made smaller than its content, the window takes the size and scrolls;
    // the content keeps the size that shows it whole, and Tab still goes
    // round every control, each named and scrolled into view.
    void shrinksAndScrolls_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("640 x 480") << QSize(640, 480);
        QTest::newRow("500 x 350") << QSize(500, 350);
    }

    void shrinksAndScrolls() {
        QFETCH(QSize, size);
        makePorts({0x378, 0x278}); // with the port list: the widest top row
        ConnectorWindow& window = open();
        auto* scroll = window.findChild<QScrollArea*>();
        QWidget* content = scroll->widget();
        // The size that shows everything, taken before shrinking. The content must keep it, as the
        // window is meant to scroll and not to squeeze the drawing.
        const QSize full = content->size();
        window.resize(size);
        QTRY_COMPARE(window.size(), size);
        QTRY_VERIFY(scroll->horizontalScrollBar()->isVisible());
        QVERIFY(scroll->verticalScrollBar()->isVisible());
        QCOMPARE(content->size(), full);
        auto* socket = window.findChild<lpt::ui::SocketView*>();
        QCOMPARE(socket->size(), socket->sizeHint());

        QSet<QWidget*> reached;
        window.portList()->setFocus(Qt::TabFocusReason);
        // Follows Tab until it comes back to the port list. At each stop the focused widget must
        // lie inside the scrolled content, have a name, and be within the visible part. The set of
        // widgets reached is then compared with the pins and the other controls.
        do {
            QWidget* focus = QApplication::focusWidget();
            QVERIFY(focus != nullptr && content->isAncestorOf(focus));
            QVERIFY2(!Accessible(focus, QAccessible::Name).isEmpty(),
                     qPrintable(focus->objectName()));
            const QRect view = scroll->viewport()->rect();
            const QRect at(focus->mapTo(scroll->viewport(), QPoint(0, 0)), focus->size());
            // Larger than the view, its top left corner shows.
            QVERIFY2(at.width() > view.width() || at.height() > view.height()
                         ? view.contains(at.topLeft())
                         : view.contains(at),
                     qPrintable(Accessible(focus, QAccessible::Name)));
            reached << focus;
            QTest::keyClick(focus, Qt::Key_Tab);
        } while (QApplication::focusWidget() != window.portList() && reached.size() < 100);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window.portList()));
        for (int n = 1; n <= lpt::connector::kPinCount; ++n)
            QVERIFY(reached.contains(pin(n)));
        for (QWidget* w :
             std::initializer_list<QWidget*>{window.live(), window.table(), window.selfTestButton(),
                                             window.wiringField(), window.selfTestResults()})
            QVERIFY2(reached.contains(w), qPrintable(w->objectName()));
    }

    // Minimised, the window keeps reading: restored, the trace shows what
    // happened meanwhile at once, before another reading.
    void traceKeptWhileMinimised() {
        ConnectorWindow& window = open();
        QTRY_VERIFY(window.trace().size() > 0);
        window.showMinimized();
        QTRY_VERIFY(window.isMinimized());
        const int reads = backend_->reads;
        backend_->regs[0].status = 0x3F; // nAck low while nobody looks
        // Three more register reads are one whole reading, taken while the window was minimised
        // and after the status changed.
        QTRY_VERIFY(backend_->reads > reads + 2);
        window.showNormal();
        QVERIFY(!window.isMinimized());
        const lpt::ui::TraceModel& trace = window.trace();
        const lpt::ui::TraceModel::Entry& latest = trace[trace.size() - 1];
        QVERIFY(latest.known);
        QVERIFY(latest.inputs.contains(10) && !latest.high.contains(10));
        QVERIFY(trace.size() >= 2); // and nAck high before it
    }

    // Feeds the trace by hand, with times in milliseconds. The reading at 0 makes an entry; those
    // at 50 and 100 show the same inputs, so they only move now() on to 100.
    void traceKeepsChanges() {
        using lpt::ui::TraceModel;
        TraceModel trace;
        lpt::connector::Registers port{0x00, 0x7F, 0x0C};
        trace.add(0, port);
        trace.add(50, port);
        port.data = 0xFF; // outputs are no inputs: not traced
        trace.add(100, port);
        QCOMPARE(trace.size(), std::size_t{1});
        QCOMPARE(trace.now(), std::int64_t{100});
        QCOMPARE(trace[0].inputs, (lpt::connector::PinSet{10, 11, 12, 13, 15}));

        // A pause makes an entry with unknown levels, and a second pause extends it. The reading
        // at 250 then gets an entry of its own although its levels equal those before the gap:
        // joining them would claim knowledge of the time between.
        trace.pause(150);
        trace.pause(200);
        QCOMPARE(trace.size(), std::size_t{2}); // one gap
        QVERIFY(!trace[1].known);
        QCOMPARE(trace.now(), std::int64_t{200});
        trace.add(250, port);
        QCOMPARE(trace.size(), std::size_t{3});
        QVERIFY(trace[2].known);

        // No status line changed here. The larger set of inputs alone is reason for a new entry.
        port.control = 0x2C; // the data lines become inputs
        trace.add(300, port);
        QCOMPARE(trace.size(), std::size_t{4});
        const lpt::connector::PinSet data{2, 3, 4, 5, 6, 7, 8, 9};
        QCOMPARE(trace[3].inputs & data, data);
        QCOMPARE(trace.inputs(), trace[3].inputs);
    }

    // After the set of inputs changes, the screen shows each trace beside its
    // own label, as a full repaint does.
    void traceLabelsFollowTheInputs_data() {
        QTest::addColumn<QList<int>>("controls"); // one reading each, 50 ms apart
        QTest::newRow("data lines in, then out again") << QList<int>{0x0C, 0x2C, 0x0C};
        QTest::newRow("data lines out, then in") << QList<int>{0x0C, 0x2C};
        QTest::newRow("in from the start, then out") << QList<int>{0x2C, 0x0C};
    }

    void traceLabelsFollowTheInputs() {
        QFETCH(QList<int>, controls);
        lpt::ui::TraceModel trace;
        lpt::ui::TraceView view(trace);
        // The fixed height keeps the view the same size whether five or thirteen rows are shown,
        // so a resize cannot cause the full repaint that would hide a leftover label.
        view.setFixedSize(600, 20 * QFontMetrics(view.font()).height());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Takes the picture from the screen and not from the widget: rendering the widget would
        // draw everything afresh and miss what an incremental repaint left behind.
        const auto onScreen = [&view] {
            QTest::qWait(50); // the repaint asked for is done
            return view.screen()->grabWindow(view.winId()).toImage();
        };
        std::int64_t ms = 0;
        for (const int control : controls) {
            // nAck low, so that its row differs from the others.
            trace.add(ms += 50, lpt::connector::Registers{0x00, 0x3F, std::uint8_t(control)});
            view.refresh();
            onScreen();
        }
        // First the screen as the refreshes left it, then again after update() has asked for a
        // repaint of the whole view. A row or label that stayed in its old place shows up as a
        // difference.
        const QImage shown = onScreen();
        view.update();
        QCOMPARE(onScreen(), shown);
    }

    // 72000 readings 50 ms apart are 3,600,000 ms, an hour; 20000 readings 1 ms apart are 20
    // seconds.
    void traceBounded_data() {
        QTest::addColumn<int>("stepMs");
        QTest::addColumn<int>("readings");
        QTest::newRow("20 a second for an hour") << 50 << 72000;
        QTest::newRow("a change every millisecond") << 1 << 20000;
    }

    // Every reading a change, for longer than the span: the ring keeps the
    // newest changes, in order, and never more than it holds.
    void traceBounded() {
        QFETCH(int, stepMs);
        QFETCH(int, readings);
        using lpt::ui::TraceModel;
        TraceModel trace;
        lpt::connector::Registers port{0x00, 0x7F, 0x0C};
        std::size_t most = 0;
        for (int i = 0; i < readings; ++i) {
            // Alternates nAck, bit 6, so that no two neighbouring readings are equal and each one
            // has to become an entry.
            port.status = i % 2 != 0 ? 0x3F : 0x7F;
            trace.add(std::int64_t{i} * stepMs, port);
            most = std::max(most, trace.size());
        }
        QVERIFY(most <= TraceModel::kCapacity);
        const std::int64_t last = std::int64_t{readings - 1} * stepMs;
        // The newest entry must be the last reading, and neighbours must lie exactly one step
        // apart: dropping old entries may not leave a hole or disturb the order.
        QCOMPARE(trace[trace.size() - 1].ms, last);
        for (std::size_t i = 1; i < trace.size(); ++i)
            QCOMPARE(trace[i].ms - trace[i - 1].ms, std::int64_t{stepMs});
        // What the chart needs: from the span's left edge on, or as much as
        // fits.
        const std::int64_t wanted = std::min<std::int64_t>(
            TraceModel::kSpanMs, std::int64_t{stepMs} * (TraceModel::kCapacity - 1));
        // A full ring of kCapacity entries covers kCapacity - 1 steps, so at 1 ms a step it
        // reaches back that many milliseconds. The smaller of that and the chart's span is what
        // must still be there; an older first entry is fine.
        QVERIFY(trace[0].ms <= last - wanted);
    }
};

// Runs the private slots on one object under a plain application, so members live on from test to
// test and init and cleanup have to renew them. The moc output is included below because the class
// with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(ConnectorWindowTest)
#include "ConnectorWindowTest.moc"
