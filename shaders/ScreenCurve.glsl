// The screen's transfer curve (the sRGB curve), shared by the output pass and the dither.
//
// Software graphics work a `pow` out from a logarithm and an exponential, each a long polynomial,
// and run it for every pixel whether a branch takes it or not. On the curve's bent part (values
// from 0.0031308 to 1) the power is written here as a polynomial in the value's fourth root
// instead: two square roots and six multiply-adds, within 1.4e-6 of value^(1/2.4) there (1.5e-5
// of it relative), which is 0.0004 of an 8-bit step once encoded.

// value^(1/2.4), for values from 0.0031308 to 1 (outside them it is not the power).
float screenPower(float value) {
    const float u = sqrt(sqrt(value));
    return -0.00430975404 +
           u * (0.132328398 +
                u * (1.29470083 + u * (-0.80846242 + u * (0.622889302 + u * (-0.301789918 + u * 0.0646448948)))));
}

// The encoding of a linear value from 0 to 1.
float encodeScreen(float linear) {
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * screenPower(linear) - 0.055;
}
