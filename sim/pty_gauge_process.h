#pragma once

#include <QProcess>
#include <QStringList>
#include <string>

// presvik-gauge running on a pty for the lifetime of this object (tests, benchmarks).
class PtyGaugeProcess {
public:
    explicit PtyGaugeProcess(QString program) : program_(std::move(program)) {}

    // Starts the tool and waits for the pty path on its first line; false when it did not come.
    bool start(const QStringList &arguments) {
        process_.setProgram(program_);
        process_.setArguments(arguments);
        process_.start();
        if (!process_.waitForStarted(5000)) {
            return false;
        }
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(5000)) {
                return false;
            }
        }
        path_ = QString::fromLocal8Bit(process_.readLine()).trimmed().toStdString();
        return !path_.empty();
    }
    ~PtyGaugeProcess() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(5000)) {
                process_.kill();
                process_.waitForFinished(5000);
            }
        }
    }
    const std::string &path() const { return path_; }
    QProcess &process() { return process_; }

private:
    QString program_;
    QProcess process_;
    std::string path_;
};
