#include "platform/com/errorinfo.h"

#include "platform/com/comptr.h"
#include "platform/com/object.h"

#include <exception>
#include <new>
#include <string>

namespace {

using platform::com::Bstr;
using platform::com::ComPtr;

class ErrorObject final : public platform::com::ComObject<platform::com::Implements<IErrorInfo>,
                                                          platform::com::Implements<ICreateErrorInfo>> {
public:
    explicit ErrorObject(IUnknown* outer) : ComObject(outer) {}

    HRESULT GetGUID(GUID* guid) override {
        if (!guid) return E_INVALIDARG;
        *guid = m_guid;
        return S_OK;
    }
    HRESULT GetSource(BSTR* source) override { return Hand(m_source, source); }
    HRESULT GetDescription(BSTR* description) override { return Hand(m_description, description); }
    HRESULT GetHelpFile(BSTR* helpFile) override { return Hand(m_helpFile, helpFile); }
    HRESULT GetHelpContext(std::uint32_t* helpContext) override {
        if (!helpContext) return E_INVALIDARG;
        *helpContext = m_helpContext;
        return S_OK;
    }

    HRESULT SetGUID(REFGUID guid) override {
        m_guid = guid;
        return S_OK;
    }
    HRESULT SetSource(LPCOLESTR source) override { return Keep(m_source, source); }
    HRESULT SetDescription(LPCOLESTR description) override { return Keep(m_description, description); }
    HRESULT SetHelpFile(LPCOLESTR helpFile) override { return Keep(m_helpFile, helpFile); }
    HRESULT SetHelpContext(std::uint32_t helpContext) override {
        m_helpContext = helpContext;
        return S_OK;
    }

private:
    static HRESULT Hand(const Bstr& value, BSTR* out) {
        if (!out) return E_INVALIDARG;
        *out = value.Copy();
        return S_OK;
    }
    static HRESULT Keep(Bstr& value, LPCOLESTR text) {
        value = text ? Bstr(std::u16string_view(text)) : Bstr();
        return S_OK;
    }

    GUID m_guid{};
    Bstr m_source, m_description, m_helpFile;
    std::uint32_t m_helpContext = 0;
};

// This thread's error slot; the reference is released when the thread ends.
ComPtr<IErrorInfo>& Slot() {
    thread_local ComPtr<IErrorInfo> slot;
    return slot;
}

}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** info) {
    if (!info) return E_INVALIDARG;
    return platform::com::CreateObject<ErrorObject>(nullptr, IID_ICreateErrorInfo, reinterpret_cast<void**>(info));
}

HRESULT SetErrorInfo(std::uint32_t reserved, IErrorInfo* info) {
    if (reserved != 0) return E_INVALIDARG;
    Slot() = info;
    return S_OK;
}

HRESULT GetErrorInfo(std::uint32_t reserved, IErrorInfo** info) {
    if (reserved != 0 || !info) return E_INVALIDARG;
    *info = Slot().Detach();
    return *info ? S_OK : S_FALSE;
}

namespace platform::com {

HRESULT ReportError(std::string_view description, HRESULT hr, REFGUID iid, std::string_view source) {
    ComPtr<ICreateErrorInfo> create;
    if (FAILED(CreateErrorInfo(create.Put()))) return hr;
    create->SetGUID(iid);
    create->SetDescription(Utf8ToUtf16(description).c_str());
    if (!source.empty()) create->SetSource(Utf8ToUtf16(source).c_str());
    ComPtr<IErrorInfo> info;
    if (SUCCEEDED(create.As(info))) SetErrorInfo(0, info.Get());
    return hr;
}

std::string TakeErrorDescription(HRESULT hr) {
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.Put()) == S_OK && info) {
        Bstr description;
        if (SUCCEEDED(info->GetDescription(description.Receive())) && !description.Empty()) return description.Utf8();
    }
    return HResultText(hr);
}

HRESULT ResultOfCurrentException(REFGUID iid, std::string_view source) noexcept {
    HRESULT hr = E_UNEXPECTED;
    try {
        std::string description = "Unexpected failure";
        try {
            throw;
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
            description = "Out of memory";
        } catch (const std::exception& e) {
            hr = E_FAIL;
            description = e.what();
        } catch (...) {
        }
        return ReportError(description, hr, iid, source);
    } catch (...) {
        return hr;  // the error object needs memory too
    }
}

}  // namespace platform::com
