// How much work a diffraction command is about to do, so that a long run says so on stderr
// before it starts (the library's list and profile builds run in one call each).
#ifndef KERBOS_CLI_WORKESTIMATE_H
#define KERBOS_CLI_WORKESTIMATE_H

#include <ostream>
#include <string>

class CCrystal;
class CRadiation;

namespace kerbos::cli {

// Index triples from which a list is built above which the command announces its work.
inline constexpr double kLongListTriples = 2e6;
// Profile work (points times peaks per point, roughly) above which the same is done.
inline constexpr double kLongProfileWork = 5e7;

// Triples of the box hmin..hmax, kmin..kmax, lmin..lmax (0 for an empty box).
double IndexTriples(const int box[6]);
// Triples of the box that reaches d = dmin: |h| up to a/dmin + 1, likewise k and l.
double IndexTriplesToD(const CCrystal& crystal, double dmin);
// The smallest d that an angle up to twoThetaMax (degrees, clamped to 180) reaches.
double DMinOfTwoTheta(const CRadiation& radiation, double twoThetaMax);

// "kerbos reflections: examining 12345678 index triples ..." when triples > kLongListTriples
// (and within the library's bound, beyond which the list is refused at once).
void AnnounceLongList(const std::string& command, double triples, std::ostream& err);

}  // namespace kerbos::cli

#endif
