#pragma once

#include <filesystem>

// "TarnKonfig.ini" beside the executable when that folder is writable, else in the user's configuration folder.
std::filesystem::path settingsFileLocation();
