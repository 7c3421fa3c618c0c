/*
 * Runs the program at LPTTEST_PATH as a child process, once per row of commandLine_data(), and
 * checks its exit status and both output streams against the row. A row gives the arguments and
 * whether the child has a platform to draw on; commandLine() turns that into environment variables
 * before the start. FreeDisplay() supplies a display name without a server behind it, for the row
 * whose connection must fail. The test itself runs with a core application only, so it needs no
 * display of its own.
 */
#include <QFile>
#include <QProcess>
#include <QtTest>

namespace {

// A display number no X server on this machine has: neither its socket nor
// its lock file exists, nor a socket in the abstract namespace, which Xvfb
// and Xorg also listen on.
QString FreeDisplay() {
    QFile sockets("/proc/net/unix");
    // If the table cannot be opened the text stays empty, and the two file checks below decide
    // alone.
    const QString listening =
        sockets.open(QIODevice::ReadOnly) ? QString::fromLatin1(sockets.readAll()) : QString();
    for (int n = 1000; n < 2000; ++n) {
        const QString socket = QString("/tmp/.X11-unix/X%1").arg(n);
        // The newline ends the name in the socket table: without it, a server on display 10000
        // would make X1000 look taken as well.
        if (!QFile::exists(socket) && !QFile::exists(QString("/tmp/.X%1-lock").arg(n)) &&
            !listening.contains(socket + "\n"))
            return QString(":%1").arg(n);
    }
    // Empty means that the whole range is taken; commandLine() fails on it before it starts the
    // program.
    return {};
}

} // namespace

class ProgramTest : public QObject {
    Q_OBJECT

private slots:
    void commandLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("display");
        // The text in "out" need only occur in standard output, so an empty one asks nothing. The
        // text in "err" must end standard error, or be all of it when the row has no display.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        // clang-format off
        QTest::newRow("help") << QStringList{"--help"} << true << 0 << "--virtual" << "";
        QTest::newRow("help, no display") << QStringList{"--help"} << false << 0 << "--virtual" << "";
        QTest::newRow("version") << QStringList{"--version"} << true << 0 << "Lpttest " LPT_PROJECT_VERSION << "";
        QTest::newRow("unknown option") << QStringList{"--virtaul"} << true << 2 << ""
            << "lpttest: Unknown option 'virtaul'.\nTry 'lpttest --help'.\n";
        QTest::newRow("argument") << QStringList{"--virtual", "378"} << true << 2 << ""
            << "lpttest: unexpected argument '378'\nTry 'lpttest --help'.\n";
        QTest::newRow("mistake, no display") << QStringList{"-x"} << false << 2 << ""
            << "lpttest: Unknown option 'x'.\nTry 'lpttest --help'.\n";
        QTest::newRow("loopback plug") << QStringList{"--virtual=loopback"} << true << 0 << "" << "";
        QTest::newRow("help on the plug") << QStringList{"--help"} << true << 0 << "--virtual=loopback" << "";
        QTest::newRow("printer") << QStringList{"--virtual=printer"} << true << 0 << "" << "";
        QTest::newRow("help on the printer") << QStringList{"--help"} << true << 0 << "--virtual=printer" << "";
        QTest::newRow("other virtual value") << QStringList{"--virtual=plotter"} << true << 2 << ""
            << "lpttest: '--virtual' takes no value, '=loopback' or '=printer', not 'plotter'\nTry 'lpttest --help'.\n";
        QTest::newRow("virtual value, no display") << QStringList{"--virtual="} << false << 2 << ""
            << "lpttest: '--virtual' takes no value, '=loopback' or '=printer', not ''\nTry 'lpttest --help'.\n";
        QTest::newRow("no display") << QStringList{"--virtual"} << false << 1 << ""
            << "lpttest: no display to open (neither DISPLAY nor WAYLAND_DISPLAY is set); "
               "start it from a desktop session.\n";
        // The quoted "DISPLAY" stands for the name FreeDisplay() finds: commandLine() replaces it,
        // with ":1000" for example. The row above has the word without quotes and so keeps its
        // text.
        QTest::newRow("display unreachable") << QStringList{"--virtual"} << false << 1 << ""
            << "lpttest: no display to open (cannot connect to display \"DISPLAY\"); "
               "start it from a desktop session.\n";
        // clang-format on
    }

    void commandLine() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, display);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const QString freeDisplay = FreeDisplay();
        QVERIFY(!freeDisplay.isEmpty());
        err.replace("\"DISPLAY\"", "\"" + freeDisplay + "\"");
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (display) {
            env.insert("QT_QPA_PLATFORM", "offscreen");
        } else {
            // The child inherits the test's environment, so all three must go, or the desktop the
            // test runs on would still reach it.
            for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
                env.remove(name);
            // Found by the row's name: the two must be renamed together.
            if (QTest::currentDataTag() == QString("display unreachable"))
                env.insert("DISPLAY", freeDisplay);
        }
        env.insert("LPTTEST_QUIT_WHEN_SHOWN", "1"); // a window that starts ends once shown
        program.setProcessEnvironment(env);
        program.start(LPTTEST_PATH, arguments);
        QVERIFY(program.waitForFinished(30000));
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), status);
        QVERIFY2(QString(program.readAllStandardOutput()).contains(out), qPrintable(out));
        // Qt may warn first about the environment (XDG_RUNTIME_DIR, say).
        const QString stderrText = program.readAllStandardError();
        QVERIFY2(err.isEmpty() || stderrText.endsWith(err), qPrintable(stderrText));
        if (!display) // that one line and nothing else
            QCOMPARE(stderrText, err);
    }
};

QTEST_GUILESS_MAIN(ProgramTest)
#include "ProgramTest.moc"
