// Menu View: the live chart, the traffic monitor, the recording of live values into a CSV file, and the bench of
// the simulated gauges.
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>

#include "buslink/clock.h"
#include "window/chart_module.h"
#include "window/host.h"
#include "window/live_chart.h"
#include "window/simulated_bench_window.h"
#include "window/tform1.h"
#include "window/traffic_window.h"

void TForm1::ViewChartClick() {
    if (Chart == nullptr) {
        QString error;
        Chart = makeLiveChart(this, error);
        if (Chart == nullptr) {
            env_.host->showMessage(QStringLiteral("The chart cannot be shown: %1").arg(error));
            return;
        }
        Chart->setChannels(ChannelMask);
        Chart->recordRequested = [this] { RecordClick(); };
        Chart->exportRequested = [this] { ExportChartClick(); };
    }
    QWidget *window = Chart->chartWindow();
    window->show();
    window->raise();
    window->activateWindow();
}

void TForm1::ViewTrafficClick() {
    if (Traffic == nullptr) {
        Traffic = new TrafficWindow(*env_.bus, this);
        connect(Traffic, &TrafficWindow::saveRequested, this, [this] { SaveTrafficClick(); });
    }
    Traffic->show();
    Traffic->raise();
    Traffic->activateWindow();
}

void TForm1::ViewBenchClick() {
    if (BenchWindow == nullptr) {
        BenchWindow = new SimulatedBenchWindow(*env_.simulatedBench, this);
    }
    BenchWindow->show();
    BenchWindow->raise();
    BenchWindow->activateWindow();
}

void TForm1::RecordClick() {
    const std::optional<QString> fileName = env_.host->askSaveFileName(
        {QStringLiteral("Record live values"), QStringLiteral("CSV file (*.csv)"), QStringLiteral("csv"), QString()});
    if (!fileName) {
        return;
    }
    QString error;
    if (!recording_.start(*fileName, error)) {
        env_.host->showMessage(error);
    }
    showRecordingState();
}

void TForm1::ExportChartClick() {
    const std::optional<QString> fileName = env_.host->askSaveFileName(
        {QStringLiteral("Export the chart"), QStringLiteral("PNG picture (*.png);;SVG drawing (*.svg)"),
         QStringLiteral("png"), QString()});
    QString error;
    if (fileName && !Chart->exportTo(*fileName, error)) {
        env_.host->showMessage(error);
    }
}

void TForm1::SaveTrafficClick() {
    const std::optional<QString> fileName = env_.host->askSaveFileName(
        {QStringLiteral("Save the traffic"), QStringLiteral("Text file (*.txt)"), QStringLiteral("txt"), QString()});
    if (!fileName) {
        return;
    }
    QFile file(*fileName);
    const QByteArray text = Traffic->shownText().toUtf8();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size() || !file.flush()) {
        env_.host->showMessage(QStringLiteral("Cannot write the file %1").arg(*fileName));
    }
}

void TForm1::watchLiveValues(const LiveValues &live) {
    const QDateTime now = QDateTime::currentDateTime();
    if (Chart != nullptr) {
        Chart->addTick(static_cast<double>(now.toMSecsSinceEpoch()), live);
    }
    if (recording_.active()) {
        // The seconds count from the first recorded tick, however long before it the recording was started.
        const std::int64_t nowMs = env_.bus->clock().nowMs();
        if (recording_.rows() == 0) {
            recordingStartMs_ = nowMs;
        }
        const double seconds = static_cast<double>(nowMs - recordingStartMs_) / 1000.0;
        QString error;
        if (!recording_.append(now, seconds, live, ChannelMask, error)) {
            // Monitoring goes on without the recording; the message waits until this tick has ended.
            QTimer::singleShot(0, this, [this, error] { env_.host->showMessage(error); });
        }
        showRecordingState();
    }
}

void TForm1::stopRecording() {
    if (recording_.active()) {
        recording_.stop();
        showRecordingState();
    }
}

void TForm1::showRecordingState() {
    if (recording_.fileName().isEmpty()) {
        return;
    }
    const QString name = QFileInfo(recording_.fileName()).fileName();
    RecordingLabel->setText(recording_.active()
                                ? QStringLiteral("Recording %1: %2 rows").arg(name).arg(recording_.rows())
                                : QStringLiteral("Recorded %1: %2 rows").arg(name).arg(recording_.rows()));
}
