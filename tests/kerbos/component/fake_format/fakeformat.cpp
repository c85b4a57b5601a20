// The fake file-format server (fakeformat.h): FakeFormat implements IFileFormat, FakeCollection
// a read-only IAtoms over FakeAtoms(). Late binding is not offered (the registry binds early).
#include "fake_format/fakeformat.h"

#include <cstdio>
#include <string>
#include <type_traits>

#include "atomrecord.h"
#include "platform/com/com.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace platform::com;

ModuleCounter& Module() {
    static ModuleCounter counter;
    return counter;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string Number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string List(const VARIANT& v) {
    std::vector<double> values;
    if (FAILED(ReadDoubleArray(v, values))) return v.vt == VT_EMPTY ? "empty" : "not-an-array";
    std::string text;
    for (double d : values) text += (text.empty() ? "" : ",") + Number(d);
    return text.empty() ? "none" : text;
}

// Early binding only: the IDispatch members answer E_NOTIMPL.
#define FAKE_NO_DISPATCH                                                                                             \
    HRESULT GetTypeInfoCount(unsigned int* count) override {                                                         \
        if (count) *count = 0;                                                                                       \
        return S_OK;                                                                                                 \
    }                                                                                                                \
    HRESULT GetTypeInfo(unsigned int, LCID, ITypeInfo**) override { return E_NOTIMPL; }                              \
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, unsigned int, LCID, DISPID*) override { return E_NOTIMPL; }             \
    HRESULT Invoke(DISPID, REFIID, LCID, std::uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*, unsigned int*) override { \
        return E_NOTIMPL;                                                                                            \
    }

class FakeCollection final : public IAtoms, public ComObjectBase {
public:
    explicit FakeCollection(IUnknown* outer) : ComObjectBase(outer, &Module()) {}

    PLATFORM_COM_DELEGATING_UNKNOWN
    FAKE_NO_DISPATCH

    HRESULT GetCount(ULONG* count) override {
        *count = static_cast<ULONG>(FakeAtoms().size());
        return S_OK;
    }
    HRESULT GetAtom(ULONG index, LONG* uCustom, BSTR* label, BSTR* element, VARIANT* position, double* occupancy,
                    VARIANT* displacement, VARIANT* sFactor, VARIANT* dispCorr, VARIANT* nsFactor, double* bondRadius,
                    double* displayRadius, ULONG* colour, std::int16_t* bondType) override {
        if (index >= FakeAtoms().size()) return E_INVALIDARG;
        const FakeAtom& atom = FakeAtoms()[index];
        *uCustom = atom.custom;
        *label = BstrFromUtf8(atom.label);
        *element = BstrFromUtf8(atom.element);
        *position = MakeDoubleArray(atom.position);
        *occupancy = atom.occupancy;
        if (atom.displacement.empty()) {
            VariantInit(displacement);
        } else {
            *displacement = MakeDoubleArray(atom.displacement);
        }
        VariantInit(sFactor);
        VariantInit(dispCorr);
        VariantInit(nsFactor);
        *bondRadius = atom.bondRadius;
        *displayRadius = atom.displayRadius;
        *colour = atom.colour;
        *bondType = atom.bondType;
        return S_OK;
    }
    HRESULT AddAtom(ULONG, BSTR, BSTR, VARIANT, double, VARIANT, VARIANT, VARIANT, VARIANT, double, double, ULONG,
                    std::int16_t) override {
        return E_NOTIMPL;
    }
    HRESULT Empty() override { return E_NOTIMPL; }

protected:
    HRESULT QueryOwnInterface(REFIID iid, void** object) override {
        if (iid != IID_IDispatch && iid != IAtoms::kIid) return E_NOINTERFACE;
        *object = static_cast<IAtoms*>(this);
        return S_OK;
    }
};

class FakeFormat final : public IFileFormat, public ISupportErrorInfo, public ComObjectBase {
public:
    explicit FakeFormat(IUnknown* outer) : ComObjectBase(outer, &Module()) {}

    PLATFORM_COM_DELEGATING_UNKNOWN
    FAKE_NO_DISPATCH

    HRESULT ImportFile(BSTR path, BSTR* title, BSTR* formula, BSTR* comments, LONG* z, BSTR* hallSymbol, VARIANT* cell,
                       IDispatch** atoms, LONG* ok) override {
        *title = *formula = *comments = *hallSymbol = nullptr;
        *z = 0;
        VariantInit(cell);
        *atoms = nullptr;
        *ok = 0;
        const std::string name = Utf8FromBstr(path);
        if (EndsWith(name, "fail.fake")) return ReportError(kFakeImportError, E_FAIL, IFileFormat::kIid, "Fake");
        if (EndsWith(name, "refuse.fake")) return S_OK;
        *title = BstrFromUtf8("Fake title");
        *formula = BstrFromUtf8("Si O2");
        *comments = BstrFromUtf8("from the fake");
        *z = 3;
        *hallSymbol = BstrFromUtf8("P 2");
        if (EndsWith(name, "nocell.fake")) {
            *cell = MakeDoubleArray(std::span<const double>(kFakeCell, 5));
        } else {
            *cell = MakeDoubleArray(kFakeCell);
            if (const HRESULT hr = CreateObject<FakeCollection>(nullptr, IID_IDispatch,
                                                                reinterpret_cast<void**>(atoms));
                FAILED(hr))
                return hr;
        }
        *ok = 1;
        return S_OK;
    }

    HRESULT ExportFile(BSTR path, BSTR title, BSTR formula, BSTR comments, LONG z, BSTR hallSymbol, VARIANT cell,
                       IUnknown* atoms, LONG* ok) override {
        *ok = 0;
        const std::string name = Utf8FromBstr(path);
        if (EndsWith(name, "fail.fake")) return ReportError(kFakeExportError, E_FAIL, IFileFormat::kIid, "Fake");
        std::string text = "title=" + Utf8FromBstr(title) + "\nformula=" + Utf8FromBstr(formula) +
                           "\ncomments=" + Utf8FromBstr(comments) + "\nZ=" + std::to_string(z) +
                           "\nhall=" + Utf8FromBstr(hallSymbol) + "\ncell=" + List(cell) + "\n";
        ComPtr<IAtoms> sites;
        if (atoms) atoms->QueryInterface(IAtoms::kIid, sites.PutVoid());
        ULONG count = 0;
        if (sites) sites->GetCount(&count);
        text += "atoms=" + std::string(sites ? std::to_string(count) : "none") + "\n";
        for (ULONG i = 0; i < count; ++i) {
            AtomRecord r;
            if (FAILED(r.Read(*sites, i))) return E_FAIL;
            text += "atom=" + std::to_string(r.custom) + " " + r.label.Utf8() + " " + r.element.Utf8() + " " +
                    List(r.position) + " " + Number(r.occupancy) + " " + List(r.displacement) + " " + List(r.sFactor) +
                    " " + List(r.dispCorr) + " " + List(r.nsFactor) + " " + Number(r.bondRadius) + " " +
                    Number(r.displayRadius) + " " + std::to_string(r.colour) + " " + std::to_string(r.bondType) + "\n";
        }
        std::FILE* file = std::fopen(name.c_str(), "wb");
        if (!file) return ReportError("The fake format cannot create " + name, E_FAIL, IFileFormat::kIid, "Fake");
        std::fputs(text.c_str(), file);
        std::fclose(file);
        *ok = 1;
        return S_OK;
    }

    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override { return iid == IFileFormat::kIid ? S_OK : S_FALSE; }

protected:
    HRESULT QueryOwnInterface(REFIID iid, void** object) override {
        if (iid == IID_IDispatch || iid == IFileFormat::kIid) {
            *object = static_cast<IFileFormat*>(this);
            return S_OK;
        }
        if (iid == ISupportErrorInfo::kIid) {
            *object = static_cast<ISupportErrorInfo*>(this);
            return S_OK;
        }
        return E_NOINTERFACE;
    }
};

HRESULT CreateFakeFormat(IUnknown* outer, REFIID iid, void** object) {
    return CreateObject<FakeFormat>(outer, iid, object);
}

}  // namespace

FAKE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (clsid != CLSID_FakeFormat) return CLASS_E_CLASSNOTAVAILABLE;
    return ClassFactory::Create(&CreateFakeFormat, &Module(), iid, object);
}

FAKE_EXPORT HRESULT DllCanUnloadNow() { return Module().Count() == 0 ? S_OK : S_FALSE; }

static_assert(std::is_same_v<decltype(&DllGetClassObject), DllGetClassObjectFunction>);
