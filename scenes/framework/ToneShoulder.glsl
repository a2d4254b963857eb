// The glass scenes' tone shoulder: light up to `knee` kept, light above it brought under
// knee + room along an exponential that leaves the knee at slope 1 (room is 1 - knee for a
// shoulder that approaches 1).
#ifndef ZQ_TONE_SHOULDER_GLSL
#define ZQ_TONE_SHOULDER_GLSL

vec3 shoulder(vec3 x, float knee, float room) {
    return mix(x, knee + room * (1.0 - exp(-(x - knee) / room)), step(knee, x));
}

#endif
