// presvik-cli: the gauges from a shell. See presvik-cli --help and the manual page presvik-cli(1).
#include <QCoreApplication>
#include <cerrno>
#include <csignal>
#include <cstdio>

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

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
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
    return runCli(arguments, output, stop, settingsFileLocation());
}
