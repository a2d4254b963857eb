#!/usr/bin/env python3
"""A second, independent writing of the diatom shape generator, in Python with single-precision
rounding done by hand and the C library's own float functions. It prints the table of records
that DiatomShapeTest.cpp holds the C++ generator against: for each (state, kind, resolution),
the 32 words of the record as hexadecimal and the random state after it.

Run: python3 transcribe_shapes.py > shape_table.inc
"""
import ctypes
import struct

libm = ctypes.CDLL("libm.so.6")
for name in ("powf", "sinf", "cosf", "expf", "fabsf"):
    getattr(libm, name).restype = ctypes.c_float
libm.powf.argtypes = [ctypes.c_float, ctypes.c_float]
libm.sinf.argtypes = [ctypes.c_float]
libm.cosf.argtypes = [ctypes.c_float]
libm.expf.argtypes = [ctypes.c_float]
libm.fabsf.argtypes = [ctypes.c_float]
libm.fmaf.restype = ctypes.c_float
libm.fmaf.argtypes = [ctypes.c_float, ctypes.c_float, ctypes.c_float]

M64 = (1 << 64) - 1


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def bits(v):
    return struct.unpack("<I", struct.pack("<f", v))[0]


class Rng:
    def __init__(self, state):
        self.state = state

    def z(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & M64
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & M64
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & M64
        return z ^ (z >> 31)

    def u(self):
        v = f32((self.z() >> 11) * 2.0 ** -53)
        return v if v < 1.0 else f32(1.0 - 2.0 ** -24)

    def r(self, lo, hi):
        lo, hi = f32(lo), f32(hi)
        return libm.fmaf(f32(hi - lo), self.u(), lo)


TWO_PI = f32(6.283185307179586)
PI = f32(3.141592653589793)


def shape(rng, kind, resolution):
    w = [0] * 32  # words: ints, or floats (kept as Python floats already rounded)
    res = f32(resolution)
    w[26] = f32(1.0 / max(res, 8.0))
    sym = rng.z() % 10 + 3
    if kind == 1:
        sym = (rng.z() & 3) * 2 + 6
    elif kind == 2:
        sym = 3
    elif kind == 3:
        sym = 4
    elif kind == 4:
        sym = (rng.z() & 1) + 5
    elif kind == 5:
        sym = (rng.z() & 7) + 5
    elif kind == 17:
        sym = rng.z() % 3 + 2
    w[1] = sym
    angle = f32(TWO_PI * rng.u())
    w[4] = angle
    profile = 6 <= kind <= 15
    if profile:
        w[0] = 2
        w[3] = 1 if kind == 8 else 0
        a = rng.r(0.05, 0.085) if kind == 7 else rng.r(0.17, 0.32)
        p = rng.r(0.6, 1.3)
        w[18] = rng.z() % 20 + 14
        w[20] = rng.r(0.0, 0.5)
        w[19] = (rng.z() & 1) + 1 if kind == 7 else rng.z() % 5 + 3
        if kind == 7:
            w[18] = rng.z() % 30 + 40
        m = 0.0
        variant = 0
        if kind >= 9:
            variant = kind - 8
            w[29] = variant
            if kind == 9:
                a = rng.r(0.13, 0.2); p = rng.r(0.6, 1.0); m = rng.r(0.18, 0.3)
                w[18] = rng.z() % 14 + 14; w[19] = rng.z() % 3 + 2
            elif kind == 10:
                a = rng.r(0.09, 0.14); p = rng.r(0.7, 1.2); m = rng.r(0.1, 0.16)
                w[18] = rng.z() % 20 + 40; w[19] = rng.z() % 3 + 3; w[20] = 0.0
            elif kind == 11:
                a = rng.r(0.16, 0.24); p = rng.r(0.5, 0.9); m = rng.r(0.55, 0.8)
                if rng.z() % 2 == 0:
                    m = -m
                w[18] = rng.z() % 12 + 14; w[19] = rng.z() % 3 + 3
            elif kind == 12:
                a = rng.r(0.24, 0.32); p = rng.r(0.5, 0.8); m = rng.r(0.25, 0.4)
                w[18] = rng.z() % 10 + 14; w[19] = rng.z() % 3 + 3
            elif kind == 13:
                a = rng.r(0.16, 0.24); p = rng.r(0.7, 1.1); m = rng.r(0.08, 0.14)
                w[18] = rng.z() % 14 + 16; w[19] = rng.z() % 3 + 3
            elif kind == 14:
                a = rng.r(0.13, 0.2); p = rng.r(0.25, 0.45); m = rng.r(0.45, 0.6)
                w[18] = rng.z() % 14 + 14; w[19] = rng.z() % 3 + 3
            else:
                a = rng.r(0.1, 0.18); p = rng.r(0.02, 0.06)
                w[18] = rng.z() % 20 + 24; w[19] = rng.z() % 3 + 3; w[20] = 0.0
        w[16], w[17], w[30] = a, p, m
        w[27] = 1.0
        if kind <= 8:
            e = a
        else:
            e = 0.0
            for j in range(65):
                s = f32(-1.0 + j / 32.0)
                n = 0.0
                if variant == 2:
                    n = f32(m * libm.sinf(f32(PI * s)))
                elif variant == 1:
                    n = f32(m * f32(f32(0.5) - f32(s * s)))
                mm = 1.0
                if variant == 6:
                    g = f32(f32(libm.fabsf(s) - f32(0.7)) / f32(0.09))
                    mm = f32(1.0 - f32(m * libm.expf(f32(-f32(g * g)))))
                elif variant == 4:
                    mm = f32(1.0 - f32(m * libm.expf(f32(f32(-f32(s * s)) / f32(0.0648)))))
                elif variant == 3:
                    mm = f32(1.0 + f32(m * s))
                base = f32(max(f32(1.0 - f32(s * s)), 0.0))
                width = f32(f32(a * libm.powf(base, p)) * mm)
                e = max(e, f32(abs(n) + width))
        w[28] = min(f32(f32(f32(1.05) * e) + f32(0.03)), 1.0)
    else:
        w[2] = 1 if kind == 1 else 0
        if 2 <= kind <= 5:
            w[0] = 1
            if kind == 5:
                ea = rng.r(0.6, 1.3); eb = rng.r(1.3, 2.2); ec = rng.r(1.3, 2.2)
            else:
                ea = rng.r(5, 12); eb = rng.r(4, 9); ec = rng.r(4, 9)
            w[5], w[6], w[7] = ea, eb, ec
            step = f32(TWO_PI / 4096.0)
            inv = f32(-1.0 / ea)
            big = f32(1e-6)
            for i in range(4097):
                phi = f32(f32(angle + f32(i * step)) - PI)
                t = f32(f32(float(sym) * phi) / 4.0)
                c = libm.powf(max(libm.fabsf(libm.cosf(t)), f32(1e-6)), eb)
                sn = libm.powf(max(libm.fabsf(libm.sinf(t)), f32(1e-6)), ec)
                big = max(big, libm.powf(max(f32(c + sn), f32(1e-6)), inv))
            w[8] = f32(f32(0.96) / big)
        else:
            w[0] = 0
            w[8] = f32(0.9458128)
        w[9] = rng.r(0.08, 0.26)
        w[10] = sym if kind == 1 else max(6, sym * (rng.z() % 3 + 1))
        choice = rng.z() & 3
        if choice == 0:
            w[11] = 0
            w[12] = rng.z() % 430 + 220
        elif choice == 1:
            w[11] = 1
            w[13] = rng.r(0.045, 0.08)
        else:
            w[11] = 2
            w[13] = rng.r(0.035, 0.065)
            if choice == 3:
                w[14] = rng.r(0.05, 0.12)
                if rng.z() % 2 == 0:
                    w[14] = -w[14]
        w[15] = 1 if rng.u() < 0.5 else 0
        if kind == 17:
            w[29] = 9
            w[30] = float(sym)
            w[31] = rng.r(0.11, 0.15)
        elif kind == 16:
            w[29] = 8
            w[10] = rng.z() % 24 + 18
            w[13] = rng.r(0.05, 0.09)
            w[9] = rng.r(0.06, 0.14)
            w[15] = 0
        w[27] = 1.0
        w[28] = 1.0
    w[21] = rng.r(110, 360)
    w[22] = rng.r(60, 220)
    w[23] = rng.r(0.6, 1.3)
    if not profile:
        w[24] = sym if (rng.z() & 3) == 3 else 0
    w[25] = rng.r(80, 140)
    return [bits(v) if isinstance(v, float) else v for v in w]


STATES = (219836581, 0x0123456789ABCDEF, 0xFEDCBA9876543210)
RESOLUTIONS = (5.0, 40.0, 333.3)

for si, state in enumerate(STATES):
    for kind in range(18):
        res = RESOLUTIONS[(kind + si) % 3]
        rng = Rng(state)
        words = shape(rng, kind, res)
        body = ", ".join("0x%08x" % v for v in words)
        print("{0x%016xull, %d, %.1ff, 0x%016xull, {%s}}," % (state, kind, res, rng.state, body))
