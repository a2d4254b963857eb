// The activity board: claiming slots, the shared seventeenth slot, the joined report within a
// caller's buffer, and release when a thread ends.

#include "render/vulkan/driver/ActivitySlots.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace orv::vulkan::detail;

namespace {

std::string describe(size_t size) {
    std::string buffer(size + 1, '#');
    describeActivities(buffer.data(), size);
    return buffer.substr(0, buffer.find('\0'));
}

// A thread that claims its slot as it starts and then runs what it is given, until destroyed.
class SlotHolder {
public:
    SlotHolder() : thread_([this] { loop(); }) {
        run([] { describe(1); });
    }
    ~SlotHolder() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    void run(std::function<void()> job) {
        std::unique_lock lock(mutex_);
        job_ = std::move(job);
        wake_.notify_all();
        wake_.wait(lock, [this] { return !job_; });
    }
    uint32_t slot() {
        uint32_t s = 0;
        run([&] { s = activitySlotOfThisThread(); });
        return s;
    }
    void setText(std::string text) {
        run([&] { setActivityText(text); });
    }
    std::string describeHere(size_t size) {
        std::string result;
        run([&] { result = describe(size); });
        return result;
    }

private:
    void loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || job_; });
            if (job_) {
                job_();
                job_ = nullptr;
                wake_.notify_all();
                continue;
            }
            return;
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::function<void()> job_;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace

TEST(ActivitySlots, SmallBuffersAndAnEmptyBoard) {
    char buffer[4] = {'x', 'y', 'z', 0};
    describeActivities(buffer, 0);
    EXPECT_STREQ(buffer, "xyz");
    describeActivities(buffer, 1);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[1], 'y');
    EXPECT_EQ(describe(512), "");
}

TEST(ActivitySlots, OtherThreadsTextsAreJoinedInSlotOrder) {
    std::vector<std::unique_ptr<SlotHolder>> holders;
    for (int i = 0; i < 6; ++i)
        holders.push_back(std::make_unique<SlotHolder>());
    for (size_t i = 1; i < holders.size(); ++i)
        EXPECT_LT(holders[i - 1]->slot(), holders[i]->slot());
    // Written out of order; read in slot order.
    holders[5]->setText("b");
    holders[2]->setText("a");

    const std::pair<size_t, std::string> cases[] = {
        {512, "a, b"}, {5, "a, b"}, {4, "a, "}, {3, "a,"}, {2, "a"}, {1, ""},
    };
    for (const auto& [size, expected] : cases)
        EXPECT_EQ(describe(size), expected) << size;

    // A thread with a text of its own reads only that, cut to 95 characters and to the buffer.
    holders[0]->setText(std::string(200, 'm'));
    EXPECT_EQ(holders[0]->describeHere(512), std::string(95, 'm'));
    EXPECT_EQ(holders[0]->describeHere(10), std::string(9, 'm'));
    EXPECT_EQ(describe(512), std::string(95, 'm') + ", a, b");
}

TEST(ActivitySlots, TheSeventeenthThreadSharesTheLastSlot) {
    std::vector<std::unique_ptr<SlotHolder>> holders;
    std::set<uint32_t> owned;
    while (holders.size() < 17) {
        holders.push_back(std::make_unique<SlotHolder>());
        const uint32_t slot = holders.back()->slot();
        if (slot == kSharedActivitySlot)
            break;
        EXPECT_LT(slot, 16u);
        EXPECT_TRUE(owned.insert(slot).second) << "slot " << slot << " given twice";
    }
    ASSERT_EQ(holders.back()->slot(), kSharedActivitySlot);
    // Every claimable slot is taken: by these threads and, when it asked earlier, this one.
    const bool mainHoldsOne = activitySlotOfThisThread() < kClaimableActivitySlots;
    EXPECT_EQ(owned.size() + (mainHoldsOne ? 1 : 0), 16u);

    SlotHolder& seventeenth = *holders.back();
    seventeenth.setText("shared");
    EXPECT_EQ(seventeenth.describeHere(64), "shared");
    SlotHolder eighteenth;
    EXPECT_EQ(eighteenth.slot(), kSharedActivitySlot);
    EXPECT_EQ(eighteenth.describeHere(64), "shared") << "the shared slot is its own slot too";
    seventeenth.setText("");

    // A slot freed by a thread's end goes to the next thread that claims.
    const uint32_t freed = holders[3]->slot();
    holders[3].reset();
    SlotHolder next;
    EXPECT_EQ(next.slot(), freed);
}

TEST(ActivitySlots, AThreadsEndClearsAndFreesItsSlot) {
    uint32_t slot = kSharedActivitySlot;
    {
        SlotHolder leaving;
        leaving.setText("gone");
        slot = leaving.slot();
        EXPECT_NE(describe(64).find("gone"), std::string::npos);
    }
    EXPECT_EQ(describe(64).find("gone"), std::string::npos);
    SlotHolder next;
    EXPECT_EQ(next.slot(), slot);
    EXPECT_EQ(next.describeHere(64), "");
}

TEST(ActivitySlots, ReadsWhileItsOwnerRewritesComeOutWhole) {
    SlotHolder writer;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done) {
            const std::string text = describe(64);
            // Possibly a mix of the two texts, but never anything else and never longer.
            EXPECT_LE(text.size(), 8u);
            EXPECT_EQ(text.find_first_not_of("ab"), std::string::npos) << text;
        }
    });
    writer.run([] {
        for (int i = 0; i < 20000; ++i)
            setActivityText(i % 2 ? "aaaaaaaa" : "bbbb");
        setActivityText("");
    });
    done = true;
    reader.join();
}
