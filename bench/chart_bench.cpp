// A day of live monitoring (345 600 ticks at four a second) fed to the live chart and to a recording as fast as
// they go, the chart redrawn every forty ticks: the time per tick, the time of one redraw at the end (as each
// tick of monitoring makes one), and the resident memory before and after.
// Usage: presvik-bench-chart [--ticks N]

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtCharts/QChartView>
#include <cmath>
#include <cstdio>
#include <string>

#include "bench/process_figures.h"
#include "buslink/device_data_map.h"
#include "gauge/live_recording.h"
#include "window/chart_window.h"

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    long ticks = 345600;
    if (argc == 3 && std::string(argv[1]) == "--ticks") {
        ticks = std::max(1L, std::atol(argv[2]));
    }
    ChartWindow chart;
    chart.setChannels(ChannelBit::P1 | ChannelBit::P2 | ChannelBit::Tob1 | ChannelBit::Tob2 | ChannelBit::T);
    chart.show();
    QApplication::processEvents();
    QTemporaryDir dir;
    LiveRecording recording;
    QString error;
    if (!recording.start(dir.filePath(QStringLiteral("day.csv")), error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const long residentBefore = residentKiB();
    const double start = static_cast<double>(QDateTime::currentMSecsSinceEpoch());
    LiveValues live;
    QElapsedTimer timer;
    timer.start();
    for (long i = 0; i < ticks; ++i) {
        for (std::size_t c = 0; c < live.channels.size(); ++c) {
            live.channels[c].value = static_cast<float>(c * 10 + std::sin(static_cast<double>(i) / 500.0));
        }
        const double ms = start + static_cast<double>(i) * 250.0;
        chart.addTick(ms, live);
        if (!recording.append(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms)), i * 0.25, live, 0x3E, error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        if (i % 40 == 0) {
            QApplication::processEvents();  // the chart redraws every ten seconds of data
        }
    }
    const double feedMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    // One redraw as a tick of monitoring makes it, with the last hour shown and with everything kept.
    const auto redraw = [&](int span) {
        chart.SpanBox->setCurrentIndex(span);
        timer.restart();
        chart.refresh();
        chart.ChartView->grab();
        return static_cast<double>(timer.nsecsElapsed()) / 1e6;
    };
    const double hourMs = redraw(2);
    const double allMs = redraw(3);
    const long residentAfter = residentKiB();
    std::printf("chart ticks: %ld\n", ticks);
    std::printf("chart and recording time per tick us: %.1f\n", 1000.0 * feedMs / static_cast<double>(ticks));
    std::printf("chart points kept per channel: %zu\n", chart.series().size(0));
    std::printf("chart redraw of the last hour ms: %.1f\n", hourMs);
    std::printf("chart redraw of everything kept ms: %.1f\n", allMs);
    std::printf("recorded rows: %lld\n", recording.rows());
    std::printf("resident memory before KiB: %ld\n", residentBefore);
    std::printf("resident memory after KiB: %ld\n", residentAfter);
    std::printf("resident memory growth MiB: %.1f\n", static_cast<double>(residentAfter - residentBefore) / 1024.0);
    return 0;
}
