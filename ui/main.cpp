#include "Application.h"
#include "PortIo.h"
#include "PpdevBackend.h"
#include "RegisterPortIo.h"
#include "Unit1.h"
#include "VirtualBackend.h"

#include <QCommandLineParser>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

struct CommandLine {
    bool virtualPort = false;
    bool loopback = false; // the standard loopback plug fitted to the virtual port
    bool printer = false;  // a printer attached to it
};

[[noreturn]] void Refuse(const QString& error) {
    std::fprintf(stderr, "lpttest: %s\nTry 'lpttest --help'.\n", qPrintable(error));
    std::exit(2);
}

// Ends the program for --help, --version and mistakes (status 2).
CommandLine Parse(QStringList arguments) {
    // The parser knows no option whose value may be left out: --virtual=VALUE
    // is taken here, plain --virtual by the parser.
    QString fitted;
    const QString withValue = QStringLiteral("--virtual=");
    for (qsizetype i = 1; i < arguments.size() && arguments[i] != QStringLiteral("--"); ++i) {
        if (!arguments[i].startsWith(withValue))
            continue;
        const QString value = arguments[i].mid(withValue.size());
        if (value != QStringLiteral("loopback") && value != QStringLiteral("printer"))
            Refuse(QStringLiteral("'--virtual' takes no value, '=loopback' or '=printer', not '%1'")
                       .arg(value));
        fitted = value; // the last one named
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
    return {parser.isSet(virtualPort), fitted == QStringLiteral("loopback"),
            fitted == QStringLiteral("printer")};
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
        if (options.printer)
            io = std::make_unique<lpt::RegisterPortIo>(
                std::make_unique<lpt::VirtualBackend>(lpt::VirtualPrinter()));
        else
            io = options.virtualPort
                     ? lpt::OpenVirtualPort(options.loopback ? lpt::VirtualPlug::Loopback()
                                                             : lpt::VirtualPlug())
                     : lpt::OpenSystemPorts(/*share=*/true);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lpttest: %s\n", e.what());
        return 1;
    }
    TForm1 form(*io, TForm1::Options{.virtualPort = options.virtualPort});
    lpt::ui::QuitWhenShownIfAsked(form);
    form.show();
    return app.exec();
}
