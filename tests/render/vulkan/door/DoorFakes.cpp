/*
 * Turns the calls made on a pass scope or a compute scope into short text lines a test can
 * compare, and collects the texts of reported messages. A call becomes its slot name with its
 * arguments in parentheses, pushed onto the scope's public log, so the log's order is the order of
 * the calls. The pass scope writes objects as numbers, taken from a table of addresses that its
 * calls share through name(). The compute scope has no such table and writes a pipeline's name, a
 * buffer's length or a texture's width. Nothing is drawn or dispatched.
 */
#include "tests/render/vulkan/door/DoorFakes.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace orv::vulkan::test {

// The sink holds this object's address, so the object must stay where it was constructed: the sink
// of a copy would still write into the reports of the original.
ReportingContext::ReportingContext() {
    context.sink = [this](const DeviceMessage& message) { reports.push_back(message.text); };
}

namespace {

// The bytes of a block as text, or "null" for none.
std::string bytesText(const void* bytes, uint64_t length) {
    // The length is kept even without bytes, so a null block of 16 reads "null/16" and differs
    // from an empty block, which reads "/0".
    if (!bytes)
        return "null/" + std::to_string(length);
    std::string text;
    // Bytes are written as decimal numbers with commas between them and the length last: the two
    // bytes 1 and 255 give "1,255/2".
    for (uint64_t i = 0; i < length; ++i)
        text += std::to_string(static_cast<const uint8_t*>(bytes)[i]) + (i + 1 < length ? "," : "");
    return text + "/" + std::to_string(length);
}

// Joins the values through a stream with its default format, so setDepthBias with 1, 0.5 and 0
// gives "setDepthBias(1 0.5 0)". Floating values come out with six significant digits, which is as
// fine as a comparison of log lines can be.
template <typename... Values>
std::string line(const char* slot, const Values&... values) {
    std::ostringstream out;
    out << slot << "(";
    // Empty for the first value and a space from then on, set inside the fold, so no separator
    // leads or trails.
    const char* separator = "";
    ((out << separator << values, separator = " "), ...);
    out << ")";
    return out.str();
}

// Gives width, height and depth in that order, such as "8x4x1".
std::string grid(const orv::GridSize& g) {
    return std::to_string(g.width) + "x" + std::to_string(g.height) + "x" + std::to_string(g.depth);
}

} // namespace

// The number is the object's index in `seen`: the first object is "#0", the next new one "#1", and
// the first again "#0". Identity is the address alone, so an object made where a destroyed one lay
// would take over its number. Null uses up no number.
std::string LoggingPassScope::name(const void* object) {
    if (!object)
        return "null";
    auto found = std::find(seen.begin(), seen.end(), object);
    // insert returns an iterator to the new element, which stays right when the vector has to
    // grow; the old `found` would not.
    if (found == seen.end())
        found = seen.insert(seen.end(), object);
    return "#" + std::to_string(found - seen.begin());
}

// The number belongs to the object pointed to, so different shared pointers to one pipeline give
// the same text.
void LoggingPassScope::setPipeline(const std::shared_ptr<orv::Pipeline>& p) { log.push_back(line("setPipeline", name(p.get()))); }
// What is numbered is the view's address, so two view objects over one picture would count as two.
void LoggingPassScope::setTexture(const orv::TextureReadView& t, uint32_t slot) { log.push_back(line("setTexture", name(&t), slot)); }
void LoggingPassScope::setVertexTexture(const orv::TextureReadView& t, uint32_t slot) {
    log.push_back(line("setVertexTexture", name(&t), slot));
}
// The bytes are turned into text during the call, so the caller may change or free them straight
// afterwards.
void LoggingPassScope::setUniforms(const void* bytes, uint64_t length) { log.push_back(line("setUniforms", bytesText(bytes, length))); }
void LoggingPassScope::setDepthState(const std::shared_ptr<orv::DepthState>& s) { log.push_back(line("setDepthState", name(s.get()))); }
void LoggingPassScope::setStencilReference(uint32_t reference) { log.push_back(line("setStencilReference", reference)); }
void LoggingPassScope::setDepthBias(float bias, float slope, float clamp) { log.push_back(line("setDepthBias", bias, slope, clamp)); }
void LoggingPassScope::setVertexBuffer(const std::shared_ptr<orv::Buffer>& b, uint32_t slot) {
    log.push_back(line("setVertexBuffer", name(b.get()), slot));
}
void LoggingPassScope::setFragmentBuffer(const std::shared_ptr<orv::Buffer>& b, uint32_t slot) {
    log.push_back(line("setFragmentBuffer", name(b.get()), slot));
}
void LoggingPassScope::setTessellationFactorBuffer(const std::shared_ptr<orv::Buffer>& b) {
    log.push_back(line("setTessellationFactorBuffer", name(b.get())));
}
void LoggingPassScope::drawQuadPatches(uint32_t count) { log.push_back(line("drawQuadPatches", count)); }
void LoggingPassScope::drawIndexedQuadPatchesIndirect(const std::shared_ptr<orv::Buffer>& indices,
                                                      const std::shared_ptr<orv::Buffer>& arguments, uint64_t offset,
                                                      uint32_t count) {
    // Both buffers go through one table, so a buffer used for indices and arguments alike shows
    // the same number twice.
    log.push_back(line("drawIndexedQuadPatchesIndirect", name(indices.get()), name(arguments.get()), offset, count));
}
// The mode is logged as its number, so a test compares it with the enumerator's value.
void LoggingPassScope::setFillMode(FillMode mode) { log.push_back(line("setFillMode", uint32_t(mode))); }
void LoggingPassScope::drawLines(uint32_t count) { log.push_back(line("drawLines", count)); }
void LoggingPassScope::drawTriangles(uint32_t count, uint32_t first) { log.push_back(line("drawTriangles", count, first)); }
void LoggingPassScope::drawTrianglesInstanced(uint32_t count, uint32_t first, uint32_t instances, uint32_t firstInstance) {
    log.push_back(line("drawTrianglesInstanced", count, first, instances, firstInstance));
}
void LoggingPassScope::drawIndexedTriangles(const std::shared_ptr<orv::Buffer>& b, uint32_t count) {
    log.push_back(line("drawIndexedTriangles", name(b.get()), count));
}
void LoggingPassScope::drawIndexedLines(const std::shared_ptr<orv::Buffer>& b, uint32_t count) {
    log.push_back(line("drawIndexedLines", name(b.get()), count));
}
void LoggingPassScope::setCullMode(CullMode mode) { log.push_back(line("setCullMode", uint32_t(mode))); }
// The call is logged even though it is refused, so a test can see both that it was made and how
// the caller went on after false.
bool LoggingPassScope::setFrontFacing(Winding winding) {
    log.push_back(line("setFrontFacing", uint32_t(winding)));
    return false; // a live encoder that refuses it
}
void LoggingPassScope::drawFullscreenTriangle() { log.push_back("drawFullscreenTriangle()"); }
void LoggingPassScope::setViewport(double x, double y, double w, double h) { log.push_back(line("setViewport", x, y, w, h)); }
void LoggingPassScope::setScissor(const orv::PixelRect& r) { log.push_back(line("setScissor", r.x, r.y, r.width, r.height)); }
void LoggingPassScope::setVertexBytes(const void* bytes, uint64_t length, uint32_t slot) {
    log.push_back(line("setVertexBytes", bytesText(bytes, length), slot));
}
void LoggingPassScope::setFragmentBytes(const void* bytes, uint64_t length, uint32_t slot) {
    log.push_back(line("setFragmentBytes", bytesText(bytes, length), slot));
}
void LoggingPassScope::setVertexBufferAt(const std::shared_ptr<orv::Buffer>& b, uint64_t offset, uint32_t slot) {
    log.push_back(line("setVertexBufferAt", name(b.get()), offset, slot));
}
void LoggingPassScope::setFragmentBufferAt(const std::shared_ptr<orv::Buffer>& b, uint64_t offset, uint32_t slot) {
    log.push_back(line("setFragmentBufferAt", name(b.get()), offset, slot));
}
void LoggingPassScope::drawIndexedTrianglesInstanced(const std::shared_ptr<orv::Buffer>& b, uint32_t count,
                                                     uint32_t instances) {
    log.push_back(line("drawIndexedTrianglesInstanced", name(b.get()), count, instances));
}
void LoggingPassScope::drawIndexedTrianglesInstancedFrom(const std::shared_ptr<orv::Buffer>& b, uint32_t count,
                                                         uint32_t first, int32_t vertexOffset, uint32_t instances,
                                                         uint32_t firstInstance) {
    // The vertex offset is signed and may appear negative: six indices from 3, offset -4, two
    // instances from 1 give "#0 6 3 -4 2 1" inside the parentheses.
    log.push_back(line("drawIndexedTrianglesInstancedFrom", name(b.get()), count, first, vertexOffset, instances,
                       firstInstance));
}
void LoggingPassScope::drawTrianglesIndirect(const std::shared_ptr<orv::Buffer>& b, uint64_t offset, uint32_t count) {
    log.push_back(line("drawTrianglesIndirect", name(b.get()), offset, count));
}
void LoggingPassScope::drawTriangleStripInstanced(uint32_t count, uint32_t first, uint32_t instances) {
    log.push_back(line("drawTriangleStripInstanced", count, first, instances));
}
void LoggingPassScope::setFragmentRayStructure(const std::shared_ptr<orv::RayStructure>& s, uint32_t slot) {
    log.push_back(line("setFragmentRayStructure", name(s.get()), slot));
}
void LoggingPassScope::setFragmentTracedScene(const std::shared_ptr<orv::TracedScene>& s, uint32_t a, uint32_t b,
                                              uint32_t c) {
    log.push_back(line("setFragmentTracedScene", name(s.get()), a, b, c));
}

// A missing pipeline reads "none", while a missing buffer in the calls below reads "null".
void LoggingComputeScope::setPipeline(const std::shared_ptr<ComputePipeline>& p) {
    log.push_back(line("setPipeline", p ? p->name() : std::string("none")));
}
// Buffers of equal length look alike in this log, so a test that must tell them apart gives them
// different lengths. A buffer of 64 bytes at index 0 reads "setBuffer(64 0)".
void LoggingComputeScope::setBuffer(const std::shared_ptr<orv::Buffer>& b, uint32_t index) {
    log.push_back(line("setBuffer", b ? std::to_string(b->length()) : std::string("null"), index));
}
void LoggingComputeScope::setBufferAt(const std::shared_ptr<orv::Buffer>& b, uint64_t offset, uint32_t index) {
    log.push_back(line("setBufferAt", b ? std::to_string(b->length()) : std::string("null"), offset, index));
}
void LoggingComputeScope::setBytes(const void* bytes, uint64_t length, uint32_t index) {
    log.push_back(line("setBytes", bytesText(bytes, length), index));
}
// The width is the one mark of the picture here; targets of one width cannot be told apart.
void LoggingComputeScope::setTexture(const orv::TextureReadView& view, uint32_t index) {
    log.push_back(line("setTexture", view.description().width, index));
}
void LoggingComputeScope::setWritableTexture(orv::RenderTarget& target, uint32_t index) {
    log.push_back(line("setWritableTexture", target.size().width, index));
}
// The width is what size() gives for the target, not the width of the level: level 2 of a target
// 16 wide, at index 0, reads "setTextureLevel(16 2 0)".
void LoggingComputeScope::setTextureLevel(const orv::RenderTarget& target, uint32_t level, uint32_t index) {
    log.push_back(line("setTextureLevel", target.size().width, level, index));
}
void LoggingComputeScope::setWritableTextureLevel(orv::RenderTarget& target, uint32_t level, uint32_t index) {
    log.push_back(line("setWritableTextureLevel", target.size().width, level, index));
}
// The count is of threads, while the next method's is of groups; the same grid text appears in
// both, and only the slot name tells them apart.
void LoggingComputeScope::dispatchThreads(orv::GridSize threads) { log.push_back(line("dispatchThreads", grid(threads))); }
void LoggingComputeScope::dispatchThreadgroups(orv::GridSize groups) {
    log.push_back(line("dispatchThreadgroups", grid(groups)));
}
void LoggingComputeScope::dispatchThreadgroupsIndirect(const std::shared_ptr<orv::Buffer>& b, uint64_t offset) {
    log.push_back(line("dispatchThreadgroupsIndirect", b ? std::to_string(b->length()) : std::string("null"), offset));
}

} // namespace orv::vulkan::test
