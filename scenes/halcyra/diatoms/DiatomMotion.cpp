// A diatom's motion through one step, and when it fades and goes.
#include "scenes/halcyra/diatoms/Diatom.h"

#include "scenes/framework/FullTurn.h"

#include <algorithm>
#include <cmath>

namespace zq {
namespace {

using diatom::Mat3;
using diatom::Vec3;

constexpr float kSwayTurn = 1.38230085f; // 2π·0.22
// Removed nearer than this; fades out between kFadeStart and it.
constexpr float kNearest = 3.4f;
constexpr float kFadeStart = 5.0f;
constexpr float kLeaveSeconds = 2.5f;

float smooth(float g) { return g * g * (3.0f - 2.0f * g); }

} // namespace

void Diatom::move(float dt, const DiatomModulation& m)
{
    const float shimmer = m.shimmer[shimmerBand & 7];
    const float sway = m.sway[swayBand & 3];
    const float a = dt * m.drift;
    x += kDriftX * a;
    y += kDriftY * a;
    depth += -kDriftDepth * a;

    const float alpha = (1.3f * shimmer + 0.25f) * spinRate * dt;
    Mat3 spin = Mat3::identity();
    spin.m[0][0] = std::cos(alpha);
    spin.m[0][1] = -std::sin(alpha);
    spin.m[1][0] = std::sin(alpha);
    spin.m[1][1] = std::cos(alpha);

    const float beta = (sway + 0.3f) * tumbleRate * dt;
    const Vec3 k = diatom::normalised(tumbleAxis);
    orientation = diatom::rotationAbout(k, beta) * orientation * spin;

    // Keep it a rotation: small errors of every step would otherwise add up.
    const Vec3 c0 = diatom::normalised(orientation.column(0));
    const Vec3 column1 = orientation.column(1);
    const Vec3 c1 = diatom::normalised(column1 - diatom::dot(c0, column1) * c0);
    orientation.setColumn(0, c0);
    orientation.setColumn(1, c1);
    orientation.setColumn(2, diatom::cross(c0, c1));

    shimmerPhase = std::fmod(shimmerPhase + dt * (0.8f * shimmer + 0.2f) * (kTwoPiF * shimmerRate), kTwoPiF);
    swayPhase = std::fmod(swayPhase + dt * (0.8f * sway + 0.2f) * kSwayTurn, kTwoPiF);
    age = std::min(age + dt, 1000.0f);
    if (leaving)
        leaveTime += dt;
}

bool Diatom::gone(float halfX, float halfY) const
{
    const float r = std::max(bound, 1.3f * size);
    return depth < kNearest || std::fabs(x) - r > depth * halfX || std::fabs(y) - r > depth * halfY
        || (leaving && leaveTime >= kLeaveSeconds);
}

float Diatom::visibility(float halfX, float halfY) const
{
    const float fadeOut = leaving ? 1.0f - smooth(diatom::clamp01(leaveTime / kLeaveSeconds)) : 1.0f;
    const float t = exitTime(halfX, halfY);
    const float exitDepth = t < 0.0f ? -1.0f : depth - kDriftDepth * t;
    // A diatom that leaves sideways while still farther than 3.6 stays fully visible as it comes
    // near; one that would come nearer fades out between depths 5 and 3.4.
    const float sideways = smooth(diatom::clamp01((exitDepth - kNearest) / ((kNearest + 0.2f) - kNearest)));
    const float near = smooth(diatom::clamp01((depth - kNearest) / (kFadeStart - kNearest)));
    const float fadeIn = smooth(diatom::clamp01(age / 1.5f));
    return fadeOut * (sideways + (1.0f - sideways) * near) * fadeIn;
}

} // namespace zq
