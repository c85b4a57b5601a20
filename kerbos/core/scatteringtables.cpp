// The X-ray scattering-factor and neutron scattering-length tables, written by
// tools/tables/gen_scattering.py from tools/tables/data/{sfactors,slengths}.csv.
#include "kerbos/core/atomtables.h"

namespace kerbos::tables {

#include "kerbos/core/generated/sfactors.inc"
#include "kerbos/core/generated/slengths.inc"

}  // namespace kerbos::tables
