/*
 * Finds the first value in which two jellyfish groups differ and describes it in words, so that a
 * test can expect an empty string. One walk goes over the group-wide values and then bell by bell,
 * passing each pair to a single collector that latches on the first mismatch. Everything after
 * that is ignored, so the order of the calls decides which difference is reported. The fields are
 * listed by hand, and a new one isn't compared until it is added to the walk.
 */
#include "JellyGroupCompare.h"

#include <sstream>

namespace jellytest {

namespace {

struct Compare {
    std::ostringstream out;
    bool failed = false;

    // Equality is exact, with no tolerance. Two NaNs count as equal (a != a holds only for a NaN),
    // and so do 0.0 and -0.0. Integers and floats arrive widened to double.
    void check(const char* what, int bell, double a, double b) {
        if (failed || a == b || (a != a && b != b))
            return;
        failed = true;
        out << what << " of bell " << bell << ": " << a << " against " << b;
    }
    template <typename Array>
    void each(const char* what, int bell, const Array& a, const Array& b) {
        // The length comes from a alone, so b must be at least as long.
        for (size_t i = 0; i < a.size(); ++i)
            check(what, bell, a[i], b[i]);
    }
    void chain(const char* what, int bell, const zq::JellyChain& a, const zq::JellyChain& b) {
        check(what, bell, a.segment, b.segment);
        check(what, bell, double(a.points.size()), double(b.points.size()));
        check(what, bell, double(a.previous.size()), double(b.previous.size()));
        // The loop below indexes both chains by a's point count, so it must not run when the
        // lengths differ. It also takes previous to be as long as points.
        if (failed)
            return;
        for (size_t k = 0; k < a.points.size(); ++k) {
            each(what, bell, a.points[k], b.points[k]);
            each(what, bell, a.previous[k], b.previous[k]);
        }
    }
    void shape(const char* what, int bell, const zq::JellyShape& a, const zq::JellyShape& b) {
        // The two lists are matched by position: a field added to one must stand at the same place
        // in the other, and the bound of 10 below must grow with them.
        const double x[] = {a.lobes, a.roundness, a.scallopPhase, a.rimTurn, a.scale,
                            a.depth, a.margin,    a.rimMax,       a.profileMax, a.norm};
        const double y[] = {b.lobes, b.roundness, b.scallopPhase, b.rimTurn, b.scale,
                            b.depth, b.margin,    b.rimMax,       b.profileMax, b.norm};
        for (int i = 0; i < 10; ++i)
            check(what, bell, x[i], y[i]);
    }
};

} // namespace

std::string differenceBetween(const zq::JellyGroup& a, const zq::JellyGroup& b) {
    Compare c;
    // Bell -1 marks a value that belongs to the whole group.
    c.check("meanHeight", -1, a.meanHeight, b.meanHeight);
    c.check("beat", -1, a.beat, b.beat);
    c.check("flowClock", -1, a.flowClock, b.flowClock);
    c.check("slowClock", -1, a.slowClock, b.slowClock);
    c.check("elapsed", -1, a.elapsed, b.elapsed);
    c.check("closest", -1, a.closest, b.closest);
    c.check("tempoNudge", -1, a.tempoNudge, b.tempoNudge);
    for (int i = 0; i < zq::kJellyBells; ++i) {
        const zq::JellyBell& x = a.bells[i];
        const zq::JellyBell& y = b.bells[i];
        c.each("position", i, x.position, y.position);
        c.each("home", i, x.spec.home, y.spec.home);
        // These share one label, so the message gives the bell and both values but not the field's
        // name. As xs and ys are paired by index, keep them in the same order and of equal length.
        const double xs[] = {x.scallopPhase, x.rimTurn, x.roll, x.pulseOffset, x.asymmetry, x.asymmetryAngle,
                             x.contraction, x.contractionRate, x.vigour, x.screenFactor, x.vigourPeriod,
                             x.vigourPhase, x.driftRate, x.driftPhase, x.pitch, x.rollBase, x.pitchRate,
                             x.rollRate, x.restPitch, x.restRoll, double(x.homing)};
        const double ys[] = {y.scallopPhase, y.rimTurn, y.roll, y.pulseOffset, y.asymmetry, y.asymmetryAngle,
                             y.contraction, y.contractionRate, y.vigour, y.screenFactor, y.vigourPeriod,
                             y.vigourPhase, y.driftRate, y.driftPhase, y.pitch, y.rollBase, y.pitchRate,
                             y.rollRate, y.restPitch, y.restRoll, double(y.homing)};
        for (size_t k = 0; k < std::size(xs); ++k)
            c.check("a scalar field", i, xs[k], ys[k]);
        c.each("driftVelocity", i, x.driftVelocity, y.driftVelocity);
        c.each("tentacleAngles", i, x.tentacleAngles, y.tentacleAngles);
        c.each("armAngles", i, x.armAngles, y.armAngles);
        c.each("armPhases", i, x.armPhases, y.armPhases);
        c.each("target", i, x.target, y.target);
        c.shape("outerShape", i, x.outerShape, y.outerShape);
        c.shape("innerShape", i, x.innerShape, y.innerShape);
        const zq::JellyPose& p = x.pose;
        const zq::JellyPose& q = y.pose;
        const double ps[] = {p.pulseAmplitude, p.asymmetry, p.asymmetryAngle, p.pulsePhase, p.contraction,
                             p.elongation, p.openness, p.calm, p.lineScale};
        const double qs[] = {q.pulseAmplitude, q.asymmetry, q.asymmetryAngle, q.pulsePhase, q.contraction,
                             q.elongation, q.openness, q.calm, q.lineScale};
        for (size_t k = 0; k < std::size(ps); ++k)
            c.check("pose", i, ps[k], qs[k]);
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col)
                c.check("rotation", i, p.rotation[r][col], q.rotation[r][col]);
        for (int t = 0; t < zq::kJellyTentacles; ++t)
            c.chain("tentacle", i, x.tentacles[t], y.tentacles[t]);
        for (int t = 0; t < zq::kJellyArms; ++t)
            c.chain("arm", i, x.arms[t], y.arms[t]);
    }
    // Nothing is written unless a check fails, so equal groups give the empty string.
    return c.out.str();
}

} // namespace jellytest
