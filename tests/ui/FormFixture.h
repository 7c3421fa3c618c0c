#pragma once

// The main window on a port that records every operation, with what reaches
// the one error display caught instead of shown: made afresh before each
// test function (init) and taken down after it (cleanup).

#include "Application.h"
#include "RecordingPort.h"
#include "Unit1.h"

#include <QStringList>
#include <QtTest>

#include <memory>

namespace lpt::test {

class FormFixture {
public:
    RecordingPort port;
    std::unique_ptr<TForm1> form;
    QStringList shown; // what reached the error display

    void init() {
        port = RecordingPort{};
        shown.clear();
        previous_ = lpt::ui::SetErrorDisplay([this](const QString& text) { shown << text; });
        form = std::make_unique<TForm1>(port);
    }
    void cleanup() {
        form.reset();
        lpt::ui::SetErrorDisplay(previous_);
    }
    // Shows the window and waits until it is the active one.
    [[nodiscard]] bool show() {
        form->show();
        form->activateWindow();
        return QTest::qWaitForWindowActive(form.get());
    }

private:
    lpt::ui::ErrorDisplay previous_;
};

} // namespace lpt::test
