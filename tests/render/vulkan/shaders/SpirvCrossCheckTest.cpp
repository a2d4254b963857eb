// The reader's bindings and stages against an independent reader's: spirv-cross --reflect, run on
// every compiled fixture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>
#include <variant>

#include "render/vulkan/shaders/SpirvModule.h"
#include "tests/render/vulkan/support/ShaderFixtures.h"

using namespace orv::vulkan;

namespace {

// Just enough JSON for spirv-cross's reflection.
struct Json {
    // Each JSON kind has its own C++ type here. The accessors below ask for theirs with
    // std::get_if, so a value of another kind gives null, nothing or false instead of an
    // exception.
    std::variant<std::nullptr_t, bool, double, std::string, std::vector<Json>,
                 std::map<std::string, Json>>
        value;

    // Gives null for a missing key and also for a value that is not an object, so a caller has one
    // pointer to test. The pointer reaches into this tree and lasts as long as the tree does.
    const Json* operator[](const std::string& key) const {
        auto* object = std::get_if<std::map<std::string, Json>>(&value);
        if (!object) return nullptr;
        auto it = object->find(key);
        return it == object->end() ? nullptr : &it->second;
    }
    const std::vector<Json>* array() const { return std::get_if<std::vector<Json>>(&value); }
    const std::string* text() const { return std::get_if<std::string>(&value); }
    std::optional<double> number() const {
        if (auto* n = std::get_if<double>(&value)) return *n;
        return std::nullopt;
    }
    bool isTrue() const {
        auto* b = std::get_if<bool>(&value);
        return b && *b;
    }
};

// A recursive descent over one text: at_ marks the next unread character and moves forward only,
// and parse calls itself for nested values. The text is viewed, not copied, so it must outlive the
// reader; the Json that comes out owns its strings.
class JsonReader {
public:
    explicit JsonReader(std::string_view text) : s_(text) {}

    // Accepts one value with nothing but whitespace after it. Empty output from a command gives
    // nothing, because parse finds no character to start on.
    std::optional<Json> document() {
        auto value = parse();
        skip();
        if (!value || at_ != s_.size()) return std::nullopt;
        return value;
    }

private:
    void skip() {
        while (at_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[at_]))) ++at_;
    }
    // Whitespace before c is skipped whether or not c follows it; at_ passes c itself only on a
    // match, so a caller can try one character and then another.
    bool take(char c) {
        skip();
        if (at_ < s_.size() && s_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    std::optional<std::string> string() {
        if (!take('"')) return std::nullopt;
        std::string out;
        while (at_ < s_.size() && s_[at_] != '"') {
            // An escape becomes the character after its backslash: \" adds a quote mark and does
            // not end the string, while \n adds the letter n.
            if (s_[at_] == '\\' && at_ + 1 < s_.size()) ++at_;
            out.push_back(s_[at_++]);
        }
        if (at_ >= s_.size()) return std::nullopt;
        ++at_;
        return out;
    }
    std::optional<Json> parse() {
        skip();
        if (at_ >= s_.size()) return std::nullopt;
        const char c = s_[at_];
        if (c == '{') {
            ++at_;
            std::map<std::string, Json> object;
            // The empty object is tested first because the loop below demands a key at once. For
            // the same reason a comma just before the closing brace is refused.
            if (take('}')) return Json{std::move(object)};
            do {
                auto key = string();
                if (!key || !take(':')) return std::nullopt;
                auto value = parse();
                if (!value) return std::nullopt;
                // emplace leaves the first value in place when a key is repeated.
                object.emplace(std::move(*key), std::move(*value));
            } while (take(','));
            if (!take('}')) return std::nullopt;
            return Json{std::move(object)};
        }
        if (c == '[') {
            ++at_;
            std::vector<Json> array;
            if (take(']')) return Json{std::move(array)};
            do {
                auto value = parse();
                if (!value) return std::nullopt;
                array.push_back(std::move(*value));
            } while (take(','));
            if (!take(']')) return std::nullopt;
            return Json{std::move(array)};
        }
        if (c == '"') {
            auto text = string();
            if (!text) return std::nullopt;
            return Json{std::move(*text)};
        }
        for (auto [word, value] : {std::pair<std::string_view, Json>{"true", Json{true}},
                                   {"false", Json{false}},
                                   {"null", Json{nullptr}}}) {
            // substr shortens itself near the end of the text, so a word that no longer fits
            // simply does not match.
            if (s_.substr(at_, word.size()) == word) {
                at_ += word.size();
                return value;
            }
        }
        size_t used = 0;
        // std::stod wants a std::string, so a window of at most 40 characters is copied, and used
        // tells how many belonged to the number. For "12, 7" it is 2, which leaves at_ on the
        // comma.
        const std::string rest(s_.substr(at_, 40));
        const double number = std::stod(rest, &used);
        at_ += used;
        return Json{number};
    }

    std::string_view s_;
    size_t at_ = 0;
};

// Collects the command's standard output until fread returns 0. The exit status is not passed on:
// a command that prints nothing looks the same as a pipe that could not be opened, and both end as
// an empty text that JsonReader refuses.
std::string run(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return {};
    std::string out;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
    return out;
}

// What both readers must agree on for one resource. The name is the variable's, so a block's
// (which spirv-cross names by its type) is left out; the picture's shape is a separate picture's.
using Row = std::tuple<uint32_t /*set*/, uint32_t /*binding*/, bool /*has binding*/, BindingKind,
                       uint32_t /*count*/, std::string /*name*/, uint32_t /*dimension*/,
                       bool /*arrayed*/, bool /*multisampled*/, bool /*float sampled*/,
                       bool /*has input attachment index*/, uint32_t /*input attachment index*/>;

// Push constants are not listed here, so their names do take part in the comparison.
bool namedByBlock(BindingKind kind) {
    return kind == BindingKind::StorageBuffer || kind == BindingKind::UniformBuffer;
}

// The kinds whose GLSL type crossRows takes apart. A texture joined to its sampler is left out
// because the reader keeps no picture facts for one, so both sides hold the defaults of Shape.
bool hasShape(BindingKind kind) {
    return kind == BindingKind::Texture || kind == BindingKind::WritableTexture ||
           kind == BindingKind::TargetReadInPlace;
}

// The defaults also serve resources without a picture. They must equal what the reader leaves in
// its own fields, since rows are compared whole.
struct Shape {
    uint32_t dimension = 0;
    bool arrayed = false, multisampled = false, floatSampled = false;
};

// A picture's shape from spirv-cross's GLSL type: [iu]texture2DMSArray, image3D, subpassInput...
Shape shapeOf(std::string type) {
    Shape shape;
    shape.floatSampled = true;
    // Removes the leading kind word, so that the later steps find the dimension at the start of
    // what is left. A subpass input names no dimension, so its number is set here.
    auto takeKind = [&] {
        for (std::string_view word : {"texture", "image", "subpassInput"}) {
            if (type.rfind(word, 0) == 0) {
                if (word == "subpassInput") shape.dimension = 6;
                type.erase(0, word.size());
                return true;
            }
        }
        return false;
    };
    // The whole word is tried before the prefix, or the i of "image3D" would pass for the integer
    // prefix. "itexture2DMSArray" fails the first try, loses its i, then its "texture", and goes
    // on as "2DMSArray".
    if (!takeKind() && (type.rfind('i', 0) == 0 || type.rfind('u', 0) == 0)) {
        shape.floatSampled = false; // itexture2D, uimage2D, usubpassInput
        type.erase(0, 1);
        takeKind();
    }
    // The numbers are SPIR-V's own for Dim, as the reader reports them. "2DRect" must stand before
    // "2D", which would otherwise match first and leave "Rect" behind.
    const std::pair<const char*, uint32_t> dims[] = {
        {"1D", 0}, {"2DRect", 4}, {"2D", 1}, {"3D", 2}, {"Cube", 3}, {"Buffer", 5}};
    for (const auto& [word, dim] : dims) {
        if (type.rfind(word, 0) == 0) {
            shape.dimension = dim;
            type.erase(0, std::string_view(word).size());
            break;
        }
    }
    if (type.rfind("MS", 0) == 0) {
        shape.multisampled = true;
        type.erase(0, 2);
    }
    // By now the kind, dimension and "MS" are gone: "2DMSArray" has shrunk to "Array", and "2D" to
    // nothing.
    shape.arrayed = type == "Array";
    return shape;
}

// Turns spirv-cross's sections into sorted rows. readOnly is a second result, keyed by binding
// number, because that fact is not part of a row.
std::vector<Row> crossRows(const Json& reflection, std::map<uint32_t, bool>& readOnly) {
    const std::pair<const char*, BindingKind> sections[] = {
        {"ssbos", BindingKind::StorageBuffer},
        {"ubos", BindingKind::UniformBuffer},
        {"push_constants", BindingKind::PushConstants},
        {"separate_images", BindingKind::Texture},
        {"images", BindingKind::WritableTexture},
        {"separate_samplers", BindingKind::Sampler},
        {"textures", BindingKind::CombinedTexture},
        {"subpass_inputs", BindingKind::TargetReadInPlace},
        {"acceleration_structures", BindingKind::RayScene},
    };
    std::vector<Row> rows;
    for (const auto& [section, kind] : sections) {
        const Json* list = reflection[section];
        // A section that is absent means the shader has no resource of that kind, so it is
        // skipped.
        if (!list || !list->array()) continue;
        for (const Json& resource : *list->array()) {
            const Json* set = resource["set"];
            const Json* binding = resource["binding"];
            // The lengths of nested arrays multiply: 3 and 4 give 12. The product is kept in 64
            // bits so that the cap below can see a value over 32 bits, and a length of 0 makes the
            // whole count 0.
            uint64_t count = 1;
            if (const Json* dims = resource["array"]; dims && dims->array()) {
                for (const Json& dim : *dims->array()) count *= uint64_t(dim.number().value_or(1));
            }
            // A resource without a binding gets 0 here; the flag beside it in the row keeps it
            // apart from one that is really at binding 0.
            const uint32_t at = binding ? uint32_t(*binding->number()) : 0;
            const Json* name = resource["name"];
            const Json* type = resource["type"];
            const Shape shape = hasShape(kind) && type && type->text() ? shapeOf(*type->text())
                                                                       : Shape{};
            const Json* inputIndex = resource["input_attachment_index"];
            rows.emplace_back(set ? uint32_t(*set->number()) : 0, at, binding != nullptr, kind,
                              count > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(count),
                              namedByBlock(kind) || !name || !name->text() ? "" : *name->text(),
                              shape.dimension, shape.arrayed, shape.multisampled,
                              shape.floatSampled, inputIndex != nullptr,
                              inputIndex ? uint32_t(inputIndex->number().value_or(0)) : 0);
            if (kind == BindingKind::StorageBuffer || kind == BindingKind::WritableTexture) {
                // A missing "readonly" counts as false, that is, as writable.
                readOnly[at] = resource["readonly"] && resource["readonly"]->isTrue();
            }
        }
    }
    // The sections come in the order of the table above and the reader's bindings in module order,
    // so both lists are sorted before they are compared.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The tessellation evaluation mode goes by the name PostTessellationVertex here. Modes without a
// line of their own, a geometry shader's among them, become Other, as they do in the reader.
ShaderStage stageOfMode(const std::string& mode) {
    if (mode == "vert") return ShaderStage::Vertex;
    if (mode == "frag") return ShaderStage::Fragment;
    if (mode == "comp") return ShaderStage::Compute;
    if (mode == "tesc") return ShaderStage::TessellationControl;
    if (mode == "tese") return ShaderStage::PostTessellationVertex;
    return ShaderStage::Other;
}

// Where the two readers are meant to differ: the reader keeps a 64-bit array length as "more than
// 32 bits hold", spirv-cross keeps its low word.
struct Difference {
    const char* fixture;
    uint32_t binding;
    // Checked before it is replaced, so the test fails once spirv-cross reports something else and
    // the entry has to be looked at again.
    uint32_t crossCount;
    uint32_t readerCount;
};
// A length of 2^32 + 4, for example, has 4 as its low word, while the reader's count stops at
// 0xFFFFFFFF.
const Difference kDifferences[] = {{"fx_reader_shapes", 44, 4, 0xFFFFFFFFu}};

} // namespace

// Needs spirv-cross on the PATH. Each fixture is read twice, the known differences are written
// into spirv-cross's rows, and then bindings, written flags and entry points are compared.
TEST(SpirvCrossCheck, EveryFixtureReadsAsSpirvCrossReadsIt) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(MOLLO_SHADER_FIXTURES)) {
        if (entry.path().extension() == ".spv") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    // An empty or wrong directory would let the loop below pass without comparing anything.
    ASSERT_GE(files.size(), 30u);

    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        const std::string bytes = mollo::test::readFile(file.string());
        std::string error;
        auto module = readSpirvModule(std::as_bytes(std::span(bytes.data(), bytes.size())), error);
        ASSERT_TRUE(module) << error;

        // The quotes keep a path with spaces in one piece. Error messages are dropped so that only
        // JSON reaches the parser.
        const std::string output = run("spirv-cross '" + file.string() + "' --reflect 2>/dev/null");
        auto reflection = JsonReader(output).document();
        ASSERT_TRUE(reflection) << output.substr(0, 200);

        std::map<uint32_t, bool> readOnly;
        std::vector<Row> expected = crossRows(*reflection, readOnly);
        const std::string fixture = file.stem().string();
        for (const Difference& d : kDifferences) {
            if (fixture != d.fixture) continue;
            auto row = std::find_if(expected.begin(), expected.end(),
                                    [&](const Row& r) { return std::get<1>(r) == d.binding; });
            ASSERT_NE(row, expected.end());
            ASSERT_EQ(std::get<4>(*row), d.crossCount);
            // The rows are not sorted again. The count decides the order only between rows with
            // equal set, binding, flag and kind, which come before it in the tuple.
            std::get<4>(*row) = d.readerCount;
        }

        std::vector<Row> found;
        for (const auto& b : module->bindings) {
            found.emplace_back(b.set, b.binding, b.hasBinding, b.kind, b.count,
                               namedByBlock(b.kind) ? "" : b.name, b.dimension, b.arrayed,
                               b.multisampled, b.floatSampled, b.hasInputAttachmentIndex,
                               b.inputAttachmentIndex);
            if (auto it = readOnly.find(b.binding);
                b.hasBinding && it != readOnly.end() && b.kind == std::get<3>(found.back())) {
                // The two flags have opposite senses: a resource spirv-cross calls readonly must
                // not be marked written.
                EXPECT_EQ(b.written, !it->second) << "binding " << b.binding;
            }
        }
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected);

        const Json* entries = (*reflection)["entryPoints"];
        ASSERT_TRUE(entries && entries->array());
        // Entry points are paired by position, so the sizes must agree before the loop indexes
        // both lists.
        ASSERT_EQ(entries->array()->size(), module->entryPoints.size());
        for (size_t i = 0; i < module->entryPoints.size(); ++i) {
            const Json& entry = (*entries->array())[i];
            EXPECT_EQ(*entry["name"]->text(), module->entryPoints[i].name);
            EXPECT_EQ(stageOfMode(*entry["mode"]->text()), module->entryPoints[i].stage);
        }
    }
}
