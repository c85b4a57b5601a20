/*
 * Serves CIF reading and writing to COM callers, translating between Automation types and the
 * plain structures of kerbos::cif. Import goes from a path to a CifImportResult and on into a new
 * Atoms collection and the out-arguments; export goes the other way, from the arguments and an
 * IAtoms collection into a CifExportInput. Trouble is told in two ways: a failing HRESULT with an
 * error object, or S_OK with ok 0. Late-bound calls reach the same two members through Map, which
 * picks arguments by their position in the interface description, so description and map have to
 * change together.
 */
#include "kerbos/component/cifformat.h"

#include <new>
#include <optional>
#include <string>
#include <vector>

#include "kerbos/component/atoms.h"
#include "kerbos/structure/cifimport.h"
#include "kerbos/structure/cifwriter.h"
#include "kerbos/structure/fileformatregistry.h"

namespace kerbos::component {
namespace {

// Errors are reported under IFileFormat even when the caller holds an ICIFFormat pointer, since
// that interface adds no members of its own.
constexpr ErrorOrigin kErrors{IFileFormat::kIid, "IFileFormat", "Kerbos.CIFFormat"};

// The methods run in Guard, since no exception may leave the library: running out of memory is
// told with the file's name ("Out of memory while reading PATH"), any other exception by its text.
template <class Body>
HRESULT Guard(const char* doing, BSTR path, Body&& body) {
    // Two layers are needed: the inner handler builds its message with strings that may themselves
    // run out of memory, and an exception thrown there is caught by the outer Guard, as is one
    // that is no bad_alloc.
    return kErrors.Guard([&]() -> HRESULT {
        try {
            return body();
        } catch (const std::bad_alloc&) {
            return kErrors.Refuse(std::string("Out of memory while ") + doing + " " + com::Utf8FromBstr(path),
                                  E_OUTOFMEMORY);
        }
    });
}

// The sites of a collection as the writer takes them.
HRESULT ReadSites(IAtoms& atoms, std::vector<SiteRecord>& sites) {
    // The count is read once and the atoms are then fetched by index 0 to count - 1, so the
    // collection must not shrink during the loop. A failure leaves sites partly filled; ExportFile
    // then returns before it writes a file.
    ULONG count = 0;
    if (const HRESULT hr = atoms.GetCount(&count); FAILED(hr)) return hr;
    sites.reserve(count);
    for (ULONG i = 0; i < count; ++i) {
        // Declared inside the loop so that each atom starts from fresh arguments; its strings stay
        // alive until the record has been made from them.
        AtomArguments a;
        if (const HRESULT hr = GetAtomArguments(atoms, i, a); FAILED(hr)) return hr;
        sites.push_back(SiteRecordFromArguments(static_cast<ULONG>(a.custom), a.label.Get(), a.element.Get(),
                                                a.position, a.occupancy, a.displacement, a.sFactor, a.dispCorr,
                                                a.nsFactor, a.bondRadius, a.displayRadius, a.colour, a.bondType));
    }
    return S_OK;
}

}  // namespace

// Built on the first call and kept, so a unit that asks during its own static initialisation still
// gets a finished description. The position of a parameter in its list is the index used in Map:
// in both members szPath is 0, cell is 6, atoms is 7 and ok is 8.
const InterfaceInfo& FileFormatInterfaceInfo() {
    static const InterfaceInfo info{IFileFormat::kIid,
                                    "IFileFormat",
                                    true,
                                    "IDispatch",
                                    {
                                        {1,
                                         "ImportFile",
                                         InvokeKind::Method,
                                         {{"szPath", VT_BSTR},
                                          {"szTitle", VT_BSTR, ParamDirection::Out},
                                          {"szFormula", VT_BSTR, ParamDirection::Out},
                                          {"szComments", VT_BSTR, ParamDirection::Out},
                                          {"Z", VT_I4, ParamDirection::Out},
                                          {"szHall", VT_BSTR, ParamDirection::Out},
                                          {"cell", VT_VARIANT, ParamDirection::Out},
                                          {"atoms", VT_DISPATCH, ParamDirection::Out},
                                          {"ok", VT_I4, ParamDirection::Out}}},
                                        {2,
                                         "ExportFile",
                                         InvokeKind::Method,
                                         {{"szPath", VT_BSTR},
                                          {"szTitle", VT_BSTR},
                                          {"szFormula", VT_BSTR},
                                          {"szComments", VT_BSTR},
                                          {"Z", VT_I4},
                                          {"szHall", VT_BSTR},
                                          {"cell", VT_VARIANT},
                                          {"atoms", VT_UNKNOWN},
                                          {"ok", VT_I4, ParamDirection::Out}}},
                                    }};
    return info;
}

// The empty list means that ICIFFormat's callable members are those inherited from the IFileFormat
// description.
const InterfaceInfo& CIFFormatInterfaceInfo() {
    static const InterfaceInfo info{ICIFFormat::kIid, "ICIFFormat", true, "IFileFormat", {}};
    return info;
}

const std::vector<InterfaceInfo>& FileFormatInterfaces() {
    // The vector keeps its own copies, and the reference handed out stays valid because the vector
    // is static.
    static const std::vector<InterfaceInfo> interfaces = {FileFormatInterfaceInfo(), CIFFormatInterfaceInfo(),
                                                          AtomsInterfaceInfo()};
    return interfaces;
}

CIFFormat::CIFFormat(IUnknown* outer) : ComObject(outer, &Module()) {}

CIFFormat::~CIFFormat() = default;

HRESULT CIFFormat::ImportFile(BSTR path, BSTR* title, BSTR* formula, BSTR* comments, LONG* z, BSTR* hallSymbol,
                              VARIANT* cell, IDispatch** atoms, LONG* ok) {
    if (const HRESULT hr = kErrors.Results("ImportFile", title, formula, comments, z, hallSymbol, cell, atoms, ok);
        FAILED(hr))
        return hr;
    // The results are given defined values before any work starts, so each early return below
    // leaves null strings, an empty cell, no collection and ok 0.
    return Guard("reading", path, [&]() -> HRESULT {
        *title = *formula = *comments = *hallSymbol = nullptr;
        *z = 0;
        // VariantInit rather than VariantClear: clearing would try to free whatever an
        // uninitialised variant of the caller happens to hold.
        VariantInit(cell);
        *atoms = nullptr;
        *ok = 0;

        const std::optional<cif::CifImportResult> result = cif::ReadCifImportResult(com::Utf8FromBstr(path));
        if (!result) return S_OK;  // the reader has told the user why

        // The collection is filled while only this local pointer holds it, so a site that cannot
        // be added releases it and the caller sees no half-filled result.
        com::ComPtr<IAtoms> sites;
        if (const HRESULT hr = CreateAtoms(nullptr, IAtoms::kIid, sites.PutVoid()); FAILED(hr)) {
            return kErrors.Refuse("Can not create the atom collection", hr);
        }
        for (const SiteRecord& record : result->sites) {
            if (const HRESULT hr = AddSiteRecord(*sites, record); FAILED(hr)) return hr;
        }
        // The out-argument is an IDispatch, so that interface is asked for explicitly. This is the
        // last step that returns a failure: the results are written after it, and Detach passes
        // the reference on to the caller instead of releasing it.
        com::ComPtr<IDispatch> collection;
        if (const HRESULT hr = sites.As(collection); FAILED(hr))
            return kErrors.Refuse("The atom collection has no IDispatch", hr);

        *title = com::BstrFromUtf16(result->title);
        *formula = com::BstrFromUtf16(result->formula);
        *comments = com::BstrFromUtf16(result->comments);
        *z = result->z;
        *hallSymbol = com::BstrFromUtf16(result->hallSymbol);
        *cell = com::MakeDoubleArray(result->cell);
        *atoms = collection.Detach();
        *ok = 1;
        return S_OK;
    });
}

HRESULT CIFFormat::ExportFile(BSTR path, BSTR title, BSTR formula, BSTR comments, LONG z, BSTR hallSymbol, VARIANT cell,
                              IUnknown* atoms, LONG* ok) {
    if (const HRESULT hr = kErrors.Results("ExportFile", ok); FAILED(hr)) return hr;
    return Guard("writing", path, [&]() -> HRESULT {
        *ok = 0;

        cif::CifExportInput input;
        input.title = com::Utf8FromBstr(title);
        input.formula = com::Utf8FromBstr(formula);
        input.comments = com::Utf8FromBstr(comments);
        input.hallSymbol = com::Utf8FromBstr(hallSymbol);
        input.z = z;
        std::vector<double> parameters;
        // An array of five or seven numbers is refused just as a non-numeric argument is, which
        // makes the six indexed reads below valid.
        if (FAILED(com::ReadDoubleArray(cell, parameters)) || parameters.size() != 6) {
            return kErrors.Refuse("The cell must be an array of six values (a, b, c, alpha, beta, gamma)",
                                  E_INVALIDARG);
        }
        for (int i = 0; i < 6; ++i) input.cell[i] = parameters[static_cast<std::size_t>(i)];
        // A null collection is allowed and leaves input.sites empty; an object of another kind is
        // an error.
        if (atoms) {
            com::ComPtr<IAtoms> sites;
            if (FAILED(atoms->QueryInterface(IAtoms::kIid, sites.PutVoid())) || !sites) {
                return kErrors.Refuse("The atoms are not an IAtoms collection", E_INVALIDARG);
            }
            if (const HRESULT hr = ReadSites(*sites, input.sites); FAILED(hr)) return hr;
        }
        *ok = cif::WriteCif(com::Utf8FromBstr(path), input);
        // The writer's own verdict is in ok; the call itself succeeds either way.
        return S_OK;
    });
}

const com::DispatchMap<CIFFormat>& CIFFormat::Map() {
    // Built once for all objects, hence the object comes in as self. Each accessor has to fit the
    // type and direction declared at that index, as VariantOut(6) does for the cell of ImportFile
    // and Variant(6) for that of ExportFile.
    static const com::DispatchMap<CIFFormat> map(
        FileFormatInterfaceInfo(), {
                                       {1, InvokeKind::Method,
                                        [](CIFFormat& self, DispatchArgs& a) {
                                            return self.ImportFile(a.Bstr(0), a.BstrOut(1), a.BstrOut(2), a.BstrOut(3),
                                                                   a.I4Out(4), a.BstrOut(5), a.VariantOut(6),
                                                                   a.DispatchOut(7), a.I4Out(8));
                                        }},
                                       {2, InvokeKind::Method,
                                        [](CIFFormat& self, DispatchArgs& a) {
                                            return self.ExportFile(a.Bstr(0), a.Bstr(1), a.Bstr(2), a.Bstr(3), a.I4(4),
                                                                   a.Bstr(5), a.Variant(6), a.Unknown(7), a.I4Out(8));
                                        }},
                                   });
    return map;
}

HRESULT CreateCIFFormat(IUnknown* outer, REFIID iid, void** object) {
    return com::CreateObject<CIFFormat>(outer, iid, object);
}

}  // namespace kerbos::component
