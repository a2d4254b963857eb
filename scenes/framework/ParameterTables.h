/*
 * Holds data only: each row pairs the range a parameter may take with how fast it may move there,
 * so the quickest crossing can be read off as distance over largest change. Position is the key,
 * as setTarget also picks its row by index; inserting or moving a row shifts the meaning of the
 * later indices, whatever the names say. Every initial value lies within its own row's bounds,
 * which a new row should keep.
 */
#pragma once
// The constant parameter tables of the thirteen scenes whose constructors the scene framework
// gives: name, minimum, maximum, initial value, time constant in seconds and largest change per
// second, rows in the order the scenes read them by index. Constants; any thread.

#include "scenes/framework/SceneParameters.h"

#include <array>

namespace zq {

// The four rows from "inner" to "outer" share one timing and can cross their range in a second;
// "tilt" is the slowest, needing at least 5.5 s for its 0.55.
inline constexpr std::array<SceneParameter, 10> kRingsParameters{{
    {"pace", 0.25f, 2.0f, 1.0f, 2.0f, 0.5f},
    {"light", 0.0f, 2.0f, 1.0f, 2.0f, 0.5f},
    {"inner", 0.0f, 1.0f, 0.6f, 0.75f, 1.0f},
    {"second", 0.0f, 1.0f, 0.45f, 0.75f, 1.0f},
    {"third", 0.0f, 1.0f, 0.7f, 0.75f, 1.0f},
    {"outer", 0.0f, 1.0f, 0.8f, 0.75f, 1.0f},
    {"floor", 0.0f, 1.0f, 1.0f, 1.6f, 0.5f},
    {"bars", 0.1f, 1.0f, 0.6f, 2.0f, 0.2f},
    {"drift", 0.0f, 2.0f, 1.0f, 2.0f, 0.5f},
    {"tilt", 0.6f, 1.15f, 1.0f, 4.0f, 0.1f},
}};

// "count" may change by 16 a second, so going from its initial 90 to 300 takes at least 13 s.
inline constexpr std::array<SceneParameter, 5> kDiatomsParameters{{
    {"pace", 0.2f, 1.6f, 1.0f, 3.0f, 0.3f},
    {"drift", 0.2f, 1.2f, 0.78f, 3.0f, 0.15f},
    {"count", 6.0f, 300.0f, 90.0f, 4.0f, 16.0f},
    {"shimmer", 0.0f, 1.0f, 0.5f, 1.5f, 0.5f},
    {"sway", 0.0f, 1.0f, 0.5f, 2.0f, 0.4f},
}};

// "pace" starts at its maximum, so a target can only slow it; "shape" needs at least 10 s from end
// to end.
inline constexpr std::array<SceneParameter, 6> kJelliesParameters{{
    {"pace", 0.0f, 1.0f, 1.0f, 2.0f, 0.5f},
    {"beats", 1.0f, 3.0f, 2.5f, 3.0f, 0.3f},
    {"surge", 0.0f, 1.0f, 0.5f, 3.0f, 0.3f},
    {"ripple", 0.0f, 1.0f, 0.5f, 2.0f, 0.4f},
    {"lean", 0.0f, 1.0f, 0.5f, 5.0f, 0.15f},
    {"shape", 0.0f, 1.0f, 0.5f, 6.0f, 0.1f},
}};

// "pace" and "beats" have the same bounds and timing as in the jellies table, but "beats" starts
// at 2.52 instead of 2.5.
inline constexpr std::array<SceneParameter, 5> kMantasParameters{{
    {"pace", 0.0f, 1.0f, 1.0f, 2.0f, 0.5f},
    {"beats", 1.0f, 3.0f, 2.52f, 3.0f, 0.3f},
    {"speed", 0.0f, 1.0f, 0.39f, 3.0f, 0.3f},
    {"flow", 0.0f, 1.0f, 0.64f, 2.5f, 0.4f},
    {"nose", 0.0f, 1.0f, 0.5f, 5.0f, 0.15f},
}};

// "turn" is signed, so it can reverse: from -0.15 to 0.15 at 0.04 a second takes at least 7.5 s.
inline constexpr std::array<SceneParameter, 5> kJuliaJelliesParameters{{
    {"speed", 0.0f, 0.4f, 0.11f, 3.0f, 0.06f},
    {"turn", -0.15f, 0.15f, 0.03f, 4.0f, 0.04f},
    {"drift", 0.0f, 0.03f, 0.004f, 5.0f, 0.005f},
    {"morph", 0.0f, 0.3f, 0.06f, 4.0f, 0.05f},
    {"swim", 0.0f, 1.0f, 0.5f, 3.0f, 0.4f},
}};

// The same rows 0 to 2 as the Julia jellies, with equal "turn" and "drift" but a lower and slower
// "speed".
inline constexpr std::array<SceneParameter, 3> kNautilusParameters{{
    {"speed", 0.0f, 0.3f, 0.08f, 3.0f, 0.05f},
    {"turn", -0.15f, 0.15f, 0.03f, 4.0f, 0.04f},
    {"drift", 0.0f, 0.03f, 0.004f, 5.0f, 0.005f},
}};

// "spin" and "twist" are signed; "twist" takes at least 8 s from -2 to 2.
inline constexpr std::array<SceneParameter, 5> kFlowerParameters{{
    {"speed", 0.0f, 0.3f, 0.05f, 3.0f, 0.05f},
    {"spin", -0.4f, 0.4f, 0.04f, 3.0f, 0.1f},
    {"twist", -2.0f, 2.0f, 0.7f, 4.0f, 0.5f},
    {"drift", 0.0f, 0.05f, 0.006f, 5.0f, 0.01f},
    {"bloom", 0.0f, 1.0f, 0.6f, 4.0f, 0.2f},
}};

// "spread" cannot reach 0, as its minimum is 0.25. "swirl" is signed and needs at least 12 s to go
// from one bound to the other.
inline constexpr std::array<SceneParameter, 5> kInkParameters{{
    {"pace", 0.0f, 20.0f, 6.0f, 4.0f, 2.0f},
    {"swirl", -0.12f, 0.12f, 0.025f, 5.0f, 0.02f},
    {"curl", 0.0f, 1.0f, 0.55f, 4.0f, 0.12f},
    {"spread", 0.25f, 0.8f, 0.48f, 5.0f, 0.06f},
    {"drift", 0.0f, 0.03f, 0.004f, 5.0f, 0.005f},
}};

// "symmetry" is a float moving by at most 4 a second, so from 16 to 32 takes at least 4 s and
// values between whole numbers are possible.
inline constexpr std::array<SceneParameter, 5> kSandMandalaParameters{{
    {"pace", 0.0f, 0.25f, 0.06f, 3.0f, 0.04f},
    {"spin", -0.3f, 0.3f, 0.04f, 3.0f, 0.08f},
    {"symmetry", 8.0f, 32.0f, 16.0f, 2.0f, 4.0f},
    {"web", 0.0f, 1.0f, 0.65f, 4.0f, 0.2f},
    {"drift", 0.0f, 0.04f, 0.005f, 5.0f, 0.01f},
}};

// The hue rows are plain ranges that do not wrap: from 0.9 down to 0.1 is a distance of 0.8, at
// least 3.2 s at 0.25 a second. "veer" likewise stops at -180 and 180, 12 s apart at its quickest.
inline constexpr std::array<SceneParameter, 16> kChessboardParameters{{
    {"speed", 0.0f, 0.4f, 0.3f, 3.0f, 0.3f},
    {"rpm", -4.0f, 4.0f, 0.2864789f, 3.0f, 1.0f},
    {"twist", -0.6f, 0.6f, 0.12f, 4.0f, 0.1f},
    {"drift", 0.0f, 0.05f, 0.005f, 5.0f, 0.01f},
    {"veer", -180.0f, 180.0f, 0.0f, 4.0f, 30.0f},
    {"lean", 0.0f, 1.0f, 0.35f, 4.0f, 0.15f},
    {"sway", 0.0f, 0.3f, 0.05f, 4.0f, 0.05f},
    {"wander", 0.0f, 0.12f, 0.0f, 3.0f, 0.04f},
    {"lap", 3.0f, 40.0f, 10.0f, 2.0f, 5.0f},
    {"palette", 0.0f, 3.0f, 0.0f, 1.0f, 1.0f},
    {"hue1", 0.0f, 1.0f, 0.08f, 2.0f, 0.25f},
    {"sat1", 0.0f, 0.32f, 0.2f, 2.0f, 0.2f},
    {"bright1", 0.25f, 0.55f, 0.5f, 2.0f, 0.15f},
    {"hue2", 0.0f, 1.0f, 0.58f, 2.0f, 0.25f},
    {"sat2", 0.0f, 0.32f, 0.2f, 2.0f, 0.2f},
    {"bright2", 0.25f, 0.55f, 0.38f, 2.0f, 0.15f},
}};

// "riders", "animal" and "each" have a time constant of 0, so code that divides by it must treat 0
// apart; their largest change still holds, which gives "animal" at least 2 s from 0 to 8.
// "levels", "shrink" and several 0 to 1 rows start at their maximum, so targets can only lower
// them.
inline constexpr std::array<SceneParameter, 23> kCarouselZoomParameters{{
    {"pace", 0.0f, 0.6f, 0.15f, 2.0f, 0.3f},
    {"turn", -0.5236f, 0.5236f, 0.1571f, 2.0f, 0.5f},
    {"twist", -0.75f, 0.75f, 0.733f, 2.0f, 0.3f},
    {"pastel", 0.0f, 1.0f, 0.8f, 1.0f, 1.0f},
    {"hues", 0.0f, 1.0f, 1.0f, 1.0f, 1.0f},
    {"tilt", 0.0f, 0.8f, 0.0f, 2.0f, 0.5f},
    {"levels", 1.0f, 32.0f, 32.0f, 1.0f, 8.0f},
    {"stray", 0.1f, 4.0f, 0.5f, 1.0f, 2.0f},
    {"ring", 0.43f, 0.56f, 0.4332f, 1.0f, 0.2f},
    {"wander", 0.0f, 0.4f, 0.0f, 3.0f, 0.1f},
    {"lap", 3.0f, 40.0f, 10.0f, 2.0f, 5.0f},
    {"vivid", 0.0f, 1.0f, 1.0f, 2.0f, 0.5f},
    {"shrink", 0.45f, 0.7f, 0.7f, 2.0f, 0.1f},
    {"lift", 0.04f, 0.08f, 0.06f, 1.0f, 0.05f},
    {"backdrop", 0.5f, 2.5f, 1.0f, 2.0f, 0.5f},
    {"arms", 0.0f, 24.0f, 12.0f, 2.0f, 2.0f},
    {"spiral", -40.0f, 40.0f, 24.0f, 2.0f, 10.0f},
    {"strength", 0.0f, 1.0f, 1.0f, 2.0f, 0.5f},
    {"drop", 0.1f, 0.6f, 0.12f, 2.0f, 0.2f},
    {"riders", 0.0f, 1.0f, 1.0f, 0.0f, 2.0f},
    {"animal", 0.0f, 8.0f, 0.0f, 0.0f, 4.0f},
    {"each", 1.0f, 8.0f, 1.0f, 0.0f, 4.0f},
    {"onecolor", 0.0f, 1.0f, 1.0f, 1.0f, 0.5f},
}};

// No row goes below 0, so "speed", "spin" and "whirl" can stop but not change sign.
inline constexpr std::array<SceneParameter, 6> kTeacupsParameters{{
    {"speed", 0.0f, 0.15f, 0.0345f, 3.0f, 0.04f},
    {"spin", 0.0f, 0.3f, 0.08f, 3.0f, 0.05f},
    {"whirl", 0.0f, 1.5f, 0.45f, 3.0f, 0.3f},
    {"tilt", 0.0f, 0.6f, 0.35f, 4.0f, 0.1f},
    {"drift", 0.0f, 0.05f, 0.006f, 5.0f, 0.01f},
    {"tint", 0.0f, 1.0f, 0.4f, 4.0f, 0.2f},
}};

// "spin" is signed but slow to turn round: from 0.14 to -0.5 takes at least 12.8 s. "down" stays
// between 60 and 82.
inline constexpr std::array<SceneParameter, 6> kRabbitHoleParameters{{
    {"speed", 0.0f, 1.0f, 0.45f, 3.0f, 0.3f},
    {"spin", -0.5f, 0.5f, 0.14f, 3.0f, 0.05f},
    {"tumble", 0.0f, 1.0f, 0.25f, 4.0f, 0.1f},
    {"sway", 0.0f, 1.0f, 0.35f, 4.0f, 0.1f},
    {"drift", 0.0f, 0.05f, 0.005f, 5.0f, 0.01f},
    {"down", 60.0f, 82.0f, 70.0f, 3.0f, 5.0f},
}};

} // namespace zq
