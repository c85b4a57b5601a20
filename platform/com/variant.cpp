#include "platform/com/variant.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "platform/com/dispatch.h"

namespace {

constexpr std::uint16_t kHaveVarType = 0x0080;  // fFeatures: the element type is recorded

constexpr std::uint32_t kMaxDims = 2;

// An array descriptor with the bounds of its second dimension and its element type behind it;
// SAFEARRAY* points at the first member.
struct ArrayBlock {
    SAFEARRAY array;
    SAFEARRAYBOUND second;
    VARTYPE vt;
};

VARTYPE ArrayType(const SAFEARRAY* a) { return reinterpret_cast<const ArrayBlock*>(a)->vt; }

// The bounds of dimension d (0-based) of an array.
const SAFEARRAYBOUND& Bound(const SAFEARRAY* a, std::uint32_t d) {
    return d == 0 ? a->rgsabound[0] : reinterpret_cast<const ArrayBlock*>(a)->second;
}

// The number of elements of an array (all dimensions).
std::size_t ElementCount(const SAFEARRAY* a) {
    std::size_t count = 1;
    for (std::uint32_t d = 0; d < a->cDims; ++d) count *= Bound(a, d).cElements;
    return count;
}

std::uint32_t ElementSize(VARTYPE vt) {
    switch (vt) {
        case VT_I2: return 2;
        case VT_I4: return 4;
        case VT_UI4: return 4;
        case VT_R8: return 8;
        case VT_BOOL: return 2;
        default: return 0;
    }
}

bool IsScalar(VARTYPE vt) {
    switch (vt) {
        case VT_I2:
        case VT_I4:
        case VT_UI4:
        case VT_R8:
        case VT_BOOL:
        case VT_ERROR:
        case VT_BSTR:
        case VT_UNKNOWN:
        case VT_DISPATCH: return true;
        default: return false;
    }
}

// Whether a VARIANT of this type may exist.
bool IsValidType(VARTYPE vt) {
    const VARTYPE base = vt & VT_TYPEMASK;
    const bool array = (vt & VT_ARRAY) != 0;
    const bool byref = (vt & VT_BYREF) != 0;
    if (vt & ~(VT_TYPEMASK | VT_ARRAY | VT_BYREF)) return false;
    if (array) return ElementSize(base) != 0;
    if (byref) return IsScalar(base) || base == VT_VARIANT;
    return base == VT_EMPTY || base == VT_NULL || IsScalar(base);
}

// The value a by-reference variant points at, as a borrowed (non-owning) VARIANT.
HRESULT ReadThrough(const VARIANT& src, VARIANT& view) {
    if (!(src.vt & VT_BYREF)) {
        view = src;
        return S_OK;
    }
    if (!src.byref) return E_INVALIDARG;
    VariantInit(&view);
    const VARTYPE vt = src.vt & ~VT_BYREF;
    if (vt & VT_ARRAY) {
        view.vt = vt, view.parray = *src.pparray;
        return S_OK;
    }
    switch (vt) {
        case VT_I2: view.iVal = *src.piVal; break;
        case VT_I4: view.lVal = *src.plVal; break;
        case VT_UI4: view.ulVal = *src.pulVal; break;
        case VT_R8: view.dblVal = *src.pdblVal; break;
        case VT_BOOL: view.boolVal = *src.pboolVal; break;
        case VT_ERROR: view.scode = *src.pscode; break;
        case VT_BSTR: view.bstrVal = *src.pbstrVal; break;
        case VT_UNKNOWN: view.punkVal = *src.ppunkVal; break;
        case VT_DISPATCH: view.pdispVal = *src.ppdispVal; break;
        case VT_VARIANT:
            if (src.pvarVal->vt & VT_BYREF) return DISP_E_BADVARTYPE;  // one level only
            view = *src.pvarVal;
            return S_OK;
        default: return DISP_E_BADVARTYPE;
    }
    view.vt = vt;
    return S_OK;
}

// --- numbers -------------------------------------------------------------------------------

struct Number {
    bool integral = true;
    std::int64_t i = 0;
    double d = 0;
};

bool EqualNoCaseAscii(std::u16string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        char16_t c = a[k];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
        if (c != static_cast<unsigned char>(b[k])) return false;
    }
    return true;
}

std::u16string_view Trim(std::u16string_view s) {
    while (!s.empty() && (s.front() == u' ' || s.front() == u'\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == u' ' || s.back() == u'\t')) s.remove_suffix(1);
    return s;
}

HRESULT ParseNumber(BSTR text, Number& n) {
    const std::u16string_view t = Trim(platform::com::BstrView(text));
    std::string narrow;
    for (const char16_t c : t) {
        if (c > 0x7F) return DISP_E_TYPEMISMATCH;
        narrow += static_cast<char>(c);
    }
    std::string_view s = narrow;
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return DISP_E_TYPEMISMATCH;
    std::int64_t i = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), i);
    if (r.ec == std::errc() && r.ptr == s.data() + s.size()) {
        n = Number{true, i, 0};
        return S_OK;
    }
    double d = 0;
    auto rd = std::from_chars(s.data(), s.data() + s.size(), d);
    if (rd.ec == std::errc::result_out_of_range) return DISP_E_OVERFLOW;
    if (rd.ec != std::errc() || rd.ptr != s.data() + s.size()) return DISP_E_TYPEMISMATCH;
    n = Number{false, 0, d};
    return S_OK;
}

HRESULT ReadNumber(const VARIANT& v, Number& n) {
    switch (v.vt) {
        case VT_EMPTY: n = Number{}; return S_OK;
        case VT_I2: n = Number{true, v.iVal, 0}; return S_OK;
        case VT_I4: n = Number{true, v.lVal, 0}; return S_OK;
        case VT_UI4: n = Number{true, v.ulVal, 0}; return S_OK;
        case VT_BOOL: n = Number{true, v.boolVal ? -1 : 0, 0}; return S_OK;
        case VT_R8: n = Number{false, 0, v.dblVal}; return S_OK;
        case VT_BSTR: return ParseNumber(v.bstrVal, n);
        default: return DISP_E_TYPEMISMATCH;
    }
}

HRESULT ToInteger(const Number& n, std::int64_t low, std::int64_t high, std::int64_t& out) {
    if (n.integral) {
        if (n.i < low || n.i > high) return DISP_E_OVERFLOW;
        out = n.i;
        return S_OK;
    }
    if (!std::isfinite(n.d)) return DISP_E_OVERFLOW;
    const double r = std::nearbyint(n.d);  // the default rounding mode: half to even
    if (r < static_cast<double>(low) || r > static_cast<double>(high)) return DISP_E_OVERFLOW;
    out = static_cast<std::int64_t>(r);
    return S_OK;
}

HRESULT StoreNumber(const Number& n, VARTYPE target, VARIANT& out) {
    std::int64_t i = 0;
    HRESULT hr = S_OK;
    switch (target) {
        case VT_I2:
            hr = ToInteger(n, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max(), i);
            out.iVal = static_cast<std::int16_t>(i);
            break;
        case VT_I4:
            hr = ToInteger(n, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), i);
            out.lVal = static_cast<std::int32_t>(i);
            break;
        case VT_UI4:
            hr = ToInteger(n, 0, std::numeric_limits<std::uint32_t>::max(), i);
            out.ulVal = static_cast<std::uint32_t>(i);
            break;
        case VT_R8: out.dblVal = n.integral ? static_cast<double>(n.i) : n.d; break;
        case VT_BOOL:
            if (!n.integral && std::isnan(n.d)) return DISP_E_TYPEMISMATCH;
            out.boolVal = (n.integral ? n.i != 0 : n.d != 0) ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        default: return DISP_E_TYPEMISMATCH;
    }
    if (FAILED(hr)) return hr;
    out.vt = target;
    return S_OK;
}

BSTR NumberText(const VARIANT& v, std::uint16_t flags) {
    char buffer[64];
    std::to_chars_result r{buffer, std::errc()};
    switch (v.vt) {
        case VT_I2: r = std::to_chars(buffer, buffer + sizeof buffer, v.iVal); break;
        case VT_I4: r = std::to_chars(buffer, buffer + sizeof buffer, v.lVal); break;
        case VT_UI4: r = std::to_chars(buffer, buffer + sizeof buffer, v.ulVal); break;
        case VT_R8: r = std::to_chars(buffer, buffer + sizeof buffer, v.dblVal); break;
        case VT_BOOL:
            if (flags & VARIANT_ALPHABOOL) return platform::com::BstrFromUtf8(v.boolVal ? "True" : "False");
            return platform::com::BstrFromUtf8(v.boolVal ? "-1" : "0");
        default: return nullptr;
    }
    return platform::com::BstrFromUtf8(std::string_view(buffer, static_cast<std::size_t>(r.ptr - buffer)));
}

bool IsNumeric(VARTYPE vt) { return vt == VT_I2 || vt == VT_I4 || vt == VT_UI4 || vt == VT_R8 || vt == VT_BOOL; }

template <class T>
T Load(const void* p) {
    T x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

Number ReadElement(VARTYPE vt, const void* p) {
    switch (vt) {
        case VT_I2: return Number{true, Load<std::int16_t>(p), 0};
        case VT_I4: return Number{true, Load<std::int32_t>(p), 0};
        case VT_UI4: return Number{true, Load<std::uint32_t>(p), 0};
        case VT_BOOL: return Number{true, Load<VARIANT_BOOL>(p) ? -1 : 0, 0};
        case VT_R8: return Number{false, 0, Load<double>(p)};
        default: return Number{};
    }
}

HRESULT WriteElement(VARTYPE vt, const Number& n, void* p) {
    VARIANT v;
    VariantInit(&v);
    if (const HRESULT hr = StoreNumber(n, vt, v); FAILED(hr)) return hr;
    switch (vt) {
        case VT_I2: std::memcpy(p, &v.iVal, sizeof v.iVal); break;
        case VT_I4: std::memcpy(p, &v.lVal, sizeof v.lVal); break;
        case VT_UI4: std::memcpy(p, &v.ulVal, sizeof v.ulVal); break;
        case VT_BOOL: std::memcpy(p, &v.boolVal, sizeof v.boolVal); break;
        case VT_R8: std::memcpy(p, &v.dblVal, sizeof v.dblVal); break;
        default: return DISP_E_BADVARTYPE;
    }
    return S_OK;
}

HRESULT ConvertArray(SAFEARRAY* src, VARTYPE elementType, SAFEARRAY** out) {
    *out = nullptr;
    if (!src) return S_OK;
    const VARTYPE from = ArrayType(src);
    const SAFEARRAYBOUND bounds[kMaxDims] = {Bound(src, 0), src->cDims > 1 ? Bound(src, 1) : SAFEARRAYBOUND{}};
    SAFEARRAY* dst = SafeArrayCreate(elementType, src->cDims, bounds);
    if (!dst) return E_OUTOFMEMORY;
    const std::size_t count = ElementCount(src);
    const char* in = static_cast<const char*>(src->pvData);
    char* to = static_cast<char*>(dst->pvData);
    for (std::size_t k = 0; k < count; ++k) {
        const Number n = ReadElement(from, in + std::size_t{k} * src->cbElements);
        if (const HRESULT hr = WriteElement(elementType, n, to + std::size_t{k} * dst->cbElements); FAILED(hr)) {
            SafeArrayDestroy(dst);
            return hr;
        }
    }
    *out = dst;
    return S_OK;
}

// The converted value of a read-through source, as a new owning VARIANT.
HRESULT Convert(const VARIANT& src, std::uint16_t flags, VARTYPE target, VARIANT& r) {
    if (src.vt == target) return VariantCopy(&r, &src);
    if (target == VT_EMPTY) return S_OK;
    if (target == VT_NULL) {
        if (src.vt != VT_EMPTY) return DISP_E_TYPEMISMATCH;
        r.vt = VT_NULL;
        return S_OK;
    }
    if ((src.vt & VT_ARRAY) || (target & VT_ARRAY)) {
        if (!(src.vt & VT_ARRAY) || !(target & VT_ARRAY)) return DISP_E_TYPEMISMATCH;
        SAFEARRAY* converted = nullptr;
        if (const HRESULT hr = ConvertArray(src.parray, target & VT_TYPEMASK, &converted); FAILED(hr)) return hr;
        r.vt = target, r.parray = converted;
        return S_OK;
    }
    switch (target) {
        case VT_BSTR:
            if (src.vt == VT_EMPTY) {
                r.bstrVal = SysAllocStringLen(nullptr, 0);
            } else if (IsNumeric(src.vt)) {
                r.bstrVal = NumberText(src, flags);
            } else {
                return DISP_E_TYPEMISMATCH;
            }
            if (!r.bstrVal) return E_OUTOFMEMORY;
            r.vt = VT_BSTR;
            return S_OK;
        case VT_ERROR:
            if (src.vt != VT_I4) return DISP_E_TYPEMISMATCH;
            r.vt = VT_ERROR, r.scode = src.lVal;
            return S_OK;
        case VT_UNKNOWN:
            if (src.vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
            r.vt = VT_UNKNOWN, r.punkVal = src.pdispVal;
            if (r.punkVal) r.punkVal->AddRef();
            return S_OK;
        case VT_DISPATCH:
            if (src.vt != VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
            r.pdispVal = nullptr;
            if (src.punkVal) {
                const HRESULT hr = src.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&r.pdispVal));
                if (FAILED(hr)) return hr;
            }
            r.vt = VT_DISPATCH;
            return S_OK;
        default: break;
    }
    if (!IsNumeric(target)) return DISP_E_TYPEMISMATCH;
    if (src.vt == VT_ERROR && target == VT_I4) {
        r.vt = VT_I4, r.lVal = src.scode;
        return S_OK;
    }
    if (target == VT_BOOL && src.vt == VT_BSTR) {
        const std::u16string_view t = Trim(platform::com::BstrView(src.bstrVal));
        if (EqualNoCaseAscii(t, "true") || EqualNoCaseAscii(t, "false")) {
            r.vt = VT_BOOL, r.boolVal = EqualNoCaseAscii(t, "true") ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        }
    }
    Number n;
    if (const HRESULT hr = ReadNumber(src, n); FAILED(hr)) return hr;
    return StoreNumber(n, target, r);
}

SAFEARRAY* NewArray(VARTYPE vt, std::uint32_t dims, const SAFEARRAYBOUND* bounds) {
    const std::uint32_t size = ElementSize(vt);
    if (size == 0 || dims < 1 || dims > kMaxDims || !bounds) return nullptr;
    std::size_t count = 1;
    for (std::uint32_t d = 0; d < dims; ++d) {
        if (bounds[d].cElements != 0 && count > std::numeric_limits<std::size_t>::max() / size / bounds[d].cElements)
            return nullptr;
        count *= bounds[d].cElements;
    }
    auto* block = static_cast<ArrayBlock*>(std::calloc(1, sizeof(ArrayBlock)));
    if (!block) return nullptr;
    block->vt = vt;
    SAFEARRAY* a = &block->array;
    a->cDims = static_cast<std::uint16_t>(dims);
    a->fFeatures = kHaveVarType;
    a->cbElements = size;
    a->rgsabound[0] = bounds[0];
    if (dims > 1) block->second = bounds[1];
    if (count > 0) {
        a->pvData = std::calloc(count, size);
        if (!a->pvData) {
            std::free(block);
            return nullptr;
        }
    }
    return a;
}

HRESULT ElementAddress(SAFEARRAY* a, const std::int32_t* indices, void*& address) {
    if (!a || !indices) return E_INVALIDARG;
    // Dimension 1 varies fastest.
    std::int64_t offset = 0;
    std::int64_t stride = 1;
    for (std::uint32_t d = 0; d < a->cDims; ++d) {
        const SAFEARRAYBOUND& b = Bound(a, d);
        const std::int64_t i = std::int64_t{indices[d]} - b.lLbound;
        if (i < 0 || i >= std::int64_t{b.cElements}) return DISP_E_BADINDEX;
        offset += i * stride;
        stride *= b.cElements;
    }
    address = static_cast<char*>(a->pvData) + offset * a->cbElements;
    return S_OK;
}

}  // namespace

// --- VARIANT -------------------------------------------------------------------------------

void VariantInit(VARIANT* v) {
    if (!v) return;
    std::memset(v, 0, sizeof *v);
    v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
    if (!v) return E_INVALIDARG;
    if (!IsValidType(v->vt)) return DISP_E_BADVARTYPE;
    if (!(v->vt & VT_BYREF)) {
        if (v->vt & VT_ARRAY) {
            if (const HRESULT hr = SafeArrayDestroy(v->parray); FAILED(hr)) return hr;
        } else if (v->vt == VT_BSTR) {
            SysFreeString(v->bstrVal);
        } else if (v->vt == VT_UNKNOWN) {
            if (v->punkVal) v->punkVal->Release();
        } else if (v->vt == VT_DISPATCH) {
            if (v->pdispVal) v->pdispVal->Release();
        }
    }
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
    if (!dest || !src) return E_INVALIDARG;
    if (dest == src) return S_OK;
    if (!IsValidType(src->vt)) return DISP_E_BADVARTYPE;
    VARIANT copy = *src;
    if (!(src->vt & VT_BYREF)) {
        if (src->vt & VT_ARRAY) {
            copy.parray = nullptr;
            if (src->parray)
                if (const HRESULT hr = SafeArrayCopy(src->parray, &copy.parray); FAILED(hr)) return hr;
        } else if (src->vt == VT_BSTR) {
            copy.bstrVal = src->bstrVal ? SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal)) : nullptr;
            if (src->bstrVal && !copy.bstrVal) return E_OUTOFMEMORY;
        } else if (src->vt == VT_UNKNOWN) {
            if (copy.punkVal) copy.punkVal->AddRef();
        } else if (src->vt == VT_DISPATCH) {
            if (copy.pdispVal) copy.pdispVal->AddRef();
        }
    }
    if (const HRESULT hr = VariantClear(dest); FAILED(hr)) {
        VariantClear(&copy);
        return hr;
    }
    *dest = copy;
    return S_OK;
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src) {
    if (!dest || !src) return E_INVALIDARG;
    if (!IsValidType(src->vt)) return DISP_E_BADVARTYPE;
    VARIANT view;
    if (const HRESULT hr = ReadThrough(*src, view); FAILED(hr)) return hr;
    if (dest == src) {
        VARIANT copy;
        VariantInit(&copy);
        if (const HRESULT hr = VariantCopy(&copy, &view); FAILED(hr)) return hr;
        *dest = copy;  // src was by reference and owned nothing
        return S_OK;
    }
    return VariantCopy(dest, &view);
}

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, std::uint16_t flags, VARTYPE vt) {
    if (!dest || !src) return E_INVALIDARG;
    if (!IsValidType(src->vt)) return DISP_E_BADVARTYPE;
    if ((vt & VT_BYREF) || !IsValidType(vt)) return DISP_E_BADVARTYPE;
    VARIANT view;
    if (const HRESULT hr = ReadThrough(*src, view); FAILED(hr)) return hr;
    VARIANT result;
    VariantInit(&result);
    if (const HRESULT hr = Convert(view, flags, vt, result); FAILED(hr)) {
        VariantClear(&result);
        return hr;
    }
    if (const HRESULT hr = VariantClear(dest); FAILED(hr)) {
        VariantClear(&result);
        return hr;
    }
    *dest = result;
    return S_OK;
}

// --- SAFEARRAY -----------------------------------------------------------------------------

SAFEARRAY* SafeArrayCreate(VARTYPE vt, std::uint32_t dims, const SAFEARRAYBOUND* bounds) {
    return NewArray(vt, dims, bounds);
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, std::int32_t lowerBound, std::uint32_t count) {
    const SAFEARRAYBOUND bound{count, lowerBound};
    return NewArray(vt, 1, &bound);
}

HRESULT SafeArrayDestroy(SAFEARRAY* array) {
    if (!array) return S_OK;
    if (array->cLocks > 0) return DISP_E_ARRAYISLOCKED;
    std::free(array->pvData);
    std::free(reinterpret_cast<ArrayBlock*>(array));
    return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy) {
    if (!copy) return E_INVALIDARG;
    *copy = nullptr;
    if (!array) return S_OK;
    const SAFEARRAYBOUND bounds[kMaxDims] = {Bound(array, 0), array->cDims > 1 ? Bound(array, 1) : SAFEARRAYBOUND{}};
    SAFEARRAY* a = NewArray(ArrayType(array), array->cDims, bounds);
    if (!a) return E_OUTOFMEMORY;
    if (const std::size_t count = ElementCount(array); count > 0)
        std::memcpy(a->pvData, array->pvData, count * array->cbElements);
    *copy = a;
    return S_OK;
}

std::uint32_t SafeArrayGetDim(SAFEARRAY* array) { return array ? array->cDims : 0; }

std::uint32_t SafeArrayGetElemsize(SAFEARRAY* array) { return array ? array->cbElements : 0; }

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt) {
    if (!array || !vt) return E_INVALIDARG;
    *vt = ArrayType(array);
    return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* array, std::uint32_t dim, std::int32_t* bound) {
    if (!array || !bound) return E_INVALIDARG;
    if (dim < 1 || dim > array->cDims) return DISP_E_BADINDEX;
    *bound = Bound(array, dim - 1).lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* array, std::uint32_t dim, std::int32_t* bound) {
    if (!array || !bound) return E_INVALIDARG;
    if (dim < 1 || dim > array->cDims) return DISP_E_BADINDEX;
    const SAFEARRAYBOUND& b = Bound(array, dim - 1);
    *bound = static_cast<std::int32_t>(std::int64_t{b.lLbound} + b.cElements - 1);
    return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* array, const std::int32_t* indices, void* element) {
    if (!element) return E_INVALIDARG;
    void* address = nullptr;
    if (const HRESULT hr = ElementAddress(array, indices, address); FAILED(hr)) return hr;
    std::memcpy(element, address, array->cbElements);
    return S_OK;
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, const std::int32_t* indices, const void* element) {
    if (!element) return E_INVALIDARG;
    void* address = nullptr;
    if (const HRESULT hr = ElementAddress(array, indices, address); FAILED(hr)) return hr;
    std::memcpy(address, element, array->cbElements);
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* array) {
    if (!array) return E_INVALIDARG;
    ++array->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* array) {
    if (!array) return E_INVALIDARG;
    if (array->cLocks == 0) return E_UNEXPECTED;
    --array->cLocks;
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) {
    if (!array || !data) return E_INVALIDARG;
    ++array->cLocks;
    *data = array->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) { return SafeArrayUnlock(array); }

// --- helpers -------------------------------------------------------------------------------

namespace platform::com {

VARIANT MakeDoubleArray(std::span<const double> values) {
    VARIANT v;
    VariantInit(&v);
    if (values.size() > std::numeric_limits<std::uint32_t>::max()) return v;
    SAFEARRAY* a = SafeArrayCreateVector(VT_R8, 0, static_cast<std::uint32_t>(values.size()));
    if (!a) return v;
    if (!values.empty()) std::memcpy(a->pvData, values.data(), values.size() * sizeof(double));
    v.vt = VT_ARRAY | VT_R8;
    v.parray = a;
    return v;
}

HRESULT ReadDoubleArray(const VARIANT& v, std::vector<double>& values) {
    values.clear();
    if (!IsValidType(v.vt)) return DISP_E_BADVARTYPE;
    VARIANT view;
    if (const HRESULT hr = ReadThrough(v, view); FAILED(hr)) return hr;
    if (!(view.vt & VT_ARRAY) || !view.parray || view.parray->cDims != 1) return DISP_E_TYPEMISMATCH;
    const SAFEARRAY* a = view.parray;
    const VARTYPE vt = ArrayType(a);
    values.reserve(a->rgsabound[0].cElements);
    for (std::uint32_t k = 0; k < a->rgsabound[0].cElements; ++k) {
        const Number n = ReadElement(vt, static_cast<const char*>(a->pvData) + std::size_t{k} * a->cbElements);
        values.push_back(n.integral ? static_cast<double>(n.i) : n.d);
    }
    return S_OK;
}

void ClearExcepInfo(EXCEPINFO* info) {
    if (!info) return;
    SysFreeString(info->bstrSource);
    SysFreeString(info->bstrDescription);
    SysFreeString(info->bstrHelpFile);
    std::memset(info, 0, sizeof *info);
}

}  // namespace platform::com
