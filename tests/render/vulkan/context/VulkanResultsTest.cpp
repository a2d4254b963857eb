// Results in words, their advice and side effects, the mute scopes and the sink.

#include "render/vulkan/driver/DriverCallWatch.h"
#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/driver/VulkanResults.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace orv::vulkan::detail {
namespace {

// Drives contexts that have no instance or device and checks how a VkResult or a debug message
// becomes words, counts and messages. A failed result given to checkResult can act in three
// places: the context's sink gets the text, the context and the watch behind currentWatch get the
// counts, and the lost flag is set. A MuteScope holds back the first two for its own thread and
// leaves the third working. The sentences from here to kFault are the expected advice, written out
// in full so that a changed wording fails a test.
constexpr const char* kDriver =
    "The graphics driver could not do what was asked.  Updating the graphics driver is the remedy.";
constexpr const char* kMemory =
    "The graphics card's memory, or the computer's, is full.  Closing other programs that draw is the thing to try.";
constexpr const char* kLost =
    "The graphics driver stopped this program's graphics (a driver reset or crash, or the card removed).  Nothing "
    "more can be drawn until the program makes its graphics again; if it repeats, updating the graphics driver is "
    "the remedy.";
constexpr const char* kWindowInUse = "Something else already draws into this window with Vulkan or another graphics "
                                     "library.  This is a fault in the program: one window, one swap chain.";
constexpr const char* kSurfaceLost =
    "The window the pictures were shown in is gone (closed by the window system, or its display unplugged or "
    "ended).  Opening the program again shows them in a new window.";
// The fallback advice: results without a sentence of their own end here, from VK_TIMEOUT to -13,
// the value of VK_ERROR_UNKNOWN.
constexpr const char* kFault = "This is a fault in the program, not in this computer or anything you did.";

struct Sink {
    std::vector<DeviceMessage> messages;
    void attach(VulkanContext& context) {
        // The lambda holds this object's address, so a Sink must stay where it is once attached; a
        // copy or a moved one would receive nothing.
        context.sink = [this](const DeviceMessage& m) { messages.push_back(m); };
    }
};

TEST(VulkanResults, NamesEveryKnownResultAndNothingElse) {
    const std::vector<std::pair<VkResult, const char*>> named = {
        {VK_SUCCESS, "VK_SUCCESS"},
        {VK_NOT_READY, "VK_NOT_READY"},
        {VK_TIMEOUT, "VK_TIMEOUT"},
        {VK_INCOMPLETE, "VK_INCOMPLETE"},
        {VK_SUBOPTIMAL_KHR, "VK_SUBOPTIMAL_KHR"},
        {VK_ERROR_OUT_OF_HOST_MEMORY, "VK_ERROR_OUT_OF_HOST_MEMORY"},
        {VK_ERROR_OUT_OF_DEVICE_MEMORY, "VK_ERROR_OUT_OF_DEVICE_MEMORY"},
        {VK_ERROR_INITIALIZATION_FAILED, "VK_ERROR_INITIALIZATION_FAILED"},
        {VK_ERROR_DEVICE_LOST, "VK_ERROR_DEVICE_LOST"},
        {VK_ERROR_MEMORY_MAP_FAILED, "VK_ERROR_MEMORY_MAP_FAILED"},
        {VK_ERROR_LAYER_NOT_PRESENT, "VK_ERROR_LAYER_NOT_PRESENT"},
        {VK_ERROR_EXTENSION_NOT_PRESENT, "VK_ERROR_EXTENSION_NOT_PRESENT"},
        {VK_ERROR_FEATURE_NOT_PRESENT, "VK_ERROR_FEATURE_NOT_PRESENT"},
        {VK_ERROR_INCOMPATIBLE_DRIVER, "VK_ERROR_INCOMPATIBLE_DRIVER"},
        {VK_ERROR_TOO_MANY_OBJECTS, "VK_ERROR_TOO_MANY_OBJECTS"},
        {VK_ERROR_FORMAT_NOT_SUPPORTED, "VK_ERROR_FORMAT_NOT_SUPPORTED"},
        {VK_ERROR_FRAGMENTED_POOL, "VK_ERROR_FRAGMENTED_POOL"},
        {VK_ERROR_OUT_OF_POOL_MEMORY, "VK_ERROR_OUT_OF_POOL_MEMORY"},
        {VK_ERROR_INVALID_SHADER_NV, "VK_ERROR_INVALID_SHADER_NV"},
        {VK_ERROR_SURFACE_LOST_KHR, "VK_ERROR_SURFACE_LOST_KHR"},
        {VK_ERROR_NATIVE_WINDOW_IN_USE_KHR, "VK_ERROR_NATIVE_WINDOW_IN_USE_KHR"},
        {VK_ERROR_OUT_OF_DATE_KHR, "VK_ERROR_OUT_OF_DATE_KHR"},
        {VK_ERROR_INCOMPATIBLE_DISPLAY_KHR, "VK_ERROR_INCOMPATIBLE_DISPLAY_KHR"},
        {VK_ERROR_FULL_SCREEN_EXCLUSIVE_MODE_LOST_EXT, "VK_ERROR_FULL_SCREEN_EXCLUSIVE_MODE_LOST_EXT"},
    };
    // Fixes the length of the list, so a row lost in an edit fails here instead of leaving a name
    // untested.
    ASSERT_EQ(named.size(), 24u);
    for (const auto& [result, name] : named) EXPECT_STREQ(vkResultName(result), name) << result;
    // These are genuine Vulkan codes too, yet they share one fallback text, so a reader of that
    // text cannot tell them apart.
    for (VkResult other : {VK_EVENT_SET, VK_EVENT_RESET, static_cast<VkResult>(-13), VK_ERROR_FRAGMENTATION,
                           VK_PIPELINE_COMPILE_REQUIRED}) {
        EXPECT_STREQ(vkResultName(other), "a Vulkan error with no name here") << other;
    }
}

TEST(VulkanResults, CheckResultReportsAdviceAndCountsByResult) {
    struct Case {
        VkResult result;
        const char* advice;
        uint64_t driverFailures;
        uint64_t outOfMemory;
        bool lost;
    };
    // Advice and counters are separate matters. The first four codes raise only the driver count
    // and the two memory codes only the memory count; a lost device sets its flag and counts as
    // neither, and the remaining rows change nothing but the message.
    const std::vector<Case> cases = {
        {VK_ERROR_INCOMPATIBLE_DRIVER, kDriver, 1, 0, false},
        {VK_ERROR_FEATURE_NOT_PRESENT, kDriver, 1, 0, false},
        {VK_ERROR_EXTENSION_NOT_PRESENT, kDriver, 1, 0, false},
        {VK_ERROR_INITIALIZATION_FAILED, kDriver, 1, 0, false},
        {VK_ERROR_OUT_OF_HOST_MEMORY, kMemory, 0, 1, false},
        {VK_ERROR_OUT_OF_DEVICE_MEMORY, kMemory, 0, 1, false},
        {VK_ERROR_DEVICE_LOST, kLost, 0, 0, true},
        {VK_ERROR_NATIVE_WINDOW_IN_USE_KHR, kWindowInUse, 0, 0, false},
        {VK_ERROR_SURFACE_LOST_KHR, kSurfaceLost, 0, 0, false},
        {VK_INCOMPLETE, kFault, 0, 0, false},
        {VK_TIMEOUT, kFault, 0, 0, false},
        {VK_SUBOPTIMAL_KHR, kFault, 0, 0, false},
        {VK_ERROR_MEMORY_MAP_FAILED, kFault, 0, 0, false},
        {VK_ERROR_LAYER_NOT_PRESENT, kFault, 0, 0, false},
        {static_cast<VkResult>(-13), kFault, 0, 0, false},
    };
    for (const Case& c : cases) {
        // A new context for each row lets the counts start at zero and keeps the lost flag, which
        // stays set, from spilling into later rows.
        VulkanContext context;
        Sink sink;
        sink.attach(context);
        // VK_INCOMPLETE, VK_TIMEOUT and VK_SUBOPTIMAL_KHR are positive codes, which Vulkan does
        // not class as errors, yet checkResult answers false and reports them. A caller that can
        // live with one has to look for it before asking here.
        EXPECT_FALSE(context.checkResult(c.result, "A picture: making a buffer"));
        ASSERT_EQ(sink.messages.size(), 1u) << vkResultName(c.result);
        const DeviceMessage& m = sink.messages[0];
        // The caller's words open the sentence, so they must read well before "failed". For
        // VK_TIMEOUT the text becomes "A picture: making a buffer failed (VK_TIMEOUT).", two
        // spaces and then kFault.
        EXPECT_EQ(m.text, std::string("A picture: making a buffer failed (") + vkResultName(c.result) + ").  " + c.advice);
        // Severity 2 is the level debug errors get as well; source 2 sets these reports apart from
        // debug messages, which carry 0 or 1.
        EXPECT_EQ(m.severity, 2);
        EXPECT_EQ(m.source, 2);
        EXPECT_TRUE(m.id.empty());
        EXPECT_EQ(context.driverFailureCount.load(), c.driverFailures) << vkResultName(c.result);
        EXPECT_EQ(context.outOfMemoryCount.load(), c.outOfMemory) << vkResultName(c.result);
        EXPECT_EQ(context.lost.load(), c.lost) << vkResultName(c.result);
    }
    VulkanContext context;
    Sink sink;
    sink.attach(context);
    // Success leaves no trace: no message and no count, so each call's result can be passed
    // through without filling the sink.
    EXPECT_TRUE(context.checkResult(VK_SUCCESS, "anything"));
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_EQ(context.driverFailureCount.load() + context.outOfMemoryCount.load(), 0u);
    EXPECT_EQ(std::string(kFault), vkResultAdvice(static_cast<VkResult>(-13)));
}

TEST(VulkanResults, MutedThreadDeliversAndCountsNothingButStillNotesALostDevice) {
    VulkanContext context;
    Sink sink;
    sink.attach(context);
    {
        MuteScope mute;
        EXPECT_FALSE(context.checkResult(VK_ERROR_OUT_OF_DEVICE_MEMORY, "x"));
        EXPECT_FALSE(context.checkResult(VK_ERROR_INITIALIZATION_FAILED, "x"));
        reportError(context, "refused");
        // The two failures and the refusal above are no loss of the device, so the flag may move
        // only with the next call.
        EXPECT_FALSE(context.lost.load());
        EXPECT_FALSE(context.checkResult(VK_ERROR_DEVICE_LOST, "x"));
    }
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_EQ(context.outOfMemoryCount.load(), 0u);
    EXPECT_EQ(context.driverFailureCount.load(), 0u);
    EXPECT_TRUE(context.lost.load());
    // Once lost, always lost.
    EXPECT_FALSE(context.checkResult(VK_ERROR_DEVICE_LOST, "x"));
    EXPECT_TRUE(context.lost.load());
    // The one message belongs to the second loss, reported after the scope had ended: a context
    // already lost still reports.
    EXPECT_EQ(sink.messages.size(), 1u);
}

TEST(VulkanResults, AThreadsWatchCountsItsOwnFailuresUnlessMuted) {
    VulkanContext context;
    DriverCallWatch watch;
    currentWatch = &watch;
    context.checkResult(VK_ERROR_OUT_OF_HOST_MEMORY, "x");
    context.checkResult(VK_ERROR_FEATURE_NOT_PRESENT, "x");
    context.checkResult(VK_ERROR_INITIALIZATION_FAILED, "x");
    context.checkResult(VK_ERROR_UNKNOWN, "x"); // neither kind
    {
        MuteScope mute;
        context.checkResult(VK_ERROR_OUT_OF_DEVICE_MEMORY, "x");
        context.checkResult(VK_ERROR_INCOMPATIBLE_DRIVER, "x");
    }
    // The pointer leads to a local watch, so it has to be cleared before the watch goes away; a
    // later failure on this thread would otherwise count into a dead object.
    currentWatch = nullptr;
    context.checkResult(VK_ERROR_OUT_OF_DEVICE_MEMORY, "x"); // no watch on the thread any more
    // The watch saw one memory failure and two driver failures. The context has the same plus the
    // memory failure made after the pointer was cleared, hence two and two; the muted pair appears
    // in neither.
    EXPECT_EQ(watch.outOfMemoryCount.load(), 1u);
    EXPECT_EQ(watch.driverFailureCount.load(), 2u);
    EXPECT_EQ(context.outOfMemoryCount.load(), 2u);
    EXPECT_EQ(context.driverFailureCount.load(), 2u);
}

TEST(VulkanResults, MuteScopesNestAndBelongToTheirThread) {
    EXPECT_FALSE(reportsMuted());
    {
        MuteScope outer;
        {
            // The end of the inner scope has to put back the state it found, which is muted,
            // rather than simply switch reports on.
            MuteScope inner;
            EXPECT_TRUE(reportsMuted());
        }
        EXPECT_TRUE(reportsMuted()) << "leaving the inner scope leaves the thread muted";
        // Starts as true so that only an answer from the other thread can make the check pass. The
        // flag belongs to a thread, so a new thread begins unmuted even while its maker is muted.
        bool otherMuted = true;
        std::thread([&otherMuted] { otherMuted = reportsMuted(); }).join();
        EXPECT_FALSE(otherMuted);
    }
    EXPECT_FALSE(reportsMuted());
    // A scope left by an exception puts the flag back too.
    try {
        MuteScope scope;
        throw 1;
    } catch (int) {
    }
    EXPECT_FALSE(reportsMuted());
    // The pair behind a scope, used by hand: muteReports answers whether the thread was muted
    // before, here no, and that answer has to be handed back to unmuteReports.
    const bool kept = muteReports();
    EXPECT_FALSE(kept);
    unmuteReports(kept);
    EXPECT_FALSE(reportsMuted());
}

TEST(VulkanResults, ReportReachesTheSinkOnceAndEmptiesTheCallersTexts) {
    VulkanContext context;
    Sink sink;
    sink.attach(context);
    std::string id = "VUID-1";
    std::string text = "a note";
    context.report(1, 1, std::move(id), std::move(text));
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].id, "VUID-1");
    EXPECT_EQ(sink.messages[0].text, "a note");
    EXPECT_EQ(sink.messages[0].severity, 1);
    EXPECT_EQ(sink.messages[0].source, 1);
    // The language promises only that a moved-from string is valid, not that it is empty, so
    // emptiness is something the test asks of report itself.
    EXPECT_TRUE(id.empty());
    EXPECT_TRUE(text.empty());

    VulkanContext silent; // no sink: dropped without harm
    std::string dropped = "dropped";
    silent.report(2, 2, std::string(), std::move(dropped));
    // The text is emptied even when nobody takes it, so the caller's strings end up the same with
    // or without a sink.
    EXPECT_TRUE(dropped.empty());
    EXPECT_FALSE(silent.checkResult(VK_ERROR_OUT_OF_HOST_MEMORY, "x"));
    // Counting does not depend on the sink either: the failure is counted though its message went
    // nowhere.
    EXPECT_EQ(silent.outOfMemoryCount.load(), 1u);
}

TEST(VulkanResults, CountsFromManyThreadsAddUp) {
    VulkanContext context;
    // The sink is called from several threads here, so it adds to an atomic instead of pushing
    // into a Sink's plain vector.
    std::atomic<int> delivered{0};
    context.sink = [&delivered](const DeviceMessage&) { delivered.fetch_add(1); };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&context, t] {
            // A pointer lets one thread out of four hold a scope for the whole loop. It must be
            // deleted on the thread that made it, since the mute belongs to that thread; for the
            // other three, deleting null does nothing.
            MuteScope* mute = t == 3 ? new MuteScope : nullptr; // one muted thread counts nothing
            for (int i = 0; i < 100; ++i) context.checkResult(VK_ERROR_OUT_OF_DEVICE_MEMORY, "x");
            delete mute;
        });
    }
    // The threads use the context and the sink's counter by reference, so they must have ended
    // before the totals are read and those locals go away.
    for (std::thread& t : threads) t.join();
    // Three unmuted threads with 100 failures each give 300. A lost update would show as less, a
    // mute that did not hold as up to 400.
    EXPECT_EQ(context.outOfMemoryCount.load(), 300u);
    EXPECT_EQ(delivered.load(), 300);
}

TEST(VulkanResults, NamingWithoutTheCommandOrNameOrHandleDoesNothing) {
    VulkanContext context; // no setObjectName: nothing is called
    context.nameObject(VK_OBJECT_TYPE_SAMPLER, 1, "sampler 0");
    // Static so that the lambda below can reach it without a capture; a lambda that captures does
    // not convert to a plain function pointer.
    static int calls = 0;
    context.setObjectName = [](VkDevice, const VkDebugUtilsObjectNameInfoEXT*) -> VkResult {
        ++calls;
        return VK_SUCCESS;
    };
    // The command is present from here on, so a null handle and an empty name must each be enough
    // to stop the call. Only the complete request that follows brings the count to 1.
    context.nameObject(VK_OBJECT_TYPE_SAMPLER, 0, "sampler 0");
    context.nameObject(VK_OBJECT_TYPE_SAMPLER, 1, "");
    EXPECT_EQ(calls, 0);
    context.nameObject(VK_OBJECT_TYPE_SAMPLER, 1, "sampler 0");
    EXPECT_EQ(calls, 1);
}

TEST(DebugMessages, RoutedBySeverityTypeAndId) {
    using Severity = VkDebugUtilsMessageSeverityFlagBitsEXT;
    const Severity info = VK_DEBUG_UTILS_MESSAGE_SEVERITY_INFO_BIT_EXT;
    const Severity verbose = VK_DEBUG_UTILS_MESSAGE_SEVERITY_VERBOSE_BIT_EXT;
    const Severity warning = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT;
    const Severity error = VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    const VkDebugUtilsMessageTypeFlagsEXT general = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT;
    const VkDebugUtilsMessageTypeFlagsEXT validation = VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT;
    const VkDebugUtilsMessageTypeFlagsEXT performance = VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    struct Case {
        Severity severity;
        VkDebugUtilsMessageTypeFlagsEXT types;
        const char* id; // null: none
        bool delivered;
        uint8_t level;
        uint8_t source;
    };
    // The rows spell out the routing. A message with the validation bit is delivered at any
    // severity, others only from warning upwards. Level is 0 for info and verbose, 1 for warning,
    // 2 for error. Source is 0 for validation, even with the general bit also set, and 1 for the
    // rest. The layers' own status messages are the exception: they carry the validation bit and
    // still get source 1, and the row ending in "-NOT" shows that an id which merely begins like
    // one does not.
    const std::vector<Case> cases = {
        {info, general, "Loader", false, 0, 0},
        {verbose, performance, "x", false, 0, 0},
        {warning, general, "Loader", true, 1, 1},
        {error, performance, nullptr, true, 2, 1},
        {info, validation, "VUID-a", true, 0, 0},
        {verbose, validation, "VUID-b", true, 0, 0},
        {error, validation, "VUID-vkCmdDraw-None-02699", true, 2, 0},
        {warning, validation | general, "BestPractices-x", true, 1, 0},
        {info, validation, "CURRENT-VALIDATION-ENABLED", true, 0, 1},
        {error, validation, "CURRENT-VALIDATION-ENABLED-NOT", true, 2, 0},
        {info, validation, "UNASSIGNED-CreateInstance-status-message", true, 0, 1},
        {warning, validation, "UNASSIGNED-khronos-validation-createinstance-status-message", true, 1, 1},
        {error, validation, nullptr, true, 2, 0},
    };
    for (const Case& c : cases) {
        VulkanContext context;
        Sink sink;
        sink.attach(context);
        VkDebugUtilsMessengerCallbackDataEXT data{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CALLBACK_DATA_EXT};
        data.pMessageIdName = c.id;
        // The rows without an id have no text either, so both null pointers are tried together and
        // must arrive as empty strings.
        data.pMessage = c.id ? "the text" : nullptr;
        // The answer is VK_FALSE whether or not the message is delivered; VK_TRUE would ask for
        // the Vulkan call that raised it to be abandoned.
        EXPECT_EQ(onDebugMessage(c.severity, c.types, &data, &context), VK_FALSE);
        ASSERT_EQ(sink.messages.size(), c.delivered ? 1u : 0u) << (c.id ? c.id : "(no id)");
        // Nothing was delivered, so there is no first message to look at.
        if (!c.delivered) continue;
        const DeviceMessage& m = sink.messages[0];
        EXPECT_EQ(m.severity, c.level) << (c.id ? c.id : "(no id)");
        EXPECT_EQ(m.source, c.source) << (c.id ? c.id : "(no id)");
        EXPECT_EQ(m.id, c.id ? c.id : "");
        EXPECT_EQ(m.text, c.id ? "the text" : "");
    }
    VulkanContext context;
    Sink sink;
    sink.attach(context);
    VkDebugUtilsMessengerCallbackDataEXT data{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CALLBACK_DATA_EXT};
    // With no message data, or no context to deliver to, the callback still answers VK_FALSE and
    // the sink stays empty.
    EXPECT_EQ(onDebugMessage(error, validation, nullptr, &context), VK_FALSE);
    EXPECT_EQ(onDebugMessage(error, validation, &data, nullptr), VK_FALSE);
    EXPECT_TRUE(sink.messages.empty());
}

TEST(VulkanResults, AContextNeverMadeIsDestroyedWithoutACall) {
    // No instance, no device: the destructor must not reach Vulkan at all (the table may be empty).
    auto context = std::make_unique<VulkanContext>();
    // What a context holds before any setup has run: code that reads it early finds a stencil
    // format and a point size range of 1 to 1, not zeros.
    EXPECT_EQ(context->stencilFormat, VK_FORMAT_S8_UINT);
    EXPECT_EQ(context->capabilities.pointSizeRange[0], 1.0f);
    EXPECT_EQ(context->capabilities.pointSizeRange[1], 1.0f);
    context.reset();
}

} // namespace
} // namespace orv::vulkan::detail
