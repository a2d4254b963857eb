// Where a figure's fragment lies within a pixel drawn four samples a pixel: the mean offset from the
// pixel's centre of the samples its triangle covers, at Vulkan's standard places of four samples.
// A value interpolated at the centre moves there by its two derivatives; where the triangle covers
// the whole pixel the offset is 0 and nothing moves. (Read from the coverage rather than asked of
// the rasterizer, which would want sample shading.)
vec2 figureCoveredOffset() {
    const vec2 places[4] = vec2[4](vec2(-0.125, -0.375), vec2(0.375, -0.125), vec2(-0.375, 0.125), vec2(0.125, 0.375));
    vec2 sum = vec2(0.0);
    float count = 0.0;
    for (int i = 0; i < 4; ++i) {
        if ((gl_SampleMaskIn[0] & (1 << i)) != 0) {
            sum += places[i];
            count += 1.0;
        }
    }
    return count > 0.0 && count < 4.0 ? sum / count : vec2(0.0);
}
