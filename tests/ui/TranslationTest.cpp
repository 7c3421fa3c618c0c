// Both windows in each language, with the translator installed as the
// program installs it.

#include "Translation.h"
#include "Application.h"
#include "ConnectorWindow.h"
#include "Doctor.h"
#include "ListedPorts.h"
#include "PinWidget.h"
#include "PortIo.h"
#include "RegisterPortIo.h"
#include "SocketView.h"
#include "StandardPairs.h"
#include "Unit1.h"
#include "VirtualBackend.h"
#include "VirtualPlug.h"
#include "Wiring.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableWidget>
#include <QtTest>

#include <memory>

// Makes Reason usable as a column of test data with addColumn() and QFETCH. The macro specializes
// a template of Qt's, so it stands outside the namespaces and before the first use.
Q_DECLARE_METATYPE(lpt::doctor::Reason)

namespace {

using lpt::test::kStandardPairs;
using lpt::test::StandardRows;

using lpt::ui::ConnectorWindow;

// Every text a user or a screen reader meets in `window` and its children.
QStringList Texts(QWidget* window) {
    // findChildren() gives descendants only, so the window's own title and tooltip need the window
    // added in front. The order is that of the widget tree, and a text met twice is listed twice:
    // everyText() compares whole lists and their lengths.
    QStringList texts{window->windowTitle()};
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* w : widgets) {
        texts << w->toolTip();
        if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w))
            texts << iface->text(QAccessible::Name) << iface->text(QAccessible::Description);
        if (auto* label = qobject_cast<QLabel*>(w))
            texts << label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            texts << button->text();
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            texts << edit->text() << edit->placeholderText();
        if (auto* combo = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
        if (auto* list = qobject_cast<QListWidget*>(w))
            for (int i = 0; i < list->count(); ++i)
                texts << list->item(i)->text();
        if (auto* table = qobject_cast<QTableWidget*>(w))
            for (int column = 0; column < table->columnCount(); ++column) {
                // Counts on a header item for each column and an item in each cell, since Qt
                // returns null where none was set.
                texts << table->horizontalHeaderItem(column)->text();
                for (int row = 0; row < table->rowCount(); ++row)
                    texts << table->item(row, column)->text();
            }
        if (qobject_cast<lpt::ui::SocketView*>(w) != nullptr)
            for (int row = 0; row < 2; ++row)
                for (const auto& entry : lpt::ui::SocketView::LegendRow(row))
                    texts << entry.text;
    }
    // A null string equals an empty one, so this drops every empty text. A text that is there in
    // one language and empty in another therefore changes the length of the list.
    texts.removeAll(QString());
    return texts;
}

// Words that only Dutch uses: in an English window they mark a text that
// missed the translation, also one that never went through tr(). A text this
// test names needs tr() (or QCoreApplication::translate()) and its English in
// translations/lpttest_en.ts: see tests/ui/translations-test.sh.
const QStringList kDutchWords = {
    "aan",          "aansluiting",    "aansturen", "achterkant", "ander",    "andere",
    "bedrading",    "bezet",          "bij",       "boven",      "de",       "dit",
    "een",          "fout",           "gebruik",   "geen",       "geslaagd", "het",
    "hoog",         "ingang",         "ingangen",  "keer",       "klik",     "laag",
    "laatste",      "lezen",          "massa",     "met",        "mislukt",  "naar",
    "niet",         "niveau",         "nu",        "omgekeerd",  "onbekend", "onder",
    "onderbreking", "onderbrekingen", "ongeveer",  "op",         "paar",     "paren",
    "pinnen",       "poort",          "programma", "richting",   "seconden", "signaal",
    "spoor",        "standaard",      "uit",       "uitgang",    "uitkomst", "van",
    "venster",      "verbinding",     "voor",      "wordt",      "zelftest", "zijn",
    "zoals",
};

QStringList DutchWordsIn(const QStringList& texts) {
    // Compares whole words in lower case, so kDutchWords must be in lower case too, and "open"
    // does not count as "op". From "Zelftest mislukt: 3 van 5 paren fout." it reports five words,
    // each with the full text, so that a failure shows where the word stands.
    QStringList found;
    static const QRegularExpression word(QStringLiteral("[A-Za-z]+"));
    for (const QString& text : texts)
        for (auto it = word.globalMatch(text); it.hasNext();)
            if (const QString w = it.next().captured().toLower(); kDutchWords.contains(w))
                found << QStringLiteral("%1 in \"%2\"").arg(w, text);
    return found;
}

// The object name serves twice: as the name of the test row and as the key by which the control is
// looked up. For a field, the English is its accessible name, as TextOf() returns it.
struct MainText {
    const char* control;
    const char* english;
};

// Compared character for character, trailing spaces included, as in Label5.
const MainText kMainTexts[] = {
    {"Label1", "LPT Port 1 ($378)"},
    {"Label3", "Port:"},
    {"Label4", "Bit 0..7"},
    {"Label8", "Bit"},
    {"Label7", "Data"},
    {"Label11", "Data"},
    {"Label2", "Driving PC->LPT: 5 volts on output"},
    {"Label5", "Data: $378  (Out: Control, Bit 5(6) Low / In: Control, Bit 5(6) High)  "},
    {"Label12", "Status: $379 (In)"},
    {"Label13", "Control: $37A (Out)"},
    {"Label9", "Bit 0..7"},
    {"Label6", "Driving LPT->PC: switch the line to GND"},
    {"Label10", "Connection open: High (1)"},
    {"Label14", "Connection to GND: Low (0)"},
    {"Button3", "Data to Port"},
    {"Button4", "Set Bit number:"},
    {"Button5", "Clr Bit number:"},
    {"Button6", "NotPortBit"},
    {"Button7", "GetPortBit"},
    {"Button8", "RightPortShift"},
    {"Button9", "Read Port"},
    {"Button10", "LeftPortShift"},
    {"Button11", "Pins"},
    // The fields, by their accessible names.
    {"Edit1", "Port:"},
    {"Edit5", "Data"},
    {"Edit4", "Set Bit number:"},
    {"Edit6", "Clr Bit number:"},
    {"Edit8", "NotPortBit"},
    {"Edit10", "GetPortBit"},
    {"Edit12", "Data decimal (Read Port)"},
    {"Edit3", "Data binary (Read Port)"},
};

QString TextOf(QWidget* w) {
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return button->text();
    // For widgets that are neither label nor button, such as the edit fields. The interface is
    // used unchecked, so the widget must have one.
    return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
}

// Where a caption must fit. A label draws in the whole of itself, so it must
// be as large as its size hint; a button draws its text inside its frame. The
// design's buttons are smaller than Qt's size hint, which adds padding around
// the text, so a button is measured by the room its style gives the text.
QString Clipped(QWidget* w) {
    // The result is empty when the text fits. Otherwise it names the widget and gives both sizes,
    // say 'Button3 "Data to Port": 70x17 for 82x15', so that a comparison with an empty string
    // prints the cause. These first two values serve for plain labels and for buttons other than
    // push buttons.
    QSize room = w->size();
    QSize needed = w->sizeHint();
    if (auto* button = qobject_cast<QPushButton*>(w)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        // The style works out the contents from the option, so that has to carry the button's
        // rectangle, state and text first.
        room =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).size();
        // With this flag an ampersand that marks a shortcut is not measured as a character.
        needed = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
    } else if (auto* label = qobject_cast<QLabel*>(w); label != nullptr && label->wordWrap()) {
        // A wrapping label can take any width, so only the height its text needs at the present
        // width counts; a needed width of 0 always fits.
        needed = {0, label->heightForWidth(label->width())};
    }
    if (room.width() >= needed.width() && room.height() >= needed.height())
        return {};
    return QStringLiteral("%1 \"%2\": %3x%4 for %5x%6")
        .arg(w->objectName(), TextOf(w))
        .arg(room.width())
        .arg(room.height())
        .arg(needed.width())
        .arg(needed.height());
}

QStringList Rows(const QListWidget* list) {
    QStringList rows;
    for (int i = 0; i < list->count(); ++i)
        rows << list->item(i)->text();
    return rows;
}

} // namespace

// Declaring the element is enough: Qt then also knows QList<lpt::PlugFault>, the type of the
// "faults" column.
Q_DECLARE_METATYPE(lpt::PlugFault)

class TranslationTest : public QObject {
    Q_OBJECT

    std::unique_ptr<lpt::PortIo> io_;
    // Declared after io_, on which the form is built: members are destroyed in reverse order, so
    // the form goes first.
    std::unique_ptr<TForm1> form_;
    // The errors the program reported during the test at hand. init() empties the list and
    // cleanup() demands that it is still empty.
    QStringList shown_;
    // The error display that init() replaced, kept for cleanup() to put back.
    lpt::ui::ErrorDisplay previous_;

    // The main window on the virtual port in `language`, as the program
    // makes it; the connector window opened from it.
    void open(const QLocale& locale, int dpi = 96,
              lpt::VirtualPlug plug = lpt::VirtualPlug::Loopback()) {
        // The old form goes before its port is replaced, so a test may call open() more than once.
        // The translator must be in place before the new form is made, because the form takes its
        // texts while it is constructed.
        form_.reset();
        io_ = lpt::OpenVirtualPort(std::move(plug));
        lpt::ui::InstallTranslation(locale);
        form_ = std::make_unique<TForm1>(*io_, TForm1::Options{.dpi = dpi});
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        // The connector window is reached through this button, as a user does it; connector() is
        // of use only after the click.
        form_->Button11->click();
        QVERIFY(connector() != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(connector()));
        // Every test that goes through open() starts with this box cleared, whatever state the
        // window opens in.
        connector()->live()->setChecked(false);
    }

    ConnectorWindow* connector() const { return form_->connectorWindow(); }
    // Looks up by object name and gives null for an unknown one, so the names in kMainTexts must
    // match the form's.
    QWidget* control(const char* name) const { return form_->findChild<QWidget*>(name); }

    void selfTest(const QString& wiring) {
        // An empty text stands for the standard wiring: noPlugInEnglish() passes one and expects
        // the five standard pairs. Callers read the results right after the click, so the
        // self-test has to be done when mouseClick() returns.
        connector()->wiringField()->setText(wiring);
        QTest::mouseClick(connector()->selfTestButton(), Qt::LeftButton);
    }

    QStringList allTexts() const { return Texts(form_.get()) + Texts(connector()); }

private slots:
    // Qt Test calls this before each data row, not just once per test function. Errors land in
    // shown_ from here on instead of in the program's own display.
    void init() {
        shown_.clear();
        previous_ = lpt::ui::SetErrorDisplay([this](const QString& text) { shown_ << text; });
    }

    void cleanup() {
        // The form goes before the port it uses. The check on shown_ comes last because a failing
        // QCOMPARE returns at once, which would leave this test's translator and error display in
        // place for the next one. It makes every test also a test that no error was reported.
        form_.reset();
        io_.reset();
        lpt::ui::InstallTranslation(QLocale::c());
        lpt::ui::SetErrorDisplay(previous_);
        QCOMPARE(shown_, QStringList());
    }

    void choice_data() {
        QTest::addColumn<QStringList>("preferred"); // as QLocale::uiLanguages() has them
        QTest::addColumn<QString>("language");
        // The first entry in a language the program has decides, and others are passed over: "fr",
        // "fr-FR", "nl" gives Dutch. A list with only other languages gives English; an empty
        // list, "C" and "POSIX" give Dutch, the language of the source texts.
        QTest::newRow("Dutch") << QStringList{"nl-NL", "nl-Latn-NL", "nl"} << "nl";
        QTest::newRow("Flemish") << QStringList{"nl-BE", "nl-Latn-BE"} << "nl";
        QTest::newRow("C locale") << QStringList{"C"} << "nl";
        QTest::newRow("POSIX") << QStringList{"POSIX"} << "nl";
        QTest::newRow("none") << QStringList{} << "nl";
        QTest::newRow("American") << QStringList{"en-US", "en-Latn-US", "en"} << "en";
        QTest::newRow("British, underscore") << QStringList{"en_GB"} << "en";
        QTest::newRow("German: no translation") << QStringList{"de-DE", "de"} << "en";
        QTest::newRow("Japanese: no translation") << QStringList{"ja-JP", "ja"} << "en";
        QTest::newRow("French, then Dutch") << QStringList{"fr", "fr-FR", "nl"} << "nl";
        QTest::newRow("German, then English") << QStringList{"de-DE", "en"} << "en";
        QTest::newRow("English before Dutch") << QStringList{"en", "nl"} << "en";
        QTest::newRow("Dutch before English") << QStringList{"nl", "en"} << "nl";
    }

    void choice() {
        QFETCH(QStringList, preferred);
        QFETCH(QString, language);
        QCOMPARE(lpt::ui::ChooseLanguage(preferred), language);
    }

    // Dutch is missing from the list because its texts are in the code itself. Adding a
    // translation means extending this list.
    void builtInTranslations() { QCOMPARE(lpt::ui::TranslatedLanguages(), QStringList{"en"}); }

    // Run by ctest under several environments (LANGUAGE, LANG, LC_ALL), each
    // with the language the windows must then speak.
    void systemLocale() {
        const QString expected = qEnvironmentVariable("LPT_EXPECT_LANGUAGE");
        if (expected.isEmpty())
            QSKIP("run by ctest with LPT_EXPECT_LANGUAGE and a locale");
        // Without an argument the locale comes from the environment, which ctest sets for each
        // run.
        QCOMPARE(lpt::ui::InstallTranslation(), expected);
        io_ = lpt::OpenVirtualPort();
        // A local form, so it is gone before cleanup() releases the port.
        TForm1 form(*io_);
        QCOMPARE(form.windowTitle(), expected == "nl"
                                         ? QString("LPT Poort Test Programma (Met IO.DLL Driver)")
                                         : QString("LPT Port Test Program (With IO.DLL Driver)"));
    }

    // The status tooltip words each cause in the window's language; in
    // English exactly as lptport says it.
    void noPortReason_data() {
        using lpt::doctor::Cause;
        using lpt::doctor::Reason;
        // A Reason here holds the cause, the names that belong in its sentence and, for some
        // causes, a command that mends it. noPortReason() looks for the names and the command
        // unchanged in the Dutch tooltip too.
        QTest::addColumn<Reason>("reason");
        const std::string load = "sudo modprobe -a parport_pc ppdev";
        QTest::newRow("no drivers") << Reason{Cause::NoDrivers, {}, load};
        QTest::newRow("firmware's port") << Reason{Cause::FirmwarePort, {"$0378"}, load};
        QTest::newRow("card without driver")
            << Reason{Cause::CardWithoutDriver, {"9710:9805", "$D010"}, {}};
        QTest::newRow("card unassigned") << Reason{Cause::CardUnassigned, {"1c00:3050"}, {}};
        QTest::newRow("USB adapter only")
            << Reason{Cause::UsbAdapterOnly, {"067b:2305", "/dev/usb/lp0"}, {}};
        QTest::newRow("no port") << Reason{Cause::NoPort, {}, {}};
        QTest::newRow("no kernel support")
            << Reason{Cause::NoKernelSupport, {"6.1.0-test", "parport"}, {}};
        QTest::newRow("no device")
            << Reason{Cause::NoDevice, {"parport0 ($0378)"}, "sudo modprobe ppdev"};
        QTest::newRow("not accessible") << Reason{Cause::NotAccessible, {"/dev/parport0"}, {}};
        QTest::newRow("not in login") << Reason{Cause::NotInLogin, {"/dev/parport0"}, {}};
        QTest::newRow("held") << Reason{
            Cause::Held, {"parport0 ($0378)", "ppdev0: lptport (pid 150)"}, {}};
        QTest::newRow("no port at") << Reason{Cause::NoPortAt, {"$0278"}, {}};
    }

    void noPortReason() {
        QFETCH(lpt::doctor::Reason, reason);
        const QString english = QString::fromStdString(lpt::doctor::English(reason));
        // Each language gets its own port and form, since the tooltip has to be made with that
        // language's translator installed.
        for (const bool inEnglish : {true, false}) {
            lpt::ui::InstallTranslation(inEnglish ? QLocale(QLocale::English) : QLocale::c());
            // No port, for a reason the port layer names.
            auto backend = std::make_unique<lpt::test::ListedPorts>(std::vector<lpt::PortInfo>{});
            // Set before the backend is moved into the port object; after the move this pointer is
            // null.
            backend->cause = reason;
            lpt::RegisterPortIo io(std::move(backend));
            const TForm1 form(io);
            const QString tip = form.Label15->toolTip();
            if (inEnglish) {
                QCOMPARE(tip, english);
                continue;
            }
            // Being different from the English is not enough: at least one word from kDutchWords
            // must be there too. The tooltip is the message, so a failure shows it.
            QVERIFY2(tip != english && !DutchWordsIn({tip}).isEmpty(), qPrintable(tip));
            for (const std::string& arg : reason.args)
                QVERIFY2(tip.contains(QString::fromStdString(arg)), qPrintable(tip));
            // Every text contains an empty one, so the causes without a command pass here.
            QVERIFY2(tip.contains(QString::fromStdString(reason.mend)), qPrintable(tip));
        }
    }

    void mainWindowInEnglish_data() {
        QTest::addColumn<QString>("english");
        // The row takes the control's name, and mainWindowInEnglish() finds the control again
        // through currentDataTag().
        for (const MainText& t : kMainTexts)
            QTest::newRow(t.control) << QString(t.english);
    }

    void mainWindowInEnglish() {
        QFETCH(QString, english);
        open(QLocale(QLocale::English));
        QCOMPARE(form_->windowTitle(), QString("LPT Port Test Program (With IO.DLL Driver)"));
        QCOMPARE(TextOf(control(QTest::currentDataTag())), english);
    }

    // The same controls in the same places, in the same tab order.
    void mainLayoutKept() {
        open(QLocale::c());
        QMap<QString, QRect> dutch;
        QStringList dutchOrder;
        // The focus chain is a ring, so the walk ends when it is back at Button3. It also passes
        // widgets that Tab skips, which makes the comparison stricter than the tab order alone.
        for (QWidget* w = form_->Button3->nextInFocusChain(); w != form_->Button3;
             w = w->nextInFocusChain())
            dutchOrder << w->objectName();
        for (QWidget* w : form_->Label1->parentWidget()->findChildren<QWidget*>())
            dutch[w->objectName()] = w->geometry();
        const QSize dutchSize = form_->size();
        // This destroys the Dutch form, which is why only names, rectangles and the size were kept
        // and no widget pointers.
        open(QLocale(QLocale::English));
        QStringList englishOrder;
        for (QWidget* w = form_->Button3->nextInFocusChain(); w != form_->Button3;
             w = w->nextInFocusChain())
            englishOrder << w->objectName();
        QCOMPARE(englishOrder, dutchOrder);
        for (QWidget* w : form_->Label1->parentWidget()->findChildren<QWidget*>()) {
            // Asked first because operator[] on the map would insert an empty rectangle for an
            // unknown name, and the failure would then be about a position instead of the missing
            // control.
            QVERIFY2(dutch.contains(w->objectName()), qPrintable(w->objectName()));
            const QRect before = dutch[w->objectName()];
            // Labels take their text's width; all else stays as it was.
            if (qobject_cast<QLabel*>(w) != nullptr)
                QCOMPARE(w->pos(), before.topLeft());
            else
                QCOMPARE(w->geometry(), before);
        }
        QCOMPARE(form_->size(), dutchSize);
    }

    void connectorWindowInEnglish() {
        open(QLocale(QLocale::English));
        ConnectorWindow& w = *connector();
        QCOMPARE(w.windowTitle(), QString("Port pins $0378"));
        QStringList headers;
        for (int column = 0; column < w.table()->columnCount(); ++column)
            headers << w.table()->horizontalHeaderItem(column)->text();
        // The extra parentheses keep the commas between the braces from splitting the macro's
        // arguments.
        QCOMPARE(headers, (QStringList{"Pin", "Signal", "Register", "Bit", "Direction", "Level"}));
        // Pin 2 (D0) and pin 11 (Busy) at the virtual port's idle state.
        QCOMPARE(w.table()->item(1, 4)->text(), QString("Out"));
        // A row's index is the pin number less one: row 1 is pin 2 and row 10 is pin 11. Columns
        // count from 0 in the order of the headers above, so 2 is the register, 4 the direction
        // and 5 the level.
        QCOMPARE(w.table()->item(1, 5)->text(), QString("Low"));
        QCOMPARE(w.table()->item(10, 4)->text(), QString("In"));
        QCOMPARE(w.table()->item(10, 2)->text(), QString("Status $0379"));
        QCOMPARE(w.table()->accessibleName(), QString("Signal pins"));

        QStringList legend;
        for (int row = 0; row < 2; ++row)
            for (const auto& entry : lpt::ui::SocketView::LegendRow(row))
                legend << entry.text;
        QCOMPARE(legend, (QStringList{"High", "Low", "Ground (GND)", "Output (click: toggle)",
                                      "Input", "Failed the self-test"}));

        // Asks the pin anew at each call, so the same helper serves before and after the click
        // below.
        const auto described = [&](int pin) {
            return QAccessible::queryAccessibleInterface(w.pin(pin))
                ->text(QAccessible::Description);
        };
        QCOMPARE(QAccessible::queryAccessibleInterface(w.pin(2))->text(QAccessible::Name),
                 QString("Pin 2"));
        QCOMPARE(described(2), QString("D0, Out, Low"));
        // A ground pin has neither direction nor level to tell.
        QCOMPARE(described(25), QString("GND, ground"));
        // Only the start and two parts of the tooltip are fixed here; the wording between them may
        // change without breaking the test.
        QVERIFY(w.pin(11)->toolTip().startsWith("Pin 11: Busy, "));
        QVERIFY(w.pin(11)->toolTip().contains("(Status bit 7, inverted at the connector)"));
        QVERIFY(w.pin(11)->toolTip().contains("Input: the port reads this line"));
        QCOMPARE(w.live()->text(), QString("Live"));
        QCOMPARE(w.selfTestButton()->text(), QString("Self-test"));
        QCOMPARE(w.wiringField()->placeholderText(), QString("standard, or e.g. 2-15,3-13"));

        // Pin 2 driven high: the window follows in English.
        QTest::mouseClick(w.pin(2), Qt::LeftButton, {}, w.pin(2)->shapeRect().center());
        // Read without waiting, so the click itself has to bring both the pin's description and
        // the table up to date.
        QCOMPARE(described(2), QString("D0, Out, High"));
        QCOMPARE(w.table()->item(1, 5)->text(), QString("High"));
    }

    void selfTestInEnglish_data() {
        using F = lpt::PlugFault;
        // The faults go into the plug, while the wiring is what gets typed in the field. Rows and
        // summary are compared as a whole, so the order of the pairs counts.
        QTest::addColumn<QList<F>>("faults"); // on the standard plug
        QTest::addColumn<QString>("wiring");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("summary");
        const QString ok = "ok";
        QTest::newRow("all well") << QList<F>{} << "" << StandardRows(QStringList(5, ok))
                                  << "Self-test passed: all 5 pairs ok.";
        // The spaces and the capital show that the field's text is trimmed and read without regard
        // to case.
        QTest::newRow("the hint's English word")
            << QList<F>{} << " Standard " << StandardRows(QStringList(5, ok))
            << "Self-test passed: all 5 pairs ok.";
        QTest::newRow("one pair") << QList<F>{} << "3-13"
                                  << QStringList{"pin 3 (D1) -> pin 13 (Select): ok"}
                                  << "Self-test passed: the pair is ok.";
        // The plug is whole, but it joins pin 13 to pin 3. Asked for 2-13, the self-test sees the
        // input follow the other output and names that one. The noun goes with the total: "1 of 1
        // pair", but "1 of 5 pairs".
        QTest::newRow("a wire the plug has elsewhere")
            << QList<F>{} << "2-13"
            << QStringList{"pin 2 (D0) -> pin 13 (Select): FAULT, follows pin 3 (D1) instead"}
            << "Self-test failed: 1 of 1 pair faulty.";
        // A fault is given by its input pin. Pin 11 belongs to the last standard pair, so the
        // fifth row fails; likewise pin 15 is in the first row and pin 10 in the fourth.
        QTest::newRow("stuck low")
            << QList<F>{F::StuckLow(11)} << "" << StandardRows({ok, ok, ok, ok, "FAULT, stuck low"})
            << "Self-test failed: 1 of 5 pairs faulty.";
        QTest::newRow("stuck high") << QList<F>{F::StuckHigh(15)} << ""
                                    << StandardRows({"FAULT, stuck high", ok, ok, ok, ok})
                                    << "Self-test failed: 1 of 5 pairs faulty.";
        QTest::newRow("inverted") << QList<F>{F::Inverted(15)} << ""
                                  << StandardRows({"FAULT, inverted", ok, ok, ok, ok})
                                  << "Self-test failed: 1 of 5 pairs faulty.";
        QTest::newRow("missing wire") << QList<F>{F::Missing(10)} << ""
                                      << StandardRows({ok, ok, ok, "FAULT, no connection", ok})
                                      << "Self-test failed: 1 of 5 pairs faulty.";
        // One short spoils two pairs. Pin 13 belongs to pin 3 and pin 12 to pin 4, so the second
        // row names pin 4, the third names pin 3, and the summary counts 2 of 5.
        QTest::newRow("shorted") << QList<F>{F::Shorted(12, 13)} << ""
                                 << StandardRows({ok, "FAULT, shorted to pin 4 (D2)",
                                                  "FAULT, shorted to pin 3 (D1)", ok, ok})
                                 << "Self-test failed: 2 of 5 pairs faulty.";
    }

    void selfTestInEnglish() {
        QFETCH(QList<lpt::PlugFault>, faults);
        QFETCH(QString, wiring);
        QFETCH(QStringList, rows);
        QFETCH(QString, summary);
        open(QLocale(QLocale::English), 96,
             lpt::VirtualPlug(lpt::wiring::Standard(), {faults.begin(), faults.end()}));
        selfTest(wiring);
        QCOMPARE(Rows(connector()->selfTestResults()), rows);
        QCOMPARE(connector()->selfTestSummary()->text(), summary);
        // A screen reader gets the outcome with the list itself, so both must carry the same
        // sentence.
        QCOMPARE(connector()->selfTestResults()->accessibleDescription(), summary);
        // Looks at the pin of the first fault only. Rows with a whole plug skip this, also the one
        // for 2-13, which fails through its wiring and not through a fault of the plug.
        if (!faults.isEmpty()) {
            const int pin = faults.front().pin;
            QVERIFY(QAccessible::queryAccessibleInterface(connector()->pin(pin))
                        ->text(QAccessible::Description)
                        .endsWith(", failed the self-test"));
            QVERIFY(connector()->pin(pin)->toolTip().endsWith(
                "\nFailed the last self-test: see the list of pairs."));
        }
    }

    void noPlugInEnglish() {
        // A plug made without arguments joins no pins. All five pairs then fail, and the summary
        // says that no plug was found instead of counting faulty pairs.
        open(QLocale(QLocale::English), 96, lpt::VirtualPlug());
        selfTest({});
        QCOMPARE(Rows(connector()->selfTestResults()),
                 StandardRows(QStringList(5, "FAULT, no connection")));
        QCOMPARE(connector()->selfTestSummary()->text(),
                 QString("No plug found: no input followed an output."));
    }

    // Dutch and the C locale get the texts as the code has them, word for
    // word; English leaves no Dutch word anywhere, after a self-test too.
    void everyText_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<bool>("dutch");
        // This row compares two runs in the same locale, which shows that the texts do not differ
        // from one run to the next. German has no translation and must come out in English.
        QTest::newRow("C") << QLocale::c() << true;
        QTest::newRow("Dutch") << QLocale(QLocale::Dutch, QLocale::Belgium) << true;
        QTest::newRow("English") << QLocale(QLocale::English) << false;
        QTest::newRow("German") << QLocale(QLocale::German) << false;
    }

    void everyText() {
        QFETCH(QLocale, locale);
        QFETCH(bool, dutch);
        // Together these spoil three pairs, those of pins 11, 12 and 13, hence "3 van 5" in the
        // summary below. They also bring two kinds of verdict into the texts.
        const lpt::PlugFault faults[] = {lpt::PlugFault::StuckLow(11),
                                         lpt::PlugFault::Shorted(12, 13)};
        // Each call replaces the windows of the one before, so what it returns is a list of
        // strings and no reference to a widget.
        const auto texts = [&](const QLocale& l) {
            open(l, 96, lpt::VirtualPlug(lpt::wiring::Standard(), {faults[0], faults[1]}));
            selfTest({});
            return allTexts();
        };
        // With no translator: the texts as the code has them.
        const QStringList source = texts(QLocale::c());
        // Proves that the list holds texts of both windows and of the self-test; the comparisons
        // below would also hold for two empty lists.
        QVERIFY(source.contains("Zelftest mislukt: 3 van 5 paren fout."));
        QVERIFY(source.contains("LPT Poort Test Programma (Met IO.DLL Driver)"));

        const QStringList shown = texts(locale);
        if (dutch) {
            QCOMPARE(shown, source);
        } else {
            QCOMPARE(DutchWordsIn(shown), QStringList());
            // The search for Dutch words cannot notice a text that is gone. As Texts() leaves out
            // empty ones, equal lengths show that none was lost in the translation.
            QCOMPARE(shown.size(), source.size());
        }
    }

    // No text is cut off, and no control covers another, in either language
    // and at either density.
    void nothingClipped_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<int>("dpi");
        // The connector window's; none: as it opens.
        QTest::addColumn<QSize>("size");
        // Two densities, two sizes and two languages make eight rows. A default QSize is not
        // valid, which nothingClipped() takes as "leave the window as it opened"; its row name
        // then carries no size.
        for (const int dpi : {96, 144})
            for (const QSize size : {QSize(), QSize(640, 480)}) {
                const QString at =
                    size.isValid()
                        ? QStringLiteral(", %1 x %2").arg(size.width()).arg(size.height())
                        : QString();
                QTest::addRow("Dutch, %d dpi%s", dpi, qPrintable(at))
                    << QLocale::c() << dpi << size;
                QTest::addRow("English, %d dpi%s", dpi, qPrintable(at))
                    << QLocale(QLocale::English) << dpi << size;
            }
    }

    void nothingClipped() {
        QFETCH(QLocale, locale);
        QFETCH(int, dpi);
        QFETCH(QSize, size);
        open(locale, dpi);
        // As it opens, the connector window shows all of itself where the
        // screen has room; made smaller, it scrolls.
        auto* scroll = connector()->findChild<QScrollArea*>();
        if (size.isValid()) {
            connector()->resize(size);
            // The window system may carry out a resize later, so these two checks keep trying for
            // a while. Once the size and the first bar are there, the second can be checked at
            // once.
            QTRY_COMPARE(connector()->size(), size);
            QTRY_VERIFY(scroll->horizontalScrollBar()->isVisible());
            QVERIFY(scroll->verticalScrollBar()->isVisible());
        } else if (connector()->screen()->availableSize().expandedTo(connector()->sizeHint()) ==
                   connector()->screen()->availableSize()) {
            // expandedTo() takes the larger width and the larger height, so it gives back the
            // screen's size only if the hint fits both ways. With a screen of 800x600 and a hint
            // of 900x500 it gives 900x600, and this branch is skipped.
            QVERIFY(!scroll->horizontalScrollBar()->isVisible());
            QVERIFY(!scroll->verticalScrollBar()->isVisible());
        } else {
            // A warning and not a failure, since the size of the screen is no property of the
            // program; the other checks still run.
            qWarning("no room on this screen for all of the connector window: run by ctest, "
                     "which gives the screens of screens.json");
        }
        // Two wires swapped: the longest verdicts in either language.
        selfTest("2-13,3-15,4-12,5-10,6-11");
        // The plug joins 2 to 15 and 3 to 13, so the wiring asked for crosses its first two pairs.
        // The count makes sure that the loop over the results at the end has rows to measure.
        QCOMPARE(connector()->selfTestResults()->count(), 5);
        form_->Button7->click(); // "= 0" beside it

        // The main window: every caption within its control.
        const QList<QWidget*> controls =
            form_->Label1->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (QWidget* w : controls) {
            if (qobject_cast<QLabel*>(w) == nullptr && qobject_cast<QPushButton*>(w) == nullptr)
                continue;
            // An empty caption would fit anywhere, so it has to be ruled out before the measuring.
            QVERIFY2(!TextOf(w).isEmpty(), qPrintable(w->objectName()));
            QCOMPARE(Clipped(w), QString());
        }
        // geometry() is relative to the parent. The list holds direct children of one parent only,
        // so these rectangles can be compared; controls without any area cover nothing and are
        // passed over.
        for (QWidget* a : controls)
            for (QWidget* b : controls)
                if (a != b && !a->geometry().isEmpty() && !b->geometry().isEmpty())
                    QVERIFY2(!a->geometry().intersects(b->geometry()),
                             qPrintable(a->objectName() + " covers " + b->objectName()));
        if (dpi == 96) {
            // All within the design's window: nothing to scroll to.
            const QWidget* client = form_->Label1->parentWidget();
            // Both rectangles start from the client's own origin. At 144 dpi this is not asked,
            // and the form may scroll.
            QVERIFY(QRect(QPoint(0, 0), form_->scroller()->viewport()->size())
                        .contains(client->childrenRect()));
        }

        // The connector window.
        ConnectorWindow& w = *connector();
        for (QWidget* child : w.findChildren<QWidget*>()) {
            // A hidden widget need not have been laid out, so its size says nothing.
            if (!child->isVisible())
                continue;
            if (qobject_cast<QLabel*>(child) != nullptr ||
                qobject_cast<QAbstractButton*>(child) != nullptr)
                QCOMPARE(Clipped(child), QString());
        }
        QTableWidget* table = w.table();
        QHeaderView* header = table->horizontalHeader();
        for (int column = 0; column < table->columnCount(); ++column) {
            const QFontMetrics fm(table->font());
            // Ends up as the widest text of the column, header or cell, each measured in its own
            // font. The column must leave 6 pixels beside it: a text of 60 needs a column of at
            // least 66.
            int needed = QFontMetrics(header->font())
                             .horizontalAdvance(table->horizontalHeaderItem(column)->text());
            for (int row = 0; row < table->rowCount(); ++row)
                needed = std::max(needed, fm.horizontalAdvance(table->item(row, column)->text()));
            QVERIFY2(table->columnWidth(column) >= needed + 6,
                     qPrintable(table->horizontalHeaderItem(column)->text()));
        }
        // The header's length is the height of all rows together, so the table shows every row
        // without scrolling. This holds at 640 x 480 too, where the scroll area around it moves
        // instead.
        QVERIFY(table->viewport()->height() >= table->verticalHeader()->length());
        auto* socket = w.findChild<lpt::ui::SocketView*>();
        // The legend is not made of labels, so the loop over the child widgets does not measure
        // it; each of its two rows must end within the view.
        for (int row = 0; row < 2; ++row)
            QVERIFY(socket->width() >= socket->legendRight(row));
        for (int i = 0; i < w.selfTestResults()->count(); ++i) {
            const QListWidgetItem* item = w.selfTestResults()->item(i);
            // Adds up the row's left edge, the icon, 8 pixels for the space around it, and the
            // text. With a left edge of 0, an icon of 16 and a text of 300, the list must be at
            // least 324 wide.
            const int textRight =
                w.selfTestResults()->visualItemRect(item).left() +
                w.selfTestResults()->iconSize().width() + 8 +
                w.selfTestResults()->fontMetrics().horizontalAdvance(item->text());
            QVERIFY2(textRight <= w.selfTestResults()->viewport()->width(),
                     qPrintable(item->text()));
        }
    }
};

int main(int argc, char** argv) {
    // The program's own application object, which installs the translator
    // for the environment's locale, as at a real start.
    lpt::ui::Application app(argc, argv);
    // Made after the application object and so destroyed before it: windows the test still holds
    // must not outlive the application.
    TranslationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "TranslationTest.moc"
