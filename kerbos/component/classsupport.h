// What every component class of the library needs beyond platform/com's ComObject: error
// objects that name the class, the ISupportErrorInfo and IConnectionPointContainer answers,
// change events, the parts an object owns, and the conversions of results into the caller's
// out-arguments.
//
// Conventions:
//  - Each class has one ErrorOrigin (a constant in its .cpp): the interface its errors belong
//    to and its source name (its ProgID, "Kerbos.Cell"). Refuse sets an error object with a
//    reason and returns the failure (E_INVALIDARG unless told); Guard runs a member's body so
//    that no exception leaves the library, an escaping one reaching the caller as
//    E_OUTOFMEMORY or E_FAIL with an error object (platform::com::CallWithoutExceptions).
//  - ErrorInfoFor<I...> and ConnectionPoints are interface entries for ComObject's list:
//
//        class Widget final : public ComObject<Implements<IWidget, IDispatch>,
//                                              Implements<ErrorInfoFor<IWidget>>,
//                                              Implements<ConnectionPoints>> { ... };
//
//    ErrorInfoFor answers S_OK for the interfaces it names and S_FALSE for any other;
//    ConnectionPoints holds the object's connection points (AddEvents in the constructor) and
//    answers the two container methods from them. Its owner releases the sinks in its
//    destructor's body (UnadviseAll), while its own members still live.
//  - [out] arguments are written without reading what they held; a new array or string that
//    cannot be allocated gives E_OUTOFMEMORY with the error object "Out of memory".
//  - Every member with result pointers passes them all to its origin's Results before it does
//    anything else: a null one gives E_POINTER with the error object "A result pointer of
//    ICell::GetCell is null" (a property by its own name, "IRadiation::Wavelength") and the
//    call changes nothing. PutValue, Give and PutArray write through pointers checked so.
//  - Events are raised through FireEvent or FireChange, so that the sinks leave the caller's
//    error object as it was.
#ifndef KERBOS_COMPONENT_CLASSSUPPORT_H
#define KERBOS_COMPONENT_CLASSSUPPORT_H

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kerbos/core/librarymessage.h"
#include "platform/com/com.h"

namespace kerbos::component {

// The runtime's names that the class files write unqualified: the interface descriptions, the
// dispatch maps and interface pointers.
namespace com = platform::com;
using platform::com::ComPtr;
using platform::com::DispatchArgs;
using platform::com::DispatchMap;
using platform::com::InterfaceInfo;
using platform::com::InvokeKind;
using platform::com::MethodInfo;
using platform::com::ParamDirection;
using platform::com::ParamInfo;

class ErrorOrigin {
public:
    // interfaceName is the interface's name as the type library spells it ("IRadiation").
    constexpr ErrorOrigin(const IID& iid, const char* interfaceName, const char* source)
        : m_Iid(iid), m_InterfaceName(interfaceName), m_Source(source) {}

    // Sets an error object with the reason into this thread's slot and returns hr.
    HRESULT Refuse(std::string_view reason, HRESULT hr = E_INVALIDARG) const {
        return platform::com::ReportError(reason, hr, m_Iid, m_Source);
    }
    // S_OK when none of a member's result pointers is null; otherwise E_POINTER with the error
    // object "A result pointer of ICell::GetCell is null". Members call it before anything
    // else, so that a refused call changes nothing; no exception leaves it.
    template <class... Out>
    HRESULT Results(const char* member, Out*... results) const {
        if (((results != nullptr) && ...)) return S_OK;
        return Guard([&] {
            return Refuse(std::string("A result pointer of ") + m_InterfaceName + "::" + member + " is null",
                          E_POINTER);
        });
    }
    // Runs body (returning an HRESULT) so that no exception leaves it.
    template <class Body>
    HRESULT Guard(Body&& body) const {
        return platform::com::CallWithoutExceptions(std::forward<Body>(body), m_Iid, m_Source);
    }

private:
    IID m_Iid;
    const char* m_InterfaceName;
    const char* m_Source;
};

// ISupportErrorInfo for an object whose errors of the listed interfaces leave an error object.
template <class... Interfaces>
class ErrorInfoFor : public ISupportErrorInfo {
public:
    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override {
        return ((iid == Interfaces::kIid) || ...) ? S_OK : S_FALSE;
    }

protected:
    ErrorInfoFor() = default;
    ~ErrorInfoFor() = default;
};

// IConnectionPointContainer over the object's own list of connection points.
class ConnectionPoints : public IConnectionPointContainer {
public:
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override {
        return platform::com::CallWithoutExceptions([&] { return m_Points.EnumConnectionPoints(points); });
    }
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
        return platform::com::CallWithoutExceptions([&] { return m_Points.FindConnectionPoint(iid, point); });
    }

protected:
    // The list refers to this container without a reference: it lives inside the object.
    ConnectionPoints() : m_Points(this) {}
    ~ConnectionPoints() = default;

    // The connection point of an event interface, added on first request.
    platform::com::ConnectionPoint& AddEvents(REFIID eventIid) { return m_Points.Add(eventIid); }
    // Releases every advised sink (for an object that is going away).
    void UnadviseAll() { m_Points.UnadviseAll(); }

private:
    platform::com::ConnectionPointList m_Points;
};

// Raises an event with these arguments (borrowed) on every sink of the point. The sinks run code
// of their own, which may use this thread's error slot: the error object of a failing call is
// kept for its caller. A sink's failure is the sink's business (the change has happened either
// way) and nothing is thrown.
void FireEvent(platform::com::ConnectionPoint& point, DISPID id, std::span<const VARIANT> args) noexcept;
// A change event, (sender) or (sender, mask), raised as FireEvent does; the sender is borrowed.
void FireChange(platform::com::ConnectionPoint& point, DISPID id, IUnknown* sender) noexcept;
void FireChange(platform::com::ConnectionPoint& point, DISPID id, IUnknown* sender, std::uint32_t mask) noexcept;

// The values of an array argument when it holds exactly `count` numbers; otherwise an error
// object naming the member and what it wanted ("SetCell2 needs an array of 6 numbers (a, b, c,
// alpha, beta, gamma); it was given 5").
HRESULT ReadExactly(const ErrorOrigin& origin, const VARIANT& v, std::size_t count, const char* member,
                    const char* meaning, std::vector<double>& values);

// values as a new VT_ARRAY | VT_R8 variant in *out.
HRESULT PutArray(const ErrorOrigin& origin, VARIANT* out, std::span<const double> values);

// Text as a new BSTR in *out (null when the allocation fails).
inline void PutText(BSTR* out, std::string_view text) { *out = platform::com::BstrFromUtf8(text); }
inline void PutText(BSTR* out, std::u16string_view text) { *out = platform::com::BstrFromUtf16(text); }

// A part an object owns: a library object created for it directly (not through the runtime) and
// reached by its access interface. When it cannot be made, the failure is shown in a warning box
// titled "Kerbos" (when given) and std::bad_alloc thrown, for the owner cannot be made either.
template <class Access>
void CreateOwnPart(HRESULT (*create)(IUnknown* outer, REFIID iid, void** object), platform::com::ComPtr<Access>& part,
                   const char* failure = nullptr) {
    if (SUCCEEDED(create(nullptr, Access::kIid, part.PutVoid())) && part) return;
    if (failure) LibraryMessage("Kerbos", failure);
    throw std::bad_alloc();
}

// value into *out, which the member has checked (Results).
template <class T, class U>
HRESULT PutValue(T* out, U&& value) {
    *out = std::forward<U>(value);
    return S_OK;
}

// A value of the model handed to the caller, converted to the out-argument's type; out has
// been checked (Results).
template <class T, class U>
HRESULT Give(T* out, U value) {
    *out = static_cast<T>(value);
    return S_OK;
}

}  // namespace kerbos::component

#endif
