#include "Application.h"
#include "PortChoice.h"
#include "PortIo.h"
#include "Unit1.h"

#include <QCommandLineParser>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

[[noreturn]] void Refuse(const QString& error) {
    std::fprintf(stderr, "lpttest: %s\nTry 'lpttest --help'.\n", qPrintable(error));
    std::exit(2);
}

// Ends the program for --help, --version and mistakes (status 2).
lpt::PortChoice Parse(QStringList arguments) {
    // The parser knows no option whose value may be left out: every
    // --virtual is read as lptport reads it, and shown to the parser plain
    // for its help and its check of the rest.
    lpt::PortChoice ports = lpt::PortChoice::System;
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
    const QCommandLineOption virtualPort(
        QStringLiteral("virtual"),
        QStringLiteral("Use a built-in virtual port at $378 instead of the machine's ports; "
                       "--virtual=loopback fits the standard loopback plug to it, "
                       "--virtual=printer attaches a printer that answers each strobe."));
    parser.addOption(virtualPort);
    if (!parser.parse(arguments) || !parser.positionalArguments().isEmpty())
        Refuse(parser.positionalArguments().isEmpty()
                   ? parser.errorText()
                   : QStringLiteral("unexpected argument '%1'")
                         .arg(parser.positionalArguments().constFirst()));
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    return ports;
}

} // namespace

int main(int argc, char** argv) {
    if (!lpt::ui::DisplayConfigured(argc, argv)) {
        // No window to show, but --help, --version and mistakes still answer.
        const QCoreApplication app(argc, argv);
        lpt::ui::NameApplication();
        Parse(QCoreApplication::arguments());
        lpt::ui::ExitNoDisplay();
    }
    lpt::ui::Application app(argc, argv);
    const lpt::PortChoice ports = Parse(QCoreApplication::arguments());

    std::unique_ptr<lpt::PortIo> io;
    try {
        io = lpt::OpenPorts(ports, /*share=*/true).io;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lpttest: %s\n", e.what());
        return 1;
    }
    TForm1 form(*io, TForm1::Options{.virtualPort = lpt::IsVirtual(ports)});
    lpt::ui::QuitWhenShownIfAsked(form);
    form.show();
    return app.exec();
}
