#pragma once

// The exit statuses of presvik-cli; of several gauges the highest counts.
namespace ExitStatus {
constexpr int Done = 0;
constexpr int Usage = 1;
constexpr int PortNotOpened = 2;
constexpr int NoAnswer = 3;       // the gauge did not answer or answered wrongly
constexpr int InputRefused = 4;   // wrong device type, a value out of range, a file that is no configuration file
constexpr int NotVerified = 5;    // reading back after a write found other values
constexpr int Interrupted = 130;  // Ctrl+C, SIGTERM or a closed standard output stopped the command
// gauges, history, records: the records database cannot be read or written; events wait on this PC
constexpr int RecordsUnavailable = 6;
// calibrate: the gauge does not conform (as left when adjusted, else as found)
constexpr int NotConforming = 7;
}  // namespace ExitStatus
