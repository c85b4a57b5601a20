// The symmetry arguments that Crystal and Symmetry take alike: a Seitz matrix given as its rows,
// and a lattice type given as QzLatticeType.
//
// Conventions:
//  - A Seitz matrix is 12 or 16 numbers, row by row (the rotation's row, then the translation,
//    in fractions of the cell); the 4th row of a 16-number form is not read. Every entry must be
//    finite and of magnitude at most 1000: larger ones would overflow the model's conversion of
//    translations to twelfths.
//  - LatticeLetter gives the centring letter of QzLatticeTypeP..QzLatticeTypeT and 0 for any
//    other value.
#ifndef KERBOS_COMPONENT_SYMMETRYARGUMENTS_H
#define KERBOS_COMPONENT_SYMMETRYARGUMENTS_H

#include "kerbos/component/classsupport.h"

namespace kerbos::component {

// The rotation r and translation t of a Seitz matrix argument, or the refusal (an error object
// from origin saying what AddGeneratorSeitz needs).
HRESULT ReadSeitzRows(const ErrorOrigin& origin, const VARIANT& seitz, double r[3][3], double t[3]);

char LatticeLetter(LONG type);

}  // namespace kerbos::component

#endif
