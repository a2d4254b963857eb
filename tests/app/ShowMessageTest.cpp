// showMessage passes its texts on whole when they are well-formed UTF-8, and as empty texts when
// the system's box could not take them (ZQ_MESSAGES=stderr makes the box a line to read back).

#include "app/ShowMessage.h"

#include "host/Environment.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace zq::win {
namespace {

using mollo::test::readFile;
using mollo::test::TempFolder;

TEST(ShowMessage, IllFormedTextsShowAsEmpty) {
    struct Case {
        const char* name;
        std::string title;
        std::string text;
        std::string line;
    };
    const Case cases[] = {
        {"well-formed", "Mollo cannot draw", "Vulkan \u2022 1.3 \U0001F600", "Mollo cannot draw: Vulkan \u2022 1.3 \U0001F600\n"},
        {"a stray byte", "Mollo", "a\xff", "Mollo: \n"},
        {"a lone continuation byte", "Mollo", "\x80", "Mollo: \n"},
        {"an overlong zero", "Mollo", "\xC0\x80", "Mollo: \n"},
        {"a surrogate", "Mollo", "\xED\xA0\x80", "Mollo: \n"},
        {"beyond U+10FFFF", "Mollo", "\xF4\x90\x80\x80", "Mollo: \n"},
        {"cut short", "Mollo", "ok \xE2\x82", "Mollo: \n"},
        {"an ill-formed title", "\xFE", "text", ": text\n"},
        {"empty", "", "", ": \n"},
    };
    const TempFolder temp;
    ASSERT_TRUE(orv::host::setEnvironment("ZQ_MESSAGES", "stderr"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = temp.file("stderr.txt");
        const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(file, 0);
        const int kept = ::dup(2);
        ::dup2(file, 2);
        ::close(file);
        showMessage(0, c.title, c.text, kMessageIconError);
        ::dup2(kept, 2);
        ::close(kept);
        EXPECT_EQ(readFile(path), c.line);
    }
    orv::host::removeEnvironment("ZQ_MESSAGES");
}

} // namespace
} // namespace zq::win
