#version 460
// A shell's glass skin, drawn additively over the light: nearly clear where it faces the eye,
// brightening toward its silhouettes as glass does at a grazing view.
layout(location = 0) in vec3 normal;
layout(location = 1) in vec3 toEye;
layout(location = 2) in vec3 tone;
layout(location = 3) in float fade;
layout(location = 0) out vec4 light;

void main() {
    const float facing = abs(dot(normalize(normal), normalize(toEye)));
    const float rim = 1.0 - facing;
    const float sheen = 0.004 + 0.06 * rim * rim * rim;
    light = vec4(tone * sheen * fade, 0.0);
}
