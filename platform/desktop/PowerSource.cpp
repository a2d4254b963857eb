/*
 * Reads one-line status files and folds them into a single yes or no: the power profile is asked
 * first, then every supply folder is tallied before deciding.
 */
#include "platform/desktop/PowerSource.h"

#include <filesystem>
#include <fstream>

namespace orv::win {
namespace {

// A line of a small file, without its line end; empty when it cannot be read.
std::string firstLine(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    // An unreadable file looks like an empty line, which matches none of the words compared below.
    if (!in || !std::getline(in, line)) return {};
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

} // namespace

bool onBattery(const std::string& powerSupplies, const std::string& powerProfile) {
    if (firstLine(powerProfile) == "low-power") return true; // the energy saver
    std::error_code error;
    bool mainsSeen = false, mainsOnline = false, discharging = false;
    for (const auto& entry : std::filesystem::directory_iterator(powerSupplies, error)) {
        const std::string type = firstLine(entry.path() / "type");
        if (type == "Mains") {
            mainsSeen = true;
            // One online supply is enough; an unreadable state counts as offline.
            mainsOnline = mainsOnline || firstLine(entry.path() / "online") == "1";
        } else if (type == "Battery") {
            discharging = discharging || firstLine(entry.path() / "status") == "Discharging";
        }
    }
    if (error) return false;
    // Mains outranks the battery: online "1" with a "Discharging" battery gives false.
    return mainsSeen ? !mainsOnline : discharging;
}

} // namespace orv::win
