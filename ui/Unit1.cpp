/*
 * Sets up the main window from its layout, scales it to the font, and passes each button press on
 * as a port command. The constructor makes the controls, fits their sizes, connects the buttons
 * and only then fills in the status line. A press goes through Guarded to its handler, which hands
 * the texts of the fields to a command inside session_.run(), and any result is written back to a
 * field or label. Text set on a label at run time must be followed by sizeLabel(), or the label
 * keeps its old width.
 */
#include "Unit1.h"
#include "ui_Unit1.h"

#include "Application.h"
#include "Commands.h"
#include "ConnectorWindow.h"
#include "Look.h"
#include "NoPortText.h"
#include "PortIo.h"
#include "RegisterBackend.h"

#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int kLeft = 189;
constexpr int kTop = 143;
// The outer size counts the window frame; event() takes the frame's margins off before it resizes.
constexpr int kOuterWidth = 650;
constexpr int kOuterHeight = 429;

// Windows' MulDiv: a * b / c, rounded half away from zero.
int MulDiv(int a, int b, int c) {
    // The product is formed as a double, so it cannot overflow an int. MulDiv(11, 120, 96) is
    // 13.75 and gives 14. The divisor must not be zero.
    return static_cast<int>(std::lround(static_cast<double>(a) * b / c));
}

// Thin border height of the design's window system; a text field is its
// font's cell height plus eight of these.
constexpr int kThinBorder = 1;

std::string Text(const QLineEdit* edit) {
    return edit->text().toStdString();
}

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

// The choice is made on the first call and kept. That call needs the application object to exist,
// because Qt's font database depends on it.
QString TForm1::FontFamily() {
    // DejaVu Sans Condensed comes close to the design's widths and, at 11
    // pixels, to its 13-pixel text height; DejaVu Sans would push the notes
    // past the window's edge.
    static const QString family = QFontDatabase::hasFamily(QStringLiteral("MS Sans Serif"))
                                      ? QStringLiteral("MS Sans Serif")
                                      : QStringLiteral("DejaVu Sans Condensed");
    return family;
}

TForm1::TForm1(lpt::PortIo& io, Options options, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::TForm1>()), session_(io, options.virtualPort) {
    // Without a catalog noPort_ stays empty, and the tooltip falls back on the driver's own
    // detail.
    if (const lpt::PortCatalog* catalog = io.Catalog())
        noPort_ = catalog->unavailableCause();
    ui_->setupUi(this);
    // These pointers are unset until setupUi() has run. They only borrow the controls, which
    // belong to their Qt parents.
    Label1 = ui_->Label1;
    Button3 = ui_->Button3;
    Label3 = ui_->Label3;
    Button4 = ui_->Button4;
    Edit4 = ui_->Edit4;
    Label4 = ui_->Label4;
    Button5 = ui_->Button5;
    Edit6 = ui_->Edit6;
    Button6 = ui_->Button6;
    Edit8 = ui_->Edit8;
    Label8 = ui_->Label8;
    Button7 = ui_->Button7;
    Edit10 = ui_->Edit10;
    Button8 = ui_->Button8;
    Label7 = ui_->Label7;
    Button9 = ui_->Button9;
    Edit12 = ui_->Edit12;
    Label11 = ui_->Label11;
    Button10 = ui_->Button10;
    Label2 = ui_->Label2;
    Edit1 = ui_->Edit1;
    Label5 = ui_->Label5;
    Label12 = ui_->Label12;
    Label13 = ui_->Label13;
    Edit3 = ui_->Edit3;
    Edit5 = ui_->Edit5;
    Label9 = ui_->Label9;
    Label6 = ui_->Label6;
    Label10 = ui_->Label10;
    Label14 = ui_->Label14;
    Label15 = ui_->Label15;
    Label16 = ui_->Label16;
    Button11 = ui_->Button11;

    if (options.virtualPort)
        setWindowTitle(windowTitle() + lpt::ui::VirtualPortSuffix());
    move(kLeft, kTop);

    lpt::ui::PaintOnButtonFace(*this);
    QPalette red = Label15->palette();
    red.setColor(QPalette::WindowText, lpt::ui::look::StatusText());
    Label15->setPalette(red);

    scaleTo(options.dpi > 0 ? options.dpi : logicalDpiY());

    const std::pair<QPushButton*, void (TForm1::*)()> buttons[] = {
        {Button3, &TForm1::Button3Click}, {Button4, &TForm1::Button4Click},
        {Button5, &TForm1::Button5Click}, {Button6, &TForm1::Button6Click},
        {Button7, &TForm1::Button7Click}, {Button8, &TForm1::Button8Click},
        {Button9, &TForm1::Button9Click}, {Button10, &TForm1::Button10Click}};
    for (const auto& [button, handler] : buttons) {
        // The handlers let exceptions through, and none may escape into Qt's event loop, hence
        // Guarded. Each lambda copies its member pointer, since the table is gone when the
        // constructor returns.
        connect(button, &QPushButton::clicked, this,
                [this, handler = handler] { lpt::ui::Guarded([&] { (this->*handler)(); }); });
        button->installEventFilter(this);
    }
    connect(Button11, &QPushButton::clicked, this,
            [this] { lpt::ui::Guarded([this] { Button11Click(); }); });
    Button11->installEventFilter(this);
    for (QLineEdit* edit : {Edit4, Edit6, Edit8, Edit10, Edit12, Edit1, Edit3, Edit5}) {
        // No limit of our own: Qt's default would cut a pasted text at 32767.
        edit->setMaxLength(std::numeric_limits<int>::max());
        edit->installEventFilter(this);
    }

    lpt::ui::FollowFocus(*ui_->Scroller);

    // Comes after scaleTo(), because it sizes the status label by the font set there.
    lpt::ui::Guarded([this] { FormCreate(); });
    Button3->setFocus();
}

// Defined here, where Ui::TForm1 and ConnectorWindow are complete types, as the unique_ptr members
// need to delete them. connector_ is declared after session_, so the connector window is destroyed
// before the session it uses.
TForm1::~TForm1() = default;

QScrollArea* TForm1::scroller() const {
    return ui_->Scroller;
}

// The layout is scaled by the measured height of the text, not by the dpi itself, so that it
// follows the font actually found. At the design's height of 13 the positions stay as they are;
// the fields and labels are still sized to their fonts.
void TForm1::scaleTo(int dpi) {
    QFont font(FontFamily());
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(MulDiv(kDesignFontPixels, dpi, kDesignDpi));
    setFont(font);

    QFont statusFont = font;
    statusFont.setPixelSize(kDesignStatusFontPixels);

    const int textHeight = QFontMetrics(font).boundingRect(QStringLiteral("0")).height();
    if (textHeight != kDesignTextHeight) {
        const auto scale = [&](int v) { return MulDiv(v, textHeight, kDesignTextHeight); };
        for (QWidget* w : ui_->Client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            const QRect g = w->geometry();
            // Edges are scaled, not widths, so that neighbours keep touching. At a text height of
            // 16, a control at x 2 and 10 wide ends at 12, which becomes 15, just where a control
            // starting at 12 goes. Scaling the width by itself would end it at 2 + 12 = 14.
            const int left = scale(g.x());
            const int top = scale(g.y());
            const int right = scale(g.x() + g.width());
            const int bottom = scale(g.y() + g.height());
            // Only buttons take a scaled height. Fields get theirs from their font further down,
            // and labels their whole size from sizeLabel().
            if (qobject_cast<QPushButton*>(w) != nullptr)
                w->setGeometry(left, top, right - left, bottom - top);
            else if (qobject_cast<QLineEdit*>(w) != nullptr)
                w->setGeometry(left, top, right - left, g.height());
            else
                w->move(left, top);
        }
        // Its size is kept in points, as the design stored it.
        const int points = MulDiv(kDesignStatusFontPixels, 72, dpi);
        // The rounding goes through whole points. At 120 dpi, 16 pixels are 9.6 and so 10 points;
        // a text height of 16 scales them to 12, which is 20 pixels.
        statusFont.setPixelSize(MulDiv(scale(points), dpi, 72));
    }
    Label15->setFont(statusFont);

    for (QLineEdit* edit : ui_->Client->findChildren<QLineEdit*>()) {
        edit->resize(edit->width(), QFontMetrics(edit->font()).height() + 8 * kThinBorder);
    }
    for (QLabel* label : ui_->Client->findChildren<QLabel*>())
        sizeLabel(label);
}

// Labels take the size of their text, as wide as its advance rounded up, so
// that the last pixel of its last letter is drawn; the scrolled area follows
// the controls' extent.
void TForm1::sizeLabel(QLabel* label) {
    const QFontMetrics fm(label->font());
    label->resize(
        static_cast<int>(std::ceil(QFontMetricsF(label->font()).horizontalAdvance(label->text()))),
        fm.height());
    // childrenRect() starts at the leftmost and topmost control, so its x and y are added back to
    // reach the far edges. A longer text can thus widen the area that scrolls.
    const QRect extent = ui_->Client->childrenRect();
    ui_->Client->setMinimumSize(extent.x() + extent.width(), extent.y() + extent.height());
}

bool TForm1::event(QEvent* event) {
    // The design's size includes the frame, which only the window system
    // knows, and only once the window is on screen.
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowActivate:
        // A maximized or minimized window is left alone until it is back to normal. While the
        // frame is still unknown its margins are null, and a later event tries again.
        if (!frameFitted_ && windowHandle() != nullptr && windowState() == Qt::WindowNoState) {
            const QMargins frame = windowHandle()->frameMargins();
            if (!frame.isNull()) {
                // Set before resize(), whose own Resize event may come back here. From then on the
                // size is the user's to change.
                frameFitted_ = true;
                resize(kOuterWidth - frame.left() - frame.right(),
                       kOuterHeight - frame.top() - frame.bottom());
            }
        }
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        // A click places the caret; every other way in selects the text.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (auto* edit = qobject_cast<QLineEdit*>(watched);
            edit != nullptr && reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason)
            edit->selectAll();
    } else if (event->type() == QEvent::KeyPress) {
        // Enter presses the focused button, as Space does.
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad's Enter carries KeypadModifier, so that one is masked out. With Ctrl, Shift
        // or Alt held the key goes on to the button as usual.
        if (auto* button = qobject_cast<QPushButton*>(watched);
            button != nullptr && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            // click() emits the same signal as the mouse, so the handler runs guarded here too.
            // Returning true ends the key's journey.
            button->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::FormCreate() {
    Label15->setText(Text(session_.driverStatus()));
    showDetail();
    sizeLabel(Label15);
    // A warning may come with any command: a record refused, or not written.
    connect(&session_, &lpt::ui::PortSession::changed, this, &TForm1::showDetail);
}

void TForm1::showDetail() {
    const std::string warnings = session_.warnings();
    // A known cause for having no port takes the place of the driver's detail; warnings follow on
    // a line of their own in either case.
    const QString reason = noPort_ ? lpt::ui::NoPortText::of(*noPort_) : QString();
    Label15->setToolTip((reason.isEmpty() ? Text(session_.driverDetail()) : reason) +
                        (warnings.empty() ? QString() : "\n" + Text(warnings)));
}

// Every command goes through the session, so the connector window follows it
// at once.
void TForm1::Button3Click() {
    // The fields are passed on as typed, with no check here. The port comes from Edit1 in every
    // command; what the command throws leaves this handler.
    session_.run(
        [&](lpt::PortIo& io) { lpt::command::DataNaarPoort(io, Text(Edit1), Text(Edit5)); });
}

void TForm1::Button4Click() {
    session_.run([&](lpt::PortIo& io) { lpt::command::SetBit(io, Text(Edit1), Text(Edit4)); });
}

void TForm1::Button5Click() {
    session_.run([&](lpt::PortIo& io) { lpt::command::ClrBit(io, Text(Edit1), Text(Edit6)); });
}

void TForm1::Button6Click() {
    session_.run([&](lpt::PortIo& io) { lpt::command::NotPortBit(io, Text(Edit1), Text(Edit8)); });
}

void TForm1::Button7Click() {
    // If the command throws, the label is not reached and still shows the bit read before.
    const std::string bit = session_.run(
        [&](lpt::PortIo& io) { return lpt::command::GetPortBit(io, Text(Edit1), Text(Edit10)); });
    Label16->setText(QStringLiteral("= ") + Text(bit));
    sizeLabel(Label16);
}

void TForm1::Button8Click() {
    session_.run([&](lpt::PortIo& io) { lpt::command::RightPortShift(io, Text(Edit1)); });
}

void TForm1::Button9Click() {
    // Both fields are filled from one reading, so the decimal and binary forms agree. A failure
    // leaves both as they were.
    const lpt::command::Reading reading =
        session_.run([&](lpt::PortIo& io) { return lpt::command::PoortUitlezen(io, Text(Edit1)); });
    Edit12->setText(Text(reading.decimal));
    Edit3->setText(Text(reading.binary));
}

void TForm1::Button10Click() {
    session_.run([&](lpt::PortIo& io) { lpt::command::LeftPortShift(io, Text(Edit1)); });
}

void TForm1::Button11Click() {
    // A window already on screen keeps the port chosen in it, even when minimized, which Qt still
    // counts as visible. Only a new or closed one takes its port from the field.
    if (connector_ == nullptr || !connector_->isVisible()) {
        // The port the field names, else the first one there is.
        std::optional<std::int32_t> base;
        try {
            // baseOf() throws for a text it cannot take as a port. With no ports at all, base
            // stays empty and is passed on like that.
            base = session_.baseOf(Edit1->text());
        } catch (const std::exception&) {
            if (!session_.ports().empty())
                base = session_.ports().front().base;
        }
        if (connector_ == nullptr) {
            connector_ = std::make_unique<lpt::ui::ConnectorWindow>(session_, base);
            // The window is given no parent here, so this form's font does not reach it by itself.
            connector_->setFont(font());
        } else {
            connector_->choosePort(base);
        }
    }
    // Clears the minimized flag alone, so a window that was maximized comes back maximized.
    connector_->setWindowState(connector_->windowState() & ~Qt::WindowMinimized);
    connector_->show();
    connector_->raise();
    connector_->activateWindow();
}
