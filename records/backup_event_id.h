#pragma once

#include <QString>
#include <filesystem>
#include <optional>

// The key of the "backup-kept" event of a backup file, made of the file's content and name: the event the recorder
// writes when the backup is kept and the one an import of the file makes are one, recorded once. nullopt when
// the file cannot be read.
std::optional<QString> backupEventId(const std::filesystem::path &path);
