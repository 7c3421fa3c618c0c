#include "Application.h"
#include "ExitStatus.h"

#include "ErrorMessage.h"
#include "Translation.h"
#include "Version.h"

#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QStyleFactory>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include "MAINICON.xpm"

namespace lpt::ui {

// Built from the XPM text itself: read from a file, the image reader would
// load every image format plugin (GIF, ICO, JPEG and libjpeg) to ask each
// whether it knows the file before taking its own XPM reader, which cost
// each start 1.7 MiB and the time to load them.
QIcon ApplicationIcon() {
    return QIcon(QPixmap(MAINICON));
}

namespace {

void DefaultDisplay(const QString& text) {
    ShowErrorBox(text);
}

ErrorDisplay& CurrentDisplay() {
    static ErrorDisplay display = DefaultDisplay;
    return display;
}

} // namespace

QString ApplicationTitle(const QString& executablePath) {
    QString name = executablePath.mid(executablePath.lastIndexOf(QLatin1Char('/')) + 1);
    if (const qsizetype dot = name.indexOf(QLatin1Char('.')); dot >= 0)
        name.truncate(dot);
    return name.left(1).toUpper() + name.mid(1).toLower();
}

ErrorDisplay SetErrorDisplay(ErrorDisplay display) {
    return std::exchange(CurrentDisplay(), display ? std::move(display) : DefaultDisplay);
}

void ShowError(const QString& text) {
    // Copied, so a display that replaces itself keeps running to its end.
    const ErrorDisplay display = CurrentDisplay();
    display(text);
}

void ShowErrorBox(const QString& text) {
    static bool showing = false;
    static QStringList waiting;
    waiting << text;
    if (showing)
        return;
    showing = true;
    while (!waiting.isEmpty()) {
        const QPointer<QWidget> active = QApplication::activeWindow();
        QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(),
                        waiting.takeFirst(), QMessageBox::Ok, active);
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
        // Back to where the user was; the window remembers its focused control.
        if (active != nullptr)
            active->activateWindow();
    }
    showing = false;
}

void PaintOnButtonFace(QWidget& window) {
    QPalette face = window.palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        face.setColor(group, QPalette::Window, face.color(group, QPalette::Button));
    window.setPalette(face);
}

void FollowFocus(QScrollArea& area) {
    QObject::connect(qApp, &QApplication::focusChanged, &area, [&area](QWidget*, QWidget* now) {
        QWidget* content = area.widget();
        if (now == nullptr || content == nullptr || !content->isAncestorOf(now))
            return;
        const QRect r(now->mapTo(content, QPoint(0, 0)), now->size());
        const QSize view = area.viewport()->size();
        const auto show = [](QScrollBar* bar, int low, int high, int visible) {
            if (low < bar->value())
                bar->setValue(low);
            else if (high > bar->value() + visible)
                bar->setValue(std::min(low, high - visible));
        };
        show(area.horizontalScrollBar(), r.left(), r.left() + r.width(), view.width());
        show(area.verticalScrollBar(), r.top(), r.top() + r.height(), view.height());
    });
}

void ShowCurrentException() noexcept {
    try {
        try {
            throw;
        } catch (const std::exception& e) {
            ShowError(QString::fromStdString(lpt::DisplayMessage(e)));
        } catch (...) {
            ShowError(QStringLiteral("Unknown error."));
        }
    } catch (...) {
        // Showing failed (out of memory, say); there is nobody left to tell.
    }
}

namespace detail {

namespace {

struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};

std::vector<HeldMessage>& Held() {
    static std::vector<HeldMessage> held;
    return held;
}

QString EnvText(const char* name) {
    return qEnvironmentVariable(name);
}

bool HasArgument(int argc, char** argv, const char* name) {
    const std::size_t length = std::strlen(name);
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i] + (argv[i][0] == '-' && argv[i][1] == '-' ? 1 : 0);
        if (std::strncmp(arg, name, length) == 0 && (arg[length] == '\0' || arg[length] == '='))
            return true;
    }
    return false;
}

void Hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        if (text.contains(QLatin1String("platform plugin")))
            ExitNoDisplay();
        std::fprintf(stderr, "%s\n", qPrintable(text)); // the toolkit aborts next
        return;
    }
    Held().push_back({type, QByteArray(context.category ? context.category : ""), text});
}

} // namespace

NoDisplayTrap::NoDisplayTrap(int argc, char** argv) {
    qInstallMessageHandler(Hold);
    userChoseStyle_ =
        !EnvText("QT_STYLE_OVERRIDE").isEmpty() || detail::HasArgument(argc, argv, "-style");
}

void NoDisplayTrap::release() {
    qInstallMessageHandler(nullptr);
    for (const HeldMessage& m : Held())
        qt_message_output(m.type, QMessageLogContext(nullptr, 0, nullptr, m.category.constData()),
                          m.text);
    Held().clear();
}

} // namespace detail

bool DisplayConfigured(int argc, char** argv) {
    return !detail::EnvText("DISPLAY").isEmpty() || !detail::EnvText("WAYLAND_DISPLAY").isEmpty() ||
           !detail::EnvText("QT_QPA_PLATFORM").isEmpty() ||
           detail::HasArgument(argc, argv, "-platform");
}

void ExitNoDisplay() {
    using detail::EnvText;
    QString reason;
    if (!EnvText("QT_QPA_PLATFORM").isEmpty())
        reason = QStringLiteral("platform \"%1\" could not start").arg(EnvText("QT_QPA_PLATFORM"));
    else if (EnvText("DISPLAY").isEmpty() && EnvText("WAYLAND_DISPLAY").isEmpty())
        reason = QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set");
    else
        reason = QStringLiteral("cannot connect to display \"%1\"")
                     .arg(EnvText("DISPLAY").isEmpty() ? EnvText("WAYLAND_DISPLAY")
                                                       : EnvText("DISPLAY"));
    std::fprintf(stderr, "lpttest: no display to open (%s); start it from a desktop session.\n",
                 qPrintable(reason));
    std::fflush(stderr);
    // Quick: this may run inside the toolkit's half-built start.
    std::_Exit(kFailed);
}

void NameApplication() {
    QCoreApplication::setApplicationName(ApplicationTitle(QCoreApplication::applicationFilePath()));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(lpt::kVersion));
}

Application::Application(int& argc, char** argv)
    : NoDisplayTrap(argc, argv), QApplication(argc, argv) {
    release();
    NameApplication();
    // Before the first window, whose texts are translated as it is made.
    InstallTranslation();
    setDesktopFileName(QStringLiteral(LPT_APP_ID));
    setWindowIcon(ApplicationIcon());
    // The classic style draws the sunken text fields and raised buttons that
    // the layout was designed with.
    if (!userChoseStyle_)
        if (QStyle* classic = QStyleFactory::create(QStringLiteral("Windows")))
            setStyle(classic);
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException();
        return false;
    }
}

void QuitWhenShownIfAsked(QWidget& window) {
    if (qEnvironmentVariableIsEmpty("LPTTEST_QUIT_WHEN_SHOWN"))
        return;
    // The first paint of anything in the window: the window itself may be
    // covered by its children and never paint.
    struct Watcher : QObject {
        QWidget* window;
        explicit Watcher(QWidget* w) : QObject(w), window(w) {}
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint && watched->isWidgetType() &&
                static_cast<QWidget*>(watched)->window() == window) {
                qApp->removeEventFilter(this);
                QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            }
            return false;
        }
    };
    qApp->installEventFilter(new Watcher(&window));
}

} // namespace lpt::ui
