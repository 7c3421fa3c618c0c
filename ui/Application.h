#pragma once

// What the program shares across its window: its title, the one place where
// errors are shown, and the guard that keeps exceptions out of Qt's event
// loop.

#include <QApplication>
#include <QIcon>
#include <QString>

#include <functional>
#include <utility>

class QScrollArea;

namespace lpt::ui {

// "Lpttest" for ".../lpttest" or "LPTTEST.EXE": the file name without folder
// and without everything from its first "."; the first character in upper
// case, the others in lower case.
QString ApplicationTitle(const QString& executablePath);

// MAINICON: a parallel port's socket, 32 x 32 in 16 colours.
QIcon ApplicationIcon();

// Receives the final text of every error; the default shows the modal box.
using ErrorDisplay = std::function<void(const QString& text)>;
// Returns the display that was in place, so a test can put it back.
ErrorDisplay SetErrorDisplay(ErrorDisplay display);
// Hands `text`, as the user is to read it, to the error display.
void ShowError(const QString& text);
// The modal box: stop icon, one OK button, the application's title. One box
// at a time: an error that comes while a box is open (from a timer, say)
// waits for it to close.
void ShowErrorBox(const QString& text);

// The button face behind labels, as the main window has it; the labels still
// draw in window text.
void PaintOnButtonFace(QWidget& window);

// From now on, a control inside `area` that gets the keyboard focus, by Tab,
// a shortcut or a click, is scrolled into view: the whole control, not only
// its caret as QScrollArea would; where the control is larger than the view,
// its left or top edge wins.
void FollowFocus(QScrollArea& area);

// Shows the exception being handled; call only inside a catch block.
void ShowCurrentException() noexcept;

// Runs `action`; whatever it throws is shown and goes no further.
template <typename Action> void Guarded(Action&& action) noexcept {
    try {
        std::forward<Action>(action)();
    } catch (...) {
        ShowCurrentException();
    }
}

// False when the toolkit would surely find no display: no platform chosen,
// and neither DISPLAY nor WAYLAND_DISPLAY set.
bool DisplayConfigured(int argc, char** argv);
// Says in one line that there is no display, and ends the program with
// status 1.
[[noreturn]] void ExitNoDisplay();
// Title and version of the application object in place.
void NameApplication();

namespace detail {
// Lives while the toolkit starts: turns its abort for want of a display into
// one line and exit status 1, and holds back its start-up chatter until the
// start succeeded.
class NoDisplayTrap {
public:
    NoDisplayTrap(int argc, char** argv);
    void release();

protected:
    bool userChoseStyle_ = false;
};
} // namespace detail

// The program's application object: title, version, icon, style and the
// windows' language (see Translation.h), and a last catch for anything that slips past a guard in
// the event loop.
class Application : private detail::NoDisplayTrap, public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// For start-up benchmarks: with LPTTEST_QUIT_WHEN_SHOWN set, the program
// ends as soon as `window` has been painted once.
void QuitWhenShownIfAsked(QWidget& window);

} // namespace lpt::ui
