// What the software graphics, which trace no rays, answer for real: the scene's refusal naming
// them, the structure maker's input checks with their numbered labels, its refused traced scenes,
// and the device's ray-query answer with and without a maker attached.

#include "render/vulkan/context/GraphicsChoice.h"
#include "render/vulkan/rays/MakeStructureMaker.h"
#include "tests/render/vulkan/rays/RayRig.h"

namespace {

using orv::vulkan::VulkanRayScene;

// Leaves the capabilities as the software device reported them, so refusals come from the real
// answer.
class Refusals : public orv::vulkan::test::RayFixture {
protected:
    Refusals() : RayFixture(false) {}
};

// Goes through both reasons for a refusal: first graphics that do not offer ray query, then
// graphics that offer it to a device made without it.
TEST_F(Refusals, ASceneNeedsRayQueryAndSaysWhyTheseGraphicsLackIt) {
    const orv::vulkan::Capabilities& caps = device->capabilities();
    // The sentences below hold only on graphics without ray query, so another driver stops the
    // test here.
    ASSERT_FALSE(caps.rayQueryOffered);
    ASSERT_NE(caps.name.find("llvmpipe"), std::string::npos);

    // Filled beforehand to show that a refusal replaces the text and does not add to it.
    std::string error = "left over";
    EXPECT_FALSE(VulkanRayScene::make(*device, 4, error));
    EXPECT_EQ(error, "A ray-traced scene cannot be made: it needs Vulkan's ray query (the extensions "
                     "VK_KHR_acceleration_structure, VK_KHR_ray_query and VK_KHR_deferred_host_operations, with the "
                     "features accelerationStructure, rayQuery, bufferDeviceAddress and shaderInt64), which " +
                         caps.name +
                         "'s driver does not offer, so an effect that traces rays cannot be drawn on these graphics.  "
                         "The remedy is the graphics card maker's newest driver; every card this version names as "
                         "its least traces rays (docs/windows/README.md, section 12).");

    // Graphics that offer it to a device made without it are told apart.
    context->capabilities.rayQueryOffered = true;
    // Only the offer was changed; the device's own `rayQuery` is still false, so the making is
    // refused again with the other reason.
    EXPECT_FALSE(VulkanRayScene::make(*device, 4, error));
    EXPECT_EQ(error, "A ray-traced scene cannot be made: it needs " + orv::vulkan::explainNoRayQuery(caps.name, true) +
                         ".");
    // The expected sentence above comes from the engine's own function, so this checks separately
    // that it names the option to set.
    EXPECT_NE(error.find("DeviceOptions::useRayQuery"), std::string::npos);
    EXPECT_TRUE(refusals().empty()); // the scene's sentence is for its caller to report
}

// Bad input gets the input's refusal although these graphics would refuse any structure, which
// shows that the input is checked first. Refused calls use up numbers too: the good input is
// number 1 and, after three bad ones, number 5.
TEST_F(Refusals, TheMakerChecksItsInputBeforeTheGraphicsAndNumbersEveryCall) {
    std::unique_ptr<orv::vulkan::StructureMaker> maker = orv::vulkan::makeStructureMaker(*device);
    const std::string noRays = "A ray-traced scene cannot be made: it needs " +
                               orv::vulkan::explainNoRayQuery(device->capabilities().name, false) + ".";
    // Nine floats are three whole points. Ten floats and four corners are no multiple of three,
    // and an empty corner list is refused even though 0 is one.
    const std::vector<float> nine(9, 0.0f), ten(10, 0.0f);
    const std::vector<uint32_t> three{0, 1, 2}, four{0, 1, 2, 0}, none;
    // The cases hold references, so the vectors above must outlive them.
    struct Case {
        const std::vector<float>& points;
        const std::vector<uint32_t>& corners;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {nine, three, "the door's ray structure 1 was not made: " + noRays},
        {ten, three,
         "the door's ray structure 2 was given 10 floats of points and 3 corners: not whole points and whole "
         "triangles, so it was not made.  This is a fault in the program."},
        {nine, four,
         "the door's ray structure 3 was given 9 floats of points and 4 corners: not whole points and whole "
         "triangles, so it was not made.  This is a fault in the program."},
        {nine, none,
         "the door's ray structure 4 was given 9 floats of points and 0 corners: not whole points and whole "
         "triangles, so it was not made.  This is a fault in the program."},
        {nine, three, "the door's ray structure 5 was not made: " + noRays},
    };
    for (const Case& c : cases) {
        // Cleared before each call, so the comparison also shows that a call reports exactly one
        // refusal.
        clearMessages();
        EXPECT_FALSE(maker->make(c.points, c.corners));
        EXPECT_EQ(refusals(), std::vector<std::string>{c.refusal});
    }

    clearMessages();
    // Traced scenes carry no number in their refusal.
    EXPECT_FALSE(maker->makeTracedScene(4));
    EXPECT_EQ(refusals(), std::vector<std::string>{"A ray-traced scene for an effect was not made: " + noRays});
}

TEST_F(Refusals, TheDeviceForwardsToTheMakerAndHasRayQueryOnlyWithBoth) {
    std::unique_ptr<orv::vulkan::StructureMaker> maker = orv::vulkan::makeStructureMaker(*device);
    // The device gets a plain pointer while the test keeps ownership. The maker is a local and
    // dies before TearDown destroys the device, so it is detached below.
    device->attachStructures(maker.get());
    EXPECT_FALSE(device->hasRayQuery()); // the graphics do not trace rays
    const float points[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const uint32_t corners[3] = {0, 1, 2};
    EXPECT_FALSE(device->createRayStructure(points, corners));
    EXPECT_FALSE(device->createTracedScene(2));
    const std::vector<std::string> seen = refusals();
    ASSERT_EQ(seen.size(), 2u);
    // Searching backwards from position 0 can only match at the start, so this is a test for the
    // prefix.
    EXPECT_EQ(seen[0].rfind("the door's ray structure 1 was not made: A ray-traced scene cannot be made: ", 0), 0u);
    EXPECT_EQ(seen[1].rfind("A ray-traced scene for an effect was not made: A ray-traced scene cannot be made: ", 0),
              0u);

    // Both halves are tried in turn: with the maker attached, the flag alone turns the answer to
    // true, and detaching the maker turns it back although the flag is still set.
    context->capabilities.rayQuery = true;
    EXPECT_TRUE(device->hasRayQuery());
    device->attachStructures(nullptr);
    EXPECT_FALSE(device->hasRayQuery());
    // Put back, so that teardown meets the capabilities the device was made with.
    context->capabilities.rayQuery = false;
}

} // namespace
