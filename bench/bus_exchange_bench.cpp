// Times every bus function through the real serial backend against presvik-gauge paced at 9600 baud and
// prints, per function, the time of one exchange as a ratio to its wire time plus the 1 ms pre-write wait.
// Usage: presvik-bench-bus [--exchanges N]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "buslink/bus_link.h"
#include "buslink/device_data_map.h"
#include "buslink/event_loop_clock.h"
#include "sim/pty_gauge_process.h"

namespace {

// The lengths leave out the two bytes that wireMs adds to each frame, and call returns 0 when the
// exchange succeeded.
struct Subject {
    const char *name;
    int requestLength;
    int answerLength;
    std::function<BusResult()> call;
};

// A byte takes ten bit times on the line: a start bit, eight data bits and a stop bit.
constexpr double kBitsPerByte = 10.0;
constexpr double kBaud = 9600.0;
constexpr double kPreWriteWaitMs = 1.0;

// F30 sends 3 + 2 bytes and gets 6 + 2 back: 13 bytes are 130 bits, 13.54 ms at 9600 baud, and the
// wait makes it 14.54 ms.
double wireMs(const Subject &s) {
    return ((s.requestLength + 2) + (s.answerLength + 2)) * kBitsPerByte / kBaud * 1000.0 + kPreWriteWaitMs;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    int exchanges = 40;
    if (argc == 3 && std::strcmp(argv[1], "--exchanges") == 0) {
        // atoi gives 0 for text that is no number; at least one exchange keeps the mean below from
        // dividing by zero.
        exchanges = std::max(1, std::atoi(argv[2]));
    }

    PtyGaugeProcess gauge(QStringLiteral(PRESVIK_GAUGE_PATH));
    if (!gauge.start({"--type", "4", "--pace"})) {
        std::fprintf(stderr, "presvik-gauge did not start\n");
        return 1;
    }
    const std::string path = gauge.path();
    EventLoopClock clock;
    // The lookup ignores the port number, so port 1 opened below is the pty of the gauge just
    // started.
    BusLink bus(clock, [path](int) { return std::optional<std::string>(path); });
    if (bus.OpenComPort(1, 200, 9600) != 0) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        return 1;
    }

    std::uint8_t b[6];
    float real = 0;
    std::int32_t serial = 0;
    const std::uint8_t a = kDeviceBusAddress;
    // The calls capture bus and the result variables by reference, so those must outlive this
    // list; the values read are thrown away.
    const std::vector<Subject> subjects{
        {"F30", 3, 6, [&] { return bus.BusF30(a, Coefficient::PressureRangeMax, real); }},
        {"F31", 7, 3, [&] { return bus.BusF31(a, Coefficient::AdjustGain, 1.0F); }},
        {"F48", 2, 8, [&] { return bus.BusF48(a, b[0], b[1], b[2], b[3], b[4], b[5]); }},
        {"F48WithCode", 4, 8, [&] { return bus.BusF48WithCode(a, b[0], b[1], b[2], b[3], b[4], b[5]); }},
        {"F69", 2, 6, [&] { return bus.BusF69(a, serial); }},
        {"F73", 3, 7, [&] { return bus.BusF73(a, Channel::P1, real, b[0]); }},
        {"F95", 7, 3, [&] { return bus.BusF95(a, kCommandTakeAdjust, 0.0F); }},
        {"F100", 3, 7, [&] { return bus.BusF100(a, ConfigIndex::Display, b[0], b[1], b[2], b[3], b[4]); }},
        {"F101", 8, 3, [&] { return bus.BusF101(a, ConfigIndex::Display, 0, 0x7F, 0x1F, 0, 20); }},
    };

    int failures = 0;
    for (const Subject &s : subjects) {
        s.call();  // warm-up
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < exchanges; ++i) {
            // A failed exchange still adds its time to the mean, so the ratios describe whole
            // exchanges only when the failure count is 0.
            failures += s.call() != 0 ? 1 : 0;
        }
        const double measuredMs = static_cast<double>(timer.nsecsElapsed()) / 1e6 / exchanges;
        std::printf("%s exchange ms: %.3f\n", s.name, measuredMs);
        std::printf("%s wire ms: %.3f\n", s.name, wireMs(s));
        std::printf("%s exchange ratio: %.3f\n", s.name, measuredMs / wireMs(s));
    }
    std::printf("failed exchanges: %d\n", failures);
    return failures == 0 ? 0 : 1;
}
