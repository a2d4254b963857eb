#pragma once
// Two followers that turn a frame's sound into a few slowly moving numbers between 0 and 1 for a
// scene's `hear` to map onto its parameter targets. BandFollower follows eight bands, four wide
// bands and the overall level of the spectrum, each against an adaptive floor and ceiling;
// LoudnessFollower measures loudness from the samples, low and middle energy and brightness from
// the spectrum, and raises a beat. Plain records owned by their scene and called only from its
// `hear`, on the main thread; `reseed` leaves them as they are.

#include <span>

namespace zq {

// A two-stage smoother; as a band's range, `fast` holds the floor and `slow` the ceiling.
struct Envelope {
    float fast = 0.0f;
    float slow = 0.0f;
    bool started = false;
};

// Follows `value` with time constant `seconds` and answers where the followed level lies between
// its slowly adapting floor and ceiling, in [0, 1]. The first call answers 0.
float follow(Envelope& level, Envelope& range, float value, float seconds, float dt);

struct BandFollower {
    static constexpr int kBands = 8;
    static constexpr int kWideBands = 4;

    // Time constants, set by the owning scene.
    float bandSeconds = 0.0f;
    float wideSeconds = 0.0f;
    float levelSeconds = 0.0f;

    Envelope bandLevel[kBands];
    Envelope bandRange[kBands];
    Envelope wideLevel[kWideBands];
    Envelope wideRange[kWideBands];
    Envelope level;
    Envelope levelRange;

    float bands[kBands] = {};
    float wide[kWideBands] = {};
    float overall = 0.0f;

    // Updates the outputs from the spectrum's bins; nothing when dt is not above 0 or there are
    // no bins. Callers pass the frame's dt clamped to 0 .. 0.25 (0 when not finite).
    void hear(std::span<const float> spectrum, float dt);
};

struct RangeTracker {
    double value = 0.0;
    double floor = 0.0;
    double ceiling = 0.0;
    bool started = false;
};

// Follows `value` with time constant `seconds` and answers where it lies between a floor and a
// ceiling that chase it (quickly outward, slowly inward), over a span of at least 6; in [0, 1].
double trackRange(RangeTracker& tracker, double value, double seconds, double dt);

// The loudness of the samples in [0, 1]: their root mean square (a sample that is not finite
// counting as 0) from -50 dB to -10 dB.
double sampleLevel(std::span<const float> samples);

struct SoundLevels {
    double level = 0.0;
    double low = 0.0;
    double middle = 0.0;
    double brightnessSlow = 0.0;
    double brightnessFast = 0.0;
    double beatPeriod = 0.0; // set only when beatKnown
    bool beatKnown = false;
    bool beat = false;
};

struct LoudnessFollower {
    RangeTracker low;
    RangeTracker middle;
    RangeTracker brightnessFast;
    RangeTracker brightnessSlow;
    double levelFast = 0.0;
    double levelSlow = 0.0;
    double quietSeconds = 10.0;
    bool beatLatched = false;

    // Callers pass the frame's spectrum, samples, beat period and dt as they came.
    SoundLevels hear(std::span<const float> spectrum, std::span<const float> samples, double beatPeriod,
                     double dt);
};

} // namespace zq
