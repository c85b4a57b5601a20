#include "platform/com/guid.h"

#include <cstdio>

#include "platform/com/bstr.h"
#include "platform/com/loader.h"

namespace platform::com {

std::string GuidToString(const GUID& g) {
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

std::u16string GuidToString16(const GUID& guid) {
    const std::string narrow = GuidToString(guid);
    return std::u16string(narrow.begin(), narrow.end());
}

}  // namespace platform::com

namespace {

std::u16string_view Terminated(LPCOLESTR text) { return text ? std::u16string_view(text) : std::u16string_view(); }

}  // namespace

int StringFromGUID2(REFGUID guid, OLECHAR* buffer, int size) {
    if (!buffer || size < 39) return 0;
    const std::u16string text = platform::com::GuidToString16(guid);
    for (std::size_t i = 0; i < text.size(); ++i) buffer[i] = text[i];
    buffer[text.size()] = u'\0';
    return 39;
}

HRESULT IIDFromString(LPCOLESTR text, IID* iid) {
    if (!iid) return E_POINTER;
    const auto g = platform::com::ParseGuid(platform::com::Utf16ToUtf8(Terminated(text)));
    if (!g) return E_INVALIDARG;
    *iid = *g;
    return S_OK;
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid) {
    if (!clsid) return E_POINTER;
    const std::string narrow = platform::com::Utf16ToUtf8(Terminated(text));
    if (const auto g = platform::com::ParseGuid(narrow)) {
        *clsid = *g;
        return S_OK;
    }
    if (!narrow.empty() && narrow[0] != '{' && SUCCEEDED(platform::com::ClsidFromProgId(narrow, *clsid))) return S_OK;
    *clsid = CLSID_NULL;
    return CO_E_CLASSSTRING;
}
