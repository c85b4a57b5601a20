// The space-group engine's error slot.
//
// The engine reports a failure by leaving one message in the slot and returning -1 (or null).
// Only the first message of an operation is kept: a later one is dropped while the slot is set.
// The client reads and clears the slot after each call. The slot is per thread, so the engine
// may be used from several threads at once, each with its own group records.
#ifndef KERBOS_CORE_SGERROR_H
#define KERBOS_CORE_SGERROR_H

#include "kerbos/kerbos_export.h"

// The current message, or null when the slot is empty.
KERBOS_API const char* GetSgError();
// Stores msg unless a message is already set. Always returns -1, for `return SetSgError(...)`.
KERBOS_API int SetSgError(const char* msg);
KERBOS_API void ClearSgError();

#endif
