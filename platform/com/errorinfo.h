// Error objects: a failing method leaves a description for its caller.
//
// Conventions:
//  - Each thread has one error slot. A method that fails sets an error object into it
//    (SetErrorInfo, or platform::com::ReportError) and returns its failure code; the caller
//    takes it with GetErrorInfo, which empties the slot (S_FALSE when there is none). A caller
//    may trust the slot only when the object answers ISupportErrorInfo::
//    InterfaceSupportsErrorInfo(iid) with S_OK for the interface it called.
//  - Strings given to the Set methods are copied; strings from the Get methods are new BSTRs
//    for the caller to free.
#ifndef PLATFORM_COM_ERRORINFO_H
#define PLATFORM_COM_ERRORINFO_H

#include <string>
#include <string_view>
#include <utility>

#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "platform/platform_export.h"

struct IErrorInfo : IUnknown {
    static constexpr IID kIid = platform::com::MakeGuid("{1CF2B120-547D-101B-8E65-08002B2BD119}");

    virtual HRESULT GetGUID(GUID* guid) = 0;
    virtual HRESULT GetSource(BSTR* source) = 0;
    virtual HRESULT GetDescription(BSTR* description) = 0;
    virtual HRESULT GetHelpFile(BSTR* helpFile) = 0;
    virtual HRESULT GetHelpContext(std::uint32_t* helpContext) = 0;

protected:
    ~IErrorInfo() = default;
};

struct ICreateErrorInfo : IUnknown {
    static constexpr IID kIid = platform::com::MakeGuid("{22F03340-547D-101B-8E65-08002B2BD119}");

    virtual HRESULT SetGUID(REFGUID guid) = 0;
    virtual HRESULT SetSource(LPCOLESTR source) = 0;
    virtual HRESULT SetDescription(LPCOLESTR description) = 0;
    virtual HRESULT SetHelpFile(LPCOLESTR helpFile) = 0;
    virtual HRESULT SetHelpContext(std::uint32_t helpContext) = 0;

protected:
    ~ICreateErrorInfo() = default;
};

struct ISupportErrorInfo : IUnknown {
    static constexpr IID kIid = platform::com::MakeGuid("{DF0B3D60-548F-101B-8E65-08002B2BD119}");

    // S_OK when errors of interface iid leave an error object, S_FALSE otherwise.
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID iid) = 0;

protected:
    ~ISupportErrorInfo() = default;
};

inline constexpr IID IID_IErrorInfo = IErrorInfo::kIid;
inline constexpr IID IID_ICreateErrorInfo = ICreateErrorInfo::kIid;
inline constexpr IID IID_ISupportErrorInfo = ISupportErrorInfo::kIid;

// A new, empty error object (it also answers IErrorInfo).
PLATFORM_API HRESULT CreateErrorInfo(ICreateErrorInfo** info);
// Puts info (may be null: clears) into this thread's slot; reserved must be 0.
PLATFORM_API HRESULT SetErrorInfo(std::uint32_t reserved, IErrorInfo* info);
// Takes the error object out of this thread's slot: S_OK, or S_FALSE with *info null.
PLATFORM_API HRESULT GetErrorInfo(std::uint32_t reserved, IErrorInfo** info);

namespace platform::com {

// Sets an error object with the description (and interface and source, when given) into this
// thread's slot and returns hr, for `return ReportError("...", E_INVALIDARG);`.
PLATFORM_API HRESULT ReportError(std::string_view description, HRESULT hr = E_FAIL, REFGUID iid = GUID_NULL,
                                 std::string_view source = {});
// The message of a failed call: takes this thread's error object and returns its description
// when it has one, otherwise HResultText(hr).
PLATFORM_API std::string TakeErrorDescription(HRESULT hr);

// The failing result for the exception being handled, with an error object as ReportError sets
// it: E_OUTOFMEMORY described "Out of memory" for std::bad_alloc, E_FAIL with the exception's
// text for any other std::exception, E_UNEXPECTED for anything else. Call only while an
// exception is being handled (in a catch block); it throws nothing itself, and returns the code
// alone when even the error object cannot be made.
PLATFORM_API HRESULT ResultOfCurrentException(REFGUID iid = GUID_NULL, std::string_view source = {}) noexcept;

// Runs body (which returns an HRESULT) so that no exception leaves it: a method of a component
// is called across a library boundary, where an exception must not travel.
template <class Body>
HRESULT CallWithoutExceptions(Body&& body, REFGUID iid = GUID_NULL, std::string_view source = {}) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return ResultOfCurrentException(iid, source);
    }
}

}  // namespace platform::com

#endif
