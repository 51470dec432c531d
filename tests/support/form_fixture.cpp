/*
 * Sets up a window test: files in a temporary folder, one catalogued port and a bus whose lines
 * lead to the simulated gauge. The window itself is built at the first call of form(), so
 * settings, page building and gauge type can be chosen before it. The bus asks portResolver at
 * each lookup, so a test can replace it later.
 */
#include "tests/support/form_fixture.h"

#include <QFile>
#include <QProgressBar>

#include "gauge/number_format.h"
#include "sim/gauge_model.h"
#include "tests/support/forwarding_line.h"

FormFixture::FormFixture()
    : gauge(gaugePreset(4)),
      portResolver([this](int port) { return devicePathOf(catalog, port); }),
      bus(
          clock, [this](int port) { return portResolver(port); },
          [this](const std::string &) -> std::unique_ptr<SerialLine> {
              lines_.push_back(std::make_unique<SimulatedLine>(gauge, &clock));
              line = lines_.back().get();
              line->faults = lineFaults;
              return std::make_unique<ForwardingLine>(*line);
          }) {
    settingsFile = (dir.path() + QStringLiteral("/TarnKonfig.ini")).toStdString();
    backupFolder = (dir.path() + QStringLiteral("/backups")).toStdString();
    recordsDatabase = dir.path() + QStringLiteral("/records.sqlite");
    catalog.entries = {{QStringLiteral("Serial3"), QStringLiteral("COM3"), "/dev/simulated3"}};
    setDecimalSeparator(QChar('.'));
}

FormFixture::~FormFixture() {
    // The window holds a pointer to the bus, so it goes first.
    form_.reset();
    bus.CloseComPort();  // while the lines it forwards to still exist
}

void FormFixture::useGauge(int deviceType) {
    gauge.model() = gaugePreset(deviceType);
}

void FormFixture::writeSettings(const QByteArray &bytes) {
    QFile file(QString::fromStdString(settingsFile.string()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray FormFixture::readSettings() const {
    QFile file(QString::fromStdString(settingsFile.string()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TForm1 &FormFixture::form() {
    if (!form_) {
        form_ = std::make_unique<TForm1>(
            FormEnvironment{&host, &bus, &catalog, settingsFile, backupFolder, recordsDatabase}, pageBuilding);
        QObject::connect(form_.get(), &TForm1::statusTextChanged, [this](const QString &t) { statusTexts << t; });
        QObject::connect(form_->ProgressBar, &QProgressBar::valueChanged, [this](int v) { progress.push_back(v); });
        // Also drops the texts of an earlier window when a test destroys it and builds another;
        // progress is not cleared.
        statusTexts.clear();
    }
    return *form_;
}

void FormFixture::selectPort(int port) {
    // Entry 0 of the list stands for COM1.
    form().ComboBoxComPort->setCurrentIndex(port - 1);
}

std::vector<std::pair<int, int>> FormFixture::requests() const {
    std::vector<std::pair<int, int>> out;
    for (const TrafficEntry &e : gauge.traffic()) {
        // Address, function and CRC make four bytes, so a longer request has an item at index 2.
        // Function 48 is the exception: its six-byte form carries two further bytes that are no
        // item.
        const bool hasItem = e.request.size() > 4 && e.request[1] != 48;
        out.emplace_back(e.request.size() > 1 ? e.request[1] : -1, hasItem ? e.request[2] : -1);
    }
    return out;
}
