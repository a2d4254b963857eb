// Built-in functions registered through the device land in its own shader library.

#include "tests/render/vulkan/device/DeviceFixture.h"
#include "tests/render/vulkan/support/ShaderFixtures.h"

#include "render/vulkan/shaders/BuiltinShaders.h"

#include <string>

namespace {

using mollo::test::asBytes;
using mollo::test::fixtureWords;

// Adds nothing to the device fixture but a name for the test; the device and its inner face, impl,
// come from the base.
class BuiltinShader : public mollo::test::DeviceFixture {};

TEST_F(BuiltinShader, IsHeldByTheDevicesLibraryOnceAndKeepsItsName) {
    const std::vector<uint32_t> shadow = fixtureWords("fx_shadow");
    std::vector<uint32_t> other = shadow;
    other[2] ^= 1; // another generator word: the same function, other words
    std::string error;

    ASSERT_TRUE(orv::vulkan::addBuiltinShader(*device, "fx_shadow", asBytes(shadow), error)) << error;
    // Adding the same words under the same name again succeeds, so a caller may repeat it. Other
    // words under a name in use are refused, as the next call shows.
    EXPECT_TRUE(orv::vulkan::addBuiltinShader(*device, "fx_shadow", asBytes(shadow), error)) << error;
    EXPECT_FALSE(orv::vulkan::addBuiltinShader(*device, "fx_shadow", asBytes(other), error));
    EXPECT_EQ(error, "the program's own shader 'fx_shadow' has the name of another module already in use; a "
                     "built-in function's name must be its own (they begin orv)");

    // The refused call left its sentence in the string, so it is emptied before the next one. The
    // library must still hold the words that came first, untouched by the refusal.
    error.clear();
    const auto held = impl->shaderLibrary().loadFunction("fx_shadow", error);
    ASSERT_TRUE(held) << error;
    EXPECT_EQ(held->words, shadow);

    // The spaces make the name invalid, whatever the words are.
    EXPECT_FALSE(orv::vulkan::addBuiltinShader(*device, "not a name", asBytes(shadow), error));
    EXPECT_EQ(error, "'not a name' is not a shader function's name (letters, digits and _ only)");
}

} // namespace
