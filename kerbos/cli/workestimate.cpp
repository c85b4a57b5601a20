/*
 * Estimates how many index triples a reflection list has to examine and announces the long ones on
 * the error stream. Counts are doubles, so the product of three axes cannot overflow an integer.
 */
#include "kerbos/cli/workestimate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "kerbos/diffraction/radiation.h"
#include "kerbos/diffraction/reflections.h"
#include "kerbos/structure/crystal.h"

namespace kerbos::cli {

double IndexTriples(const int box[6]) {
    double triples = 1.0;
    // Both bounds count, so -3..3 gives 7. Clamping each axis at 0 keeps two reversed axes from
    // multiplying to a positive count.
    for (int axis = 0; axis < 3; ++axis)
        triples *= std::max(0.0, static_cast<double>(box[2 * axis + 1]) - box[2 * axis] + 1.0);
    return triples;
}

double IndexTriplesToD(const CCrystal& crystal, double dmin) {
    if (!(dmin > 0.0)) return 0.0;  // the library refuses such a limit itself
    double cell[6];
    crystal.GetCell(cell, 1);
    double triples = 1.0;
    for (int axis = 0; axis < 3; ++axis) triples *= 2.0 * (std::floor(cell[axis] / dmin) + 1.0) + 1.0;
    return triples;
}

double DMinOfTwoTheta(const CRadiation& radiation, double twoThetaMax) {
    // Dividing by 360 halves the angle and converts it to radians: 60 degrees gives sine 0.5,
    // hence d = lambda.
    const double theta = std::clamp(twoThetaMax, 0.0, 180.0) * std::numbers::pi / 360.0;
    const double sine = std::sin(theta);
    return sine > 0.0 ? radiation.GetLambda() / (2.0 * sine) : 0.0;
}

void AnnounceLongList(const std::string& command, double triples, std::ostream& err) {
    // A box beyond the library's bound is refused before any work, with its own message.
    if (triples <= kLongListTriples || triples > static_cast<double>(CReflections::MaxBoxTriples)) return;
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", triples);
    err << command << ": examining " << text << " index triples ...\n" << std::flush;
}

}  // namespace kerbos::cli
