// Mollo's entry: the start-up steps that stand so far.

#include "platform/host/Folders.h"
#include "windows/CrashReport.h"
#include "windows/Files.h"
#include "windows/Options.h"
#include "windows/Settings.h"

#include <cstdio>

int main(int argc, char** argv) {
    using namespace zq::win;
    installCrashHooks();

    const Options options = parseOptions(commandLineArguments(argc, argv));

    const std::string base = orv::host::localDataFolder();
    const std::string folder = dataFolder(base);
    if (!folder.empty())
        orv::host::makeFolders(folder);
    const std::string settingsPath = dataFile(base, "settings.txt");

    Settings settings;
    if (auto text = readWholeFile(settingsPath, kSettingsFileCap))
        settings = parseSettings(*text);
    if (options.wallpaper)
        settings.wallpaper = true;

    std::printf("start: Mollo %s%s, settings in %s; the window and the drawing are not built yet.\n",
                options.scene.empty() ? settings.place.c_str() : options.scene.c_str(),
                options.wallpaper ? " as the live wallpaper" : "",
                settingsPath.empty() ? "(no per-user folder)" : settingsPath.c_str());

    saveSettings(settings, settingsPath);
    return 0;
}
