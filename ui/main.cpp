#include "Application.h"
#include "PortIo.h"
#include "PortSession.h"
#include "PpdevBackend.h"
#include "RegisterPortIo.h"
#include "Unit1.h"
#include "VirtualBackend.h"

#include <QCommandLineParser>

#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

namespace {

struct CommandLine {
    bool virtualPort = false;
};

// Ends the program for --help, --version and mistakes (status 2).
CommandLine Parse(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tests a parallel (LPT) port by hand."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption virtualPort(
        QStringLiteral("virtual"),
        QStringLiteral("Use a built-in virtual port at $378 instead of the machine's ports."));
    parser.addOption(virtualPort);
    if (!parser.parse(arguments) || !parser.positionalArguments().isEmpty()) {
        const QString error = parser.positionalArguments().isEmpty()
                                  ? parser.errorText()
                                  : QStringLiteral("unexpected argument '%1'")
                                        .arg(parser.positionalArguments().constFirst());
        std::fprintf(stderr, "lpttest: %s\nTry 'lpttest --help'.\n", qPrintable(error));
        std::exit(2);
    }
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    return {parser.isSet(virtualPort)};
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
    const CommandLine options = Parse(QCoreApplication::arguments());

    std::unique_ptr<lpt::PortIo> io;
    try {
        io = options.virtualPort ? lpt::OpenVirtualPort() : lpt::OpenSystemPorts();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lpttest: %s\n", e.what());
        return 1;
    }
    // The ports to choose from in the connector window; the window itself
    // never sees the backend.
    std::vector<lpt::ui::PortChoice> ports;
    if (auto* registers = dynamic_cast<lpt::RegisterPortIo*>(io.get()))
        for (const lpt::PortInfo& port : registers->backend().ports())
            if (port.accessible)
                ports.push_back(
                    {QString::fromStdString(port.name), static_cast<std::int32_t>(port.base)});
    TForm1 form(*io,
                TForm1::Options{.virtualPort = options.virtualPort, .ports = std::move(ports)});
    lpt::ui::QuitWhenShownIfAsked(form);
    form.show();
    return app.exec();
}
