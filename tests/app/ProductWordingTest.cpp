/*
 * Checks that productWording puts the product's name wherever a text says "Orvane" and leaves the
 * rest, such as the {1} placeholder, as it was.
 */
#include "app/ProductWording.h"

#include <gtest/gtest.h>

namespace zq::win {
namespace {

TEST(ProductWording, EngineTextsNameTheProduct) {
    struct Case {
        std::string text;
        std::string worded;
    };
    const Case cases[] = {
        {"Windows would not make the program's window again (error {1}).  Start Orvane again.",
         "Windows would not make the program's window again (error {1}).  Start Mollo again."},
        {"Orvane needs Vulkan 1.3; Orvane found 1.2.", "Mollo needs Vulkan 1.3; Mollo found 1.2."},
        {"The graphics driver stopped.", "The graphics driver stopped."},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(productWording(c.text), c.worded) << c.text;
    // Compares the characters; EXPECT_EQ on two char pointers would compare addresses.
    EXPECT_STREQ(kProductName, "Mollo");
}

} // namespace
} // namespace zq::win
