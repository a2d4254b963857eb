#pragma once
// What no scene's picture may hold: a number that is not finite, or a pixel of pure black, which
// no scene draws and which is what a NaN becomes once a later clamp (a max with zero) has hidden
// it. Any thread.

#include "tests/scenes/support/SceneRenderer.h"

#include <cmath>
#include <cstddef>
#include <ostream>

namespace zq::test {

struct PictureFaults {
    size_t notFinite = 0;
    size_t black = 0;
    bool any() const { return notFinite > 0 || black > 0; }
};

inline PictureFaults faultsIn(const ScenePicture& picture)
{
    PictureFaults faults;
    for (size_t i = 0; i + 3 < picture.rgba.size(); i += 4) {
        const float* pixel = &picture.rgba[i];
        if (!std::isfinite(pixel[0]) || !std::isfinite(pixel[1]) || !std::isfinite(pixel[2]) || !std::isfinite(pixel[3]))
            ++faults.notFinite;
        else if (pixel[0] == 0.0f && pixel[1] == 0.0f && pixel[2] == 0.0f)
            ++faults.black;
    }
    return faults;
}

inline std::ostream& operator<<(std::ostream& out, const PictureFaults& faults)
{
    return out << faults.notFinite << " pixels not finite, " << faults.black << " pure black";
}

} // namespace zq::test
