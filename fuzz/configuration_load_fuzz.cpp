// Loading arbitrary bytes as a configuration file into the window: never a crash, and nothing goes to a
// gauge (no port is opened by a load).
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

#include "buslink/bus_link.h"
#include "buslink/clock.h"
#include "buslink/serial_line.h"
#include "ports/port_catalog.h"
#include "window/null_host.h"
#include "window/tform1.h"

namespace {

class NoPorts : public PortCatalog {
public:
    std::vector<PortEntry> ports() override { return {}; }
};

class NoWait : public Clock {
public:
    void sleep(int) override {}
    std::int64_t nowMs() const override { return 0; }
};

struct World {
    World() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = new QApplication(argc, argv);
        form = new TForm1(FormEnvironment{&host, &bus, &catalog, dir.filePath("TarnKonfig.ini").toStdString(),
                                          dir.filePath("backups").toStdString()});
    }
    int argc = 1;
    char name[8] = "fuzz";
    char *argv[2] = {name, nullptr};
    QApplication *app = nullptr;
    NullHost host;
    NoPorts catalog;
    NoWait clock;
    // Loading a file never talks to a gauge.
    BusLink bus{clock, [](int) { return std::optional<std::string>(); },
                [](const std::string &) -> std::unique_ptr<SerialLine> { std::abort(); }};
    QTemporaryDir dir;
    TForm1 *form = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static World world;
    const QString path = world.dir.filePath("input.Tarn");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        std::abort();
    }
    file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    file.close();
    world.form->LoadConfigurationFile(path);
    if (world.form->PortOpen) {
        std::abort();
    }
    return 0;
}
