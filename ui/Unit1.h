#pragma once

// The tool's one window. Controls and handlers keep the names they were
// placed under, so the layout file, the handlers and the user's notes all
// speak of the same "Edit1" or "Button9".

#include "PortReason.h"
#include "PortSession.h"

#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace lpt {
class PortIo;
namespace ui {
class ConnectorWindow;
}
} // namespace lpt

namespace Ui {
class TForm1;
}

class TForm1 : public QWidget {
    Q_OBJECT

public:
    struct Options {
        bool virtualPort = false; // says so in the caption
        int dpi = 0;              // logical density to scale for; 0: the screen's
    };

    explicit TForm1(lpt::PortIo& io, Options options, QWidget* parent = nullptr);
    explicit TForm1(lpt::PortIo& io) : TForm1(io, Options{}) {}
    ~TForm1() override;

private:
    std::unique_ptr<Ui::TForm1> ui_;

public:
    QLabel* Label1;
    QPushButton* Button3;
    QLabel* Label3;
    QPushButton* Button4;
    QLineEdit* Edit4;
    QLabel* Label4;
    QPushButton* Button5;
    QLineEdit* Edit6;
    QPushButton* Button6;
    QLineEdit* Edit8;
    QLabel* Label8;
    QPushButton* Button7;
    QLineEdit* Edit10;
    QPushButton* Button8;
    QLabel* Label7;
    QPushButton* Button9;
    QLineEdit* Edit12;
    QLabel* Label11;
    QPushButton* Button10;
    QLabel* Label2;
    QLineEdit* Edit1;
    QLabel* Label5;
    QLabel* Label12;
    QLabel* Label13;
    QLineEdit* Edit3;
    QLineEdit* Edit5;
    QLabel* Label9;
    QLabel* Label6;
    QLabel* Label10;
    QLabel* Label14;
    QLabel* Label15;
    QLabel* Label16; // the bit that "GetPortBit" read
    QPushButton* Button11;

    // Each runs its command through the session and throws what it throws;
    // the buttons run them guarded.
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void Button8Click();
    void Button9Click();
    void Button10Click();
    // Opens the connector window, made on first use; brings it to the front.
    void Button11Click();
    void FormCreate();

    QScrollArea* scroller() const;
    lpt::ui::PortSession& session() { return session_; }
    // Null until "Pinnen" was first pressed.
    lpt::ui::ConnectorWindow* connectorWindow() const { return connector_.get(); }

    // Measured at design: "0" is this high in the window's font, which is this
    // many pixels high at 96 dots per inch.
    static constexpr int kDesignTextHeight = 13;
    static constexpr int kDesignFontPixels = 11;
    static constexpr int kDesignStatusFontPixels = 16;
    static constexpr int kDesignDpi = 96;
    // "MS Sans Serif" where the system has it, else the stand-in.
    static QString FontFamily();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scaleTo(int dpi);
    // The status line's tooltip: the port in use, and any warning so far.
    void showDetail();
    void sizeLabel(QLabel* label);

    lpt::ui::PortSession session_;
    std::unique_ptr<lpt::ui::ConnectorWindow> connector_;
    bool frameFitted_ = false;
    // Why no port can be used, when the port layer names the cause; the
    // ports are fixed for the program's life, and so is this.
    std::optional<lpt::doctor::Reason> noPort_;
};
