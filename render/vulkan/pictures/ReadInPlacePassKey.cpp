/*
 * Puts pass keys in a strict order so that they can serve in a sorted container. The four lists
 * are compared one after another, then the scalars as one tuple, and the first difference decides.
 */
#include "render/vulkan/pictures/ReadInPlacePassKey.h"

#include <tuple>

namespace orv::vulkan::detail {

namespace {

template <typename T>
int compareLists(const std::vector<T>& a, const std::vector<T>& b) {
    // {1, 2} against {1, 2, 5} finds no difference here, and the shorter list then comes first.
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const int32_t x = static_cast<int32_t>(a[i]);
        const int32_t y = static_cast<int32_t>(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

} // namespace

int ReadInPlacePassKey::compare(const ReadInPlacePassKey& other) const {
    if (int c = compareLists(colorFormats, other.colorFormats)) return c;
    if (int c = compareLists(colorLoads, other.colorLoads)) return c;
    if (int c = compareLists(colorStores, other.colorStores)) return c;
    if (int c = compareLists(colorResolves, other.colorResolves)) return c;
    // A field added to the key must join both tuples, in the same place: keys that differ only in
    // a field left out would count as one pass.
    const auto mine = std::tie(inPlaceMask, samples, depthFormat, hasDepth, hasStencil, depthLoad,
                               depthStore, stencilLoad, stencilStore);
    const auto theirs = std::tie(other.inPlaceMask, other.samples, other.depthFormat, other.hasDepth,
                                 other.hasStencil, other.depthLoad, other.depthStore,
                                 other.stencilLoad, other.stencilStore);
    if (mine == theirs) return 0;
    return mine < theirs ? -1 : 1;
}

} // namespace orv::vulkan::detail
