/*
 * Provides the entry points through which COM loads, registers and unloads the library, along with
 * the tables behind them. ClassTable() drives object creation as well as registration and
 * unregistration, so the three work from the same list of classes. The type library description is
 * put together once from the interface lists of the components and then shared by registration and
 * by DllGetTypeLibrary. Objects are counted in Module(), and the library agrees to be unloaded
 * only when that count is 0. The CIF file format has registry entries of its own, written apart
 * from the class registrations.
 */
#include "kerbos/component/module.h"

#include <cstdio>
#include <string>

#include <dlfcn.h>

#include "kerbos/component/creators.h"
#include "kerbos/component/dialogloader.h"
#include "kerbos/core/librarymessage.h"
#include "kerbos/diffraction/radiation.h"
#include "kerbos/enums.h"
#include "platform/com/com.h"
#include "platform/registry/registry.h"

namespace kerbos::component {
namespace {

namespace registry = platform::registry;
using platform::com::ClassRegistration;
using platform::com::CoClassInfo;
using platform::com::EnumInfo;
using platform::com::GuidToString;
using platform::com::InterfaceInfo;
using platform::com::TypeLibraryInfo;

// The file-format registry's keys (read back by the format registry at every import/export).
constexpr const char kProductKey[] = "SOFTWARE\\Farrowdale\\quarzel";
// The description texts become the default values of their keys; WriteCifFormat stores them under
// an empty value name.
constexpr const char kProductDescription[] = "Kerbos COM Objects V1.0";
constexpr const char kFormatsKey[] = "FileFormats";
constexpr const char kFormatsDescription[] = "File Formats";
constexpr const char kCifDescription[] = "CIF Reader Version 1.1";
// Pairs of display text and pattern, each closed by a bar, as Windows file dialogs take them. The
// closing bar is part of the format.
constexpr const char kCifFilter[] = "CIF File (*.CIF)|*.CIF|";
constexpr const char kCifExtension[] = "CIF";

// The hive that takes the file-format entry: where the classes go.
registry::Root FormatsRoot() {
    // Registration and unregistration both ask here, so the entry is removed from the hive it was
    // written to as long as ClassesWriteHive() gives the same answer.
    return registry::ClassesWriteHive() == registry::Hive::User ? registry::Root::CurrentUser
                                                                : registry::Root::LocalMachine;
}

// Has to name the same key that WriteCifFormat creates level by level: product key, FileFormats,
// then the class id as text. DllUnregisterServer deletes this path with everything below it.
std::string CifKeyPath() {
    return std::string(kProductKey) + "\\" + kFormatsKey + "\\" + GuidToString(CLSID_CIFFormat);
}

// Writes the whole entry in one transaction. Each step runs only while s is still success, so the
// first error is the one returned, and Commit is reached only when every value was written.
registry::Status WriteCifFormat() {
    registry::Transaction tx(FormatsRoot());
    if (const registry::Status s = tx.GetStatus(); s != registry::kSuccess) return s;
    const registry::Key root = tx.RootKey();
    registry::Key product, formats, cif;
    registry::Status s = root.Create(kProductKey, product);
    if (s == registry::kSuccess) s = product.SetText("", kProductDescription);
    // Each key is created from its parent's handle, so a parent has to be opened successfully
    // before its child is attempted.
    if (s == registry::kSuccess) s = product.Create(kFormatsKey, formats);
    if (s == registry::kSuccess) s = formats.SetText("", kFormatsDescription);
    if (s == registry::kSuccess) s = formats.Create(GuidToString(CLSID_CIFFormat), cif);
    if (s == registry::kSuccess) s = cif.SetText("", kCifDescription);
    if (s == registry::kSuccess) s = cif.SetText("Filter", kCifFilter);
    if (s == registry::kSuccess) s = cif.SetText("Extension", kCifExtension);
    // The two numbers mark the format as usable for import and export; the class id in the key
    // name says which class does the work.
    if (s == registry::kSuccess) s = cif.SetNumber("CanImport", 1);
    if (s == registry::kSuccess) s = cif.SetNumber("CanExport", 1);
    if (s != registry::kSuccess) return s;
    return tx.Commit();
}

// Derives the registry names from the table name: "ModelView" gives the description "ModelView
// Class", the ProgID "Kerbos.ModelView.1" and the version-independent "Kerbos.ModelView". Renaming
// a table entry therefore changes the ProgIDs clients create objects by.
ClassRegistration Registration(const ClassEntry& entry, const std::string& modulePath) {
    ClassRegistration r;
    r.clsid = entry.clsid;
    r.description = std::string(entry.name) + " Class";
    r.progId = std::string("Kerbos.") + entry.name + ".1";
    r.versionIndependentProgId = std::string("Kerbos.") + entry.name;
    // COM runs objects of such a class in a single-threaded apartment, so calls from other
    // apartments are marshalled to the thread that owns the object.
    r.threadingModel = "Apartment";
    r.programmable = true;
    r.typeLibrary = LIBID_KERBOS;
    r.modulePath = modulePath;
    return r;
}

// Wraps a registry status as an HRESULT and attaches an error text: status 5, access denied,
// becomes 0x80070005. Call it only with a failing status, since 0 would convert to S_OK.
HRESULT Failure(registry::Status status, const std::string& what) {
    const HRESULT hr = HRESULT_FROM_WIN32(static_cast<std::uint32_t>(status));
    return platform::com::ReportError(what + ": " + registry::StatusText(status), hr);
}

// The path of this library as the loader will open it.
std::string ModulePath() { return platform::com::ModulePathOf(reinterpret_cast<const void*>(&DllGetClassObject)); }

// The values are taken from the C++ enumerations themselves, so the type library follows a changed
// number by itself. A new enumerator does need a row here before clients can see its name. The
// scoped enumerations need the cast; the others convert on their own.
std::vector<EnumInfo> Enumerations() {
    return {
        {"QzLatticeType",
         {{"QzLatticeTypeP", QzLatticeTypeP},
          {"QzLatticeTypeA", QzLatticeTypeA},
          {"QzLatticeTypeB", QzLatticeTypeB},
          {"QzLatticeTypeC", QzLatticeTypeC},
          {"QzLatticeTypeF", QzLatticeTypeF},
          {"QzLatticeTypeI", QzLatticeTypeI},
          {"QzLatticeTypeR", QzLatticeTypeR},
          {"QzLatticeTypeS", QzLatticeTypeS},
          {"QzLatticeTypeT", QzLatticeTypeT}}},
        {"QzCrystalSystem",
         {{"QzCrystalSystemUnknown", QzCrystalSystemUnknown},
          {"QzCrystalSystemTriclinic", QzCrystalSystemTriclinic},
          {"QzCrystalSystemMonoclinic", QzCrystalSystemMonoclinic},
          {"QzCrystalSystemOrthorhombic", QzCrystalSystemOrthorhombic},
          {"QzCrystalSystemTetragonal", QzCrystalSystemTetragonal},
          {"QzCrystalSystemTrigonal", QzCrystalSystemTrigonal},
          {"QzCrystalSystemHexagonal", QzCrystalSystemHexagonal},
          {"QzCrystalSystemCubic", QzCrystalSystemCubic}}},
        {"QzCentro",
         {{"QzCentroNon", QzCentroNon},
          {"QzCentroOnOrigin", QzCentroOnOrigin},
          {"QzCentroOffOrigin", QzCentroOffOrigin}}},
        {"QzUType", {{"QzUTypeNone", QzUTypeNone}, {"QzUTypeUiso", QzUTypeUiso}, {"QzUTypeUaniso", QzUTypeUaniso}}},
        {"QzUanisoIndex",
         {{"QzUanisoIndexU11", QzUanisoIndexU11},
          {"QzUanisoIndexU22", QzUanisoIndexU22},
          {"QzUanisoIndexU33", QzUanisoIndexU33},
          {"QzUanisoIndexU12", QzUanisoIndexU12},
          {"QzUanisoIndexU13", QzUanisoIndexU13},
          {"QzUanisoIndexU23", QzUanisoIndexU23}}},
        {"QzFormat", {{"QzFormatCif", QzFormatCif}}},
        {"LimitTypes",
         {{"TwoThetaLimit", static_cast<std::int32_t>(LimitTypes::TwoThetaLimit)},
          {"DLimit", static_cast<std::int32_t>(LimitTypes::DLimit)},
          {"HklLimit", static_cast<std::int32_t>(LimitTypes::HklLimit)}}},
        {"ReflectionsChangeMask",
         {{"REFLECTIONS_CHANGED", REFLECTIONS_CHANGED},
          {"REFLECTIONS_RADIATION_CHANGED", REFLECTIONS_RADIATION_CHANGED}}},
        {"ShapeFunctions",
         {{"STICK", static_cast<std::int32_t>(ShapeFunctions::STICK)},
          {"GAUSSIAN", static_cast<std::int32_t>(ShapeFunctions::GAUSSIAN)},
          {"LORENTZIAN", static_cast<std::int32_t>(ShapeFunctions::LORENTZIAN)},
          {"PVOIGT", static_cast<std::int32_t>(ShapeFunctions::PVOIGT)},
          {"PEARSON7", static_cast<std::int32_t>(ShapeFunctions::PEARSON7)},
          {"N_SHAPE_FUNCTIONS", static_cast<std::int32_t>(ShapeFunctions::N_SHAPE_FUNCTIONS)}}},
        {"ModelChangeMask",
         {{"ModelTitleChanged", static_cast<std::int32_t>(ModelChangeMask::ModelTitleChanged)},
          {"ModelCellChanged", static_cast<std::int32_t>(ModelChangeMask::ModelCellChanged)},
          {"ModelAtomChanged", static_cast<std::int32_t>(ModelChangeMask::ModelAtomChanged)},
          {"ModelBondChanged", static_cast<std::int32_t>(ModelChangeMask::ModelBondChanged)}}},
        {"ViewChangeMask",
         {{"ViewTitleChanged", static_cast<std::int32_t>(ViewChangeMask::ViewTitleChanged)},
          {"ViewCellChanged", static_cast<std::int32_t>(ViewChangeMask::ViewCellChanged)},
          {"ViewAtomChanged", static_cast<std::int32_t>(ViewChangeMask::ViewAtomChanged)},
          {"ViewBondChanged", static_cast<std::int32_t>(ViewChangeMask::ViewBondChanged)},
          {"ViewBackgrndChanged", static_cast<std::int32_t>(ViewChangeMask::ViewBackgrndChanged)},
          {"ViewBondColourChanged", static_cast<std::int32_t>(ViewChangeMask::ViewBondColourChanged)},
          {"ViewSelectedBondColourChanged", static_cast<std::int32_t>(ViewChangeMask::ViewSelectedBondColourChanged)},
          {"ViewSelectedAtomColourChanged", static_cast<std::int32_t>(ViewChangeMask::ViewSelectedAtomColourChanged)},
          {"ViewDrawCellChanged", static_cast<std::int32_t>(ViewChangeMask::ViewDrawCellChanged)},
          {"ViewReplicationChanged", static_cast<std::int32_t>(ViewChangeMask::ViewReplicationChanged)}}},
    };
}

// The records of the symmetry members whose names end in 2, as kerbos/symmetryrecords.h lays
// them out (the sizes are checked against those structures where they are used).
std::vector<platform::com::RecordInfo> Records() {
    // The last number of each record is its size in bytes. SymmetryOperator is 9 doubles plus the
    // 24-byte translation, 72 + 24 = 96; SymmetryReflection is one 4-byte count and three arrays
    // of 48 4-byte integers, 4 + 576 = 580. A changed field means working out the size again, and
    // that of any record that contains it.
    return {
        {"SymmetryTranslation", {{"t", VT_R8, 3, ""}}, 24},
        {"SymmetryOperator", {{"r", VT_R8, 9, ""}, {"t", VT_RECORD, 1, "SymmetryTranslation"}}, 96},
        {"SymmetryReflection",
         {{"nReflections", VT_I4, 1, ""}, {"H", VT_I4, 48, ""}, {"K", VT_I4, 48, ""}, {"L", VT_I4, 48, ""}},
         580},
        {"SymmetryCellMask", {{"mask", VT_I4, 6, ""}}, 24},
    };
}

// Joins the parts the components describe into one library. An interface list that is not added
// here does not appear in the type library, even if its class can be created.
TypeLibraryInfo AssembleTypeLibrary() {
    TypeLibraryInfo library;
    library.libid = LIBID_KERBOS;
    library.name = "KERBOS";
    library.majorVersion = kKerbosLibraryMajorVersion;
    library.minorVersion = kKerbosLibraryMinorVersion;
    for (const InterfaceInfo& i : CrystalInterfaces()) library.interfaces.push_back(i);
    for (const InterfaceInfo& i : VexaCrystalInterfaces()) library.interfaces.push_back(i);
    for (const InterfaceInfo& i : FileFormatInterfaces()) library.interfaces.push_back(i);
    for (const InterfaceInfo& i : RadiationInterfaces()) library.interfaces.push_back(i);
    for (const InterfaceInfo& i : ReflectionsInterfaces()) library.interfaces.push_back(i);
    for (const InterfaceInfo& i : PowderInterfaces()) library.interfaces.push_back(i);
    for (const InterfaceInfo& i : CrystalPowderInterfaces()) library.interfaces.push_back(i);
    for (const InterfaceInfo& i : SymmetryInterfaces()) library.interfaces.push_back(i);
    for (const InterfaceInfo& i : CellInterfaces()) library.interfaces.push_back(i);
    // The loop keeps addresses of the lists, so these functions have to return references to
    // lasting objects, as ModelViewInterfaces() does with its static vector; a list returned by
    // value would not compile here.
    for (const auto* part :
         {&CrystalModelInterfaces(), &ModelAtomInterfaces(), &ModelAtomsInterfaces(), &ModelBondInterfaces(),
          &ModelBondsInterfaces(), &ReplicationInterfaces(), &ModelViewInterfaces()})
        for (const InterfaceInfo& i : *part) library.interfaces.push_back(i);
    library.enums = Enumerations();
    library.records = Records();
    // The coclasses come from kClassTable, which holds identities and interfaces, and not from
    // ClassTable(), which holds the creators. A new class needs an entry in both to be described
    // as well as created.
    for (const ClassIdentity& c : kClassTable)
        library.coclasses.push_back(CoClassInfo{c.clsid, c.name, c.defaultInterface, c.eventInterface});
    return library;
}

}  // namespace

// A function-local static is constructed on first use, so the counter is ready whichever object or
// factory asks for it first. Everyone has to share this one instance, because DllCanUnloadNow
// looks at no other.
platform::com::ModuleCounter& Module() {
    static platform::com::ModuleCounter counter;
    return counter;
}

// The array size has to grow with the list. A row too many does not compile, but a row too few
// does: the remaining entry is then filled with zeros and has a null creator.
const std::array<ClassEntry, 17>& ClassTable() {
    static const std::array<ClassEntry, 17> table = {{
        {"Symmetry", CLSID_Symmetry, &CreateSymmetry},
        {"Cell", CLSID_Cell, &CreateCell},
        {"Radiation", CLSID_Radiation, &CreateRadiation},
        {"Crystal", CLSID_Crystal, &CreateCrystal},
        {"VexaCrystal", CLSID_VexaCrystal, &CreateVexaCrystal},
        {"CIFFormat", CLSID_CIFFormat, &CreateCIFFormat},
        {"Atoms", CLSID_Atoms, &CreateAtoms},
        {"Reflections", CLSID_Reflections, &CreateReflections},
        {"Powder", CLSID_Powder, &CreatePowder},
        {"CrystalPowder", CLSID_CrystalPowder, &CreateCrystalPowder},
        {"CrystalModel", CLSID_CrystalModel, &CreateCrystalModel},
        {"ModelAtom", CLSID_ModelAtom, &CreateModelAtom},
        {"ModelAtoms", CLSID_ModelAtoms, &CreateModelAtoms},
        {"ModelBond", CLSID_ModelBond, &CreateModelBond},
        {"ModelBonds", CLSID_ModelBonds, &CreateModelBonds},
        {"Replication", CLSID_Replication, &CreateReplication},
        {"ModelView", CLSID_ModelView, &CreateModelView},
    }};
    return table;
}

// Built on the first call and kept for the life of the library, so pointers to it stay valid while
// the library is loaded.
const TypeLibraryInfo& KerbosTypeLibrary() {
    static const TypeLibraryInfo library = AssembleTypeLibrary();
    return library;
}

}  // namespace kerbos::component

using kerbos::component::ClassEntry;
using kerbos::component::ClassTable;

// The entry points are called across the library boundary, where no exception may travel: one
// that escapes (registration runs out of memory) becomes a failing result with an error object.
extern "C" KERBOS_API HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    // Looks the class up by its id and hands out a factory for it; the object itself is made
    // later, when the factory is asked. The output is cleared before the search, so an unknown
    // class leaves a null pointer.
    return platform::com::CallWithoutExceptions([&]() -> HRESULT {
        if (!object) return E_POINTER;
        *object = nullptr;
        for (const ClassEntry& entry : ClassTable()) {
            if (entry.clsid != clsid) continue;
            // Covers an entry without a creator, for which a factory could make nothing.
            if (!entry.creator) return CLASS_E_CLASSNOTAVAILABLE;
            // The factory is given the module counter too, so that it can take part in the count
            // that DllCanUnloadNow reads.
            return platform::com::ClassFactory::Create(entry.creator, &kerbos::component::Module(), iid, object);
        }
        return CLASS_E_CLASSNOTAVAILABLE;
    });
}

extern "C" KERBOS_API HRESULT DllCanUnloadNow() {
    return platform::com::CallWithoutExceptions([&]() -> HRESULT {
        // Any remaining count means a client may still call into this code, so the dialogs are
        // left loaded as well.
        if (kerbos::component::Module().Count() != 0) return S_FALSE;
        // The dialogs module holds a reference to this library: it goes first, or nothing can go.
        kerbos::component::UnloadDialogs();
        return S_OK;
    });
}

extern "C" KERBOS_API HRESULT DllRegisterServer() {
    // Three independent steps: the radiation data, the CIF format entry, and the classes with the
    // type library. Only the last decides the result through its registry statuses; it has a
    // transaction of its own, so a failed CIF entry does not undo or prevent it.
    return platform::com::CallWithoutExceptions([&]() -> HRESULT {
        using namespace kerbos::component;
        namespace registry = platform::registry;

        CRadiation::CreateRegistry();

        // A failure here is shown as a warning and registration goes on, because the classes can
        // be created without the file-format entry.
        if (const registry::Status s = WriteCifFormat(); s != registry::kSuccess) {
            // The text takes 47 characters before the number and at most 8 hexadecimal digits
            // after it, 56 bytes with the terminator, so 96 leaves room.
            char text[96];
            std::snprintf(text, sizeof text, "UpdateRegistryFromResource Failed with error 0x%x",
                          static_cast<unsigned>(HRESULT_FROM_WIN32(static_cast<std::uint32_t>(s))));
            ::kerbos::LibraryMessage("Kerbos", text, platform::NotifyIcon::Warning);
        }

        // Every class entry and the type library record this path, so without it there is nothing
        // useful to write and the call stops before opening the classes registry.
        const std::string path = ModulePath();
        if (path.empty())
            return platform::com::ReportError("Cannot find the path of the kerbos library", SELFREG_E_CLASS);
        registry::Transaction tx(registry::Root::ClassesRoot);
        if (const registry::Status s = tx.GetStatus(); s != registry::kSuccess)
            return Failure(s, "Cannot open the classes registry");
        const registry::Key root = tx.RootKey();
        // One class that fails ends the whole step: the function returns before Commit, and the
        // error names the class.
        for (const ClassEntry& entry : ClassTable())
            if (const registry::Status s = platform::com::RegisterServerClass(root, Registration(entry, path));
                s != registry::kSuccess)
                return Failure(s, std::string("Cannot register class ") + entry.name);
        if (const registry::Status s = platform::com::RegisterTypeLibrary(root, KerbosTypeLibrary(), path);
            s != registry::kSuccess)
            return Failure(s, "Cannot register the type library KERBOS");
        // Classes and type library are committed together, after the last of them succeeded, so
        // the commit cannot cover only part of the set.
        if (const registry::Status s = tx.Commit(); s != registry::kSuccess)
            return Failure(s, "Cannot write the class registrations");
        return S_OK;
    });
}

extern "C" KERBOS_API HRESULT DllUnregisterServer() {
    // Mirrors DllRegisterServer over the same ClassTable(). A class dropped from the table is
    // therefore no longer unregistered here, and entries from an earlier registration would stay
    // behind.
    return platform::com::CallWithoutExceptions([&]() -> HRESULT {
        using namespace kerbos::component;
        namespace registry = platform::registry;

        CRadiation::DeleteRegistry();

        // Only the CIF key goes; the product and FileFormats keys are shared with other formats.
        registry::Key(FormatsRoot()).DeleteTree(CifKeyPath());

        registry::Transaction tx(registry::Root::ClassesRoot);
        if (const registry::Status s = tx.GetStatus(); s != registry::kSuccess)
            return Failure(s, "Cannot open the classes registry");
        const registry::Key root = tx.RootKey();
        // The module path is left empty here; the class id and ProgIDs that Registration derives
        // from the entry are what identify the keys to remove.
        for (const ClassEntry& entry : ClassTable())
            if (const registry::Status s = platform::com::UnregisterServerClass(root, Registration(entry, {}));
                s != registry::kSuccess)
                return Failure(s, std::string("Cannot unregister class ") + entry.name);
        if (const registry::Status s = platform::com::UnregisterTypeLibrary(root, KerbosTypeLibrary());
            s != registry::kSuccess)
            return Failure(s, "Cannot unregister the type library KERBOS");
        // As in registration, removal is committed only after every class and the type library
        // went through without an error.
        if (const registry::Status s = tx.Commit(); s != registry::kSuccess)
            return Failure(s, "Cannot write the class registrations");
        return S_OK;
    });
}

extern "C" KERBOS_API HRESULT DllGetTypeLibrary(const platform::com::TypeLibraryInfo** library) {
    // The caller gets a pointer to the shared description, not a copy. It must not free it, nor
    // use it after the library has been unloaded.
    return platform::com::CallWithoutExceptions([&]() -> HRESULT {
        if (!library) return E_POINTER;
        *library = &kerbos::component::KerbosTypeLibrary();
        return S_OK;
    });
}

// Finds the handle of the library that contains this very function, by asking the loader which
// file its address belongs to. The caller does not own the result and must not close it: on the
// usual path the reference taken here has already been given back.
KERBOS_API void* GetKerbosResourceHandle() {
    Dl_info info{};
    // dladdr returns 0 on failure, unlike most calls of its kind. A failure, or an address without
    // a file name, falls through to the handle of the main program.
    if (dladdr(reinterpret_cast<const void*>(&GetKerbosResourceHandle), &info) != 0 && info.dli_fname) {
        // RTLD_NOLOAD only looks the loaded library up; the reference it adds is given back at
        // once, since the library stays loaded as long as its code is running.
        if (void* handle = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD)) {
            dlclose(handle);
            return handle;
        }
    }
    // Linked into the main program (unit tests): the program's own handle, never unloaded.
    return dlopen(nullptr, RTLD_LAZY);
}
