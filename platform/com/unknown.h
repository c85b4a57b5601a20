// The root interface of every component object, and the class factory.
//
// Conventions:
//  - Interfaces are structs of pure virtual functions and nothing else that takes vtable
//    slots; callers bind by slot position, so the order of declarations is the contract. IUnknown
//    occupies slots 0..2 (QueryInterface, AddRef, Release); an interface derived from IDispatch
//    (dispatch.h) starts its own methods at slot 7.
//  - There is no virtual destructor: objects die through Release. The destructor is protected
//    so that deleting through an interface pointer does not compile. Implementation classes are
//    final or declare their own virtual destructor (which adds slots after the interface's).
//  - Each interface carries its identifier as `static constexpr IID kIid`; platform::com::ComPtr
//    and IidOf<T>() use it. A derived interface declares its own, hiding its parent's.
//  - QueryInterface: *object receives the interface pointer with one reference added, or null
//    with E_NOINTERFACE; asking for IUnknown from any interface of one object gives the same
//    pointer (the object's identity). AddRef/Release return the new count, for diagnostics only.
#ifndef PLATFORM_COM_UNKNOWN_H
#define PLATFORM_COM_UNKNOWN_H

#include <cstdint>

#include "platform/com/guid.h"
#include "platform/com/types.h"

struct IUnknown {
    static constexpr IID kIid = platform::com::MakeGuid("{00000000-0000-0000-C000-000000000046}");

    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

// Creates instances of one class. CreateInstance(outer, iid, object): outer is the controlling
// unknown when the new object is to be aggregated (then iid must be IUnknown, else
// CLASS_E_NOAGGREGATION); LockServer(nonzero/zero) keeps the server loaded or lets it go.
struct IClassFactory : IUnknown {
    static constexpr IID kIid = platform::com::MakeGuid("{00000001-0000-0000-C000-000000000046}");

    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
    virtual HRESULT LockServer(std::int32_t lock) = 0;

protected:
    ~IClassFactory() = default;
};

inline constexpr IID IID_IUnknown = IUnknown::kIid;
inline constexpr IID IID_IClassFactory = IClassFactory::kIid;

namespace platform::com {

template <class Interface>
constexpr const IID& IidOf() {
    return Interface::kIid;
}

}  // namespace platform::com

#endif
