/*
 * Pins down what readSpirvModule reports and what it refuses, using compiled fixtures and word
 * lists altered or written by hand. Accepted fixtures mostly come through readFixture and are
 * examined with bindingNamed or bindingNames; refused ones go through refusal, whose text is
 * compared in full, so a change of wording in the reader shows up here. Damage is done to a copy
 * of a fixture's words, often to an instruction's first word, which holds the length in its upper
 * 16 bits and the opcode in its lower 16. The tests share constants and helpers but no changing
 * state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "render/vulkan/shaders/SpirvModule.h"
#include "tests/render/vulkan/support/ShaderFixtures.h"

using namespace orv::vulkan;
using mollo::test::asBytes;
using mollo::test::findInstruction;
using mollo::test::fixtureWords;
using mollo::test::SpirvWriter;

namespace {

// Ends the refusals that blame the file itself. The two leading spaces belong to the compared
// text, and the refusal for a missing entry point goes without this sentence.
const char kRemedy[] = "  Compiling the shader again replaces it.";

// Returns a value, so it cannot use ASSERT, which needs a void function. After a failure the test
// goes on with an empty module, and the message names the fixture.
SpirvModule readFixture(std::string_view name) {
    std::string error;
    const auto words = fixtureWords(name);
    EXPECT_FALSE(words.empty()) << name;
    std::optional<SpirvModule> module = readSpirvModule(asBytes(words), error);
    EXPECT_TRUE(module) << name << ": " << error;
    return module ? std::move(*module) : SpirvModule{};
}

// The starting text shows up in the caller's comparison if the reader refuses a module without
// giving a reason.
std::string refusal(const std::vector<uint32_t>& words) {
    std::string error = "untouched";
    EXPECT_FALSE(readSpirvModule(asBytes(words), error));
    return error;
}

// Gives the first binding of that name, or records a failure and gives null. An empty name finds
// the first unnamed binding. The pointer reaches into module.bindings, so it lasts no longer than
// the module.
const SpirvModule::Binding* bindingNamed(const SpirvModule& module, std::string_view name) {
    for (const auto& binding : module.bindings) {
        if (binding.name == name) return &binding;
    }
    ADD_FAILURE() << "no binding named " << name;
    return nullptr;
}

// Keeps the reader's order and puts an empty string for an unnamed variable, so that a test can
// check order and membership in one comparison.
std::vector<std::string> bindingNames(const SpirvModule& module) {
    std::vector<std::string> names;
    for (const auto& binding : module.bindings) names.push_back(binding.name);
    return names;
}

// The smallest module the reader takes: one vertex entry point.
SpirvWriter minimalModule(uint32_t version = 0x00010600) {
    SpirvWriter w(version);
    // In SPIR-V's numbering these are OpCapability Shader, OpMemoryModel Logical GLSL450 and
    // OpEntryPoint for the vertex stage with function id 4. No function 4 is defined and no
    // interface variables follow the name; the reader accepts both.
    w.op(17, {1}).op(14, {0, 1}).op(15, {0, 4}, "main");
    return w;
}

} // namespace

TEST(SpirvReader, RefusesWhatIsNotAWholeModule) {
    struct Case {
        size_t bytes;
        std::string reason;
    };
    const std::string lengthTail =
        " bytes long, which is not a SPIR-V module (one is a whole number of four-byte words, "
        "five at least); the file is truncated or is not a compiled shader." +
        std::string(kRemedy);
    const auto valid = fixtureWords("fx_point_size");
    // The reason for a file that is well formed as far as it goes, so it points at the compile
    // command and not at damage.
    const std::string noEntry =
        "it holds no entry point, so there is nothing in it to run.  The shader was compiled "
        "without naming its entry (slangc -entry NAME -stage STAGE).";
    // Each length fails for its own reason: 16 bytes are whole words but only four of them, 19 are
    // too few and uneven, and 22 are enough but uneven. At 20 the five header words are complete
    // and no instruction follows, so the reader gets as far as missing an entry point.
    for (const Case& c : std::vector<Case>{{0, "it is 0" + lengthTail},
                                           {16, "it is 16" + lengthTail},
                                           {19, "it is 19" + lengthTail},
                                           {22, "it is 22" + lengthTail},
                                           {20, noEntry}}) {
        std::string error = "untouched";
        auto bytes = asBytes(valid).first(c.bytes);
        EXPECT_FALSE(readSpirvModule(bytes, error)) << c.bytes;
        EXPECT_EQ(error, c.reason) << c.bytes;
    }

    auto wrongMagic = valid;
    // The magic number is 0x07230203. This value is one off and is not its byte-swapped form
    // either, so the reader cannot take it for a module in the other byte order.
    wrongMagic[0] = 0x07230204;
    EXPECT_EQ(refusal(wrongMagic),
              "its first word is not SPIR-V's magic number, so it is not a compiled shader at "
              "all." +
                  std::string(kRemedy));
}

TEST(SpirvReader, LeavesTheErrorAloneOnSuccess) {
    // A caller may already hold text in this string; success must not clear it.
    std::string error = "kept";
    const auto words = fixtureWords("fx_point_size");
    EXPECT_TRUE(readSpirvModule(asBytes(words), error));
    EXPECT_EQ(error, "kept");
}

TEST(SpirvReader, RefusesInstructionsThatClaimTheWrongLength) {
    auto words = fixtureWords("fx_shadow");
    // The header takes words 0 to 4, so the first instruction is at word 5, the position the
    // messages below quote.
    const size_t first = 5;
    auto none = words;
    // Clears the length and keeps the opcode. A length of 0 must be refused, because a walk that
    // adds it to its position would never move on.
    none[first] &= 0xFFFF;
    EXPECT_EQ(refusal(none),
              "an instruction at word 5 claims 0 words, which is none; the file is "
              "damaged." +
                  std::string(kRemedy));

    // Cut the module inside its last instruction of several words: it now reaches past the end.
    size_t last = first;
    // Steps from one instruction to the next by its length. One-word instructions are passed over:
    // cutting a word from one would remove it whole and leave nothing that runs past the end.
    for (size_t at = first; at < words.size(); at += words[at] >> 16) {
        if ((words[at] >> 16) > 1) last = at;
    }
    const uint32_t count = words[last] >> 16;
    auto cut = words;
    // Leaves the instruction one word short. If it starts at word 100 and claims 5 words, it
    // should end before word 105, but the module now has 104.
    cut.resize(last + count - 1);
    EXPECT_EQ(refusal(cut), "an instruction at word " + std::to_string(last) + " claims " +
                                std::to_string(count) +
                                " words, which runs past the end of the module; the file is "
                                "damaged." +
                                kRemedy);

    auto huge = words;
    // Sets the largest length that 16 bits can hold, 65535, again without touching the opcode.
    huge[first] = 0xFFFF0000u | (huge[first] & 0xFFFF);
    EXPECT_EQ(refusal(huge),
              "an instruction at word 5 claims 65535 words, which runs past the end "
              "of the module; the file is damaged." +
                  std::string(kRemedy));
}

TEST(SpirvReader, EntryPointNamesMustEndInsideTheirInstruction) {
    // "main" fills one word exactly; without the word of zeros after it the name runs on.
    auto broken = SpirvWriter().op(17, {1}).op(14, {0, 1}).raw({4u << 16 | 15, 0, 4, 0x6E69616D});
    // The last word, 0x6E69616D, is m, a, i, n from its lowest byte up. That leaves no zero byte
    // within the four words the instruction claims.
    EXPECT_EQ(refusal(broken.words()),
              "an entry point's name runs past the end of its instruction; the file is damaged." +
                  std::string(kRemedy));

    // An OpName in that state is passed over: the variable stays unnamed.
    auto words = fixtureWords("fx_unused");
    const size_t name = findInstruction(words, 5);
    // Index 0 is the magic number and can never be an instruction, so it can stand for "not
    // found".
    ASSERT_NE(name, 0u);
    size_t at = name;
    // The OpName instructions stand together, so the walk ends at the first other opcode. The name
    // begins two words in, after the length word and the id it names.
    while ((words[at] & 0xFFFF) == 5) {
        std::string text(reinterpret_cast<const char*>(&words[at + 2]));
        if (text == "used") break;
        at += words[at] >> 16;
    }
    ASSERT_EQ(words[at] >> 16, 4u); // OpName %used "used": id, "used", zeros
    // With three words the instruction ends right after "used", and the terminating zeros are
    // outside it.
    words[at] = 3u << 16 | 5;
    words[at + 3] = 1u << 16; // the word of zeros becomes an OpNop
    std::string error;
    auto module = readSpirvModule(asBytes(words), error);
    ASSERT_TRUE(module) << error;
    // The binding number is still read, so a broken name costs the variable its name and nothing
    // else.
    EXPECT_EQ(module->bindings[0].binding, 96u);
    EXPECT_EQ(module->bindings[0].name, "");
}

TEST(SpirvReader, ReadsAModuleStoredInTheOtherByteOrder) {
    for (const char* name : {"fx_texture_arrays", "fx_buffers", "fx_reader_shapes"}) {
        const auto native = fixtureWords(name);
        auto swapped = native;
        // The magic number is swapped along with the rest, and that is how the reader can tell the
        // byte order.
        for (uint32_t& word : swapped) word = __builtin_bswap32(word);
        std::string error;
        auto a = readSpirvModule(asBytes(native), error);
        auto b = readSpirvModule(asBytes(swapped), error);
        ASSERT_TRUE(a && b) << name << ": " << error;
        // The words the module keeps are in the machine's own order, whichever way the file was
        // stored.
        EXPECT_EQ(a->words, b->words);
        EXPECT_EQ(a->version, b->version);
        EXPECT_EQ(a->capabilities, b->capabilities);
        EXPECT_EQ(a->builtIns, b->builtIns);
        ASSERT_EQ(a->bindings.size(), b->bindings.size());
        for (size_t i = 0; i < a->bindings.size(); ++i) {
            EXPECT_EQ(a->bindings[i].name, b->bindings[i].name);
            EXPECT_EQ(a->bindings[i].binding, b->bindings[i].binding);
            EXPECT_EQ(a->bindings[i].kind, b->bindings[i].kind);
            EXPECT_EQ(a->bindings[i].count, b->bindings[i].count);
            EXPECT_EQ(a->bindings[i].indexing, b->bindings[i].indexing);
            EXPECT_EQ(a->bindings[i].samplerBindings, b->bindings[i].samplerBindings);
        }
        ASSERT_EQ(a->entryPoints.size(), 1u);
        EXPECT_EQ(b->entryPoints[0].name, name);
    }
}

TEST(SpirvReader, NamesTheStageOfEachEntryPoint) {
    struct Case {
        const char* fixture;
        ShaderStage stage;
        // The major version is in the third byte from the right and the minor in the second:
        // 0x00010600 is 1.6 and 0x00010300 is 1.3.
        uint32_t version;
    };
    for (const Case& c : std::vector<Case>{
             {"fx_point_size", ShaderStage::Vertex, 0x00010600},
             {"fx_shadow", ShaderStage::Fragment, 0x00010600},
             {"fx_kernel_images", ShaderStage::Compute, 0x00010600},
             {"fx_tessellation_control", ShaderStage::TessellationControl, 0x00010500},
             {"fx_tessellation_evaluation", ShaderStage::PostTessellationVertex, 0x00010500},
             {"fx_geometry", ShaderStage::Other, 0x00010600},
             {"fx_layer_output_13", ShaderStage::Vertex, 0x00010300},
             {"fx_block_forms_10", ShaderStage::Fragment, 0x00010000},
         }) {
        const SpirvModule module = readFixture(c.fixture);
        EXPECT_EQ(module.version, c.version) << c.fixture;
        // These fixtures name their entry point after themselves, so the fixture's name serves for
        // the lookup as well.
        const auto* entry = module.findEntryPoint(c.fixture);
        ASSERT_NE(entry, nullptr) << c.fixture;
        EXPECT_EQ(entry->stage, c.stage) << c.fixture;
        // Lookup wants the exact name: a different one, one with a letter added and one with its
        // first letter missing all find nothing.
        EXPECT_EQ(module.findEntryPoint("main"), nullptr);
        EXPECT_EQ(module.findEntryPoint(std::string(c.fixture) + "x"), nullptr);
        EXPECT_EQ(module.findEntryPoint(std::string(c.fixture).substr(1)), nullptr);
    }
}

TEST(SpirvReader, ListsUnusedResourcesOnlyBeforeVersion14) {
    // 1.3: every resource variable, used or not, in module order.
    EXPECT_EQ(bindingNames(readFixture("fx_unused_13")),
              (std::vector<std::string>{"used", "linearClamp", "unused", "nearestClamp", "spare"}));
    // 1.6: only what an entry point lists; the hand-written module leaves "spare" out.
    const SpirvModule shapes = readFixture("fx_reader_shapes");
    EXPECT_EQ(bindingNames(shapes),
              (std::vector<std::string>{"grid", "huge", "loose", "plain", "frame"}));

    // The same 1.3 module relabelled 1.4 drops everything its entry point does not list.
    auto words = fixtureWords("fx_unused_13");
    // Word 1 of the header is the version. Before 1.4 an entry point lists only its inputs and
    // outputs, so under the later rule no resource of this module remains.
    words[1] = 0x00010400;
    std::string error;
    auto relabelled = readSpirvModule(asBytes(words), error);
    ASSERT_TRUE(relabelled) << error;
    EXPECT_TRUE(relabelled->bindings.empty());
}

TEST(SpirvReader, CountsArrayElements) {
    const SpirvModule shapes = readFixture("fx_reader_shapes");
    EXPECT_EQ(bindingNamed(shapes, "grid")->count, 12u);
    // The cap: a length that 32 bits cannot hold is reported as 0xFFFFFFFF and not by its low
    // word, which could look like a small array.
    EXPECT_EQ(bindingNamed(shapes, "huge")->count, 0xFFFFFFFFu);
    EXPECT_EQ(bindingNamed(shapes, "plain")->count, 1u);

    const SpirvModule buffers = readFixture("fx_buffers");
    // A count of 0 marks an array of resources without a fixed length, and 1 a single resource, so
    // code that multiplies or loops by count must treat 0 apart.
    EXPECT_EQ(bindingNamed(buffers, "tiles")->count, 0u);
    EXPECT_EQ(bindingNamed(buffers, "lights")->count, 3u);
    EXPECT_EQ(bindingNamed(buffers, "counts")->count, 1u); // a runtime array inside the block
}

TEST(SpirvReader, TellsHowArraysAreIndexed) {
    const SpirvModule module = readFixture("fx_texture_arrays");
    EXPECT_EQ(bindingNamed(module, "fixedSet")->indexing, 0);
    EXPECT_EQ(bindingNamed(module, "computed")->indexing, 1);
    EXPECT_EQ(bindingNamed(module, "perPixel")->indexing, 2);
    EXPECT_EQ(bindingNamed(module, "twice")->indexing, 0);
    // This one is a picture; the resource of the same name in fx_buffers, checked next, is a
    // storage buffer.
    EXPECT_EQ(bindingNamed(module, "counts")->indexing, 0);
    // Not an array: its chains into the block's members are not array indexing.
    EXPECT_EQ(bindingNamed(readFixture("fx_buffers"), "counts")->indexing, 0);
    // An array of three buffers, so here the indexing does say something. A single resource
    // reports 0 as well, so the value has to be read together with count.
    EXPECT_EQ(bindingNamed(readFixture("fx_buffers"), "lights")->indexing, 1);
}

TEST(SpirvReader, DescribesEachKindOfResource) {
    struct Case {
        const char* fixture;
        const char* name;
        BindingKind kind;
        uint32_t binding;
        bool written;
    };
    for (const Case& c : std::vector<Case>{
             {"fx_buffers", "counts", BindingKind::StorageBuffer, 16, true},
             {"fx_buffers", "params", BindingKind::StorageBuffer, 17, false},
             {"fx_buffers", "mixed", BindingKind::StorageBuffer, 197, true},
             {"fx_buffers", "lights", BindingKind::StorageBuffer, 18, false},
             {"fx_block_forms", "sums", BindingKind::StorageBuffer, 16, true},
             {"fx_block_forms", "old", BindingKind::UniformBuffer, 17, false},
             {"fx_block_forms_10", "sums", BindingKind::StorageBuffer, 16, true},
             {"fx_block_forms_10", "old", BindingKind::UniformBuffer, 17, false},
             {"fx_point_size", "frame", BindingKind::StorageBuffer, 0, false},
             // Three members, each NonWritable on its own.
             {"fx_reader_shapes", "frame", BindingKind::StorageBuffer, 0, false},
             {"fx_picture_shapes", "joined", BindingKind::CombinedTexture, 101, false},
             {"fx_kernel_images", "source", BindingKind::WritableTexture, 32, false},
             {"fx_kernel_images", "target", BindingKind::WritableTexture, 33, true},
             {"fx_texture_arrays", "linearClamp", BindingKind::Sampler, 160, false},
             {"fx_texture_arrays", "twice", BindingKind::Texture, 124, false},
             {"fx_input_attachment", "below", BindingKind::TargetReadInPlace, 177, false},
             {"fx_push_constants", "push", BindingKind::PushConstants, 0, false},
             {"fx_ray_query", "scene", BindingKind::RayScene, 18, false},
             {"fx_tessellation_control", "", BindingKind::StorageBuffer, 212, true},
         }) {
        const SpirvModule module = readFixture(c.fixture);
        // The last case looks for an empty name, which finds the first unnamed binding of its
        // module.
        const SpirvModule::Binding* b = bindingNamed(module, c.name);
        ASSERT_NE(b, nullptr) << c.fixture;
        EXPECT_EQ(b->kind, c.kind) << c.fixture << " " << c.name;
        EXPECT_EQ(b->binding, c.binding) << c.fixture << " " << c.name;
        // Push constants have no binding number, so the 0 in their row of the table is the field's
        // default and not a real binding.
        EXPECT_EQ(b->hasBinding, c.kind != BindingKind::PushConstants)
            << c.fixture << " " << c.name;
        EXPECT_EQ(b->written, c.written) << c.fixture << " " << c.name;
        EXPECT_EQ(b->set, 0u);
    }

    const SpirvModule arrays = readFixture("fx_texture_arrays");
    const auto* twice = bindingNamed(arrays, "twice");
    // 1 is 2D in SPIR-V's numbering of dimensions, where 0 is 1D.
    EXPECT_EQ(twice->dimension, 1u);
    EXPECT_TRUE(twice->floatSampled);
    EXPECT_FALSE(twice->arrayed || twice->multisampled || twice->depth);
    EXPECT_FALSE(bindingNamed(arrays, "counts")->floatSampled);

    // A picture joined to its sampler in its declaration keeps no picture facts.
    const auto* joined = bindingNamed(readFixture("fx_picture_shapes"), "joined");
    EXPECT_EQ(joined->dimension, 0u);
    EXPECT_FALSE(joined->floatSampled);

    const auto* below = bindingNamed(readFixture("fx_input_attachment"), "below");
    EXPECT_EQ(below->dimension, 6u);
    EXPECT_TRUE(below->hasInputAttachmentIndex);
    EXPECT_EQ(below->inputAttachmentIndex, 1u);
}

TEST(SpirvReader, FollowsSamplersAndComparisonsToTheirPictures) {
    const SpirvModule arrays = readFixture("fx_texture_arrays");
    // The list holds the samplers' binding numbers in rising order, 160 being linearClamp. A
    // picture sampled through two samplers lists both, and the sampler itself lists nothing.
    EXPECT_EQ(bindingNamed(arrays, "twice")->samplerBindings, (std::vector<uint32_t>{160, 161}));
    EXPECT_EQ(bindingNamed(arrays, "fixedSet")->samplerBindings, (std::vector<uint32_t>{160}));
    EXPECT_TRUE(bindingNamed(arrays, "linearClamp")->samplerBindings.empty());

    const SpirvModule shadow = readFixture("fx_shadow");
    EXPECT_TRUE(bindingNamed(shadow, "shadowMaps")->compared);
    EXPECT_EQ(bindingNamed(shadow, "shadowMaps")->samplerBindings, (std::vector<uint32_t>{170}));
    // Same module as shadowMaps: a comparison marks the picture it is made on, not its neighbours.
    EXPECT_FALSE(bindingNamed(shadow, "plain")->compared);
    EXPECT_FALSE(bindingNamed(arrays, "twice")->compared);
    // Compared through its own load, with no OpSampledImage between.
    const SpirvModule joined = readFixture("fx_picture_shapes");
    EXPECT_TRUE(bindingNamed(joined, "joinedShadow")->compared);
    EXPECT_FALSE(bindingNamed(joined, "joined")->compared);

    // A sampler without a binding number adds nothing to the picture it is joined to.
    const SpirvModule shapes = readFixture("fx_reader_shapes");
    // Only hasBinding tells that the number is absent. Without that test the default 0 could enter
    // the picture's list as if it were a real sampler.
    EXPECT_FALSE(bindingNamed(shapes, "loose")->hasBinding);
    EXPECT_TRUE(bindingNamed(shapes, "plain")->samplerBindings.empty());
}

TEST(SpirvReader, CollectsCapabilitiesAndBuiltIns) {
    // PointSize on a variable and on a block member: listed once, beside Position.
    const SpirvModule shapes = readFixture("fx_reader_shapes");
    // 0 is Position and 1 is PointSize. The list is sorted and free of repeats, though PointSize
    // is declared twice.
    EXPECT_EQ(shapes.builtIns, (std::vector<uint32_t>{0, 1}));
    EXPECT_TRUE(shapes.hasBuiltIn(1));
    EXPECT_FALSE(shapes.hasBuiltIn(2));

    const SpirvModule narrow = readFixture("fx_narrow_storage");
    EXPECT_TRUE(narrow.hasCapability(4448)); // StorageBuffer8BitAccess
    EXPECT_TRUE(narrow.hasCapability(4433)); // StorageBuffer16BitAccess
    EXPECT_TRUE(narrow.hasCapability(39));   // Int8
    // The next number up, UniformAndStorageBuffer8BitAccess, is a separate capability and is not
    // implied by 4448.
    EXPECT_FALSE(narrow.hasCapability(4449));
    EXPECT_TRUE(readFixture("fx_layer_output").hasCapability(69));      // ShaderLayer
    EXPECT_TRUE(readFixture("fx_layer_output_13").hasCapability(5254)); // the extension's form
    // 6033 is AtomicFloat32AddEXT, which atomic addition on 32-bit floats needs.
    EXPECT_TRUE(readFixture("fx_float_atomics").hasCapability(6033));
    EXPECT_FALSE(readFixture("fx_float_atomics.swap").hasCapability(6033));

    // Repeats stay in module order.
    auto words = minimalModule().op(17, {61}).op(17, {61}).words();
    std::string error;
    auto module = readSpirvModule(asBytes(words), error);
    ASSERT_TRUE(module) << error;
    // The leading 1 comes from minimalModule. Unlike builtIns, this list is neither sorted nor
    // cleared of repeats, and it takes in capabilities that stand after the entry point.
    EXPECT_EQ(module->capabilities, (std::vector<uint32_t>{1, 61, 61}));
}

TEST(SpirvReader, PassesOverInstructionsTooShortToRead) {
    // A Binding decoration without its number, an OpTypeImage cut short and an OpVariable of a
    // pointer nobody defines: the fields keep their defaults, and nothing is refused.
    auto words = minimalModule(0x00010300)
                     .op(71, {10, 33})
                     .op(71, {10, 34, 2})
                     .op(25, {11, 12, 1, 0, 0, 0})
                     .op(59, {99, 10, 0})
                     .words();
    std::string error;
    auto module = readSpirvModule(asBytes(words), error);
    ASSERT_TRUE(module) << error;
    // The variable is listed because the module says 1.3; from 1.4 on it would be dropped, since
    // the entry point does not name it.
    ASSERT_EQ(module->bindings.size(), 1u);
    EXPECT_FALSE(module->bindings[0].hasBinding);
    // The set comes from the complete decoration that follows the short one, so passing over an
    // instruction does not disturb the next.
    EXPECT_EQ(module->bindings[0].set, 2u);
    // Pointer type 99 has no definition, so there is nothing to derive a kind from, and the count
    // stays that of a single resource.
    EXPECT_EQ(module->bindings[0].kind, BindingKind::Unbound);
    EXPECT_EQ(module->bindings[0].count, 1u);
}

TEST(SpirvReader, ReadsLiteralStrings) {
    // Read from the lowest byte up, the words are "abcd", then "ef" with two zero bytes, then
    // "efgh", which has no zero byte at all.
    const std::vector<uint32_t> words{0x64636261, 0x00006665, 0x68676665};
    std::string out;
    size_t used = 0;
    // The two numbers are the first word to read and the end, which is not read itself.
    EXPECT_TRUE(readSpirvString(words, 0, 3, out, used));
    EXPECT_EQ(out, "abcdef");
    // Counts words, not characters, and includes the one with the terminating zero, so a caller
    // can find the operand after the string.
    EXPECT_EQ(used, 2u);

    out.clear();
    // Without a terminating zero before the end the call fails, yet out holds the characters met
    // so far. A caller must go by the result and not by the text.
    EXPECT_FALSE(readSpirvString(words, 0, 1, out, used));
    EXPECT_EQ(out, "abcd");
    out.clear();
    // Start and end are equal, so there is no word to read, and that is a failure and not an empty
    // string.
    EXPECT_FALSE(readSpirvString(words, 2, 2, out, used));
    EXPECT_EQ(out, "");
    // An end past the words stops at the words.
    out.clear();
    EXPECT_FALSE(readSpirvString(words, 2, 100, out, used));
    EXPECT_EQ(out, "efgh");
}

TEST(SpirvReader, NamesKindsAndStages) {
    // The names are C strings, so STREQ compares their text; EXPECT_EQ would compare addresses.
    EXPECT_STREQ(kindName(BindingKind::StorageBuffer), "a storage buffer");
    EXPECT_STREQ(kindName(BindingKind::CombinedTexture), "a texture joined to its sampler");
    EXPECT_STREQ(kindName(BindingKind::TargetReadInPlace),
                 "the fragment's own target, read in place");
    EXPECT_STREQ(kindName(BindingKind::RayScene), "a ray-traced scene (an acceleration structure)");
    EXPECT_STREQ(kindName(BindingKind::Unbound), "a resource this backend does not bind");
    // A number outside the named kinds still gets a usable text, so a message can be built from
    // any value.
    EXPECT_STREQ(kindName(BindingKind(10)), "a resource of no known kind");
    EXPECT_STREQ(stageName(ShaderStage::PostTessellationVertex), "post-tessellation vertex");
    EXPECT_STREQ(stageName(ShaderStage::TessellationControl), "tessellation control");
    EXPECT_STREQ(stageName(ShaderStage::Other), "another stage");
    // An unknown stage shares its text with Other, so the two cannot be told apart in a message.
    EXPECT_STREQ(stageName(ShaderStage(9)), "another stage");
}
