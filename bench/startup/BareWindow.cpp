// The yardstick that the start-up benchmark holds lpttest against: the main
// window's designer form, set up and shown with nothing behind it (no port,
// no translation, no connections), in a plain Qt Widgets program.
#include "Application.h"
#include "ui_Unit1.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    Ui::TForm1 form;
    form.setupUi(&window);
    lpt::ui::QuitWhenShownIfAsked(window);
    window.show();
    return app.exec();
}
