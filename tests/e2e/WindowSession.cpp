// lpttest's windows, run as lpttest runs them (the machine's ports shared, or
// the virtual port with --virtual), with the connector window opened by
// "Pinnen" and Live on; for the guest, where Qt's offscreen platform draws
// them. It answers requests, one a line on standard input, on standard
// output, each answer ending with a line "end":
//   show              after the connector window's next live reading:
//                     "pin N DIRECTION LEVEL | TABLE-DIRECTION TABLE-LEVEL"
//                     for each signal pin (the model, then the table's
//                     texts), then "status TEXT" (the window's status line)
//   press BUTTON [FIELD=TEXT]...
//                     fills the main window's fields and presses the button;
//                     "error TEXT" for each error the window shows
//   measure SECONDS   "cpu_ms N", "wall_ms N" and "readings N" of this
//                     process over SECONDS, the windows left alone
// It says "ready" once the connector window is shown, and ends at "quit" or
// at the end of its input. Nothing is judged here.

#include "Application.h"
#include "Connector.h"
#include "PinWords.h"
#include "ConnectorWindow.h"
#include "PpdevBackend.h"
#include "Unit1.h"
#include "VirtualBackend.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTableWidget>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using lpt::ui::ConnectorWindow;

constexpr int kDirectionColumn = 4;
constexpr int kLevelColumn = 5;

void Say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
}

// User and system time of the whole process, in milliseconds.
double CpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Counts the connector window's live readings: each is one timeout of its
// live timer, and runs waiting requests once that reading is done.
class ReadingCounter : public QObject {
public:
    long readings() const { return readings_; }
    void afterNextReading(std::function<void()> then) { waiting_.push_back(std::move(then)); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Timer) {
            const auto* timer = qobject_cast<QTimer*>(watched);
            if (timer != nullptr && timer->interval() == ConnectorWindow::kLiveIntervalMs) {
                ++readings_;
                // Queued: they run once the reading this event starts is done.
                for (auto& then : waiting_)
                    QTimer::singleShot(0, this, std::move(then));
                waiting_.clear();
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    long readings_ = 0;
    std::vector<std::function<void()>> waiting_;
};

class Session {
public:
    Session(TForm1& form, ReadingCounter& counter) : form_(form), counter_(counter) {
        lpt::ui::SetErrorDisplay([this](const QString& text) { errors_ << text; });
    }

    // Answered one after the other, in the order they came.
    void request(const QString& line) {
        queue_ << line;
        if (!busy_)
            next();
    }

private:
    void next() {
        if (queue_.isEmpty())
            return;
        busy_ = true;
        const QString line = queue_.takeFirst();
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty()) {
            busy_ = false;
            next();
            return;
        }
        const QString& verb = words.front();
        if (verb == QStringLiteral("show"))
            show();
        else if (verb == QStringLiteral("press"))
            press(words.mid(1));
        else if (verb == QStringLiteral("measure") && words.size() == 2)
            measure(words[1].toDouble());
        else if (verb == QStringLiteral("quit"))
            QCoreApplication::quit();
        else {
            Say(QStringLiteral("error unknown request: ") + line);
            End();
        }
    }

    void End() {
        std::printf("end\n");
        std::fflush(stdout);
        busy_ = false;
        QTimer::singleShot(0, [this] { next(); });
    }

    ConnectorWindow& connector() const { return *form_.connectorWindow(); }

    void show() {
        if (!connector().live()->isChecked()) {
            Say(QStringLiteral("error Live is off"));
            describe();
            return;
        }
        counter_.afterNextReading([this] { describe(); });
    }

    void describe() {
        const ConnectorWindow& window = connector();
        for (const lpt::connector::Pin& pin : lpt::connector::Pins()) {
            if (pin.ground())
                continue;
            const lpt::ui::PinState state = window.model().state(pin);
            // The table's rows are the signal pins in order; its last two
            // columns the direction and the level.
            const int row = pin.number - 1;
            Say(QStringLiteral("pin %1 %2 %3 | %4 %5")
                    .arg(pin.number)
                    .arg(!state.known     ? QStringLiteral("?")
                         : state.output() ? QStringLiteral("out")
                                          : QStringLiteral("in"),
                         !state.known ? QStringLiteral("?")
                         : state.high ? QStringLiteral("high")
                                      : QStringLiteral("low"),
                         window.table()->item(row, kDirectionColumn)->text(),
                         window.table()->item(row, kLevelColumn)->text()));
        }
        const auto* status = window.findChild<QLabel*>(QStringLiteral("Status"));
        Say(QStringLiteral("status ") + (status != nullptr ? status->text() : QStringLiteral("?")));
        sayErrors();
        End();
    }

    void press(const QStringList& words) {
        if (words.isEmpty()) {
            Say(QStringLiteral("error press names no button"));
            End();
            return;
        }
        for (const QString& field : words.mid(1)) {
            const qsizetype equals = field.indexOf(QLatin1Char('='));
            auto* edit = form_.findChild<QLineEdit*>(field.left(equals));
            if (equals < 0 || edit == nullptr) {
                Say(QStringLiteral("error no field ") + field);
                End();
                return;
            }
            edit->setText(field.mid(equals + 1));
        }
        auto* button = form_.findChild<QPushButton*>(words.front());
        if (button == nullptr) {
            Say(QStringLiteral("error no button ") + words.front());
            End();
            return;
        }
        button->click();
        sayErrors();
        End();
    }

    void measure(double seconds) {
        const double cpu = CpuMs();
        const long readings = counter_.readings();
        auto wall = std::make_shared<QElapsedTimer>();
        wall->start();
        QTimer::singleShot(static_cast<int>(seconds * 1000), [=, this] {
            Say(QStringLiteral("cpu_ms %1").arg(CpuMs() - cpu, 0, 'f', 1));
            Say(QStringLiteral("wall_ms %1").arg(wall->elapsed()));
            Say(QStringLiteral("readings %1").arg(counter_.readings() - readings));
            sayErrors();
            End();
        });
    }

    void sayErrors() {
        for (const QString& error : std::as_const(errors_))
            Say(QStringLiteral("error ") +
                QString(error).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        errors_.clear();
    }

    TForm1& form_;
    ReadingCounter& counter_;
    QStringList errors_;
    QStringList queue_;
    bool busy_ = false;
};

} // namespace

int main(int argc, char** argv) {
    const bool virtualPort = argc == 2 && std::strcmp(argv[1], "--virtual") == 0;
    if (argc > 2 || (argc == 2 && !virtualPort)) {
        std::fprintf(stderr, "usage: window_session [--virtual]\n");
        return 2;
    }
    lpt::ui::Application app(argc, argv);
    ReadingCounter counter;
    app.installEventFilter(&counter);

    std::unique_ptr<lpt::PortIo> io;
    try {
        io = virtualPort ? lpt::OpenVirtualPort() : lpt::OpenSystemPorts(/*share=*/true);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "window_session: %s\n", e.what());
        return 1;
    }
    TForm1 form(*io, TForm1::Options{.virtualPort = virtualPort});
    form.show();
    form.Button11->click();
    if (form.connectorWindow() == nullptr || !form.connectorWindow()->isVisible()) {
        std::fprintf(stderr, "window_session: \"Pinnen\" opened no connector window\n");
        return 1;
    }
    Session session(form, counter);

    std::string pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[512];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            session.request(QStringLiteral("quit")); // after what is still asked
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t newline; (newline = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, newline);
            pending.erase(0, newline + 1);
            session.request(QString::fromStdString(line));
        }
    });
    Say(QStringLiteral("ready"));
    std::fflush(stdout);
    return app.exec();
}
