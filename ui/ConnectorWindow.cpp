#include "ConnectorWindow.h"

#include "Application.h"
#include "Conversions.h"
#include "PinWidget.h"
#include "PortError.h"
#include "PortSession.h"
#include "SocketView.h"
#include "Wiring.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>

#include <algorithm>

namespace lpt::ui {

using connector::Pin;

namespace {

QString Hex(std::int32_t address) {
    return QString::fromStdString(HexAddress(static_cast<std::uint32_t>(address)));
}

QString PinText(const Pin& pin) {
    return QString::fromStdString(connector::PinName(pin));
}

QString VerdictText(const selftest::PairResult& result) {
    using selftest::Verdict;
    switch (result.verdict) {
    case Verdict::Ok:
        return ConnectorWindow::tr("in orde");
    case Verdict::StuckHigh:
        return ConnectorWindow::tr("blijft hoog");
    case Verdict::StuckLow:
        return ConnectorWindow::tr("blijft laag");
    case Verdict::Inverted:
        return ConnectorWindow::tr("omgekeerd");
    case Verdict::FollowsOther:
        return ConnectorWindow::tr("volgt %1").arg(PinText(*result.other));
    case Verdict::ShortedTo:
        return ConnectorWindow::tr("kortgesloten met %1").arg(PinText(*result.other));
    case Verdict::NoConnection:
        return ConnectorWindow::tr("geen verbinding");
    case Verdict::Erratic:
        break;
    }
    return ConnectorWindow::tr("onregelmatig");
}

// "pin 6 (D4) -> pin 11 (Busy): FOUT, blijft laag": the word marks the row
// for whoever cannot tell the colour.
QString PairText(const selftest::PairResult& result) {
    return PinText(*result.pair.drive) + QStringLiteral(" -> ") + PinText(*result.pair.sense) +
           (result.ok() ? QStringLiteral(": ") : ConnectorWindow::tr(": FOUT, ")) +
           VerdictText(result);
}

QString Pairs(std::size_t count) {
    // The Dutch source has no plural forms of its own: one text each.
    return count == 1 ? ConnectorWindow::tr("1 paar") : ConnectorWindow::tr("%1 paren").arg(count);
}

QString SummaryText(const selftest::Result& result) {
    if (result.noPlug)
        return ConnectorWindow::tr("Geen stekker gevonden: geen ingang volgde een uitgang.");
    if (result.passed())
        return result.pairs.size() == 1
                   ? ConnectorWindow::tr("Zelftest geslaagd: het paar is in orde.")
                   : ConnectorWindow::tr("Zelftest geslaagd: alle %1 in orde.")
                         .arg(Pairs(result.pairs.size()));
    return ConnectorWindow::tr("Zelftest mislukt: %1 van %2 fout.")
        .arg(result.faulty())
        .arg(Pairs(result.pairs.size()));
}

QString InterruptsText(int irq, std::uint64_t count) {
    return count == 1 ? ConnectorWindow::tr("IRQ %1 · 1 onderbreking").arg(irq)
                      : ConnectorWindow::tr("IRQ %1 · %2 onderbrekingen").arg(irq).arg(count);
}

// The field's text; empty, or the word in the field's hint, for the plug
// most people have. The Dutch word works in every language.
wiring::Wiring WiringOf(const QString& text) {
    const QString trimmed = text.trimmed();
    // Qualified in full: after a qualified return type lupdate loses the
    // namespace, and the text would land in another context.
    const QString word = lpt::ui::ConnectorWindow::tr("standaard");
    if (trimmed.isEmpty() ||
        trimmed.compare(QStringLiteral("standaard"), Qt::CaseInsensitive) == 0 ||
        trimmed.compare(word, Qt::CaseInsensitive) == 0)
        return wiring::Standard();
    return wiring::Parse(trimmed.toStdString());
}

// The drawing's ring, so the list and the socket point at each other; ok
// rows get a blank one to keep the texts in line.
QIcon PairIcon(bool faulty, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    if (faulty) {
        QPainter painter(&pixmap);
        look::PaintFaultRing(painter, QRectF(4, 4, size - 8, size - 8), look::Shape::Input);
    }
    return QIcon(pixmap);
}

// Tab moves the focus, and FollowFocus() shows the control from its top left
// corner; QScrollArea's own scrolling after it would centre a control wider
// than the view, cutting off the start of its lines.
class Scroller final : public QScrollArea {
protected:
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

} // namespace

ConnectorWindow::ConnectorWindow(PortSession& session, std::optional<std::int32_t> base,
                                 QWidget* parent)
    : QWidget(parent, Qt::Window), session_(session), reader_(session.liveReader()) {
    setObjectName(QStringLiteral("ConnectorWindow"));
    // Closing the main window ends the program, this one open or not.
    setAttribute(Qt::WA_QuitOnClose, false);
    PaintOnButtonFace(*this);
    clock_.start();
    timer_.setInterval(kLiveIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &ConnectorWindow::tick);

    // Bench screens can be small: the window shrinks, its content scrolls.
    content_ = new QWidget;
    auto* grid = new QGridLayout(content_);
    auto* top = new QHBoxLayout;
    if (session_.ports().size() > 1) {
        auto* label = new QLabel(tr("Poort:"));
        portList_ = new QComboBox;
        portList_->setObjectName(QStringLiteral("PortList"));
        portList_->setAccessibleName(tr("Poort"));
        label->setBuddy(portList_);
        for (const PickablePort& choice : session_.ports()) {
            QString text = QStringLiteral("%1 (%2)").arg(choice.name, Hex(choice.base));
            // The kernel's names of the modes, as lptport info and the
            // chips' data sheets spell them.
            if (!choice.modes.isEmpty())
                text += QStringLiteral(" · ") + choice.modes.join(QStringLiteral(", "));
            portList_->addItem(text, choice.base);
        }
        connect(portList_, &QComboBox::activated, this,
                [this](int index) { choosePort(portList_->itemData(index).toInt()); });
        top->addWidget(label);
        top->addWidget(portList_);
        top->addSpacing(16);
    }
    // A label only: nothing to do with it, so the keyboard passes it by.
    interrupts_ = new QLabel;
    interrupts_->setObjectName(QStringLiteral("Interrupts"));
    fitInterrupts(interrupts_->text());
    top->addWidget(interrupts_);
    top->addSpacing(16);
    live_ = new QCheckBox(tr("Live"));
    live_->setObjectName(QStringLiteral("Live"));
    live_->setAccessibleName(tr("Live"));
    live_->setChecked(true);
    live_->setToolTip(tr("Leest de poort ongeveer %1 keer per seconde zolang dit venster open is.\n"
                         "Let op: op sommige hardware wist het lezen van het statusregister een "
                         "vastgehouden acknowledge (nAck).")
                          .arg(kReadingsPerSecond));
    connect(live_, &QCheckBox::toggled, this, &ConnectorWindow::setLive);
    top->addWidget(live_);
    top->addStretch();
    grid->addLayout(top, 0, 0, 1, 2);

    socket_ = new SocketView;
    for (int n = 1; n <= connector::kPinCount; ++n) {
        connect(socket_->pin(n), &PinWidget::toggleRequested, this, &ConnectorWindow::toggle);
        socket_->pin(n)->setSettable(session_.setsInputs());
    }
    // The self-test under the socket, where its longer lines have room.
    auto* left = new QVBoxLayout;
    left->addWidget(socket_, 0, Qt::AlignLeft);
    buildSelfTest(*left);
    left->addStretch();
    grid->addLayout(left, 1, 0);

    buildTable();
    auto* side = new QVBoxLayout;
    side->addWidget(table_);
    actions_ = new QHBoxLayout;
    side->addLayout(actions_);
    side->addStretch();
    grid->addLayout(side, 1, 1);

    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("Status"));
    status_->setWordWrap(true);
    QPalette red = status_->palette();
    red.setColor(QPalette::WindowText, lpt::ui::look::StatusText());
    status_->setPalette(red);
    grid->addWidget(status_, 2, 0, 1, 2);

    grid->addWidget(new QLabel(tr("Ingangen, laatste %1 seconden:").arg(kTraceSpanSeconds)), 3, 0,
                    1, 2);
    traceView_ = new TraceView(trace_);
    grid->addWidget(traceView_, 4, 0, 1, 2);
    auto* note =
        new QLabel(tr("Dit spoor toont de metingen van dit venster, ongeveer %1 per seconde. "
                      "\"lptport record\" meet veel sneller.")
                       .arg(kReadingsPerSecond));
    note->setWordWrap(true);
    grid->addWidget(note, 5, 0, 1, 2);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(1, 1);

    // Smaller than all of it, the content keeps the size that shows every
    // text whole, and scrolls.
    scroll_ = new Scroller;
    scroll_->setObjectName(QStringLiteral("Scroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    // Tab goes from control to control as before; the area follows the focus.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setWidget(content_);
    FollowFocus(*scroll_);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll_);

    if (portList_ != nullptr)
        setTabOrder(portList_, live_);
    QWidget* previous = live_;
    for (int n = 1; n <= connector::kPinCount; ++n) {
        setTabOrder(previous, socket_->pin(n));
        previous = socket_->pin(n);
    }
    setTabOrder(previous, table_);
    setTabOrder(table_, selfTestButton_);
    setTabOrder(selfTestButton_, wiringField_);
    setTabOrder(wiringField_, results_);

    // Live, the window reads the port again after every command; otherwise it
    // shows what the command itself read or wrote, and reads nothing.
    connect(&session_, &PortSession::changed, this, [this] {
        if (!isVisible())
            return;
        if (live_->isChecked())
            refresh();
        else
            follow();
    });
    choosePort(base);
}

// The reader lets go of the device it kept open.
ConnectorWindow::~ConnectorWindow() = default;

PinWidget* ConnectorWindow::pin(int number) const {
    return socket_->pin(number);
}

void ConnectorWindow::buildTable() {
    table_ = new QTableWidget(connector::kSignalPins, 6);
    table_->setObjectName(QStringLiteral("PinTable"));
    table_->setAccessibleName(tr("Signaalpinnen"));
    table_->setHorizontalHeaderLabels(
        {tr("Pin"), tr("Signaal"), tr("Register"), tr("Bit"), tr("Richting"), tr("Niveau")});
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table; the arrow keys move within it.
    table_->setTabKeyNavigation(false);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    for (int row = 0; row < connector::kSignalPins; ++row) {
        const Pin& pin = connector::Pins()[static_cast<std::size_t>(row)];
        const QString texts[] = {
            QString::number(pin.number), SignalName(pin), {}, QString::number(pin.bit), {}, {}};
        for (int column = 0; column < 6; ++column) {
            auto* item = new QTableWidgetItem(texts[column]);
            if (column == PinColumn || column == BitColumn)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table_->setItem(row, column, item);
        }
    }
    fitTable();
}

// The whole table in view, no scrolling, and as wide as any port's texts
// need: the headers are wider than the levels and directions.
void ConnectorWindow::fitTable() {
    const QFontMetrics fm = table_->fontMetrics();
    table_->verticalHeader()->setMinimumSectionSize(fm.height() + 4);
    table_->verticalHeader()->setDefaultSectionSize(fm.height() + 6);
    for (int row = 0; row < table_->rowCount(); ++row)
        table_->setRowHeight(row, fm.height() + 6);
    table_->resizeColumnsToContents();
    table_->setColumnWidth(
        RegisterColumn, std::max(table_->columnWidth(RegisterColumn),
                                 fm.horizontalAdvance(RegisterName(connector::Register::Control) +
                                                      QStringLiteral(" $0000")) +
                                     12));
    const int frame = 2 * table_->frameWidth();
    int width = frame;
    for (int column = 0; column < table_->columnCount(); ++column)
        width += table_->columnWidth(column);
    table_->setFixedSize(width, frame + table_->horizontalHeader()->sizeHint().height() +
                                    table_->verticalHeader()->length());
}

void ConnectorWindow::buildSelfTest(QBoxLayout& column) {
    const QString standard = QString::fromStdString(wiring::Format(wiring::Standard()));
    selfTestButton_ = new QPushButton(tr("Zelftest"));
    selfTestButton_->setObjectName(QStringLiteral("SelfTest"));
    selfTestButton_->setAccessibleName(tr("Zelftest"));
    // Enter as well as Space, as on the pins.
    selfTestButton_->setAutoDefault(true);
    selfTestButton_->setToolTip(
        tr("Test de poort met een lusstekker: zet elke uitgang hoog en laag en kijkt "
           "of de ingangen volgen.\nZonder bedrading in het veld: de standaardstekker "
           "%1.\nDe registers staan daarna weer zoals ze waren.")
            .arg(standard));
    connect(selfTestButton_, &QPushButton::clicked, this, &ConnectorWindow::runSelfTest);
    auto* row = new QHBoxLayout;
    row->addWidget(selfTestButton_);

    auto* label = new QLabel(tr("Bedrading:"));
    wiringField_ = new QLineEdit;
    wiringField_->setObjectName(QStringLiteral("Wiring"));
    wiringField_->setAccessibleName(tr("Bedrading voor de zelftest"));
    wiringField_->setPlaceholderText(tr("standaard, of bijv. 2-15,3-13"));
    wiringField_->setToolTip(
        tr("Paren pinnummers zoals op de connector, de uitgang eerst: 2-15,3-13,1-9.\n"
           "Leeg of \"standaard\": %1.")
            .arg(standard));
    label->setBuddy(wiringField_);
    connect(wiringField_, &QLineEdit::returnPressed, this, &ConnectorWindow::runSelfTest);
    row->addWidget(label);
    row->addWidget(wiringField_, 1);
    column.addLayout(row);

    results_ = new QListWidget;
    results_->setObjectName(QStringLiteral("SelfTestResults"));
    results_->setAccessibleName(tr("Uitkomst van de zelftest"));
    results_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The standard plug's five pairs without scrolling; a row is as tall as
    // its text or its icon.
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, results_);
    results_->setIconSize(QSize(iconSize, iconSize));
    const int rowHeight = std::max(results_->fontMetrics().height(), iconSize) + 4;
    results_->setFixedHeight(5 * rowHeight + 2 * results_->frameWidth() + 4);
    column.addWidget(results_);

    summary_ = new QLabel;
    summary_->setObjectName(QStringLiteral("SelfTestSummary"));
    summary_->setWordWrap(true);
    column.addWidget(summary_);
}

void ConnectorWindow::runSelfTest() {
    if (!base_)
        return;
    Guarded([&] {
        // Refused before anything is driven, and before the list changes.
        const wiring::Wiring wiring = WiringOf(wiringField_->text());
        showSelfTest(session_.selfTest(*base_, wiring));
    });
}

void ConnectorWindow::showSelfTest(const selftest::Result& result) {
    clearSelfTest();
    for (const selftest::PairResult& pair : result.pairs) {
        auto* item = new QListWidgetItem(PairIcon(!pair.ok(), results_->iconSize().width()),
                                         PairText(pair), results_);
        if (pair.ok())
            continue;
        item->setForeground(look::Fault());
        socket_->pin(pair.pair.drive->number)->setFaulty(true);
        socket_->pin(pair.pair.sense->number)->setFaulty(true);
    }
    summary_->setText(SummaryText(result));
    results_->setAccessibleDescription(summary_->text());
}

void ConnectorWindow::clearSelfTest() {
    results_->clear();
    summary_->clear();
    results_->setAccessibleDescription({});
    for (int n = 1; n <= connector::kPinCount; ++n)
        socket_->pin(n)->setFaulty(false);
}

void ConnectorWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange && table_ != nullptr) {
        fitTable();
        fitInterrupts(interrupts_->text());
    }
}

// Room for a large count on a high IRQ line, so that Live beside the label
// stays where it is while the count gains digits. A fixed size also spares
// the window a new layout each time the count changes, which while
// interrupts arrive is at every reading. Fitted again when the font, the
// screen or the text may have changed.
void ConnectorWindow::fitInterrupts(const QString& text) {
    const QFontMetrics metrics = interrupts_->fontMetrics();
    const int wide = std::max(metrics.horizontalAdvance(InterruptsText(999, 9'999'999)),
                              metrics.horizontalAdvance(text));
    const QSize size(wide + 2, metrics.height());
    if (interrupts_->minimumSize() == size && interrupts_->maximumSize() == size)
        return;
    interrupts_->setFixedSize(size);
    // QLabel keeps its size hint, which is at least its old minimum, until
    // something of its own changes.
    interrupts_->setIndent(interrupts_->indent());
}

void ConnectorWindow::choosePort(std::optional<std::int32_t> base) {
    base_ = base;
    // The results are another port's.
    clearSelfTest();
    selfTestButton_->setEnabled(base_.has_value());
    display(reader_->choose(base_));
    trace_.clear();
    traceView_->refresh();
    for (int row = 0; row < connector::kSignalPins; ++row) {
        const Pin& pin = connector::Pins()[static_cast<std::size_t>(row)];
        table_->item(row, RegisterColumn)
            ->setText(base_ ? RegisterName(pin.reg) + QLatin1Char(' ') +
                                  RegisterAddressText(*base_, pin)
                            : RegisterName(pin.reg));
    }
    if (portList_ != nullptr && base_)
        portList_->setCurrentIndex(portList_->findData(*base_));
    retitle();
    showInterrupts();
    if (!base_) {
        status_->setText(tr("Geen poort om te lezen.") + QLatin1Char(' ') +
                         QString::fromStdString(session_.driverDetail()));
        return;
    }
    status_->clear();
    read();
}

void ConnectorWindow::retitle() {
    QString title = tr("Pinnen van de poort");
    if (base_)
        title += QLatin1Char(' ') + Hex(*base_);
    if (session_.virtualPort())
        title += VirtualPortSuffix();
    setWindowTitle(title);
}

void ConnectorWindow::refresh() {
    read();
}

void ConnectorWindow::follow() {
    if (!base_ || !reader_->pins().registers())
        return;
    connector::Registers registers = *reader_->pins().registers();
    for (const PortSession::Access& access : session_.touched()) {
        const auto reg = connector::RegisterOf(static_cast<std::uint32_t>(*base_),
                                               static_cast<std::uint32_t>(access.address));
        if (!reg)
            continue;
        switch (*reg) {
        case connector::Register::Data:
            // The latch shows at the pins only while the data lines drive.
            if (!access.written || (registers.control & connector::kDataDirectionIn) == 0)
                registers.data = access.value;
            break;
        case connector::Register::Status:
            registers.status = access.value;
            break;
        case connector::Register::Control:
        case connector::Register::Ground:
            registers.control = access.value;
            break;
        }
    }
    display(reader_->take(registers));
}

bool ConnectorWindow::read() {
    if (!base_)
        return false;
    LiveReader::Reading reading;
    try {
        reading = reader_->read();
    } catch (...) {
        // Stopped before the error is shown: one error, never one a tick.
        live_->setChecked(false);
        status_->setText(tr("Lezen mislukt. Zet Live aan om opnieuw te lezen."));
        ShowCurrentException();
        return false;
    }
    if (reading.outcome == LiveReader::Reading::Outcome::Held) {
        busyShown_ = true;
        // The kernel counts them whoever holds the port.
        if (live_->isChecked())
            showInterrupts();
        status_->setText(
            reading.holder.empty()
                ? tr("De poort is in gebruik door een ander programma; lezen wacht tot hij vrij "
                     "is.")
                : tr("De poort is in gebruik door een ander programma (%1); lezen wacht tot hij "
                     "vrij is.")
                      .arg(QString::fromStdString(reading.holder)));
        return true;
    }
    if (busyShown_) {
        busyShown_ = false;
        status_->clear();
    }
    display(reading.changed);
    if (live_->isChecked())
        showInterrupts();
    if (live_->isChecked() && isVisible()) {
        trace_.add(clock_.elapsed(), *reader_->pins().registers());
        const QSize before = traceView_->sizeHint();
        // Still all in view: the window grows with the trace's rows.
        const bool whole = !scroll_->horizontalScrollBar()->isVisible() &&
                           !scroll_->verticalScrollBar()->isVisible();
        traceView_->refresh();
        if (whole && traceView_->sizeHint() != before && !isMaximized() && !isFullScreen())
            resize(size().expandedTo(openingSize()));
    }
    return true;
}

void ConnectorWindow::showInterrupts() {
    QString text;
    QString tip;
    const Channel& irq = reader_->irq();
    switch (irq.state) {
    case Channel::State::Unknown:
        text = base_ ? tr("IRQ onbekend") : QString();
        break;
    case Channel::State::None:
        text = tr("geen IRQ");
        tip = tr("Zonder IRQ zijn onderbrekingen niet te zien. Geef de poort een IRQ in het BIOS "
                 "of met de optie irq= van parport_pc.");
        break;
    case Channel::State::Number: {
        const std::optional<std::uint64_t> since = reader_->interruptsSinceStart();
        if (!since) {
            text = tr("IRQ %1").arg(irq.number);
            break;
        }
        text = InterruptsText(irq.number, *since);
        tip = tr("Onderbrekingen op deze IRQ-lijn sinds dit venster de poort toont, zoals de "
                 "kernel ze telt; ze lopen op zolang Live aan is.");
        break;
    }
    }
    if (interrupts_->text() == text)
        return;
    fitInterrupts(text);
    interrupts_->setText(text);
    interrupts_->setToolTip(tip);
    interrupts_->setAccessibleName(text.isEmpty() ? tr("IRQ") : text);
    interrupts_->setAccessibleDescription(tip);
}

void ConnectorWindow::display(PinSet changed) {
    for (const Pin& pin : connector::Pins()) {
        if (!changed.contains(pin.number))
            continue;
        const PinState state = reader_->pins().state(pin);
        socket_->pin(pin.number)->setState(state);
        if (pin.ground())
            continue;
        const int row = pin.number - 1;
        table_->item(row, DirectionColumn)
            ->setText(state.known ? DirectionText(state.direction) : QString());
        table_->item(row, LevelColumn)->setText(state.known ? LevelText(state.high) : QString());
    }
}

void ConnectorWindow::setLive(bool on) {
    if (!on) {
        stopReading();
        trace_.pause(clock_.elapsed());
        traceView_->refresh();
        return;
    }
    status_->clear();
    if (!isVisible())
        return;
    // Started before the first reading, so that it already keeps the device
    // open; a failed reading turns Live off, which stops it again.
    startReading();
    read();
}

void ConnectorWindow::startReading() {
    reader_->setLive(true);
    timer_.start();
}

void ConnectorWindow::stopReading() {
    timer_.stop();
    reader_->setLive(false);
}

void ConnectorWindow::tick() {
    read();
}

void ConnectorWindow::toggle(int pinNumber) {
    if (!base_)
        return;
    const connector::Pin& pin = *connector::FindPin(pinNumber);
    const PinState& state = socket_->pin(pinNumber)->state();
    // An input the user holds low is let go, one at its pull-up held low.
    if (!state.output()) {
        Guarded([&] { session_.setInput(*base_, pin, !state.high); });
        return;
    }
    Guarded([&] { session_.drive(*base_, pin, pins::Drive::Toggle); });
}

QSize ConnectorWindow::sizeHint() const {
    // All of the content, nothing to scroll.
    const int frame = 2 * scroll_->frameWidth();
    return content_->sizeHint() + QSize(frame, frame);
}

void ConnectorWindow::setVisible(bool visible) {
    // Closed and opened again, the window comes back where it was left.
    if (!visible && isVisible())
        placement_ = saveGeometry();
    else if (visible && !isVisible() && !placement_.isEmpty())
        restoreGeometry(placement_);
    else if (visible && !isVisible() && !testAttribute(Qt::WA_Resized))
        resize(openingSize());
    QWidget::setVisible(visible);
}

QSize ConnectorWindow::openingSize() {
    // Polished by the style and laid out for the font it has now, as it will
    // be shown: the sizes are the ones it will have, at once.
    ensurePolished();
    content_->layout()->activate();
    QSize room = screen()->availableSize();
    // The window manager's title bar, which only it knows: a guess, so the
    // window does not open taller than the screen.
    room.rheight() -= style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    // All of it where the screen has room, rather than Qt's two thirds of
    // the screen; a small screen gets a window it holds, which scrolls, with
    // room for the one scroll bar so that it needs no second.
    QSize size = sizeHint();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll_);
    if (size.width() > room.width())
        size.rheight() += bar;
    if (size.height() > room.height())
        size.rwidth() += bar;
    return size.boundedTo(room);
}

void ConnectorWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    fitInterrupts(interrupts_->text());
    if (live_->isChecked() && base_)
        startReading();
}

void ConnectorWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Minimised (a hide from the window system), the window is still open:
    // it keeps reading, so the trace holds the last seconds when it comes
    // back.
    if (event->spontaneous() || isMinimized())
        return;
    stopReading();
    trace_.pause(clock_.elapsed());
}

} // namespace lpt::ui
