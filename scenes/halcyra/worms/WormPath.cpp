/*
 * Generates the curve the eye follows, finds points on it by arc length, and builds the camera
 * basis and the motes. A lookup first extends the curve: control points come from the random walk,
 * and each group of four yields a segment of samples with their running length. samples and
 * lengths are parallel and must grow and shrink together. Trimming does not renumber the lengths,
 * so an arc length keeps its meaning for the path's whole life.
 */
#include "scenes/halcyra/worms/WormPath.h"

#include <algorithm>
#include <cmath>

namespace zq {

namespace {

using worms::kGamma;

// One control point of the walk: the heading turns a little, the climb drifts within its bounds.
void addControlPoint(WormPath& path)
{
    // Two draws at one and two steps past the state, which moves on by two; the turn lies within a
    // quarter radian either way.
    const float turn = 0.5f * worms::unitF(path.rng + kGamma) - 0.25f;
    path.yaw += turn;
    path.rng += 2 * kGamma;
    path.pitch = std::clamp(path.pitch + 0.5 * worms::unit(path.rng) - 0.25, -0.3, 0.3);
    const double level = std::cos(path.pitch);
    // A unit vector, so control points stand 9 units apart; yaw and pitch of 0 head along -z.
    const WormVec3 step{std::sin(path.yaw) * level, std::sin(path.pitch), -std::cos(path.yaw) * level};
    path.points.push_back(path.points.back() + 9.0 * step);
}

WormVec3 catmullRom(const WormVec3& q0, const WormVec3& q1, const WormVec3& q2, const WormVec3& q3, double t)
{
    // The curve runs from q1 at t = 0 to q2 at t = 1; q0 and q3 only shape it.
    const double t2 = t * t;
    const double t3 = t2 * t;
    const WormVec3 a = 2.0 * q1;
    const WormVec3 b = q2 - q0;
    const WormVec3 c = 2.0 * q0 - 5.0 * q1 + 4.0 * q2 - q3;
    const WormVec3 d = 3.0 * q1 - q0 - 3.0 * q2 + q3;
    return 0.5 * (a + t * b + t2 * c + t3 * d);
}

} // namespace

void WormPath::extend(double s)
{
    while (lengths.empty() || s > lengths.back()) {
        while (points.size() < nextIndex + 4)
            addControlPoint(*this);
        // Taken after the points are added, since growing the vector may move them.
        const WormVec3* q = points.data() + nextIndex;
        for (int k = 0; k < kSamplesPerSegment; ++k) {
            // k stops short of q2, which the next segment supplies as its own first sample, so
            // none is doubled.
            const WormVec3 p = catmullRom(q[0], q[1], q[2], q[3], static_cast<double>(k) / kSamplesPerSegment);
            lengths.push_back(samples.empty() ? 0.0 : lengths.back() + length(p - samples.back()));
            samples.push_back(p);
        }
        ++nextIndex;
        // Segments already sampled need their points no more; at 65 the index drops to 33 and
        // still names the same point.
        if (nextIndex > 64) {
            points.erase(points.begin(), points.begin() + 32);
            nextIndex -= 32;
        }
    }
}

WormVec3 WormPath::at(double s)
{
    extend(s + 1.0);
    // Finds the first sample beyond s, so s lies between i - 1 and i. An s before the oldest kept
    // sample gives that sample.
    const size_t i = static_cast<size_t>(std::upper_bound(lengths.begin(), lengths.end(), s) - lengths.begin());
    if (i == 0)
        return samples.front();
    if (i == samples.size())
        return samples.back();
    const double f = (s - lengths[i - 1]) / std::fmax(1e-12, lengths[i] - lengths[i - 1]);
    return samples[i - 1] + f * (samples[i] - samples[i - 1]);
}

void WormPath::trim(double eyeParam)
{
    const size_t n = samples.size();
    if (n < 3)
        return;
    const double behind = eyeParam - 40.0;
    size_t k = 0;
    // Stops with sample k still short of the mark, so positions from 40 units behind the eye
    // onward can still be interpolated.
    while (k < n - 2 && lengths[k + 1] < behind)
        ++k;
    // Erasing moves every sample after the cut, so it waits until the cut is large.
    if (k < 4097)
        return;
    samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(k));
    lengths.erase(lengths.begin(), lengths.begin() + static_cast<std::ptrdiff_t>(k));
}

WormBasis aim(WormVec3 eye, WormVec3 look)
{
    WormBasis b;
    b.forward = normalised(look - eye);
    // Level and square to forward: looking along -z gives right = +x and up = +y. The look
    // direction must not be vertical, which would leave right without a length.
    b.right = normalised(WormVec3{-b.forward.z, 0.0, b.forward.x});
    b.up = cross(b.right, b.forward);
    return b;
}

std::vector<WormMote> makeMotes(uint64_t& rng)
{
    std::vector<WormMote> motes(kWormMotes);
    for (WormMote& m : motes) {
        m.x = 22.0f * worms::unitF(rng + kGamma) - 11.0f;
        m.y = 13.0f * worms::unitF(rng + 2 * kGamma) - 6.5f;
        m.z = 40.8f * worms::unitF(rng + 3 * kGamma) + 1.2f;
        m.size = 0.75f * worms::unitF(rng + 4 * kGamma) + 0.25f;
        rng += 4 * kGamma;
    }
    return motes;
}

namespace {

// The second fmod lifts negative remainders: -1 with m = 40.8 gives 39.8.
double wrap(double v, double m) { return std::fmod(std::fmod(v, m) + m, m); }

} // namespace

void moveMotes(std::vector<WormMote>& motes, double t, double eyeSpeed, const WormBasis& before,
               const WormBasis& after)
{
    for (WormMote& m : motes) {
        const double a = m.x - 0.02 * t;
        const double b = m.y + 0.02 * t;
        const double c = m.z - eyeSpeed * t;
        // Rebuilt with the old basis and read back in the new one, so the motes stay put in space
        // while the camera turns.
        const WormVec3 w = a * before.right + b * before.up + c * before.forward;
        const double x = dot(w, after.right);
        const double y = dot(w, after.up);
        // Wrapped before x and y, whose box depends on it; a depth of 1.0 comes back at 41.8, so z
        // does not reach 0.
        const double z = wrap(dot(w, after.forward) - 1.2, 40.8) + 1.2;
        // The box widens with depth, as the view does.
        const double hx = z * 11.0 / 10.0 + 1.0;
        const double hy = z * 6.5 / 10.0 + 1.0;
        // At z = 10 the half width is 12, so x = 12.5 returns at -11.5.
        m.x = static_cast<float>(wrap(x + hx, 2.0 * hx) - hx);
        m.y = static_cast<float>(wrap(y + hy, 2.0 * hy) - hy);
        m.z = static_cast<float>(z);
    }
}

} // namespace zq
