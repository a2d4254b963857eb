/*
 * Simulates the school of mantas together with the bubble sources and snow around it.
 * advanceSchool cleans its inputs and cuts the time into short steps; stepSchool moves the shared
 * clocks and the surroundings, then hands speed, travel and beat to steerSchool, which moves the
 * mantas. Positions are kept in a frame that travels with the school, so the mantas stay near
 * their table places while sources and snow stream past. resetSchool or startSchool must run
 * first, and followBeat leaves a clock correction that later steps use up.
 */
#include "scenes/halcyra/mantas/MantaSchool.h"

#include "scenes/framework/FullTurn.h"
#include "scenes/framework/Scene.h"
#include "scenes/framework/SeededRandom.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zq {

namespace {

constexpr double kPi = std::numbers::pi;
// The pace that stepSchool derives from the fallback values in advanceSchool: 1 * (0.9 + 1.4 *
// 0.39) = 1.446.
constexpr double kStartSpeed = 1.446;
// The heading of the travel direction below, atan2(0.472, -0.8816), rounded.
constexpr double kStartHeading = 2.65;
// The travel the default values give, and its direction.
constexpr double kTravelX = -0.47203054128988264;
// The two parts form a unit vector, so multiplying them by a speed gives a travel of that speed.
constexpr double kTravelZ = 0.8815821958782859;
// Below this two mantas count as one point: they push each other nowhere.
constexpr double kLeastDistance = 1e-9;

double clamp(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

// d(i, j) with the vertical difference weighted 2.5, and its length.
void separation(const MantaSchool& school, int i, int j, double d[3], double& length) {
    // d points from j to i, so adding a positive multiple of it to i moves i away from j.
    d[0] = school.position[i][0] - school.position[j][0];
    d[1] = 2.5 * (school.position[i][1] - school.position[j][1]);
    d[2] = school.position[i][2] - school.position[j][2];
    length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// An infinite value also takes the fallback, not the nearer bound.
double sanitised(double value, double lo, double hi, double fallback) {
    return std::isfinite(value) ? clamp(value, lo, hi) : fallback;
}

// At least 1, because stepSchool divides by the extents.
double extent(double e) { return std::isfinite(e) ? std::max(1.0, e) : 1.0; }

} // namespace

// Rows of one layer must stay together, since mantaLayerRanges describes a layer by its lowest row
// and a count. The order here runs from layer 5 down to layer 1.
const MantaRow mantaTable[kMantas] = {
    {-12.893157559, -14.891457961, -35.246527876, 1.605934845, 0.198240478, 119, 5, {0.6, 0.95, 0.95}, 10.437805968, 0.225749169, 5.029794617, 0.422492542, 0.316708694, 1.974939718, 0.608448817},
    {18.643906238, -14.896373308, -36.662809933, 1.75228258, 0.10290539, 217, 5, {0.55, 0.92, 1}, 8.676018977, -0.188187513, 2.776853063, 0.301858376, 0.312787228, 6.20754599, 0.48856611},
    {-8.968358198, -10.758727034, -29.690922196, 1.592152279, 0.156034243, 80, 5, {0.7, 0.75, 1}, 4.454361383, 0.139022112, 4.214718934, 0.400386162, 0.334528876, 4.590307864, 3.426520467},
    {-3.250777308, -9.250386782, -26.696083101, 1.737614054, 0.207058078, 196, 5, {0.55, 1, 0.85}, 4.679131242, 0.153512513, 6.121524629, 0.273435623, 0.416226733, 5.231796936, 4.266431281},
    {-16.626537762, -13.273541535, -33.63509923, 1.56419617, 0.027819157, 36, 5, {0.65, 0.85, 1}, 5.850242064, -0.150990432, 1.303574932, 0.257383417, 0.41047352, 0.406600925, 0.174303374},
    {2.746141779, -12.958353542, -31.056067389, 1.762532656, 0.186563488, 92, 5, {0.75, 0.7, 1}, 5.821546976, -0.162424642, 3.965413222, 0.385210165, 0.434505319, 0.544913785, 4.250970199},
    {5.83049389, -13.025361865, -25.252958334, 1.583850763, 0.214106326, 174, 5, {0.6, 0.95, 0.95}, 8.283831118, 0.228208109, 0.522168685, 0.336338587, 0.399584177, 0.971178984, 0.996809092},
    {4.226468816, -7.886109431, -20.824766456, 1.695758374, 0.003673881, 152, 4, {0.6, 0.95, 0.95}, 2.462194921, -0.114528262, 2.922061777, 0.440236036, 0.212499067, 2.364172895, 0.130776038},
    {-4.455521485, -6.568751692, -18.851787566, 1.642077115, 0.002076414, 254, 4, {0.55, 0.92, 1}, 3.924669431, -0.159779903, 1.013659785, 0.437179763, 0.270794072, 6.043501981, 4.441634069},
    {9.317073563, -6.693919398, -18.866079796, 1.513053804, 0.096346336, 81, 4, {0.7, 0.75, 1}, 6.585697354, -0.226611664, 4.815970426, 0.401411989, 0.275536735, 4.017896294, 4.959155344},
    {-7.283300451, -8.580151486, -19.608981125, 1.526089149, 0.165316203, 177, 4, {0.55, 1, 0.85}, 6.591137633, 0.221387434, 0.672795175, 0.406474655, 0.230250756, 6.28080113, 0.797826209},
    {9.560759739, -9.665130999, -19.192023946, 1.572111382, 0.16279095, 162, 4, {0.65, 0.85, 1}, 5.770183616, -0.196636006, 2.792766685, 0.386782287, 0.442016315, 5.019911524, 5.277998008},
    {10.578199389, -6.985997752, -16.560470705, 1.512317566, 0.100917995, 230, 4, {0.75, 0.7, 1}, 2.502701475, 0.120919653, 0.446316749, 0.401560718, 0.412887416, 3.240696981, 1.736532278},
    {4.599543405, -2.735243891, -10.338363011, 1.464864461, 0.213886856, 89, 3, {0.55, 0.92, 1}, 2.68282472, -0.157575149, 2.965016167, 0.310993379, 0.308180999, 4.946929082, 1.001355732},
    {4.316600219, -5.444660375, -10.643453664, 1.462311527, 0.212571005, 168, 3, {0.7, 0.75, 1}, 5.11335075, -0.239328776, 5.571355507, 0.441500135, 0.219341482, 6.197376656, 1.591112076},
    {-0.369210498, -4.496013976, -13.457935896, 1.544989635, 0.058211339, 41, 3, {0.55, 1, 0.85}, 5.936554632, -0.256501299, 4.835566906, 0.407082423, 0.297551046, 5.105610443, 4.19365591},
    {1.865558983, -4.945183106, -12.451543084, 1.500505895, 0.106062477, 50, 3, {0.65, 0.85, 1}, 4.573292721, 0.213148983, 2.97894469, 0.417082746, 0.251021458, 3.928752596, 4.334204318},
    {-4.408841284, -4.854027078, -7.454671215, 1.527178272, 0.154643013, 328, 3, {0.75, 0.7, 1}, 1.773739651, 0.125739677, 5.787547534, 0.256051236, 0.295381673, 0.283311874, 0.489665736},
    {-6.229182802, -4.533863348, -4.115433113, 1.527640291, 0.139789466, 14, 2, {0.55, 1, 0.85}, 4.046339401, -0.240563639, 3.078633537, 0.298461131, 0.314754895, 4.164281725, 3.790269566},
    {-4.56218124, -0.012798748, -3.819916503, 1.452094734, 0.207951098, 214, 2, {0.65, 0.85, 1}, 1.280723307, -0.12590327, 1.623727526, 0.31331789, 0.448286546, 1.356385925, 5.509403318},
    {-2.961250109, -4.454304746, -3.685880427, 1.498578678, 0.184886768, 234, 2, {0.75, 0.7, 1}, 2.05274656, -0.154301922, 0.892021611, 0.426157604, 0.308833015, 5.390563229, 4.978466889},
    {-1.993791964, -1.78577259, -6.394685871, 1.585421331, 0.120810781, 234, 2, {0.6, 0.95, 0.95}, 2.121210767, 0.156515611, 5.137845663, 0.360847103, 0.216420243, 0.785928126, 5.40739789},
    {0.337357955, 1.196591822, 0.376790491, 1.790317181, 0.014889218, 206, 1, {0.55, 0.92, 1}, 1.263278798, 0.162104397, 0.943527117, 0.385483023, 0.290573574, 2.445650154, 5.075287282},
    {3.620147231, 1.110779033, 0.214216167, 1.798383048, 0.155118885, 242, 1, {0.7, 0.75, 1}, 0.833377104, -0.118555891, 4.074539037, 0.351331731, 0.317062933, 4.742705076, 3.915814308},
};

// Rises smoothly from 0 to 1 over the first 35 percent of the cycle and falls back over the rest,
// with no slope at the joins, so it repeats without a jerk. For q = 0.175, t is 0.5 and the result
// 0.5. Expects q from 0 to 1.
double strokePulse(double q) {
    if (q < 0.35) {
        const double t = q / 0.35;
        return t * t * (3.0 - 2.0 * t);
    }
    const double t = (q - 0.35) / 0.65;
    return 1.0 - t * t * (3.0 - 2.0 * t);
}

double mantaDistance(const MantaSchool& school, int i, int j) {
    double d[3], length;
    separation(school, i, j, d, length);
    return length;
}

void resetSchool(MantaSchool& school) {
    for (int i = 0; i < kMantas; ++i) {
        const MantaRow& row = mantaTable[i];
        school.position[i][0] = row.x;
        school.position[i][1] = row.y;
        school.position[i][2] = row.z;
        school.heading[i] = kStartHeading;
        school.orbitPhase[i] = wrapInto(row.orbitPhase, kTwoPi);
        school.turnRate[i] = 0.0;
        school.climb[i] = 0.0;
        school.pitch[i] = 0.0;
        school.roll[i] = 0.0;
        school.speed[i] = kStartSpeed;
    }
    school.wanderA = school.wanderB = 0.0;
    school.beatClock = school.beatBoost = school.noseAngle = 0.0;
    school.rise = school.riseSmooth = school.flowPhase = 0.0;
    school.distance = school.bubbleClock = 0.0;
    // What stepSchool sets at full pace.
    school.paceGlow = 0.19;
    for (uint32_t i = 0; i < kBubbleSources; ++i) {
        // The same ranges that stepSchool wraps the sources in, x from -26 to 26 and z from -62 to
        // 10. Two random indices per source keep the draws apart.
        school.sources[i][0] = 52.0 * pcg01(5000 + 2 * i) - 26.0;
        school.sources[i][1] = 72.0 * pcg01(5001 + 2 * i) - 62.0;
    }
    school.snow.resize(kSnowFlecks);
    for (uint32_t j = 0; j < kSnowFlecks; ++j) {
        SnowPoint& fleck = school.snow[j];
        fleck.x = 2.0 * pcg01(9000 + 4 * j) - 1.0;
        fleck.y = 2.0 * pcg01(9001 + 4 * j) - 1.0;
        // Depth runs from 1.2 to 60, the range stepSchool wraps it in; it never reaches zero,
        // which listSnow divides by.
        fleck.depth = 58.8 * pcg01(9002 + 4 * j) + 1.2;
        fleck.brightness = 0.75 * pcg01(9003 + 4 * j) + 0.25;
    }
    // Larger than any real ratio, so the first comparison in steerSchool replaces it.
    school.closestRatio = 1e9;
}

void startSchool(MantaSchool& school) {
    resetSchool(school);
    // Five seconds of settling in steps of a thirtieth, with the beat held at 0. The travel is the
    // unit direction times the start speed: -0.47203 * 1.446 = -0.68256.
    for (int k = 0; k < 150; ++k)
        steerSchool(school, 1.0 / 30.0, kStartSpeed, -0.6825561627051703, 0.0, 1.2747678552400015, 0.0, 1.0);
    // Reset again so that closeness during settling does not count.
    school.closestRatio = 1e9;
}

// One step for the mantas. The order matters: targets and pushes come from the positions at the
// start, then every manta moves, then overlaps are eased apart, and last the pose is read from the
// new speeds. A swim of 0 stops the orbits and the pushes.
void steerSchool(MantaSchool& school, double dt, double swim, double travelX, double travelY, double travelZ,
                 double clock, double gain) {
    const double b = swim;
    // Scales the orbit rates with the swimming pace; 1.446 gives 0.964.
    const double f = b / 1.5;
    school.wanderA = wrapInto(school.wanderA + 0.35 * f * dt, kTwoPi);
    school.wanderB = wrapInto(school.wanderB + 0.21 * f * dt, kTwoPi);

    double target[kMantas][3], velocity[kMantas][2];
    for (int i = 0; i < kMantas; ++i) {
        const MantaRow& row = mantaTable[i];
        school.orbitPhase[i] = wrapInto(school.orbitPhase[i] + row.orbitRate * f * dt, kTwoPi);
        const double phi = school.orbitPhase[i];
        const double R = row.orbitRadius, k = row.orbitSquash, w = row.orbitRate;
        target[i][0] = row.x + R * std::cos(phi);
        target[i][1] = row.y;
        target[i][2] = row.z - R * k * std::sin(phi);
        // The time derivative of the target above. Adding it to the wanted velocity lets a manta
        // keep up with its moving target instead of trailing behind it.
        velocity[i][0] = -f * w * R * std::sin(phi);
        velocity[i][1] = -f * w * R * k * std::cos(phi);
    }

    // Separation from the positions at the start of the step.
    double push[kMantas][3] = {};
    for (int i = 0; i < kMantas; ++i) {
        for (int j = 0; j < kMantas; ++j) {
            if (j == i)
                continue;
            double d[3], L;
            separation(school, i, j, d, L);
            const double reach = 1.6 * (mantaTable[i].size + mantaTable[j].size);
            // Besides saving work, this keeps the base of the power positive; a negative base with
            // exponent 1.5 gives NaN.
            if (L >= reach)
                continue;
            // Dividing by L turns d into a unit direction, so the push depends on closeness alone.
            // Two sizes of 1.5 reach 4.8; at L = 1.2 the push is 0.75 to the power 1.5, about
            // 0.65.
            const double w = std::pow((reach - L) / reach, 1.5) / std::max(L, kLeastDistance);
            for (int c = 0; c < 3; ++c)
                push[i][c] += d[c] * w;
        }
    }

    // The share of the gap closed in dt, written as an exponential so that the easing hardly
    // depends on step length. A thirtieth of a second with 0.8 closes about 4 percent.
    const double turnBlend = 1.0 - std::exp(-dt / 0.8);
    const double speedBlend = 1.0 - std::exp(-dt / 1.2);
    const double climbBlend = 1.0 - std::exp(-dt);
    for (int i = 0; i < kMantas; ++i) {
        const MantaRow& row = mantaTable[i];
        double* p = school.position[i];
        // Wanted velocity: away from neighbours, towards the target, along with the target's own
        // motion, plus the school's travel.
        const double wx = 2.5 * b * push[i][0] + 0.5 * (target[i][0] - p[0]) + velocity[i][0] + travelX;
        const double wz = 2.5 * b * push[i][2] + 0.5 * (target[i][2] - p[2]) + velocity[i][1] + travelZ;
        // Heading h swims along (-sin h, -cos h), hence the two minus signs.
        const double wanted = std::atan2(-wx, -wz);
        const double wander = row.wander * std::sin(school.wanderA + row.wanderOffsetA) *
                              std::cos(school.wanderB + row.wanderOffsetB);
        // Wrapping the difference into half a turn either way picks the shorter turn: wanted 3.0
        // from heading -3.0 differs by 6.0, which becomes -0.28.
        const double e = 0.9 * (wrapInto(wanted + wander - school.heading[i] + kPi, kTwoPi) - kPi);
        // With a gain of 0 the turn rate eases to zero, so a school at rest stops turning.
        school.turnRate[i] += (gain * clamp(e, -0.45, 0.45) - school.turnRate[i]) * turnBlend;
        school.heading[i] = wrapInto(school.heading[i] + school.turnRate[i] * dt + kPi, kTwoPi) - kPi;

        const double sh = std::sin(school.heading[i]), ch = std::cos(school.heading[i]);
        // The part of the wanted velocity that lies along the heading. The lower bound keeps a
        // manta swimming forward even when its target is behind it.
        const double s = clamp(-wx * sh - wz * ch, 0.55 * b, 1.9 * b);
        school.speed[i] += (s - school.speed[i]) * speedBlend;
        // The stroke makes the speed swing between 0.85 and 1.15 of its eased value.
        const double g = strokePulse(wrapInto(clock / 4.0 - row.stroke + 0.75, 1.0));
        const double v = (1.0 + 0.3 * (g - 0.5)) * school.speed[i];
        school.climb[i] += (0.3 * (target[i][1] - p[1]) + 3.0 * b * push[i][1] - school.climb[i]) * climbBlend;

        // The travel was part of the wanted velocity and is taken off again here, which keeps the
        // positions in the school's moving frame.
        p[0] += (-sh * v - travelX) * dt + push[i][0] * b * dt;
        p[1] += (school.climb[i] - travelY) * dt + 0.4 * push[i][1] * b * dt;
        p[2] += (-ch * v - travelZ) * dt + push[i][2] * b * dt;
    }

    // Overlap push-out from the moved positions.
    double out[kMantas][3] = {};
    bool overlapped = false;
    for (int i = 0; i < kMantas; ++i) {
        for (int j = 0; j < kMantas; ++j) {
            if (j == i)
                continue;
            double d[3], L;
            separation(school, i, j, d, L);
            const double o = 1.05 * (mantaTable[i].size + mantaTable[j].size) - L;
            if (!(o > 0.0))
                continue;
            overlapped = true;
            // Each of the two moves a quarter of the overlap, so a lone pair halves it per step:
            // sizes of 1.5 and 1.5 at L = 2.75 overlap by 0.4 and move 0.1 each. The shifts are
            // gathered first so that all pairs are measured from the same positions.
            const double w = 0.25 * o / std::max(L, kLeastDistance);
            for (int c = 0; c < 3; ++c)
                out[i][c] += d[c] * w;
        }
    }
    if (overlapped) {
        for (int i = 0; i < kMantas; ++i) {
            school.position[i][0] += out[i][0];
            // Undoes the 2.5 weighting that separation gave the vertical difference.
            school.position[i][1] += out[i][1] / 2.5;
            school.position[i][2] += out[i][2];
        }
    }

    for (int i = 0; i < kMantas; ++i)
        for (int j = i + 1; j < kMantas; ++j)
            school.closestRatio = std::min(school.closestRatio,
                                           mantaDistance(school, i, j) / (mantaTable[i].size + mantaTable[j].size));

    for (int i = 0; i < kMantas; ++i) {
        school.pitch[i] = clamp(std::atan2(school.climb[i], school.speed[i]), -0.3, 0.3);
        // A growing heading turns left, and a positive roll lifts the right side in mantaAxes, so
        // the manta banks into its turn.
        school.roll[i] = clamp(1.1 * school.turnRate[i], -0.45, 0.45);
    }
}

void stepSchool(MantaSchool& school, double dt, const MantaValues& values, double extentX, double extentY) {
    school.extentX = extentX;
    school.extentY = extentY;
    // Four beats to a cycle; beatBoost speeds the clock up or slows it down by up to 15 percent.
    school.beatClock = wrapInto(school.beatClock + dt * (1.0 + school.beatBoost) * values.beats, 4.0);
    school.beatBoost *= std::exp(-0.5 * dt);

    const double l = values.pace * (0.9 + 1.4 * values.speed);
    const double m = clamp(values.pace, 0.0, 1.0);
    // The travel speed throbs with the beat between 0.85 and 1.15 of l. It uses the clock already
    // advanced above, as steerSchool does below.
    const double B = l * (1.0 + 0.3 * (strokePulse(wrapInto(school.beatClock / 4.0 + 0.75, 1.0)) - 0.5));

    school.noseAngle = (values.nose - 0.5) * 0.55;
    // The damping lets the rise settle near B * sin(noseAngle) / 0.12 instead of growing without
    // end.
    school.rise += dt * (B * std::sin(school.noseAngle) - 0.12 * school.rise);
    // The records show rise less riseSmooth, so a change of the nose lifts or lowers the picture
    // for a while and then fades out.
    school.riseSmooth += (school.rise - school.riseSmooth) * (1.0 - std::exp(-dt / 2.5));
    school.flowPhase = wrapInto(school.flowPhase + dt * m * kTwoPi * (0.1 + 0.35 * values.flow), kTwoPi);
    school.distance += dt * 0.08 * l;
    school.paceGlow = 0.19 * m;

    for (auto& source : school.sources) {
        // Sources move against the travel. One that passes 26 comes back at -26, where its edge
        // fade is 0.
        source[0] = wrapInto(source[0] - kTravelX * B * dt + 26.0, 52.0) - 26.0;
        source[1] = wrapInto(source[1] - kTravelZ * B * dt + 62.0, 72.0) - 62.0;
    }
    school.bubbleClock = wrapInto(school.bubbleClock + dt * (0.35 + 0.55 * values.flow) * m, 38.0);

    // Flecks past this count stay where they are; the clamp keeps a stale count inside the vector.
    const int moving = std::clamp<int32_t>(school.snowMoving, 0, static_cast<int32_t>(school.snow.size()));
    for (int j = 0; j < moving; ++j) {
        SnowPoint& fleck = school.snow[j];
        fleck.depth = wrapInto(fleck.depth + 0.65 * B * dt - 1.2, 58.8) + 1.2;
        const double q = fleck.depth / 10.0;
        // 12 * q equals 1.2 * depth, the widening that listSnow multiplies by, so the drift has
        // about the same size in the picture's own units at every depth. At depth 10 the divisor
        // is 13 * extentX.
        fleck.x = wrapInto(fleck.x + 0.47 * B * dt / ((1.0 + 12.0 * q) * school.extentX) + 1.0, 2.0) - 1.0;
        fleck.y = wrapInto(fleck.y + 0.55 * B * dt / ((1.0 + 7.0 * q) * school.extentY) + 1.0, 2.0) - 1.0;
    }

    // Steering is at full strength from half pace upward and fades to nothing below it.
    steerSchool(school, dt, l, kTravelX * B, 0.0, kTravelZ * B, school.beatClock, clamp(2.0 * m, 0.0, 1.0));
}

void advanceSchool(MantaSchool& school, double dt, const MantaValues& values, double extentX, double extentY) {
    // Zero, negative, infinite and NaN times leave the school untouched.
    if (!(std::isfinite(dt) && dt > 0.0))
        return;
    MantaValues v;
    v.pace = sanitised(values.pace, 0.0, 1.0, 1.0);
    v.beats = sanitised(values.beats, 0.0, 4.0, 2.52);
    v.speed = sanitised(values.speed, 0.0, 1.0, 0.39);
    v.flow = sanitised(values.flow, 0.0, 1.0, 0.64);
    v.nose = sanitised(values.nose, 0.0, 1.0, 0.5);
    const double ex = extent(extentX), ey = extent(extentY);
    // Steps of at most a thirtieth: 0.05 gives two of 0.025. The small subtraction stops rounding
    // from adding a step when dt is a whole number of thirtieths.
    const double n = std::max(1.0, std::ceil(dt / (1.0 / 30.0) - 1e-9));
    const double h = dt / n;
    for (double k = 0.0; k < n; k += 1.0)
        stepSchool(school, h, v, ex, ey);
}

void followBeat(MantaSchool& school, double beatPosition, double dt) {
    // dt serves only as a gate here: without time passing, the correction is left alone.
    if (!std::isfinite(beatPosition) || !(dt > 0.0))
        return;
    double e = wrapInto(beatPosition, 4.0) - school.beatClock;
    // Takes the shorter way round the four beats: position 0.1 against clock 3.9 gives -3.8, which
    // becomes 0.2 and a boost of 0.06.
    if (e > 2.0)
        e -= 4.0;
    else if (e < -2.0)
        e += 4.0;
    school.beatBoost = clamp(0.3 * e, -0.15, 0.15);
}

double mantaRunAhead(uint32_t seed) {
    if (seed == 0)
        return 0.0;
    const uint64_t z = splitMix64(static_cast<uint64_t>(seed) * kSplitMixSeedFactor + kSplitMixGamma);
    // The shift leaves 53 bits, and 90 times that still fits a signed 64-bit integer, so the
    // scaled result runs from 0 to just under 90, repeatable for a given seed.
    return static_cast<double>(static_cast<int64_t>((z >> 11) * 90u)) * 0x1p-53;
}

} // namespace zq
