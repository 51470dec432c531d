// presvik-cli: the gauges from a shell. See presvik-cli --help and the manual page presvik-cli(1).
#include <QGuiApplication>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>

#include "cli/certificate_command.h"
#include "cli/cli_run.h"
#include "ports/settings_location.h"

namespace {

StopSignal *stopSignal = nullptr;

void requestStop(int) {
    if (stopSignal) {
        stopSignal->request();
    }
}

// False when the stream is closed at its other end.
bool writeTo(std::FILE *stream, const QByteArray &bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    return std::fflush(stream) == 0 || errno != EPIPE;
}

// The certificate command lays out PDFs, which needs Qt Gui's fonts: it alone gets a QGuiApplication, on the
// offscreen platform, since nothing is shown.
bool makesCertificates(int argc, char **argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    const auto *options = std::get_if<CliOptions>(&parsed);
    return options && options->command == QStringLiteral("certificate");
}

}  // namespace

int main(int argc, char **argv) {
    std::unique_ptr<QCoreApplication> application;
    if (makesCertificates(argc, argv)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("Presvik_Z408"));  // the settings folder of the window

    StopSignal stop;
    stopSignal = &stop;
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A reader that goes away (presvik-cli info | head -2) stops the command as Ctrl+C does, at the next exchange:
    // a death by SIGPIPE could leave a write to a gauge half done.
    std::signal(SIGPIPE, SIG_IGN);

    CliOutput output(
        [&stop](const QByteArray &b) {
            if (!writeTo(stdout, b)) {
                stop.request();
            }
        },
        [](const QByteArray &b) { writeTo(stderr, b); });
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    if (arguments == QStringList{QStringLiteral("--version")}) {
        writeTo(stdout, QByteArrayLiteral("presvik-cli " PRESVIK_VERSION "\n"));
        return 0;
    }
    return runCli(arguments, output, stop, settingsFileLocation(), certificateCommand);
}
