#include "kerbos/component/classsupport.h"

namespace kerbos::component {

namespace com = platform::com;

void RaiseKeepingErrorInfo(com::ConnectionPoint& point, DISPID id, std::span<const VARIANT> args) noexcept {
    IErrorInfo* pending = nullptr;
    GetErrorInfo(0, &pending);
    com::CallWithoutExceptions([&] { return point.Fire(id, args); });
    SetErrorInfo(0, pending);
    if (pending) pending->Release();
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
    return out->vt == VT_EMPTY ? origin.Refuse("Out of memory", E_OUTOFMEMORY) : S_OK;
}

}  // namespace kerbos::component
