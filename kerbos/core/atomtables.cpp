// Definitions of the element-data tables; the rows come from the generated files.
#include "kerbos/core/atomtables.h"

namespace kerbos::tables {

#include "kerbos/core/generated/elements.inc"
#include "kerbos/core/generated/ionic.inc"
#include "kerbos/core/generated/anomsf.inc"
#include "kerbos/core/generated/absorption.inc"
#include "kerbos/core/generated/sfactors.inc"
#include "kerbos/core/generated/slengths.inc"

}  // namespace kerbos::tables
