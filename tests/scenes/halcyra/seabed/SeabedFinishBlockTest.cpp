// The final draw's block as its two shaders read it: every field at the offset the processor writes
// it to. A field the shaders place further on reads past the 32 bytes handed over (a vec2 after
// five floats starts at 24 in this layout, which left the snow's fade at 32, read as nothing, and
// the marine snow unseen). Read from the compiled shaders by spirv-cross's reflection.
#include "scenes/halcyra/seabed/RaysScene.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>

namespace {

std::string reflection(const std::string& entry)
{
    const std::string command = std::string("spirv-cross '") + MOLLO_SHADER_FOLDER + "/" + entry + ".spv' --reflect 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    char buffer[4096];
    while (pipe && fread(buffer, 1, sizeof buffer, pipe.get()) > 0)
        out.append(buffer);
    return out;
}

// The offset spirv-cross gives the block member of that name, or -1.
long offsetOf(const std::string& json, const std::string& member)
{
    std::smatch m;
    const std::regex field("\"name\" : \"" + member + "\",\\s*\"type\" : \"[a-z0-9]+\",\\s*\"offset\" : ([0-9]+)");
    return std::regex_search(json, m, field) ? std::stol(m[1]) : -1;
}

TEST(SeabedFinishBlock, BothShadersReadEachFieldWhereItIsWritten)
{
    struct Field {
        const char* name;
        size_t offset;
    };
    const Field fields[] = {{"size", offsetof(zq::SeabedFinish, width)},
                            {"glow", offsetof(zq::SeabedFinish, glow)},
                            {"focal", offsetof(zq::SeabedFinish, lineScale)},
                            {"pixelScale", offsetof(zq::SeabedFinish, pixelScale)},
                            {"inkWidth", offsetof(zq::SeabedFinish, inkWidth)},
                            {"inkHeight", offsetof(zq::SeabedFinish, inkHeight)},
                            {"fade", offsetof(zq::SeabedFinish, fade)}};
    for (const char* entry : {"xkSeabedSnowVertex", "xkSeabedFinishCornersVertex"}) {
        const std::string json = reflection(entry);
        ASSERT_FALSE(json.empty()) << entry << ": no reflection (is spirv-cross installed?)";
        for (const Field& f : fields)
            EXPECT_EQ(offsetOf(json, f.name), static_cast<long>(f.offset)) << entry << ", " << f.name;
    }
}

} // namespace
