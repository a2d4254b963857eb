/*
 * Turns a kind number and the scene's random state into the numbers that describe one cell's
 * outline and surface pattern. makeDiatomShape settles the symmetry and angle first, then passes
 * kinds 6 to 15 to makeProfile and the others to makeValve, and last draws the hue, glass and
 * ornament numbers. Both helpers sample the finished outline where its size is not known in
 * advance, so the outline numbers must be set before the extent or fit is computed. Some values
 * are drawn and later replaced; those draws still advance the state, and removing one would change
 * everything made after it.
 */
#include "scenes/halcyra/diatoms/DiatomShape.h"

#include "scenes/framework/FullTurn.h"
#include "scenes/halcyra/diatoms/DiatomRandom.h"

#include <algorithm>
#include <cmath>

namespace zq {
namespace {

using diatom::evenDraw;
using diatom::ranged;

constexpr float kPi = 3.14159265f;

bool isProfileKind(uint8_t kind) { return kind >= 6 && kind <= 15; }
bool isSuperformulaKind(uint8_t kind) { return kind >= 2 && kind <= 5; }

// How far a pennate profile reaches across its card: the largest sum of the midline's offset
// and the half-width over 65 points along it.
float profileReach(const DiatomShape& s)
{
    // The variant bends the midline (1 an arc, 2 an S) or changes the width: 3 makes one end wider
    // than the other, 4 pinches the middle, 6 pinches near both ends at |t| = 0.7. Other variants
    // keep a straight, plain profile.
    const float a = s.halfWidth;
    const float p = s.profileExponent;
    const float m = s.variantAmount;
    float largest = 0.0f;
    for (int j = 0; j <= 64; ++j) {
        const float t = -1.0f + static_cast<float>(j) / 32.0f;
        float midline = 0.0f;
        if (s.variant == 2)
            midline = m * std::sin(kPi * t);
        else if (s.variant == 1)
            midline = m * (0.5f - t * t);
        float width = 1.0f;
        if (s.variant == 6) {
            const float g = (std::fabs(t) - 0.7f) / 0.09f;
            width = 1.0f - m * std::exp(-(g * g));
        } else if (s.variant == 4) {
            width = 1.0f - m * std::exp(-(t * t) / 0.0648f);
        } else if (s.variant == 3) {
            width = 1.0f + m * t;
        }
        const float half = a * std::pow(std::max(1.0f - t * t, 0.0f), p) * width;
        // The card is symmetrical about its centre line, so only the larger side of a bent outline
        // counts.
        largest = std::max(largest, std::fabs(midline) + half);
    }
    return largest;
}

void makeProfile(uint64_t& state, uint8_t kind, DiatomShape& s)
{
    s.outlineClass = 2;
    s.striped = kind == 8 ? 1u : 0u;
    const bool narrow = kind == 7;
    s.halfWidth = narrow ? ranged(state, 0.05f, 0.085f) : ranged(state, 0.17f, 0.32f);
    s.profileExponent = ranged(state, 0.6f, 1.3f);
    s.striaCount = static_cast<uint32_t>(diatomNext(state) % 20 + 14);
    s.bandOffset = ranged(state, 0.0f, 0.5f);
    s.bandCount = narrow ? static_cast<uint32_t>((diatomNext(state) & 1) + 1)
                         : static_cast<uint32_t>(diatomNext(state) % 5 + 3);
    // Replaces the count of 14 to 33 drawn above with 40 to 69.
    if (narrow)
        s.striaCount = static_cast<uint32_t>(diatomNext(state) % 30 + 40);

    if (kind >= 9) {
        // Kinds 9 to 15 become variants 1 to 7, and the row used is the variant less one. The
        // row's draws replace the general values above.
        s.variant = kind - 8u;
        struct Variant {
            float widthLo, widthHi, exponentLo, exponentHi, amountLo, amountHi;
            uint32_t striaModulo, striaBase, bandBase;
        };
        static constexpr Variant kVariants[7] = {
            {0.13f, 0.2f, 0.6f, 1.0f, 0.18f, 0.3f, 14, 14, 2},
            {0.09f, 0.14f, 0.7f, 1.2f, 0.1f, 0.16f, 20, 40, 3},
            {0.16f, 0.24f, 0.5f, 0.9f, 0.55f, 0.8f, 12, 14, 3},
            {0.24f, 0.32f, 0.5f, 0.8f, 0.25f, 0.4f, 10, 14, 3},
            {0.16f, 0.24f, 0.7f, 1.1f, 0.08f, 0.14f, 14, 16, 3},
            {0.13f, 0.2f, 0.25f, 0.45f, 0.45f, 0.6f, 14, 14, 3},
            {0.1f, 0.18f, 0.02f, 0.06f, 0.0f, 0.0f, 20, 24, 3},
        };
        const Variant& v = kVariants[s.variant - 1];
        s.halfWidth = ranged(state, v.widthLo, v.widthHi);
        s.profileExponent = ranged(state, v.exponentLo, v.exponentHi);
        if (s.variant != 7) {
            s.variantAmount = ranged(state, v.amountLo, v.amountHi);
            // The sign is drawn for variant 3 alone, because && skips evenDraw for the others. It
            // decides which end is the wide one.
            if (s.variant == 3 && evenDraw(state))
                s.variantAmount = -s.variantAmount;
        }
        // The modulo is the number of possible counts and the base the smallest: the first row
        // gives 14 to 27.
        s.striaCount = static_cast<uint32_t>(diatomNext(state) % v.striaModulo + v.striaBase);
        s.bandCount = static_cast<uint32_t>(diatomNext(state) % 3 + v.bandBase);
        if (s.variant == 2 || s.variant == 7)
            s.bandOffset = 0.0f;
    }
    s.one = 1.0f;
    // Kinds 6 to 8 have a straight midline and are widest in the middle, where the half-width is
    // exactly halfWidth, so they need no sampling.
    const float reach = kind >= 9 ? profileReach(s) : s.halfWidth;
    // A small margin around the outline, limited to the full card: a reach of 0.32 gives 0.366.
    s.extent = std::min(1.05f * reach + 0.03f, 1.0f);
}

// The largest radius of the superformula over one turn, sampled at 4097 angles.
float superformulaRadius(const DiatomShape& s)
{
    const float step = kTwoPiF / 4096.0f;
    // The exponent is negative, so the radius is largest where the sum of the two powers is
    // smallest. The floors of 1e-6 keep pow away from zero.
    const float inverse = -1.0f / s.exponentA;
    const float symmetry = static_cast<float>(s.symmetry);
    float largest = 1e-6f;
    for (int i = 0; i <= 4096; ++i) {
        const float phi = s.angle + static_cast<float>(i) * step - kPi;
        const float t = symmetry * phi / 4.0f;
        const float c = std::pow(std::max(std::fabs(std::cos(t)), 1e-6f), s.exponentB);
        const float n = std::pow(std::max(std::fabs(std::sin(t)), 1e-6f), s.exponentC);
        largest = std::max(largest, std::pow(std::max(c + n, 1e-6f), inverse));
    }
    return largest;
}

void makeValve(uint64_t& state, uint8_t kind, DiatomShape& s)
{
    s.ribbed = kind == 1 ? 1u : 0u;
    if (isSuperformulaKind(kind)) {
        s.outlineClass = 1;
        const bool soft = kind == 5;
        s.exponentA = soft ? ranged(state, 0.6f, 1.3f) : ranged(state, 5.0f, 12.0f);
        s.exponentB = soft ? ranged(state, 1.3f, 2.2f) : ranged(state, 4.0f, 9.0f);
        s.exponentC = soft ? ranged(state, 1.3f, 2.2f) : ranged(state, 4.0f, 9.0f);
        // Scales the outline so that its largest sampled radius becomes 0.96: a radius of 1.2
        // gives a fit of 0.8.
        s.fit = 0.96f / superformulaRadius(s);
    } else {
        s.outlineClass = 0;
        s.fit = 0.9458128f;
    }

    s.rimWidth = ranged(state, 0.08f, 0.26f);
    // Kind 1 takes its symmetry as the rib count without a draw. Otherwise the count is one to
    // three times the symmetry, at least 6: symmetry 3 times 1 is raised to 6.
    if (kind == 1)
        s.ribCount = s.symmetry;
    else
        s.ribCount = std::max<uint32_t>(6, s.symmetry * static_cast<uint32_t>(diatomNext(state) % 3 + 1));
    // Four equally likely cases, two of which share pattern 2; the last adds a twist of either
    // sign. The cases take different numbers of draws.
    switch (diatomNext(state) & 3) {
    case 0:
        s.pattern = 0;
        s.poreCount = static_cast<uint32_t>(diatomNext(state) % 430 + 220);
        break;
    case 1:
        s.pattern = 1;
        s.poreSize = ranged(state, 0.045f, 0.08f);
        break;
    case 2:
        s.pattern = 2;
        s.poreSize = ranged(state, 0.035f, 0.065f);
        break;
    default:
        s.pattern = 2;
        s.poreSize = ranged(state, 0.035f, 0.065f);
        s.poreTwist = ranged(state, 0.05f, 0.12f);
        if (evenDraw(state))
            s.poreTwist = -s.poreTwist;
        break;
    }
    s.mirrored = diatomUnit(state) < 0.5f ? 1u : 0u;

    if (kind == 17) {
        s.variant = 9;
        s.variantAmount = static_cast<float>(s.symmetry);
        s.hubSize = ranged(state, 0.11f, 0.15f);
    } else if (kind == 16) {
        // Variant 8 replaces the rib count, pore size, rim width and mirroring chosen above,
        // whatever the pattern.
        s.variant = 8;
        s.ribCount = static_cast<uint32_t>(diatomNext(state) % 24 + 18);
        s.poreSize = ranged(state, 0.05f, 0.09f);
        s.rimWidth = ranged(state, 0.06f, 0.14f);
        s.mirrored = 0;
    }
    s.one = 1.0f;
    s.extent = 1.0f;
}

} // namespace

DiatomShape makeDiatomShape(uint64_t& state, uint8_t kind, float resolution)
{
    DiatomShape s;
    // At least 8 texels, which also keeps the division away from zero.
    s.texel = 1.0f / (resolution > 8.0f ? resolution : 8.0f);

    // The first draw is made for every kind, also where a kind replaces its value.
    s.symmetry = static_cast<uint32_t>(diatomNext(state) % 10 + 3);
    // Kind 1 gives 6, 8, 10 or 12; kind 4 gives 5 or 6; kind 5 gives 5 to 12; kind 17 gives 2 to
    // 4. Kinds not listed keep the first draw, 3 to 12.
    switch (kind) {
    case 1: s.symmetry = static_cast<uint32_t>((diatomNext(state) & 3) * 2 + 6); break;
    case 2: s.symmetry = 3; break;
    case 3: s.symmetry = 4; break;
    case 4: s.symmetry = static_cast<uint32_t>((diatomNext(state) & 1) + 5); break;
    case 5: s.symmetry = static_cast<uint32_t>((diatomNext(state) & 7) + 5); break;
    case 17: s.symmetry = static_cast<uint32_t>(diatomNext(state) % 3 + 2); break;
    default: break;
    }
    s.angle = kTwoPiF * diatomUnit(state);

    if (isProfileKind(kind))
        makeProfile(state, kind, s);
    else
        makeValve(state, kind, s);

    s.hue = ranged(state, 110.0f, 360.0f);
    s.hueSpread = ranged(state, 60.0f, 220.0f);
    s.glass = ranged(state, 0.6f, 1.3f);
    // Spokes appear one time in four, as many as the symmetry. Profile kinds skip this draw
    // altogether.
    if (!isProfileKind(kind))
        s.spokes = (diatomNext(state) & 3) == 3 ? s.symmetry : 0u;
    s.ornamentScale = ranged(state, 80.0f, 140.0f);
    return s;
}

} // namespace zq
