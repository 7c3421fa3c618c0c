/*
 * Reads the command line, opens the chosen ports and runs the main window on them. Parse() either
 * returns a consistent choice or ends the program, so nothing past it has to handle a mistake in
 * the options. Ports are opened only after that, and a failure there ends the program before a
 * window is made.
 */
#include "Application.h"
#include "ExitStatus.h"
#include "PortChoice.h"
#include "PortIo.h"
#include "Unit1.h"

#include <QCommandLineParser>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

// std::exit() does not unwind the stack, so locals of Parse() and main(), the application object
// among them, are not destroyed.
[[noreturn]] void Refuse(const QString& error) {
    std::fprintf(stderr, "lpttest: %s\nTry 'lpttest --help'.\n", qPrintable(error));
    std::exit(lpt::kWrongCommandLine);
}

struct Ports {
    lpt::PortChoice choice = lpt::PortChoice::System;
    std::string shared; // --shared=NAME
};

// Ends the program for --help, --version and mistakes (kWrongCommandLine).
Ports Parse(QStringList arguments) {
    // The parser knows no option whose value may be left out: every
    // --virtual is read as lptport reads it, and shown to the parser plain
    // for its help and its check of the rest.
    lpt::PortChoice ports = lpt::PortChoice::System;
    // Starts past the program's name and stops at "--", after which everything is positional. The
    // list is the function's own copy, so rewriting "--virtual=printer" to "--virtual" changes
    // nothing for the caller.
    for (qsizetype i = 1; i < arguments.size() && arguments[i] != QStringLiteral("--"); ++i) {
        const lpt::VirtualOption option = lpt::ParseVirtualOption(arguments[i].toStdString());
        if (!option.error.empty())
            Refuse(QString::fromStdString(option.error));
        if (!option.choice)
            continue;
        ports = *option.choice; // the last one named
        arguments[i] = QStringLiteral("--virtual");
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Tests a parallel (LPT) port by hand.\n\n"
        "The windows are in English; in Dutch, their first language, for a Dutch\n"
        "locale and the C locale. To choose: LANGUAGE=en lpttest, LANGUAGE=nl lpttest."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption sharedPort(
        QStringLiteral("shared"),
        QStringLiteral("With --virtual: the virtual port shared under NAME by every program of "
                       "this user that names it (lptport too), instead of one of this "
                       "program's own."),
        QStringLiteral("NAME"));
    parser.addOption(sharedPort);
    const QCommandLineOption virtualPort(
        QStringLiteral("virtual"),
        QStringLiteral("Use a built-in virtual port at $378 instead of the machine's ports; "
                       "--virtual=loopback fits the standard loopback plug to it, "
                       "--virtual=printer attaches a printer that answers each strobe."));
    parser.addOption(virtualPort);
    // parse() is used because process() would report errors and exit by itself, without Refuse()
    // and its exit status. If there is a stray argument, that is what the message names.
    if (!parser.parse(arguments) || !parser.positionalArguments().isEmpty())
        Refuse(parser.positionalArguments().isEmpty()
                   ? parser.errorText()
                   : QStringLiteral("unexpected argument '%1'")
                         .arg(parser.positionalArguments().constFirst()));
    // showHelp() and showVersion() do not return. They come before the checks on --shared, so
    // --help works beside a bad NAME, but a bad --virtual has been refused already.
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    Ports chosen{ports, {}};
    if (parser.isSet(sharedPort)) {
        // The parser takes both "--shared=NAME" and "--shared NAME"; putting the prefix back gives
        // ParseSharedOption() one form to read.
        const lpt::SharedOption shared =
            lpt::ParseSharedOption("--shared=" + parser.value(sharedPort).toStdString());
        if (!shared.name)
            Refuse(QString::fromStdString(shared.error));
        chosen.shared = *shared.name;
    }
    if (const std::string problem = lpt::PortOptionsProblem(chosen.choice, chosen.shared);
        !problem.empty())
        Refuse(QString::fromStdString(problem));
    return chosen;
}

} // namespace

int main(int argc, char** argv) {
    // QCoreApplication needs no display, so the arguments can be parsed even here.
    if (!lpt::ui::DisplayConfigured(argc, argv)) {
        // No window to show, but --help, --version and mistakes still answer.
        const QCoreApplication app(argc, argv);
        lpt::ui::NameApplication();
        Parse(QCoreApplication::arguments());
        lpt::ui::ExitNoDisplay();
    }
    lpt::ui::Application app(argc, argv);
    // Read after the application is made, because Qt takes its own options, such as -platform, out
    // of the list first.
    const Ports ports = Parse(QCoreApplication::arguments());

    // Declared before the form, which uses the ports by reference, so that they are destroyed
    // after it.
    std::unique_ptr<lpt::PortIo> io;
    try {
        io = lpt::OpenPorts(ports.choice, /*share=*/true, ports.shared).io;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lpttest: %s\n", e.what());
        return lpt::kFailed;
    }
    TForm1 form(*io, TForm1::Options{.virtualPort = lpt::IsVirtual(ports.choice)});
    lpt::ui::QuitWhenShownIfAsked(form);
    form.show();
    return app.exec();
}
