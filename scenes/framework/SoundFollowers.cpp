/*
 * Smooths sound measurements over time and places each one within a range learned from its own
 * recent past, so quiet and loud material both give usable movement. BandFollower averages
 * spectrum bins into bands and passes each mean through follow(). LoudnessFollower turns samples
 * and bin energies into decibel or octave figures, passes most of them through trackRange(), and
 * latches its beat. The envelopes and trackers carry state between calls, so each must be fed one
 * measurement only, once per frame.
 */
#include "scenes/framework/SoundFollowers.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace zq {

float follow(Envelope& level, Envelope& range, float value, float seconds, float dt)
{
    if (!level.started) {
        level.fast = level.slow = value;
        level.started = true;
    }
    // Two stages of half the time constant each give a total lag of about `seconds`. With seconds
    // at 0 and dt above 0, k becomes 1 and the level jumps straight to the value.
    const float k = 1.0f - std::exp(-dt / (0.5f * seconds));
    level.fast += k * (value - level.fast);
    level.slow += k * (level.fast - level.slow);

    if (!range.started) {
        range.fast = range.slow = level.slow;
        range.started = true;
    }
    // The range widens at once and narrows over some twenty seconds.
    const float m = 1.0f - std::exp(-dt / 20.0f);
    float& floor = range.fast;
    float& ceiling = range.slow;
    if (level.slow < floor)
        floor = level.slow;
    else
        floor += m * (level.slow - floor);
    if (level.slow > ceiling)
        ceiling = level.slow;
    else
        ceiling += m * (level.slow - ceiling);

    // The least span of 0.05 keeps small ripples small: a level of 0.21 between 0.20 and 0.22
    // gives 0.2, not 0.5.
    return std::clamp((level.slow - floor) / std::max(0.05f, ceiling - floor), 0.0f, 1.0f);
}

void BandFollower::hear(std::span<const float> spectrum, float dt)
{
    // Written as a negation so that a NaN dt is turned away too.
    if (!(dt > 0.0f) || spectrum.empty())
        return;
    const std::size_t n = spectrum.size();
    const float count = static_cast<float>(n);
    float bandMean[kBands] = {};
    float wideMean[kWideBands] = {};
    float overallMean = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const float bin = spectrum[i];
        const float value = std::isfinite(bin) ? std::clamp(bin, 0.0f, 1.0f) : 0.0f;
        // The integer division spreads bins over the bands and cannot pass the last index. With 64
        // bins, bin 63 lands in band 7, and each band adds 8 bins weighted by 1/8, which is their
        // mean.
        bandMean[kBands * i / n] += value * kBands / count;
        wideMean[kWideBands * i / n] += value * kWideBands / count;
        overallMean += value / count;
    }
    for (int b = 0; b < kBands; ++b) {
        const float g = follow(bandLevel[b], bandRange[b], bandMean[b], bandSeconds, dt);
        // This S-curve draws values toward the ends, 0.25 becoming about 0.16 while 0.5 stays. The
        // wide bands and overall level are left linear.
        bands[b] = g * g * (3.0f - 2.0f * g);
    }
    for (int w = 0; w < kWideBands; ++w)
        wide[w] = follow(wideLevel[w], wideRange[w], wideMean[w], wideSeconds, dt);
    overall = follow(level, levelRange, overallMean, levelSeconds, dt);
}

double trackRange(RangeTracker& tracker, double value, double seconds, double dt)
{
    // Starting 3 either side makes the first answer about 0.5. A steady value then sinks toward 0
    // as the floor closes in, because the span is never taken below 6.
    if (!tracker.started) {
        tracker.value = value;
        tracker.floor = value - 3.0;
        tracker.ceiling = value + 3.0;
        tracker.started = true;
    }
    tracker.value += (value - tracker.value) * (1.0 - std::exp(-dt / seconds));
    // Floor and ceiling follow outward within a second and inward over twenty.
    const double floorSeconds = tracker.value < tracker.floor ? 1.0 : 20.0;
    tracker.floor += (tracker.value - tracker.floor) * (1.0 - std::exp(-dt / floorSeconds));
    const double ceilingSeconds = tracker.value > tracker.ceiling ? 1.0 : 20.0;
    tracker.ceiling += (tracker.value - tracker.ceiling) * (1.0 - std::exp(-dt / ceilingSeconds));
    return std::clamp((tracker.value - tracker.floor) / std::max(6.0, tracker.ceiling - tracker.floor), 0.0, 1.0);
}

double sampleLevel(std::span<const float> samples)
{
    // The tiny offset keeps the logarithm finite in silence. A root mean square of 0.1 is -20 dB
    // and gives 0.75.
    double rms = 1e-9;
    if (!samples.empty()) {
        double sum = 0.0;
        for (float s : samples)
            if (std::isfinite(s))
                sum += static_cast<double>(s) * s;
        rms = std::sqrt(sum / static_cast<double>(samples.size())) + 1e-9;
    }
    return std::clamp((20.0 * std::log10(rms) + 50.0) / 40.0, 0.0, 1.0);
}

SoundLevels LoudnessFollower::hear(std::span<const float> spectrum, std::span<const float> samples,
                                   double beatPeriod, double dt)
{
    if (!std::isfinite(dt))
        dt = 0.0;
    // At dt 0 the smoothers stand still, yet the outputs are still filled in.
    dt = std::clamp(dt, 0.0, 0.25);
    SoundLevels out;

    const double x = sampleLevel(samples);
    const double k = 1.0 - std::exp(-dt);
    levelFast += (x - levelFast) * k;
    levelSlow += (levelFast - levelSlow) * k;
    // Only the middle of the smoothed loudness is used: 0.2 or less gives 0, 0.5 gives 0.5, and
    // 0.8 or more gives 1.
    out.level = std::clamp((levelSlow - 0.2) / 0.6, 0.0, 1.0);

    // One beat per loud stretch: the latch holds until three quiet seconds have passed.
    if (out.level < 0.05)
        quietSeconds += dt;
    else
        quietSeconds = 0.0;
    if (quietSeconds > 3.0)
        beatLatched = false;
    // Levels from 0.05 to 0.3 raise no beat but still reset the quiet count, so sound hovering
    // there cannot release the latch.
    if (out.level > 0.3 && !beatLatched) {
        beatLatched = true;
        out.beat = true;
    }

    // Bins spread evenly in log frequency from 30 Hz to 16 kHz.
    const std::size_t n = spectrum.size();
    double lowSum = 0.0;
    double middleSum = 0.0;
    std::size_t lowCount = 0;
    std::size_t middleCount = 0;
    double total = 0.0;
    double weighted = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double bin = spectrum[i];
        const double value = std::isfinite(bin) && bin > 0.0 ? bin : 0.0;
        // The half step takes each bin at its centre. With 64 bins, bins 0 to 16 count as low and
        // 17 to 46 as middle; higher ones enter only the brightness.
        const double frequency = 30.0 * std::pow(533.3333, (static_cast<double>(i) + 0.5) / static_cast<double>(n));
        const double square = value * value;
        if (frequency < 160.0) {
            lowSum += square;
            ++lowCount;
        } else if (frequency < 3000.0) {
            middleSum += square;
            ++middleCount;
        }
        total += square;
        weighted += square * std::log2(frequency);
    }
    const double lowMean = lowCount ? lowSum / static_cast<double>(lowCount) : 0.0;
    const double middleMean = middleCount ? middleSum / static_cast<double>(middleCount) : 0.0;
    out.low = trackRange(low, 10.0 * std::log10(lowMean + 1e-12), 0.5, dt);
    out.middle = trackRange(middle, 10.0 * std::log10(middleMean + 1e-12), 0.5, dt);
    // Brightness is the energy-weighted mean of log2 frequency at 6 units per octave, so the
    // tracker's least span of 6 is one octave. Silence uses 54, which corresponds to 512 Hz.
    const double brightness = total > 0.0 ? 6.0 * weighted / total : 54.0;
    out.brightnessFast = trackRange(brightnessFast, brightness, 1.0, dt);
    out.brightnessSlow = trackRange(brightnessSlow, brightness, 2.0, dt);

    if (std::isfinite(beatPeriod) && beatPeriod > 0.5) {
        out.beatPeriod = beatPeriod;
        out.beatKnown = true;
    }
    return out;
}

} // namespace zq
