// The component runtime of this platform in one include: identifiers and result codes,
// IUnknown and class factories, ComPtr, automation strings and variants, IDispatch with
// type-library descriptions, error objects, connection points, the loader and registration.
#ifndef PLATFORM_COM_COM_H
#define PLATFORM_COM_COM_H

#include "platform/com/bstr.h"
#include "platform/com/comptr.h"
#include "platform/com/connectionpoint.h"
#include "platform/com/dispatch.h"
#include "platform/com/errorinfo.h"
#include "platform/com/guid.h"
#include "platform/com/loader.h"
#include "platform/com/object.h"
#include "platform/com/registration.h"
#include "platform/com/typelib.h"
#include "platform/com/types.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

#endif
