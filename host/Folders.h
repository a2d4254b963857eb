#pragma once
// The system's answers about folders, as the program asks them: the user's local data folder
// (the known folder the per-user folder lives under) and the running executable's path.
// Any thread.

#include <string>

namespace orv::host {

// $XDG_DATA_HOME when set and absolute, else $HOME/.local/share; empty when neither is known.
std::string localDataFolder();

// The running executable's path (from /proc/self/exe); empty when the system will not say.
std::string executablePath();

// Makes the folder and any missing parents; true when it exists afterwards.
bool makeFolders(const std::string& path);

} // namespace orv::host
