/*
 * Implements the shared helpers by which component classes raise events and move number arrays in
 * and out of variants. Both FireChange forms only build the arguments and end in FireEvent, which
 * shields the caller's error object; the array helpers report through the ErrorOrigin they are
 * given.
 */
#include "kerbos/component/classsupport.h"

namespace kerbos::component {

namespace com = platform::com;

void FireEvent(com::ConnectionPoint& point, DISPID id, std::span<const VARIANT> args) noexcept {
    IErrorInfo* pending = nullptr;
    // GetErrorInfo empties the thread's slot and gives its reference to us; with no error object,
    // pending stays null.
    GetErrorInfo(0, &pending);
    com::CallWithoutExceptions([&] { return point.Fire(id, args); });
    // Restoring a null pointer matters too: it removes an error object left by a sink.
    SetErrorInfo(0, pending);
    if (pending) pending->Release();
}

void FireChange(com::ConnectionPoint& point, DISPID id, IUnknown* sender) noexcept {
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_UNKNOWN;
    arg.punkVal = sender;  // not owned: the event's argument is borrowed
    FireEvent(point, id, std::span<const VARIANT>(&arg, 1));
}

void FireChange(com::ConnectionPoint& point, DISPID id, IUnknown* sender, std::uint32_t mask) noexcept {
    VARIANT args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    args[0].vt = VT_UNKNOWN;
    args[0].punkVal = sender;
    args[1].vt = VT_I4;
    // The bit pattern is kept, so mask 0x80000000 arrives as -2147483648.
    args[1].lVal = static_cast<LONG>(mask);
    FireEvent(point, id, args);
}

HRESULT ReadExactly(const ErrorOrigin& origin, const VARIANT& v, std::size_t count, const char* member,
                    const char* meaning, std::vector<double>& values) {
    if (FAILED(com::ReadDoubleArray(v, values)))
        return origin.Refuse(std::string(member) + " needs an array of " + std::to_string(count) + " numbers (" +
                             meaning + "); it was given no numeric array");
    if (values.size() != count)
        return origin.Refuse(std::string(member) + " needs an array of " + std::to_string(count) + " numbers (" +
                             meaning + "); it was given " + std::to_string(values.size()));
    return S_OK;
}

HRESULT PutArray(const ErrorOrigin& origin, VARIANT* out, std::span<const double> values) {
    *out = com::MakeDoubleArray(values);
    // An empty variant is how a failed allocation shows here.
    return out->vt == VT_EMPTY ? origin.Refuse("Out of memory", E_OUTOFMEMORY) : S_OK;
}

}  // namespace kerbos::component
