#pragma once
// Whether the computer runs on battery, read from the kernel's power-supply folders. Any thread.

#include <string>

namespace orv::win {

// True when a mains supply exists and none is online (without one: a battery discharges), or the
// platform's power profile saves energy ("low-power"). False when neither can be read.
bool onBattery(const std::string& powerSupplies = "/sys/class/power_supply",
               const std::string& powerProfile = "/sys/firmware/acpi/platform_profile");

} // namespace orv::win
