// The least a Qt Widgets program does to show a window: the yardstick that
// the start-up benchmark holds lpttest against.
#include "Application.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(650, 429);
    lpt::ui::QuitWhenShownIfAsked(window);
    window.show();
    return app.exec();
}
