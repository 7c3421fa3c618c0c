/*
 * Stands between the windows and a PortIo. The commands drive, setInput and selfTest go through
 * run, which ends in the changed signal; the other calls only ask and signal nothing. When PortIo
 * has to wait during a command it calls back into waiting(), and the Running guard undoes what
 * that did to the cursor.
 */
#include "PortSession.h"

#include "Address.h"
#include "Commands.h"
#include "PortIo.h"
#include "RegisterBackend.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>

namespace lpt::ui {

PortSession::PortSession(PortIo& io, bool virtualPort, QObject* parent)
    : QObject(parent), io_(io), virtual_(virtualPort) {
    // The callback holds this session, so the destructor has to take it away again: io_ is not
    // owned here.
    io_.WhileWaiting([this] { waiting(); });
    const auto& all = io_.Ports();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!all[i].accessible)
            continue;
        QStringList modes;
        // The facts go by the index in io_.Ports(), not in ports_. If port 0 is skipped, port 1
        // becomes ports_[0] but its facts are still at 1. Without a catalog the modes stay empty.
        if (const PortCatalog* catalog = io_.Catalog())
            for (const std::string& mode : catalog->facts(i).modes)
                modes << QString::fromStdString(mode);
        ports_.push_back(
            {QString::fromStdString(all[i].name), static_cast<std::int32_t>(all[i].base), modes});
    }
}

PortSession::~PortSession() {
    io_.WhileWaiting({});
}

PortSession::Running::Running(PortSession& session) : session_(session) {
    session_.running_ = true;
}

// Runs when a command throws too. run emits changed before this guard ends, so slots of that
// signal still see running() true.
PortSession::Running::~Running() {
    session_.running_ = false;
    if (session_.busyCursor_) {
        session_.busyCursor_ = false;
        QGuiApplication::restoreOverrideCursor();
    }
}

void PortSession::waiting() {
    // May be called many times in one wait. Qt stacks override cursors, so one is set per command,
    // to match the single restore in ~Running.
    if (!busyCursor_) {
        busyCursor_ = true;
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    // Clicks and keys wait for the command to end, as they would have
    // without this: one command at a time.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

std::unique_ptr<LiveReader> PortSession::liveReader() {
    // The reader calls back into this session, which must therefore outlive it.
    return std::make_unique<LiveReader>(io_, [this] { return running_; });
}

std::string PortSession::warnings() {
    std::string text;
    for (const std::string& warning : io_.Warnings())
        text += (text.empty() ? "" : "\n") + warning;
    return text;
}

void PortSession::drive(std::int32_t base, const connector::Pin& pin, pins::Drive drive) {
    run([&](PortIo& io) { pins::DrivePin(io, base, pin, drive); });
}

// A port layer without a state object has no inputs to set.
bool PortSession::setsInputs() const {
    const PortState* state = io_.State();
    return state != nullptr && state->setsInputs();
}

// Call only when setsInputs() is true: State() is used here without a test for null.
void PortSession::setInput(std::int32_t base, const connector::Pin& pin, bool high) {
    run([&](PortIo&) { io_.State()->setInput(ResolvePort(io_, base).port, pin.number, high); });
}

selftest::Result PortSession::selfTest(std::int32_t base, const wiring::Wiring& wiring) {
    return run([&](PortIo& io) { return selftest::Run(io, base, wiring); });
}

std::int32_t PortSession::baseOf(const QString& addressText) {
    // The address of a later register works as well: "$0379" gives the base $0378.
    return ResolvePort(io_, addressText.toStdString()).base;
}

std::string PortSession::driverStatus() {
    return command::DriverStatus(io_);
}

std::string PortSession::driverDetail() {
    return io_.DriverDetail();
}

QString VirtualPortSuffix() {
    // A free function has no tr of its own, so it borrows the session's translation context.
    return PortSession::tr(" - virtuele poort, geen hardware");
}

} // namespace lpt::ui
