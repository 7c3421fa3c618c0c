/*
 * Drives the main window through Qt Test with simulated clicks and keys, and checks what it draws,
 * which port operations it asks for and which error texts it shows. FormFixture gives a test
 * function a fresh window on a RecordingPort, so a press can be checked as a recorded string such
 * as "PortOut(888,255)". The kControls table is the shared expectation for position, size, text
 * and creation order, at the design density and scaled. Tests that need another port state,
 * density or option build a second TForm1 on the same port. Tests that depend on focus or
 * visibility call showForm() first, since those states exist only for a shown, active window.
 */
#include "Application.h"
#include "ConnectorWindow.h"
#include "FormFixture.h"
#include "PortError.h"
#include "PortIo.h"
#include "RecordingPort.h"
#include "Unit1.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

#include <QAccessible>

#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using lpt::test::RecordingPort;

// Computes a * b / c rounded to the nearest integer, halves away from zero: MulDiv(11, 120, 96) is
// 13.75 and gives 14, MulDiv(11, 144, 96) is 16.5 and gives 17. The product is formed as a double,
// so it cannot overflow int. The divisor must not be zero.
int MulDiv(int a, int b, int c) {
    return static_cast<int>(std::lround(static_cast<double>(a) * b / c));
}

// A label's width: its text's advance, rounded up.
int TextWidth(const QFont& font, const QString& text) {
    // An advance of 89.2 gives 90, so the last glyph is not cut off. Empty text gives 0, which is
    // the width expected of Label16 at the start.
    return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

// One row of the expected layout, in design units, where the font is 13 pixels high. Rows are
// filled by position, so the order of the fields matters to the table below.
struct Control {
    // The widget's object name; it serves both as the test row's tag and as the key to find the
    // widget.
    const char* name;
    // Must be one of the words KindOf() returns, because the two are compared as strings; it also
    // picks which size rule applies.
    const char* kind;
    // For labels the width is compared loosely and the height not at all, since both follow the
    // font in use. Buttons and edits must match exactly at the design density.
    int left, top, width, height;
    const char* text;
};

// Stored-layout order. Label sizes are those of the design's font; ours
// follow the stand-in's text widths.
const Control kControls[] = {
    {"Label1", "label", 16, 16, 90, 13, "LPT Poort 1 ($378)"},
    {"Label3", "label", 168, 24, 28, 13, "Poort:"},
    {"Label4", "label", 232, 120, 33, 13, "Bit 0..7"},
    {"Label8", "label", 248, 256, 12, 13, "Bit"},
    {"Label7", "label", 232, 56, 23, 13, "Data"},
    {"Label11", "label", 568, 112, 23, 13, "Data"},
    {"Label2", "label", 352, 272, 179, 13, "Aansturen PC->LPT: 5 volt op uitgang"},
    {"Label5", "label", 296, 8, 316, 13,
     "Data: $378  (Uit: Control, Bit 5(6) Laag / In: Control, Bit 5(6) Hoog)  "},
    {"Label12", "label", 296, 24, 78, 13, "Status: $379 (In)"},
    {"Label13", "label", 296, 40, 86, 13, "Control: $37A (Uit)"},
    {"Label9", "label", 232, 160, 33, 13, "Bit 0..7"},
    {"Label6", "label", 352, 296, 222, 13, "Aansturen LPT-> PC: Lijn naar GND schakelen"},
    {"Label10", "label", 352, 312, 124, 13, "Verbinding open: Hoog (1)"},
    {"Label14", "label", 352, 328, 146, 13, "Verbinding naar GND: Laag (0)"},
    {"Label15", "label", 304, 360, 92, 20, "Driver Running"},
    {"Label16", "label", 240, 280, 0, 13, ""},
    {"Button3", "button", 112, 72, 91, 25, "Data naar Poort"},
    {"Button4", "button", 112, 120, 91, 25, "Set Bit nummer:"},
    {"Edit4", "edit", 208, 120, 17, 21, "0"},
    {"Button5", "button", 112, 160, 91, 25, "Clr Bit nummer:"},
    {"Edit6", "edit", 208, 160, 17, 21, "0"},
    {"Button6", "button", 128, 248, 75, 25, "NotPortBit"},
    {"Edit8", "edit", 208, 248, 25, 21, "0"},
    {"Button7", "button", 128, 280, 75, 25, "GetPortBit"},
    {"Edit10", "edit", 208, 280, 25, 21, "0"},
    {"Button8", "button", 128, 312, 75, 25, "RightPortShift"},
    {"Button9", "button", 400, 112, 75, 25, "Poort Uitlezen"},
    {"Edit12", "edit", 480, 128, 81, 21, ""},
    {"Button10", "button", 128, 344, 75, 25, "LeftPortShift"},
    {"Edit1", "edit", 200, 24, 73, 21, "$378"},
    {"Edit3", "edit", 480, 104, 81, 21, "Edit3"},
    {"Edit5", "edit", 208, 72, 65, 21, "00000000"},
    {"Button11", "button", 400, 160, 75, 25, "Pinnen"},
};

// The same sequence as the buttons and edits in kControls. It starts with Button3, which has the
// focus when the window opens; selectionOnFocus() has key counts that depend on the place of Edit1
// in it.
const char* const kTabOrder[] = {"Button3",  "Button4", "Edit4",  "Button5", "Edit6",   "Button6",
                                 "Edit8",    "Button7", "Edit10", "Button8", "Button9", "Edit12",
                                 "Button10", "Edit1",   "Edit3",  "Edit5",   "Button11"};
// 17 stops, so 17 presses of Tab from Button3 lead once round the window and back to Button3.
constexpr int kTabStops = int(std::size(kTabOrder));

// The visible text of a label, button or edit. Other widgets give an empty string, and so does a
// null pointer, because qobject_cast passes null through.
QString TextOf(QWidget* w) {
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* b = qobject_cast<QPushButton*>(w))
        return b->text();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    return {};
}

// Unlike TextOf(), needs a widget that is not null: the last line calls through the pointer.
QString KindOf(QWidget* w) {
    if (qobject_cast<QLabel*>(w))
        return "label";
    if (qobject_cast<QPushButton*>(w))
        return "button";
    if (qobject_cast<QLineEdit*>(w))
        return "edit";
    // The real class name matches no kind in the table, so a failed comparison prints what was
    // found instead.
    return w->metaObject()->className();
}

} // namespace

// The private slots are the tests, which Qt Test finds through the meta-object and runs in the
// order declared. A slot whose name ends in _data fills the table for the test of that name, which
// then runs once per row.
class MainWindowTest : public QObject {
    Q_OBJECT

    lpt::test::FormFixture f_;

    // Searches the whole tree below the window, not just its direct children, and gives null when
    // no widget has that name.
    QWidget* control(const QString& name) const { return f_.form->findChild<QWidget*>(name); }

    // Activation is asynchronous, and QApplication::focusWidget() tells nothing useful before it,
    // so tests about focus have to come through here.
    void showForm() { QVERIFY(f_.show()); }

private slots:
    // Qt Test calls this for each data row too, so a value typed or a call recorded in one row
    // does not reach the next.
    void init() { f_.init(); }
    void cleanup() { f_.cleanup(); }

    void window() {
        QCOMPARE(f_.form->objectName(), QString("Form1"));
        QCOMPARE(f_.form->windowTitle(), QString("LPT Poort Test Programma (Met IO.DLL Driver)"));
        QCOMPARE(f_.form->pos(), QPoint(189, 143));
        // The offscreen platform draws no frame, so the outer size is the inner.
        QCOMPARE(f_.form->size(), QSize(650, 429));
        // The plain button-face colour is expected twice: in the palette of the scrolled area, and
        // in the corner pixel of a label as drawn. A label that painted a different background of
        // its own would fail the second.
        const QColor face = QApplication::palette().color(QPalette::Button);
        QCOMPARE(f_.form->scroller()->viewport()->palette().color(
                     f_.form->scroller()->viewport()->backgroundRole()),
                 face);
        QCOMPARE(f_.form->Label1->grab().toImage().pixelColor(0, 0), face);
        QVERIFY(f_.form->windowFlags() & Qt::WindowMaximizeButtonHint);
    }

    void virtualPortSaysSo() {
        TForm1 form(f_.port, TForm1::Options{.virtualPort = true});
        // The usual title has to stay as the beginning, with the mention of the virtual port added
        // to it. The fixture's window supplies the usual title for comparison.
        QVERIFY(form.windowTitle().startsWith(f_.form->windowTitle()));
        QVERIFY(form.windowTitle().contains("virtuele poort"));
    }

    void fontAtDesignDensity() {
        const QFont font = f_.form->font();
        QCOMPARE(font.pixelSize(), 11);
        // This height of 13 is the base that scaling() divides by; a font with another height
        // would shift the whole layout.
        QCOMPARE(QFontMetrics(font).boundingRect(QString("0")).height(), 13);
        // QFontInfo reports the font really matched, while QFont holds just the request, so a
        // silent substitution is caught here.
        QCOMPARE(QFontInfo(font).family(), TForm1::FontFamily());
        QCOMPARE(f_.form->Label15->font().pixelSize(), 16);
        // As drawn: Label15 in red, the others in the window-text colour.
        const auto inks = [](QWidget* label) {
            // Collects the distinct colours of the drawn label. Smoothed glyph edges blend with
            // the background, so the checks below ask that the exact ink colour occurs somewhere
            // rather than at a fixed pixel.
            QSet<QRgb> colours;
            const QImage image = label->grab().toImage();
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    colours.insert(image.pixel(x, y));
            return colours;
        };
        QVERIFY(inks(f_.form->Label15).contains(QColor(Qt::red).rgb()));
        QVERIFY(inks(f_.form->Label1)
                    .contains(QApplication::palette().color(QPalette::WindowText).rgb()));
    }

    // The control's name is the row's tag; controls() reads it back to find the widget, so names
    // in the table have to be unique and equal to the object names.
    void controls_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QRect>("design");
        QTest::addColumn<QString>("text");
        for (const Control& c : kControls)
            QTest::newRow(c.name) << QString(c.kind) << QRect(c.left, c.top, c.width, c.height)
                                  << QString(c.text);
    }

    void controls() {
        QFETCH(QString, kind);
        QFETCH(QRect, design);
        QFETCH(QString, text);
        QWidget* w = control(QTest::currentDataTag());
        QVERIFY(w != nullptr);
        QCOMPARE(KindOf(w), kind);
        QCOMPARE(TextOf(w), text);
        // Positions are relative to the parent, so the design's coordinates hold whatever the
        // window's own place on the screen.
        QCOMPARE(w->pos(), design.topLeft());
        if (kind == "label") {
            // Sized to its text, and close to the design's width.
            const QFontMetrics fm(w->font());
            // The exact rule for labels: as wide as the text's rounded-up advance and one line
            // high.
            QCOMPARE(w->size(), QSize(TextWidth(w->font(), text), fm.height()));
            // The tolerance is an eighth of the design width plus 2, in integer arithmetic: for
            // Label1, 90 / 8 + 2 is 13, so 77 to 103 passes. Label15, with its larger font, and
            // empty labels are left out.
            if (QTest::currentDataTag() != QString("Label15") && !text.isEmpty())
                QVERIFY2(std::abs(w->width() - design.width()) <= design.width() / 8 + 2,
                         qPrintable(QString::number(w->width())));
            QCOMPARE(w->focusPolicy(), Qt::NoFocus);
        } else {
            QCOMPARE(w->size(), design.size());
        }
        // A default or auto-default button would be pressed by Enter in a field; keyboardPresses()
        // checks that this does not happen. An ampersand in the text would be taken as a shortcut
        // mark and not drawn as such.
        if (auto* b = qobject_cast<QPushButton*>(w)) {
            QVERIFY(!b->isDefault());
            QVERIFY(!b->autoDefault());
            QVERIFY(!b->text().contains('&'));
        }
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            QVERIFY(e->hasFrame());
            QVERIFY(!e->isReadOnly());
            QCOMPARE(e->echoMode(), QLineEdit::Normal);
            // QLineEdit's own default is 32767 characters, so the window has to raise the limit
            // itself.
            QCOMPARE(e->maxLength(), std::numeric_limits<int>::max()); // no limit
        }
    }

    // children() lists widgets in the order they were added to the parent, which is also their
    // stacking order, later ones on top. Calling raise() or lower() on a control would reorder the
    // list and fail here. Children that are not widgets are skipped.
    void creationOrder() {
        QStringList created;
        for (QObject* child : f_.form->Label1->parentWidget()->children())
            if (child->isWidgetType())
                created << child->objectName();
        QStringList expected;
        for (const Control& c : kControls)
            expected << c.name;
        QCOMPARE(created, expected);
    }

    // "Pinnen" stands where the design left room: it covers no control and
    // stays inside the design's 612 x 380, in the other buttons' font.
    void newButtonInFreeSpace() {
        // Geometry is relative to the parent, so the comparison is restricted to siblings; a
        // deeper child would have coordinates of another origin. In the design Button11 spans x
        // 400 to 475 and y 160 to 185.
        const QRect button = f_.form->Button11->geometry();
        for (QWidget* w :
             f_.form->Button11->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w != f_.form->Button11)
                QVERIFY2(!w->geometry().intersects(button), qPrintable(w->objectName()));
        QVERIFY(QRect(0, 0, 612, 380).contains(button));
        QCOMPARE(f_.form->Button11->font(), f_.form->Button3->font());
    }

    // An empty owner means that no single label or button has the field's name as its text, so the
    // name is compared with the literal alone.
    void accessibleNames_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("owner"); // the label or button it belongs to
        QTest::addColumn<QString>("name");
        QTest::newRow("Edit1") << "Edit1"
                               << "Label3"
                               << "Poort:";
        QTest::newRow("Edit5") << "Edit5"
                               << "Label7"
                               << "Data";
        QTest::newRow("Edit4") << "Edit4"
                               << "Button4"
                               << "Set Bit nummer:";
        QTest::newRow("Edit6") << "Edit6"
                               << "Button5"
                               << "Clr Bit nummer:";
        QTest::newRow("Edit8") << "Edit8"
                               << "Button6"
                               << "NotPortBit";
        QTest::newRow("Edit10") << "Edit10"
                                << "Button7"
                                << "GetPortBit";
        // Button9 fills both this field and Edit3, so the button's text alone could not tell them
        // apart; the names add decimal or binary.
        QTest::newRow("Edit12") << "Edit12"
                                << ""
                                << "Data decimaal (Poort Uitlezen)";
        QTest::newRow("Edit3") << "Edit3"
                               << ""
                               << "Data binair (Poort Uitlezen)";
    }

    void accessibleNames() {
        QFETCH(QString, field);
        QFETCH(QString, owner);
        QFETCH(QString, name);
        // Asks Qt for the interface a screen reader would use, so the name is checked as it is
        // delivered and not as a property that was set.
        QAccessibleInterface* edit = QAccessible::queryAccessibleInterface(control(field));
        QVERIFY(edit != nullptr);
        QCOMPARE(edit->text(QAccessible::Name), name);
        // Ties the expected name to the owner's present text: changing a caption without changing
        // the name of its field fails here.
        if (!owner.isEmpty())
            QCOMPARE(name, TextOf(control(owner)));
    }

    void pinsWindowMadeOnFirstPress() {
        // Counts by type among the top-level widgets, hidden ones included, so 0 before the press
        // means that no such window was even constructed.
        const auto connectorWindows = [] {
            int count = 0;
            for (QWidget* w : QApplication::topLevelWidgets())
                count += qobject_cast<lpt::ui::ConnectorWindow*>(w) != nullptr;
            return count;
        };
        showForm();
        QCOMPARE(connectorWindows(), 0);
        QTest::mouseClick(f_.form->Button11, Qt::LeftButton);
        lpt::ui::ConnectorWindow* window = f_.form->connectorWindow();
        QVERIFY(window != nullptr);
        QCOMPARE(connectorWindows(), 1);
        QVERIFY(QTest::qWaitForWindowActive(window));

        // Behind the main window, then asked for again: the same window, in
        // front.
        f_.form->activateWindow();
        // Without this wait the main window might not be active yet, and the later check that the
        // connector window comes to the front could pass without the second press having done
        // anything.
        QVERIFY(QTest::qWaitForWindowActive(f_.form.get()));
        f_.form->Button11->setFocus();
        // The second press comes from the keyboard, so both ways of pressing the button are
        // covered.
        QTest::keyClick(f_.form->Button11, Qt::Key_Return);
        QCOMPARE(f_.form->connectorWindow(), window);
        QCOMPARE(connectorWindows(), 1);
        QVERIFY(QTest::qWaitForWindowActive(window));
        QCOMPARE(f_.shown, QStringList());
    }

    // A dollar sign marks hexadecimal: $378 is 888 and $37A is 890, the third register of the same
    // port, so both have to lead to base address 888. $278 is 632, where no port is found, and the
    // port list then decides.
    void pinsWindowPort_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("listed"); // the port list has one port at 888
        QTest::addColumn<int>("port");    // -1: none
        QTest::newRow("data register") << "$378" << false << 888;
        QTest::newRow("control register") << "$37A" << false << 888;
        QTest::newRow("no number, first listed port") << "x" << true << 888;
        QTest::newRow("no port there, first listed port") << "$278" << true << 888;
        QTest::newRow("no number, no list") << "x" << false << -1;
    }

    void pinsWindowPort() {
        QFETCH(QString, address);
        QFETCH(bool, listed);
        QFETCH(int, port);
        // The list is filled before this test's own window is built, so it is in place whenever
        // that window asks for it.
        if (listed)
            f_.port.ports = {{"parport0", RecordingPort::kBase, "test", true, {}, 0}};
        TForm1 form(f_.port);
        form.Edit1->setText(address);
        QTest::mouseClick(form.Button11, Qt::LeftButton);
        QVERIFY(form.connectorWindow() != nullptr);
        // An empty optional becomes -1, the table's mark for no port. No register address is
        // negative, so the two cannot be confused.
        QCOMPARE(form.connectorWindow()->port().value_or(-1), port);
        // It read that port, or nothing at all.
        const std::vector<std::string> reads =
            port < 0 ? std::vector<std::string>{}
                     : std::vector<std::string>{"PortIn(888)", "PortIn(889)", "PortIn(890)"};
        // Compares the first three calls and ignores later ones. The min() keeps the end of the
        // range inside the list when fewer were recorded; with port -1 the expected list is empty,
        // so one recorded call is enough to fail.
        QCOMPARE(std::vector<std::string>(f_.port.calls.begin(),
                                          f_.port.calls.begin() +
                                              std::min<std::ptrdiff_t>(3, f_.port.calls.size())),
                 reads);
        QCOMPARE(f_.shown, QStringList());
    }

    void startState() {
        showForm();
        QCOMPARE(QApplication::focusWidget(), f_.form->Button3);
        QCOMPARE(f_.form->Edit12->text(), QString());
        // The field starts with its own name as text, and errors() relies on this to see that a
        // failed command left it alone.
        QCOMPARE(f_.form->Edit3->text(), QString("Edit3"));
        QCOMPARE(f_.form->Label16->text(), QString());
        QCOMPARE(f_.form->Label15->toolTip(), QString("Port in use: test port."));
    }

    void driverStatus_data() {
        QTest::addColumn<int>("driver");
        QTest::addColumn<QString>("status");
        QTest::newRow("running") << 1 << "Driver Running";
        // 0x100 is not zero as an int, but its low byte is, so a plain test against zero would
        // wrongly report the driver as running.
        QTest::newRow("only the low byte counts") << 0x100 << "Driver Error (not Running)";
        QTest::newRow("not running") << 0 << "Driver Error (not Running)";
    }

    void driverStatus() {
        QFETCH(int, driver);
        QFETCH(QString, status);
        // The fixture's window was built in init() with the earlier value, so a new window is made
        // after the value is set.
        f_.port.driver = driver;
        TForm1 form(f_.port);
        QCOMPARE(form.Label15->text(), status);
        // Widened to the text, and the scrolled area with it.
        QCOMPARE(form.Label15->width(), TextWidth(form.Label15->font(), status));
    }

    void tabOrder() {
        showForm();
        // The start is recorded before the first key, so 17 presses give 18 names: the whole of
        // kTabOrder and then Button3 again.
        QStringList forward{QApplication::focusWidget()->objectName()};
        for (int i = 0; i < kTabStops; ++i) {
            // QTest::keyClick sends to the widget it is given, so the focus widget is looked up
            // anew for each press.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            forward << QApplication::focusWidget()->objectName();
        }
        QStringList expected;
        for (const char* name : kTabOrder)
            expected << name;
        QCOMPARE(forward, expected + QStringList{"Button3"});

        // Carries on from Button3, where the forward round ended; a forward round that ended
        // elsewhere would already have failed above.
        QStringList backward{QApplication::focusWidget()->objectName()};
        for (int i = 0; i < kTabStops; ++i) {
            // Qt reports Shift+Tab as the key Backtab with the Shift modifier, so both are sent.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            backward << QApplication::focusWidget()->objectName();
        }
        // Going backward from Button3 the first stop is Button11. The reversed table ends with
        // Button3, which closes the round, again with 18 names.
        QStringList reversed{"Button3"};
        for (auto it = std::rbegin(kTabOrder); it != std::rend(kTabOrder); ++it)
            reversed << *it;
        QCOMPARE(backward, reversed);
    }

    // Taking the focus by whatever listed route selects the whole text, so that typing replaces
    // it; a mouse click places the cursor and selects nothing.
    void selectionOnFocus_data() {
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("selected");
        QTest::newRow("tab key") << int(Qt::TabFocusReason) << true;
        QTest::newRow("shift+tab") << int(Qt::BacktabFocusReason) << true;
        QTest::newRow("window activated") << int(Qt::ActiveWindowFocusReason) << true;
        QTest::newRow("set by the program") << int(Qt::OtherFocusReason) << true;
        QTest::newRow("mouse click") << int(Qt::MouseFocusReason) << false;
    }

    void selectionOnFocus() {
        QFETCH(int, reason);
        QFETCH(bool, selected);
        showForm();
        // The Tab, Shift+Tab and mouse rows go through real events, so that Qt supplies the reason
        // itself. The other two hand the reason to setFocus().
        switch (reason) {
        case Qt::TabFocusReason: // Button3 ... Button10, then Edit1
            // Edit1 is entry 13 of kTabOrder counted from 0, and the focus starts at entry 0.
            // Going backward takes 17 - 13 = 4 presses. A new tab stop changes one of these
            // counts.
            for (int i = 0; i < 13; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            break;
        case Qt::BacktabFocusReason: // Button3, Button11, Edit5, Edit3, Edit1
            for (int i = 0; i < 4; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            break;
        case Qt::MouseFocusReason:
            QTest::mouseClick(f_.form->Edit1, Qt::LeftButton, {}, QPoint(20, 10));
            break;
        default:
            f_.form->Edit1->setFocus(Qt::FocusReason(reason));
        }
        QCOMPARE(QApplication::focusWidget(), f_.form->Edit1);
        QCOMPARE(f_.form->Edit1->selectedText(), selected ? QString("$378") : QString());
    }

    // One row per command button: the field it reads, the text typed there, and the one call the
    // port must have recorded.
    void commands_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("call");
        // The field is read as binary: 11111111 is 255. An empty field counts as 0 and is not an
        // error, as the next row shows.
        QTest::newRow("Data naar Poort") << "Button3"
                                         << "Edit5"
                                         << "11111111"
                                         << "PortOut(888,255)";
        QTest::newRow("Data naar Poort, empty") << "Button3"
                                                << "Edit5"
                                                << ""
                                                << "PortOut(888,0)";
        QTest::newRow("Set Bit nummer:") << "Button4"
                                         << "Edit4"
                                         << "3"
                                         << "SetPortBit(888,3)";
        // 9 lies outside the bits 0..7 named on the labels, and -1 below does too. Both must reach
        // the port unchanged: the window does not limit bit numbers.
        QTest::newRow("Clr Bit nummer:") << "Button5"
                                         << "Edit6"
                                         << "9"
                                         << "ClrPortBit(888,9)";
        QTest::newRow("NotPortBit") << "Button6"
                                    << "Edit8"
                                    << "-1"
                                    << "NotPortBit(888,-1)";
        QTest::newRow("GetPortBit") << "Button7"
                                    << "Edit10"
                                    << "7"
                                    << "GetPortBit(888,7)";
        // The address is accepted in several spellings: 0x378 here, 888 in the next row and $378
        // elsewhere all mean port 888.
        QTest::newRow("RightPortShift") << "Button8"
                                        << "Edit1"
                                        << "0x378"
                                        << "RightPortShift(888,-1)";
        QTest::newRow("LeftPortShift") << "Button10"
                                       << "Edit1"
                                       << "888"
                                       << "LeftPortShift(888,-1)";
        QTest::newRow("Poort Uitlezen") << "Button9"
                                        << "Edit1"
                                        << "$379"
                                        << "PortIn(889)";
    }

    void commands() {
        QFETCH(QString, button);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, call);
        qobject_cast<QLineEdit*>(control(field))->setText(text);
        QTest::mouseClick(control(button), Qt::LeftButton);
        QCOMPARE(f_.shown, QStringList());
        // The whole record is compared, so a press must cause exactly one operation, and building
        // the window must have left none behind.
        QCOMPARE(f_.port.calls, std::vector<std::string>{call.toStdString()});
    }

    void readingsShown() {
        // 0x15A is 346; its low byte 0x5A is 90, or 01011010 in binary. The leading zero counts:
        // the binary field shows eight digits.
        f_.port.value = 0x15A; // bits above the low byte are not shown
        QTest::mouseClick(f_.form->Button9, Qt::LeftButton);
        QCOMPARE(f_.form->Edit12->text(), QString("90"));
        QCOMPARE(f_.form->Edit3->text(), QString("01011010"));

        f_.port.value = 1;
        QTest::mouseClick(f_.form->Button7, Qt::LeftButton);
        QCOMPARE(f_.form->Label16->text(), QString("= 1"));
        // Label16 is empty and has no width at the start, so it has to be resized when the reading
        // arrives or nothing would be seen. It must also stay clear of Edit10, to its left.
        QVERIFY(f_.form->Label16->width() > 0);
        QVERIFY(f_.form->Label16->x() >= f_.form->Edit10->x() + f_.form->Edit10->width());
    }

    void keyboardPresses_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("space") << int(Qt::Key_Space);
        QTest::newRow("enter") << int(Qt::Key_Return);
    }

    void keyboardPresses() {
        QFETCH(int, key);
        showForm();
        // Edit5 still holds its starting text 00000000, which is why the value written is 0.
        QTest::keyClick(f_.form->Button3, Qt::Key(key));
        QCOMPARE(f_.port.calls, std::vector<std::string>{"PortOut(888,0)"});
        // No default button: Enter in a field presses nothing.
        f_.form->Edit5->setFocus();
        QTest::keyClick(f_.form->Edit5, Qt::Key_Return);
        QCOMPARE(f_.port.calls.size(), 1u);
    }

    // A non-empty refusal is the text with which the port turns the operation down; an empty one
    // means that the error has to arise from what was typed. The shown column is the complete text
    // expected at the error display.
    void errors_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("shown");
        QTest::newRow("bad bit number") << "Button4"
                                        << "Edit4"
                                        << "x"
                                        << ""
                                        << "'x' is not a valid integer value.";
        // The blank is not trimmed away but makes the number invalid, and the message quotes the
        // text with the blank in it.
        QTest::newRow("bad address, trailing blank") << "Button9"
                                                     << "Edit1"
                                                     << "$378 "
                                                     << ""
                                                     << "'$378 ' is not a valid integer value.";
        // The design's message, then the hint as a sentence of its own.
        QTest::newRow("decimal address") << "Button9"
                                         << "Edit1"
                                         << "378"
                                         << ""
                                         << "no port at 378. 378 is read as decimal; did you "
                                            "mean $378?";
        QTest::newRow("port error ending in a stop") << "Button6"
                                                     << "Edit8"
                                                     << "0"
                                                     << "No port at $0378."
                                                     << "No port at $0378.";
        // Compared with the row above: a full stop is added where the port's text lacks one, and
        // not doubled where it has one.
        QTest::newRow("port error without one") << "Button8"
                                                << "Edit1"
                                                << "$378"
                                                << "Port busy"
                                                << "Port busy.";
    }

    void errors() {
        QFETCH(QString, button);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, refusal);
        QFETCH(QString, shown);
        if (!refusal.isEmpty())
            f_.port.refusal = refusal.toStdString();
        qobject_cast<QLineEdit*>(control(field))->setText(text);
        // A marker in the output field: if a failed command cleared or wrote it, the comparison at
        // the end would show it. Edit3 does the same with its starting text.
        f_.form->Edit12->setText("typed");
        showForm();
        // Focus is set first and the button pressed by key, so the test can tell that an error
        // leaves the focus where the user was.
        control(button)->setFocus();
        QTest::keyClick(control(button), Qt::Key_Space);

        QCOMPARE(f_.shown, QStringList{shown});
        // Holds for the rows with a refusal as well: an operation that was turned down leaves no
        // entry in the record.
        QCOMPARE(f_.port.calls, std::vector<std::string>{});
        QCOMPARE(QApplication::focusWidget(), control(button));
        QCOMPARE(qobject_cast<QLineEdit*>(control(field))->text(), text);
        QCOMPARE(f_.form->Edit12->text(), QString("typed"));
        QCOMPARE(f_.form->Edit3->text(), QString("Edit3"));
    }

    void errorBox() {
        // Null switches back to the real message box in place of the fixture's catcher; cleanup()
        // sets the earlier display again.
        lpt::ui::SetErrorDisplay(nullptr); // the real box
        f_.form->Edit4->setText("x");
        showForm();
        f_.form->Button4->setFocus();
        QString seen;
        // Must be scheduled before the key press, which does not return while the modal box is
        // open. The box runs its own event loop, and the timer fires inside that. Should no box be
        // found, seen stays empty and the comparison below fails.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr)
                return;
            // Title, text, critical icon and number of buttons are joined into one string. Title
            // and text go in with a single arg() call, so a percent sign in one is not taken as a
            // placeholder; the comparison of the icon comes out as 1 or 0.
            seen = QString("%1|%2|%3|%4")
                       .arg(box->windowTitle(), box->text())
                       .arg(box->icon() == QMessageBox::Critical)
                       .arg(box->buttons().size());
            QCOMPARE(box->windowModality(), Qt::ApplicationModal);
            box->button(QMessageBox::Ok)->click();
        });
        QTest::keyClick(f_.form->Button4, Qt::Key_Space);
        QCOMPARE(seen,
                 QCoreApplication::applicationName() + "|'x' is not a valid integer value.|1|1");
        // Closing the box gives activation back to the window a little later, and the focus can be
        // checked only after that.
        QVERIFY(QTest::qWaitForWindowActive(f_.form.get()));
        QCOMPARE(QApplication::focusWidget(), f_.form->Button4);
        QCOMPARE(f_.form->Edit4->text(), QString("x"));
    }

    // An error that comes while a box is open (from a timer, say) waits for
    // it: never two boxes at once.
    void oneErrorBoxAtATime() {
        lpt::ui::SetErrorDisplay(nullptr); // the real box
        showForm();
        QStringList seen;
        int mostOpen = 0;
        QTimer closer;
        // A repeating timer, because two boxes are expected one after the other. Its ticks are
        // handled by the event loop of whichever box is open, and each tick that finds a box notes
        // it and closes it.
        connect(&closer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr)
                return;
            // Counts visible boxes, so one that is closed but not yet destroyed is left out. The
            // largest count seen is kept, since an overlap could be over by the next tick.
            int open = 0;
            for (QWidget* w : QApplication::topLevelWidgets())
                open += qobject_cast<QMessageBox*>(w) != nullptr && w->isVisible();
            mostOpen = std::max(mostOpen, open);
            seen << box->text();
            box->button(QMessageBox::Ok)->click();
        });
        closer.start(50);
        // Queued before the first box opens, so it runs in that box's event loop: the second error
        // arrives while the first is still on the screen.
        QTimer::singleShot(0, [] { lpt::ui::ShowError("second"); });
        lpt::ui::ShowError("first");
        // No wait stands before this check, so the call for the first error must not return until
        // the waiting second one has been shown and closed too.
        QCOMPARE(seen, (QStringList{"first", "second"}));
        QCOMPARE(mostOpen, 1);
    }

    void scrolling() {
        showForm();
        const QScrollArea* scroller = f_.form->scroller();
        QVERIFY(!scroller->horizontalScrollBar()->isVisible());
        QVERIFY(!scroller->verticalScrollBar()->isVisible());
        const QRect before = f_.form->Edit3->geometry();

        // Below the controls' extent: Label5's right edge, Label15's bottom.
        const int right = f_.form->Label5->x() + f_.form->Label5->width();
        // In the design Label15 ends at 360 + 20 = 380. The right edge is taken from the real
        // width of Label5, which follows the font. At exactly this size neither bar may appear.
        const int bottom = f_.form->Label15->y() + f_.form->Label15->height();
        f_.form->resize(right, bottom);
        QTRY_VERIFY(!scroller->horizontalScrollBar()->isVisible());
        QVERIFY(!scroller->verticalScrollBar()->isVisible());
        // One pixel too narrow brings the horizontal bar. The height goes back to 429 so that the
        // bar has room below the controls; at the tight height it would cover some of them and
        // bring the vertical bar as well.
        f_.form->resize(right - 1, 429);
        QTRY_VERIFY(scroller->horizontalScrollBar()->isVisible());
        QVERIFY(!scroller->verticalScrollBar()->isVisible());
        f_.form->resize(300, 200);
        QTRY_VERIFY(scroller->verticalScrollBar()->isVisible());
        QCOMPARE(f_.form->Edit3->geometry(), before); // nothing moves or stretches

        // A control that gets the focus is scrolled into view.
        f_.form->Edit3->setFocus(Qt::TabFocusReason);
        // Maps the field into the viewport's coordinates, which take the scrolling into account;
        // its own geometry does not change. At x 480 the field lies outside a window 300 wide, so
        // the horizontal bar must have moved from 0.
        const QRect inView(f_.form->Edit3->mapTo(scroller->viewport(), QPoint(0, 0)),
                           f_.form->Edit3->size());
        QVERIFY(scroller->viewport()->rect().contains(inView));
        QVERIFY(scroller->horizontalScrollBar()->value() > 0);
    }

    void scaling_data() {
        QTest::addColumn<int>("dpi");
        QTest::newRow("96") << 96;
        QTest::newRow("120") << 120;
        QTest::newRow("144") << 144;
        QTest::newRow("72") << 72;
    }

    void scaling() {
        QFETCH(int, dpi);
        TForm1 form(f_.port, TForm1::Options{.dpi = dpi});
        // The font follows the density: 11 pixels at 96 dpi become 14 at 120, 17 at 144 and 8 at
        // 72.
        const int pixels = MulDiv(11, dpi, 96);
        QCOMPARE(form.font().pixelSize(), pixels);
        const int h = QFontMetrics(form.font()).height();
        // The layout follows the height of the resulting font, not the density itself. With a
        // height of 16, for example, a left edge of 112 would become 112 * 16 / 13 = 137.8, so
        // 138.
        const auto scaled = [&](int v) { return MulDiv(v, h, 13); };
        for (const Control& c : kControls) {
            QWidget* w = form.findChild<QWidget*>(c.name);
            const QString kind = c.kind;
            QCOMPARE(w->pos(), QPoint(scaled(c.left), scaled(c.top)));
            // The size is the difference of two scaled edges and not the scaled size, so that
            // edges which meet in the design still meet. With a font height of 16, Button9 would
            // run from 492 to 585 and be 93 wide, where scaling 75 by itself gives 92. Edits take
            // their height from the font plus 8: 13 + 8 is the design's 21.
            if (kind == "button")
                QCOMPARE(w->size(), QSize(scaled(c.left + c.width) - scaled(c.left),
                                          scaled(c.top + c.height) - scaled(c.top)));
            else if (kind == "edit")
                QCOMPARE(w->size(), QSize(scaled(c.left + c.width) - scaled(c.left), h + 8));
            else
                QCOMPARE(w->size(),
                         QSize(TextWidth(w->font(), TextOf(w)), QFontMetrics(w->font()).height()));
        }
        // Label15 is scaled in points, with a rounding at each step. At 120 dpi its 16 pixels are
        // 9.6, so 10 points; a font height of 16 would make that 12 points, which is 20 pixels.
        // With a height of 13 the design's 16 pixels stay.
        const int points = h == 13 ? 12 : scaled(MulDiv(16, 72, dpi));
        QCOMPARE(form.Label15->font().pixelSize(), h == 13 ? 16 : MulDiv(points, dpi, 72));
        // The window's own place and size do not scale with the density, unlike the controls in
        // it.
        QCOMPARE(form.pos(), QPoint(189, 143));
        QCOMPARE(form.size(), QSize(650, 429));
    }

    void icon() {
        const QIcon icon = lpt::ui::ApplicationIcon();
        QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(32, 32)});
        const QImage image = icon.pixmap(32, 32).toImage();
        // Colours of fully transparent pixels are left out, since they are not seen. More than two
        // colours shows that a picture was really drawn; the upper limit is that of a 16-colour
        // image.
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) != 0)
                    colours.insert(image.pixel(x, y));
        QVERIFY(colours.size() > 2);
        QVERIFY(colours.size() <= 16);
    }

    // The title is the file name without its directories, cut at the first dot, with the first
    // letter in upper case and the rest in lower case: /x/MyTool gives Mytool, and lpt.test.bin
    // gives Lpt, not Lpt.test.
    void applicationTitle_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("installed") << "/usr/bin/lpttest"
                                   << "Lpttest";
        QTest::newRow("first dot on") << "/opt/LPTTEST.EXE"
                                      << "Lpttest";
        QTest::newRow("two dots") << "lpt.test.bin"
                                  << "Lpt";
        QTest::newRow("mixed case") << "/x/MyTool"
                                    << "Mytool";
    }

    void applicationTitle() {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(lpt::ui::ApplicationTitle(path), title);
    }
};

// Supplies main() with the QApplication that widgets need, and runs the slots. The .moc file has
// to be included after the class because the Q_OBJECT class is defined in a source file and not in
// a header.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
