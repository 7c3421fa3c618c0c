#pragma once

// The short reason why no port can be used, in the window's language: the
// port layer's checks name the cause, the window words it.

#include "PortReason.h"

#include <QCoreApplication>
#include <QString>

namespace lpt::ui {

class NoPortText {
    Q_DECLARE_TR_FUNCTIONS(NoPortText)

public:
    // Empty for no cause.
    static QString of(const doctor::Reason& reason);
};

} // namespace lpt::ui
