#pragma once

// The port at its connector: the socket with every pin's level, a table of
// the signal pins, the loopback test, and a trace of the inputs. While shown
// and Live it reads the port every kLiveIntervalMs and again after every
// command run through the session; with Live off it reads nothing on its own
// and shows what each command read or wrote.

#include "PinWords.h"
#include "PortFacts.h"
#include "SelfTest.h"
#include "TraceView.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;
class QTableWidget;

namespace lpt::ui {

class PinWidget;
class PortSession;
class SocketView;

class ConnectorWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kLiveIntervalMs = ui::kLiveIntervalMs;

    // `base`: the port to show; none when there is no port to read.
    ConnectorWindow(PortSession& session, std::optional<std::int32_t> base,
                    QWidget* parent = nullptr);
    ~ConnectorWindow() override;

    // Shows another port; a port not in the session's list is shown all the
    // same.
    void choosePort(std::optional<std::int32_t> base);
    std::optional<std::int32_t> port() const { return base_; }

    // Reads the port now. A failure stops the live refresh and is shown once.
    // Every command run through the session does so while Live is on.
    void refresh();
    // The loopback test with the wiring in the field, the standard one when
    // it is empty. A refused wiring or a port error is shown and changes
    // nothing here.
    void runSelfTest();

    PinWidget* pin(int number) const;
    QCheckBox* live() const { return live_; }
    QComboBox* portList() const { return portList_; }
    // The port's IRQ and the interrupts on it since the window showed the
    // port; it counts on while Live is on.
    QLabel* interrupts() const { return interrupts_; }
    QTableWidget* table() const { return table_; }
    const TraceModel& trace() const { return trace_; }
    const PinModel& model() const { return reader_->pins(); }
    // Room for more buttons under the table.
    QBoxLayout* actions() const { return actions_; }
    QPushButton* selfTestButton() const { return selfTestButton_; }
    QLineEdit* wiringField() const { return wiringField_; }
    // One row a pair, in the wiring's order.
    QListWidget* selfTestResults() const { return results_; }
    QLabel* selfTestSummary() const { return summary_; }

    // The whole content, nothing to scroll. The window opens at it where the
    // screen has room, and can be made as small as the user likes: the
    // content then scrolls.
    QSize sizeHint() const override;
    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    enum Column {
        PinColumn,
        SignalColumn,
        RegisterColumn,
        BitColumn,
        DirectionColumn,
        LevelColumn
    };

    void buildTable();
    void fitTable();
    void display(PinSet changed);
    void setLive(bool on);
    // The live timer, and the port's device kept open while it runs.
    void startReading();
    void stopReading();
    void tick();
    void toggle(int pinNumber);
    void retitle();
    void buildSelfTest(QBoxLayout& column);
    void showSelfTest(const selftest::Result& result);
    void clearSelfTest();
    // False when there was nothing to read or the reading failed.
    bool read();
    // Takes in what the last command read or wrote on the port shown.
    void follow();
    void showInterrupts();
    void fitInterrupts(const QString& text);
    QSize openingSize();

    PortSession& session_;
    std::optional<std::int32_t> base_;
    // The readings, the pins they changed and the interrupts since the
    // port was chosen.
    std::unique_ptr<LiveReader> reader_;
    TraceModel trace_;
    QElapsedTimer clock_;
    QTimer timer_;

    QComboBox* portList_ = nullptr;
    QCheckBox* live_ = nullptr;
    QLabel* interrupts_ = nullptr;
    SocketView* socket_ = nullptr;
    QTableWidget* table_ = nullptr;
    QBoxLayout* actions_ = nullptr;
    QPushButton* selfTestButton_ = nullptr;
    QLineEdit* wiringField_ = nullptr;
    QListWidget* results_ = nullptr;
    QLabel* summary_ = nullptr;
    TraceView* traceView_ = nullptr;
    QWidget* content_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QByteArray placement_; // where the window was when last closed
    QLabel* status_ = nullptr;
    bool busyShown_ = false; // status_ says another program holds the port
};

} // namespace lpt::ui
