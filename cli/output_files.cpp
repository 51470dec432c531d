#include "cli/output_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "cli/gauge_job.h"

namespace {

// 0 when the file can be written (and, to be updated, read), else the errno that says why not. A file that
// does not exist yet needs a folder that exists and may be written.
int whyNotWritable(const std::string &file, bool updated) {
    struct stat status {};
    if (::stat(file.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) {
            return EISDIR;
        }
        return ::access(file.c_str(), updated ? R_OK | W_OK : W_OK) == 0 ? 0 : errno;
    }
    if (errno != ENOENT) {
        return errno;
    }
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    return ::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

}  // namespace

std::optional<QString> outputFileProblem(const CliOptions &options, const std::vector<GaugeTarget> &targets) {
    // read-config keeps the lines of an existing file that are not its own: it reads the file too.
    const std::pair<const QString &, bool> patterns[] = {{options.outputFile, true}, {options.csvFile, false}};
    for (const auto &[pattern, updated] : patterns) {
        if (pattern.isEmpty()) {
            continue;
        }
        for (const GaugeTarget &target : targets) {
            const QString file = perGaugeFileName(pattern, target);
            if (const int error = whyNotWritable(file.toStdString(), updated)) {
                return QStringLiteral("Cannot write the file %1: %2")
                    .arg(file, QString::fromLocal8Bit(std::strerror(error)));
            }
        }
    }
    return std::nullopt;
}
