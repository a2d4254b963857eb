/*
 * Exercises a shader library that hands out SPIR-V modules by function name, from files in a
 * folder or from words the program adds itself. The tests write modules into a temporary folder,
 * ask for them, and compare both the returned shared pointer and the exact error text. Pointer
 * equality is how they prove that a module is held rather than read again, so a test that removes
 * or overwrites a file does so only after a first load. Small modules are assembled by a helper
 * here, while fuller ones come from the fixtures.
 */
#include <gtest/gtest.h>

#include <barrier>
#include <filesystem>
#include <thread>

#include <sys/stat.h>

#include <cstdint>

#include "FxPointSizeWords.h"
#include "render/vulkan/shaders/ShaderLibrary.h"
#include "tests/render/vulkan/support/ShaderFixtures.h"
#include "tests/support/CapturedLog.h"

using namespace orv::vulkan;
using mollo::test::asBytes;
using mollo::test::asText;
using mollo::test::fixtureWords;
using mollo::test::SpirvWriter;
using mollo::test::TempFolder;
using orv::vulkan::detail::ShaderLibrary;

namespace {

// A module whose one vertex entry point bears `entry`.
std::vector<uint32_t> moduleWithEntry(std::string_view entry, uint32_t version = 0x00010600) {
    // Just enough instructions for the library to accept the module: a capability, a memory model
    // and the entry point whose name it checks. The version goes into the header as given, so a
    // caller can vary it alone.
    return SpirvWriter(version).op(17, {1}).op(14, {0, 1}).op(15, {0, 4}, entry).words();
}

// Takes the full path including the extension, since the message quotes it as it stands. The
// comparison is exact, down to the two spaces between the sentences.
std::string missingText(const std::string& path) {
    return "there is no compiled shader " + path +
           ", so the app's shaders and its C++ are out of step (a build problem, not this "
           "computer's).  Building again from a clean tree is the remedy";
}

} // namespace

TEST(ShaderLibrary, RefusesBadNamesBeforeTouchingAFile) {
    TempFolder folder;
    ShaderLibrary library(folder.path());
    // Covers the empty name, punctuation, a space, non-ASCII bytes, path steps, and length: 201
    // characters is one over the longest name accepted, which the end of the test loads with 200.
    for (std::string name : {std::string(""), std::string("a-b"), std::string("a.b"),
                             std::string("a b"), std::string("caf\xC3\xA9"), std::string(201, 'x'),
                             std::string(".."), std::string("a/b"), std::string("../fx")}) {
        // A file by that name where one can be: were it read, the reader would speak instead.
        if (name.find('/') == std::string::npos) folder.write(name + ".spv", "not a module");
        std::string error;
        EXPECT_EQ(library.loadFunction(name, error), nullptr) << name;
        EXPECT_EQ(error,
                  "'" + name + "' is not a shader function's name (letters, digits and _ only)");
        error.clear();
        // The module's entry point matches the name, so the name itself is the only ground for
        // refusal. Built-ins thus obey the same naming rule as files.
        EXPECT_FALSE(library.addBuiltin(name, asBytes(moduleWithEntry(name)), error)) << name;
        EXPECT_EQ(error,
                  "'" + name + "' is not a shader function's name (letters, digits and _ only)");
        // For names without a slash the file is really there, so false here comes from the name
        // check and not from a missing file.
        EXPECT_FALSE(library.exists(name)) << name;
        EXPECT_FALSE(library.hasFunction(name)) << name;
    }

    std::string error;
    // Either half of a twin's name can spoil it. The message quotes both halves joined by a dot,
    // so an empty function name gives '.swap'.
    EXPECT_EQ(library.loadTwin("fx", "a.b", error), nullptr);
    EXPECT_EQ(error, "'fx.a.b' is not a shader twin's name");
    EXPECT_EQ(library.loadTwin("", "swap", error), nullptr);
    EXPECT_EQ(error, "'.swap' is not a shader twin's name");

    // 200 characters are a name; the file is read and used.
    const std::string longest(200, 'n');
    folder.write(longest + ".spv", asText(moduleWithEntry(longest)));
    EXPECT_NE(library.loadFunction(longest, error), nullptr) << error;
}

TEST(ShaderLibrary, HoldsAModuleAfterItsFileIsGoneOrChanged) {
    TempFolder folder;
    // The trailing slash is deliberate: other tests pass the folder without one, and files must be
    // found either way.
    ShaderLibrary library(folder.path() + "/");
    folder.write("fx_shadow.spv", asText(fixtureWords("fx_shadow")));
    folder.write("fx_point_size.spv", asText(fixtureWords("fx_point_size")));

    std::string error;
    auto first = library.loadFunction("fx_shadow", error);
    ASSERT_NE(first, nullptr) << error;
    EXPECT_EQ(first->words, fixtureWords("fx_shadow"));
    std::filesystem::remove(folder.file("fx_shadow.spv"));
    // Compares pointers, not words: the second request must return the very object loaded before,
    // as the file can no longer supply it.
    EXPECT_EQ(library.loadFunction("fx_shadow", error), first);
    EXPECT_TRUE(library.exists("fx_shadow"));

    auto points = library.loadFunction("fx_point_size", error);
    ASSERT_NE(points, nullptr) << error;
    // These seven bytes are not a module, so a second read would fail instead of returning the
    // held pointer.
    folder.write("fx_point_size.spv", "changed");
    EXPECT_EQ(library.loadFunction("fx_point_size", error), points);
    EXPECT_TRUE(library.hasFunction("fx_point_size"));
}

TEST(ShaderLibrary, RefusesFilesItCannotUse) {
    TempFolder folder;
    ShaderLibrary library(folder.path());
    const std::string dir = folder.path();
    std::string error;

    EXPECT_EQ(library.loadFunction("fx_absent", error), nullptr);
    EXPECT_EQ(error, missingText(dir + "/fx_absent.spv"));
    EXPECT_FALSE(library.exists("fx_absent"));
    EXPECT_FALSE(library.hasFunction("fx_absent"));

    // Not a module: refused every time it is asked for, though it exists.
    folder.write("fx_broken.spv", "abc");
    for (int ask = 0; ask < 2; ++ask) {
        // Cleared so that the second pass proves the message is written again, not left over from
        // the first.
        error.clear();
        EXPECT_EQ(library.loadFunction("fx_broken", error), nullptr);
        EXPECT_EQ(error, dir +
                             "/fx_broken.spv cannot be used: it is 3 bytes long, which is not a "
                             "SPIR-V module (one is a whole number of four-byte words, five at "
                             "least); the file is truncated or is not a compiled shader.  "
                             "Compiling the shader again replaces it.");
    }
    // The two queries differ: exists is true for a file that is merely present, while hasFunction
    // also needs a module that can be used.
    EXPECT_TRUE(library.exists("fx_broken"));
    EXPECT_FALSE(library.hasFunction("fx_broken"));

    // What is not a regular file, or is far too large for a shader, is refused unread, and the
    // refusal says which: no module, no exception, no wait on a pipe.
    std::filesystem::create_directory(folder.file("fx_folder.spv"));
    // Opening a pipe for reading normally blocks until a writer appears, and there is none here.
    // The library has to look at the file's type first, or this test would hang.
    ASSERT_EQ(::mkfifo(folder.file("fx_pipe.spv").c_str(), 0600), 0);
    // Reading this device has no end, and the link must be followed to learn that its target is
    // not a regular file.
    std::filesystem::create_symlink("/dev/zero", folder.file("fx_endless.spv"));
    folder.write("fx_huge.spv", asText(moduleWithEntry("fx_huge")));
    // Grows the file to 2 GiB without writing the data. Its start is still a valid module, so size
    // alone is what gets it refused. The 64-bit operand matters because 2 << 30 does not fit a
    // 32-bit int.
    std::filesystem::resize_file(folder.file("fx_huge.spv"), uint64_t{2} << 30); // sparse
    const std::string remedy = ".  Building again from a clean tree is the remedy";
    const struct {
        const char* name;
        std::string error;
    } refused[] = {
        {"fx_folder", "the compiled shader " + dir + "/fx_folder.spv is not a regular file" + remedy},
        {"fx_pipe", "the compiled shader " + dir + "/fx_pipe.spv is not a regular file" + remedy},
        {"fx_endless", "the compiled shader " + dir + "/fx_endless.spv is not a regular file" + remedy},
        {"fx_huge", "the compiled shader " + dir +
                        "/fx_huge.spv is over 16 MiB, far larger than a shader is, so it is damaged" + remedy},
    };
    for (const auto& r : refused) {
        error.clear();
        // The reason reaches the log too: what asked for the shader only points there.
        EXPECT_EQ(mollo::test::logOf([&] { EXPECT_EQ(library.loadFunction(r.name, error), nullptr) << r.name; }),
                  "shader: " + r.error + "\n");
        EXPECT_EQ(error, r.error);
    }
    EXPECT_FALSE(library.exists("fx_pipe")) << "not a file, and not waited on";
    EXPECT_TRUE(library.exists("fx_huge"));
    std::filesystem::create_directory(folder.file("fx_folder.swap.spv"));
    // A directory in the twin's place counts as no twin at all: null with the error emptied,
    // unlike the same thing under a plain function's name, which is reported.
    error = "before";
    EXPECT_EQ(library.loadTwin("fx_folder", "swap", error), nullptr);
    EXPECT_EQ(error, "");

    // Compiled from another function: its entry point has another name.
    folder.write("fx_other.spv", asText(fixtureWords("fx_shadow")));
    EXPECT_EQ(library.loadFunction("fx_other", error), nullptr);
    EXPECT_EQ(error, dir +
                         "/fx_other.spv holds no entry point named 'fx_other'; it was compiled "
                         "without slangc's -fvk-use-entrypoint-name, or from another function");

    // SPIR-V 1.6 is the newest Vulkan 1.3 takes.
    struct Case {
        uint32_t version;
        bool loads;
    };
    // The version word keeps major and minor in its middle bytes, so 0x00010700 is 1.7 and
    // 0x00020000 is 2.0, both above the 1.6 limit, while 1.0 passes.
    for (const Case& c : std::vector<Case>{
             {0x00010600, true}, {0x00010700, false}, {0x00020000, false}, {0x00010000, true}}) {
        // Each version needs its own name, because a module once loaded is held under it. The
        // number prints in decimal, so 0x00010600 becomes fx_v67072, and the entry point is given
        // the same name.
        const std::string name = "fx_v" + std::to_string(c.version);
        folder.write(name + ".spv", asText(moduleWithEntry(name, c.version)));
        error.clear();
        EXPECT_EQ(library.loadFunction(name, error) != nullptr, c.loads) << name;
        EXPECT_EQ(error, c.loads ? ""
                                 : dir + "/" + name +
                                       ".spv is SPIR-V newer than Vulkan 1.3 accepts (1.6); "
                                       "compile it for -profile spirv_1_6 or lower");
    }
}

TEST(ShaderLibrary, ReadsTwinsUnderTheirOwnKeys) {
    TempFolder folder;
    ShaderLibrary library(folder.path());
    folder.write("fx_float_atomics.spv", asText(fixtureWords("fx_float_atomics")));
    folder.write("fx_float_atomics.swap.spv", asText(fixtureWords("fx_float_atomics.swap")));

    std::string error = "from before";
    // A twin that does not exist is an ordinary answer, not a fault. Callers tell the two apart by
    // the error, so stale text must be cleared.
    EXPECT_EQ(library.loadTwin("fx_float_atomics", "cas", error), nullptr);
    EXPECT_EQ(error, "");

    auto twin = library.loadTwin("fx_float_atomics", "swap", error);
    ASSERT_NE(twin, nullptr) << error;
    // Capability 6033 is what distinguishes the fixtures: the plain module declares it and the
    // twin does not, which shows that neither was returned in place of the other.
    EXPECT_FALSE(twin->hasCapability(6033));
    std::filesystem::remove(folder.file("fx_float_atomics.swap.spv"));
    EXPECT_EQ(library.loadTwin("fx_float_atomics", "swap", error), twin);

    auto plain = library.loadFunction("fx_float_atomics", error);
    ASSERT_NE(plain, nullptr) << error;
    EXPECT_NE(plain, twin);
    EXPECT_TRUE(plain->hasCapability(6033));

    // A twin file that is not a usable module is a fault, named by its path.
    folder.write("fx_float_atomics.bad.spv", asText(fixtureWords("fx_shadow")));
    // A twin's entry point must bear the plain function's name, without the suffix, so the message
    // asks for 'fx_float_atomics' and not 'fx_float_atomics.bad'.
    EXPECT_EQ(library.loadTwin("fx_float_atomics", "bad", error), nullptr);
    EXPECT_EQ(error, folder.path() +
                         "/fx_float_atomics.bad.spv holds no entry point named "
                         "'fx_float_atomics'; it was compiled without slangc's "
                         "-fvk-use-entrypoint-name, or from another function");
}

TEST(ShaderLibrary, HoldsBuiltInsOnce) {
    TempFolder folder;
    ShaderLibrary library(folder.path());
    const auto words = moduleWithEntry("orvPresentVertex");
    std::string error;
    ASSERT_TRUE(library.addBuiltin("orvPresentVertex", asBytes(words), error)) << error;
    auto held = library.loadFunction("orvPresentVertex", error);
    ASSERT_NE(held, nullptr) << error; // no file is looked for
    EXPECT_TRUE(library.exists("orvPresentVertex"));

    // The same words again are harmless and change nothing.
    EXPECT_TRUE(library.addBuiltin("orvPresentVertex", asBytes(words), error));
    EXPECT_EQ(library.loadFunction("orvPresentVertex", error), held);

    // Other words under the same name are refused.
    const auto other = SpirvWriter()
                           .op(17, {1})
                           .op(17, {2})
                           .op(14, {0, 1})
                           .op(15, {0, 4}, "orvPresentVertex")
                           .words();
    error.clear();
    EXPECT_FALSE(library.addBuiltin("orvPresentVertex", asBytes(other), error));
    EXPECT_EQ(error,
              "the program's own shader 'orvPresentVertex' has the name of another module "
              "already in use; a built-in function's name must be its own (they begin orv)");
    // The refused attempt must leave the first module in place, as the same object.
    EXPECT_EQ(library.loadFunction("orvPresentVertex", error), held);

    // A name a file took first is just as taken.
    folder.write("fx_shadow.spv", asText(fixtureWords("fx_shadow")));
    ASSERT_NE(library.loadFunction("fx_shadow", error), nullptr);
    // Accepted because the words equal those already loaded from the file; the next call offers
    // different words under that name and is refused.
    EXPECT_TRUE(library.addBuiltin("fx_shadow", asBytes(fixtureWords("fx_shadow")), error));
    EXPECT_FALSE(library.addBuiltin("fx_shadow", asBytes(moduleWithEntry("fx_shadow")), error));

    // Words that do not read are refused under the built-in's label.
    const std::vector<uint32_t> cut(words.begin(), words.begin() + 4);
    EXPECT_FALSE(library.addBuiltin("orvBroken", asBytes(cut), error));
    EXPECT_EQ(error,
              "the program's own shader 'orvBroken' cannot be used: it is 16 bytes long, "
              "which is not a SPIR-V module (one is a whole number of four-byte words, five "
              "at least); the file is truncated or is not a compiled shader.  Compiling the "
              "shader again replaces it.");
    // The words are sound, but their entry point is orvPresentVertex, so they cannot serve under
    // another name.
    EXPECT_FALSE(library.addBuiltin("orvOther", asBytes(words), error));
    EXPECT_EQ(error,
              "the program's own shader 'orvOther' holds no entry point named 'orvOther'; it "
              "was compiled without slangc's -fvk-use-entrypoint-name, or from another "
              "function");
}

TEST(ShaderLibrary, TakesWordsCompiledIntoTheProgram) {
    TempFolder folder;
    ShaderLibrary library(folder.path());
    // A byte view over the compiled-in array, which is not copied here.
    const auto bytes = std::as_bytes(std::span(kFxPointSizeWords));
    std::string error;
    ASSERT_TRUE(library.addBuiltin("fx_point_size", bytes, error)) << error;
    auto held = library.loadFunction("fx_point_size", error);
    ASSERT_NE(held, nullptr) << error;
    // The same words as the module compiled into a file.
    EXPECT_EQ(held->words, fixtureWords("fx_point_size"));
    EXPECT_TRUE(library.addBuiltin("fx_point_size", bytes, error));
    EXPECT_EQ(library.loadFunction("fx_point_size", error), held);
}

TEST(ShaderLibrary, ThreadsAskingAtOnceShareOneModule) {
    TempFolder folder;
    for (const char* name : {"fx_texture_arrays", "fx_buffers", "fx_shadow"}) {
        folder.write(std::string(name) + ".spv", asText(fixtureWords(name)));
    }
    // A new library each round starts with nothing held, so the threads compete for the first load
    // again; one round might miss a bad interleaving.
    for (int round = 0; round < 20; ++round) {
        ShaderLibrary library(folder.path());
        constexpr int kThreads = 8;
        // Releases the threads together once the eighth arrives, so that their requests overlap as
        // much as possible.
        std::barrier start(kThreads);
        // Sized before any thread starts, and each thread writes only its own slot, so the vector
        // needs no lock.
        std::vector<std::shared_ptr<const SpirvModule>> got(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // The index is captured by value because the loop goes on changing it. The rest is by
            // reference, which holds because the threads are joined before the round ends.
            threads.emplace_back([&, t] {
                std::string error;
                start.arrive_and_wait();
                // Threads 3 and 7 load another module first, so requests for different names also
                // cross.
                if (t % 4 == 3) library.loadFunction("fx_shadow", error);
                got[t] = library.loadFunction(t % 2 ? "fx_texture_arrays" : "fx_buffers", error);
            });
        }
        // Joining comes before the checks: it makes the slots readable here, and a failed
        // assertion returns from the test, which must not destroy a running thread.
        for (auto& thread : threads) thread.join();
        std::string error;
        for (int t = 0; t < kThreads; ++t) {
            ASSERT_NE(got[t], nullptr);
            // Even threads must share one fx_buffers object and odd ones one fx_texture_arrays
            // object, each being the one the library still hands out.
            EXPECT_EQ(got[t],
                      library.loadFunction(t % 2 ? "fx_texture_arrays" : "fx_buffers", error));
        }
    }
}
