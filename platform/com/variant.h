// Automation values: VARIANT, one-dimensional SAFEARRAYs, DISPPARAMS and EXCEPINFO.
//
// Conventions:
//  - Supported VARIANT types: VT_EMPTY, VT_NULL, VT_I2, VT_I4, VT_UI4, VT_R8, VT_BOOL
//    (VARIANT_TRUE -1 / VARIANT_FALSE 0), VT_ERROR (an SCODE, e.g. a missing argument),
//    VT_BSTR, VT_UNKNOWN, VT_DISPATCH, VT_ARRAY | element type, and VT_BYREF | any of these
//    (VT_BYREF | VT_VARIANT included) as pointers to the caller's storage. Other types give
//    DISP_E_BADVARTYPE.
//  - A VARIANT owns what it holds: a BSTR, an array, one reference on an interface. By-reference
//    variants own nothing. VariantClear releases and sets VT_EMPTY; VariantCopy copies deeply
//    (new BSTR, new array, AddRef), and copies by-reference variants as pointers.
//  - VariantChangeType converts between the numeric types, VT_BOOL and VT_BSTR, and between
//    arrays of numeric element types: integers from R8 round half to even; out-of-range values
//    give DISP_E_OVERFLOW; unparsable text and unsupported pairs DISP_E_TYPEMISMATCH. Numbers
//    convert to text in the C locale (full stop), R8 in the shortest form that reads back
//    exactly; text to BOOL accepts "True"/"False" (any case) or a number; BOOL to text gives
//    "-1"/"0", or "True"/"False" with VARIANT_ALPHABOOL. VT_EMPTY converts to 0, false or "".
//    By-reference sources are read through. dest may be src.
//  - SAFEARRAYs here have one or two dimensions and elements of VT_I2, VT_I4, VT_UI4, VT_R8 or
//    VT_BOOL (one-dimensional arrays of doubles are the common case). Indices run from the
//    lower bounds given at creation; SafeArrayGetUBound gives lower bound + count - 1. The
//    dimension argument is 1-based. SafeArrayCreate's bounds and the element functions'
//    indices list dimension 1 first; the elements of a two-dimensional array lie with the
//    first index varying fastest (column order, as automation arrays are laid out). Data
//    access locks the array; a locked array cannot be destroyed (DISP_E_ARRAYISLOCKED).
//  - DISPPARAMS: rgvarg holds the arguments in REVERSE order (the last argument first); the
//    first cNamedArgs entries are the named arguments, identified by rgdispidNamedArgs.
#ifndef PLATFORM_COM_VARIANT_H
#define PLATFORM_COM_VARIANT_H

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/types.h"
#include "platform/com/unknown.h"
#include "platform/platform_export.h"

struct IDispatch;
struct SAFEARRAY;

enum : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R8 = 5,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_UI4 = 19,
    VT_RECORD = 36,  // a record of the type library (its description, not a variant's content)
    VT_TYPEMASK = 0x0FFF,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
};

// Flags of VariantChangeType.
enum : std::uint16_t { VARIANT_NOVALUEPROP = 0x01, VARIANT_ALPHABOOL = 0x02 };

struct VARIANT {
    VARTYPE vt;
    std::uint16_t wReserved1;
    std::uint16_t wReserved2;
    std::uint16_t wReserved3;
    union {
        std::int16_t iVal;
        std::int32_t lVal;
        std::uint32_t ulVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        std::int16_t* piVal;
        std::int32_t* plVal;
        std::uint32_t* pulVal;
        double* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        void* byref;
    };
};
using VARIANTARG = VARIANT;

struct SAFEARRAYBOUND {
    std::uint32_t cElements;
    std::int32_t lLbound;
};

struct SAFEARRAY {
    std::uint16_t cDims;
    std::uint16_t fFeatures;
    std::uint32_t cbElements;
    std::uint32_t cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];
};

struct DISPPARAMS {
    VARIANTARG* rgvarg;
    DISPID* rgdispidNamedArgs;
    unsigned int cArgs;
    unsigned int cNamedArgs;
};

// Filled by IDispatch::Invoke when it returns DISP_E_EXCEPTION; the strings belong to the
// caller (free them, e.g. with platform::com::ClearExcepInfo).
struct EXCEPINFO {
    std::uint16_t wCode;
    std::uint16_t wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    std::uint32_t dwHelpContext;
    void* pvReserved;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

PLATFORM_API void VariantInit(VARIANT* v);
PLATFORM_API HRESULT VariantClear(VARIANT* v);
// Clears dest, then copies src into it.
PLATFORM_API HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
// Like VariantCopy, but a by-reference src is copied as the value it refers to.
PLATFORM_API HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src);
PLATFORM_API HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, std::uint16_t flags, VARTYPE vt);

PLATFORM_API SAFEARRAY* SafeArrayCreate(VARTYPE vt, std::uint32_t dims, const SAFEARRAYBOUND* bounds);
PLATFORM_API SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, std::int32_t lowerBound, std::uint32_t count);
PLATFORM_API HRESULT SafeArrayDestroy(SAFEARRAY* array);
PLATFORM_API HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy);
PLATFORM_API std::uint32_t SafeArrayGetDim(SAFEARRAY* array);
PLATFORM_API std::uint32_t SafeArrayGetElemsize(SAFEARRAY* array);
PLATFORM_API HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt);
PLATFORM_API HRESULT SafeArrayGetLBound(SAFEARRAY* array, std::uint32_t dim, std::int32_t* bound);
PLATFORM_API HRESULT SafeArrayGetUBound(SAFEARRAY* array, std::uint32_t dim, std::int32_t* bound);
// indices points at one index per dimension (dimension 1 first); element is the address of a
// value of the array's element type.
PLATFORM_API HRESULT SafeArrayGetElement(SAFEARRAY* array, const std::int32_t* indices, void* element);
PLATFORM_API HRESULT SafeArrayPutElement(SAFEARRAY* array, const std::int32_t* indices, const void* element);
PLATFORM_API HRESULT SafeArrayLock(SAFEARRAY* array);
PLATFORM_API HRESULT SafeArrayUnlock(SAFEARRAY* array);
PLATFORM_API HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
PLATFORM_API HRESULT SafeArrayUnaccessData(SAFEARRAY* array);

namespace platform::com {

// A new VT_ARRAY | VT_R8 variant with lower bound 0 holding values (VT_EMPTY if allocation fails).
PLATFORM_API VARIANT MakeDoubleArray(std::span<const double> values);
// The values of a one-dimensional array (of any supported numeric element type, or a variant
// holding one, or a by-reference one), converted to double. DISP_E_TYPEMISMATCH for anything
// that is not such an array (a two-dimensional one included).
PLATFORM_API HRESULT ReadDoubleArray(const VARIANT& v, std::vector<double>& values);
// Frees the strings of an EXCEPINFO and zeroes it.
PLATFORM_API void ClearExcepInfo(EXCEPINFO* info);

// A VARIANT that clears itself: usable wherever a VARIANT* is expected.
class Variant : public VARIANT {
public:
    Variant() noexcept { VariantInit(this); }
    Variant(const VARIANT& other) {
        VariantInit(this);
        VariantCopy(this, &other);
    }
    Variant(const Variant& other) : Variant(static_cast<const VARIANT&>(other)) {}
    Variant(Variant&& other) noexcept : VARIANT(other) { VariantInit(&other); }
    explicit Variant(double d) noexcept : Variant() { vt = VT_R8, dblVal = d; }
    explicit Variant(std::int32_t i) noexcept : Variant() { vt = VT_I4, lVal = i; }
    explicit Variant(std::int16_t i) noexcept : Variant() { vt = VT_I2, iVal = i; }
    explicit Variant(std::uint32_t u) noexcept : Variant() { vt = VT_UI4, ulVal = u; }
    explicit Variant(bool b) noexcept : Variant() { vt = VT_BOOL, boolVal = b ? VARIANT_TRUE : VARIANT_FALSE; }
    explicit Variant(std::string_view utf8) : Variant() { vt = VT_BSTR, bstrVal = BstrFromUtf8(utf8); }
    explicit Variant(std::u16string_view utf16) : Variant() { vt = VT_BSTR, bstrVal = BstrFromUtf16(utf16); }
    explicit Variant(const char* utf8) : Variant(std::string_view(utf8)) {}
    // A VT_ARRAY | VT_R8 with lower bound 0.
    explicit Variant(std::span<const double> values) : VARIANT(platform::com::MakeDoubleArray(values)) {}
    // Adds a reference.
    explicit Variant(IUnknown* unknown) noexcept : Variant() {
        vt = VT_UNKNOWN, punkVal = unknown;
        if (unknown) unknown->AddRef();
    }
    ~Variant() { VariantClear(this); }

    Variant& operator=(const VARIANT& other) {
        if (&other != this) VariantCopy(this, &other);
        return *this;
    }
    Variant& operator=(const Variant& other) { return *this = static_cast<const VARIANT&>(other); }
    Variant& operator=(Variant&& other) noexcept {
        if (&other != this) {
            VariantClear(this);
            static_cast<VARIANT&>(*this) = other;
            VariantInit(&other);
        }
        return *this;
    }

    // Takes over a VARIANT handed over (its content is not copied again).
    static Variant Attach(VARIANT& v) noexcept {
        Variant result;
        static_cast<VARIANT&>(result) = v;
        VariantInit(&v);
        return result;
    }
    // Gives up the content, e.g. into an out parameter.
    VARIANT Detach() noexcept {
        VARIANT v = *this;
        VariantInit(this);
        return v;
    }
    // Clears and gives the address for an out parameter.
    VARIANT* Receive() noexcept {
        VariantClear(this);
        return this;
    }
    HRESULT ChangeType(VARTYPE type) { return VariantChangeType(this, this, 0, type); }
};

}  // namespace platform::com

#endif
