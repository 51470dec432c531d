#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <mutex>

// stdout and stderr of presvik-cli, shared by the threads of several gauges: whole lines, one at a time. Lines
// on stdout carry the gauge's label when several gauges run; a line on stderr always names its gauge.
class CliOutput {
public:
    using Sink = std::function<void(const QByteArray &)>;
    CliOutput(Sink out, Sink err) : out_(std::move(out)), err_(std::move(err)) {}

    void setLabelled(bool labelled) { labelled_ = labelled; }
    void line(const QString &label, const QString &text);
    void error(const QString &label, const QString &text);
    // A line of its own on stderr, such as a usage error.
    void message(const QString &text);
    // Text as it is, on stdout (a JSON document).
    void document(const QByteArray &bytes);

private:
    std::mutex mutex_;
    Sink out_;
    Sink err_;
    bool labelled_ = false;
};

// Numbers as every command writes them.
// Zero, gain and the zero key: five decimals, the locale's decimal separator.
QString adjustFactorText(float value);
// A time of whole seconds as H:MM:SS, as leak-stop takes it.
QString hoursMinutesSeconds(int seconds);
// The leak time a gauge counts, in seconds, as H:MM:SS cut to whole seconds as the Leak page cuts it; "---" for
// a value that is no such time.
QString leakTimeText(float seconds);
