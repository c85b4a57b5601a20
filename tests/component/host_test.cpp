// A host that uses kerbos the way the desktop program does: it links only the platform and the
// interface headers, registers the library into a temporary registry, creates VexaCrystal by
// class identifier and programmatic identifier, drives IVexaCrystal through its vtable and
// through IDispatch, and unregisters again.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "kerbos/icrystal.h"
#include "kerbos/ids.h"
#include "kerbos/ivexacrystal.h"
#include "platform/com/com.h"
#include "platform/registry/registry.h"
#include "support/component/hostfixture.h"
#include "support/component/latebinding.h"
#include "support/component/registration.h"
#include "test_paths.h"

namespace {

using namespace platform::com;
namespace registry = platform::registry;
using late_binding::Agreement;
using late_binding::InvokeByName;
using late_binding::Long;
using late_binding::Outcome;
using late_binding::Same;
using late_binding::Show;
using Values = std::vector<Variant>;

// The canonical form matters because the tests compare this path as text with the one found in the
// registry. canonical throws when the file does not exist, so a wrong build path stops the program
// before any test runs.
const std::string kLibrary = std::filesystem::canonical(KERBOS_LIBRARY_PATH).string();
// Has no root of its own: the tests look for it under the machine root and under the user root,
// depending on how the library was registered.
const std::string kCifKey = "SOFTWARE\\Farrowdale\\quarzel\\FileFormats\\" + GuidToString(CLSID_CIFFormat);

// Runs one registration entry point of the library the way an installer does.
HRESULT CallEntryPoint(const char* name) { return CallLibraryEntryPoint(kLibrary, name); }

// Reads a text value, or the key's default value when no name is given. A failed read comes back
// as "<status N>", so a missing entry fails the comparison with its status in the message and
// cannot pass for an empty text.
std::string Text(registry::Root root, const std::string& key, const std::string& value = "") {
    std::string text;
    const registry::Status s = registry::ReadText(root, key, value, text);
    return s == registry::kSuccess ? text : "<status " + std::to_string(s) + ">";
}

// A key that cannot be opened gives an empty list, the same answer as a key without subkeys; tests
// that need the difference ask Exists instead.
std::vector<std::string> SubKeys(registry::Root root, const std::string& path) {
    std::vector<std::string> names;
    registry::Key key;
    if (registry::Key(root).Open(path, key) == registry::kSuccess) key.SubKeyNames(names);
    return names;
}

// Asks for index 0, 1, 2 and so on until a call does not succeed, which ends the list. The default
// value appears under the empty name, which is why expected lists contain "".
std::vector<std::string> ValueNames(registry::Root root, const std::string& path) {
    std::vector<std::string> names;
    registry::Key key;
    if (registry::Key(root).Open(path, key) != registry::kSuccess) return names;
    std::string name;
    for (std::uint32_t i = 0; key.EnumValue(i, name) == registry::kSuccess; ++i) names.push_back(name);
    return names;
}

// Adds registration to the shared runtime fixture, which also supplies the notices shown to the
// user and the temporary directory that the tests below use.
class Host : public KerbosRuntime {
protected:
    // Registers for the machine, or for the user when asked. The choice travels through an
    // environment variable, because the entry point takes no arguments, and it is cleared again so
    // that later calls in the process return to the machine-wide default. ASSERT_EQ requires a
    // function returning void, so this helper has no result.
    void Register(bool perUser = false) {
        if (perUser) setenv("KERBOS_REGISTER_PER_USER", "1", 1);
        ASSERT_EQ(CallEntryPoint("DllRegisterServer"), S_OK) << TakeErrorDescription(E_FAIL);
        unsetenv("KERBOS_REGISTER_PER_USER");
        // The streamed text is evaluated only when the check fails, that is, when there is a first
        // notice to show; the same pattern is used further down.
        EXPECT_TRUE(m_notices.empty()) << m_notices.front();
    }
};

// --- Registration ---------------------------------------------------------------------------

TEST_F(Host, RegistrationWritesEveryClassTheTypeLibraryAndTheCifFormat) {
    Register();
    const auto classes = registry::Root::ClassesRoot;
    const std::string libid = GuidToString(LIBID_KERBOS);
    // The equal count and the loop over the table work together: each class of the table has to be
    // present, and no class beyond the table may be registered.
    EXPECT_EQ(SubKeys(classes, "CLSID").size(), kerbos::kClassTable.size());
    for (const kerbos::ClassIdentity& c : kerbos::kClassTable) {
        const std::string key = "CLSID\\" + GuidToString(c.clsid);
        const std::string progId = std::string("Kerbos.") + c.name + ".1";
        const std::string independent = std::string("Kerbos.") + c.name;
        SCOPED_TRACE(c.name);
        // Whole lists are compared, so an additional subkey or a different order fails as much as
        // a missing one.
        EXPECT_EQ(SubKeys(classes, key), (std::vector<std::string>{"InprocServer32", "ProgID", "Programmable",
                                                                   "TypeLib", "VersionIndependentProgID"}));
        // The empty name is the default value; the class key must carry no other values.
        EXPECT_EQ(ValueNames(classes, key), std::vector<std::string>{""});
        EXPECT_EQ(Text(classes, key), std::string(c.name) + " Class");
        EXPECT_EQ(Text(classes, key + "\\ProgID"), progId);
        EXPECT_EQ(Text(classes, key + "\\VersionIndependentProgID"), independent);
        EXPECT_EQ(Text(classes, key + "\\InprocServer32"), kLibrary);
        EXPECT_EQ(Text(classes, key + "\\InprocServer32", "ThreadingModel"), "Apartment");
        EXPECT_EQ(Text(classes, key + "\\TypeLib"), libid);
        EXPECT_EQ(Text(classes, progId), std::string(c.name) + " Class");
        EXPECT_EQ(Text(classes, progId + "\\CLSID"), GuidToString(c.clsid));
        // The versioned name holds the class identifier and nothing else. The version-independent
        // one also has CurVer, which leads back to the versioned name: "Kerbos.Crystal" to
        // "Kerbos.Crystal.1".
        EXPECT_EQ(SubKeys(classes, progId), std::vector<std::string>{"CLSID"});
        EXPECT_EQ(Text(classes, independent + "\\CLSID"), GuidToString(c.clsid));
        EXPECT_EQ(Text(classes, independent + "\\CurVer"), progId);
    }
    EXPECT_EQ(Text(classes, "TypeLib\\" + libid + "\\1.0"), "KERBOS");
    EXPECT_EQ(Text(classes, "Interface\\" + GuidToString(IID_IVexaCrystal)), "IVexaCrystal");
    EXPECT_EQ(Text(classes, "Interface\\" + GuidToString(IID_IFileFormat)), "IFileFormat");

    const auto machine = registry::Root::LocalMachine;
    EXPECT_EQ(Text(machine, "SOFTWARE\\Farrowdale\\quarzel"), "Kerbos COM Objects V1.0");
    EXPECT_EQ(Text(machine, "SOFTWARE\\Farrowdale\\quarzel\\FileFormats"), "File Formats");
    // Exactly one entry is expected because the registry is fresh for the test and CIF is the one
    // format the library adds.
    EXPECT_EQ(SubKeys(machine, "SOFTWARE\\Farrowdale\\quarzel\\FileFormats"),
              std::vector<std::string>{GuidToString(CLSID_CIFFormat)});
    EXPECT_EQ(ValueNames(machine, kCifKey),
              (std::vector<std::string>{"", "CanExport", "CanImport", "Extension", "Filter"}));
    EXPECT_EQ(Text(machine, kCifKey), "CIF Reader Version 1.1");
    EXPECT_EQ(Text(machine, kCifKey, "Filter"), "CIF File (*.CIF)|*.CIF|");
    EXPECT_EQ(Text(machine, kCifKey, "Extension"), "CIF");
    for (const char* flag : {"CanImport", "CanExport"}) {
        // Reset for each flag, so the 1 read for CanImport cannot satisfy the check of CanExport.
        std::uint32_t n = 0;
        EXPECT_EQ(registry::ReadNumber(machine, kCifKey, flag, n), registry::kSuccess) << flag;
        EXPECT_EQ(n, 1u) << flag;
    }
    // The radiation defaults are per user; the classes and formats are not.
    EXPECT_TRUE(registry::Key(registry::Root::CurrentUser).Exists("Software\\Farrowdale\\Radiation\\TargetName"));
    EXPECT_FALSE(registry::Key(registry::Root::CurrentUser).Exists(kCifKey));
    EXPECT_FALSE(registry::Key(registry::Root::CurrentUser).Exists("Software\\Classes\\CLSID"));
}

// A late-binding host learns what IDispatch does not tell it (a class's events interface and
// its members) from the type library that the registry names for the class.
TEST_F(Host, TheRegisteredTypeLibraryDescribesEveryClassAndItsEvents) {
    Register();
    const auto classes = registry::Root::ClassesRoot;
    const std::string libid = GuidToString(LIBID_KERBOS);
    const std::string path = Text(classes, "TypeLib\\" + libid + "\\1.0\\0\\linux");
    // Asserted, not merely expected, because the next step loads whatever file this path names.
    ASSERT_EQ(path, kLibrary);
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    using GetTypeLibrary = HRESULT (*)(const TypeLibraryInfo**);
    const auto entry = reinterpret_cast<GetTypeLibrary>(dlsym(handle, "DllGetTypeLibrary"));
    ASSERT_NE(entry, nullptr);
    // The entry point has to refuse a null output pointer with a result code instead of writing
    // through it.
    EXPECT_EQ(entry(nullptr), E_POINTER);
    const TypeLibraryInfo* library = nullptr;
    ASSERT_EQ(entry(&library), S_OK);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(library->libid, LIBID_KERBOS);
    EXPECT_EQ(library->name, "KERBOS");
    // With the lookups in the loop below, the equal size shows that the type library and the class
    // table list the same classes, neither having more than the other.
    EXPECT_EQ(library->coclasses.size(), kerbos::kClassTable.size());
    for (const kerbos::ClassIdentity& c : kerbos::kClassTable) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Text(classes, "CLSID\\" + GuidToString(c.clsid) + "\\TypeLib"), libid);
        // The result points into the loaded library's own data, as do the other descriptions used
        // here, so none of them may be read after the dlclose at the end.
        const CoClassInfo* coclass = library->FindCoClass(c.clsid);
        ASSERT_NE(coclass, nullptr);
        EXPECT_EQ(coclass->eventInterface, c.eventInterface);
    }
    // The events interfaces that exist today are described with their members, and registered
    // under their identifiers so that a host finds them from a connection point's interface.
    for (const IID& iid : {IID_ICrystalEvents, IID_IRadiationEvents, IID_IReflectionsEvents}) {
        // Checks the second route to an events interface. A host that has only a connection
        // point's interface identifier goes from the Interface key to the type library, and then
        // needs to find the members described there.
        const InterfaceInfo* events = library->FindInterface(iid);
        ASSERT_NE(events, nullptr) << GuidToString(iid);
        EXPECT_FALSE(events->dual);
        EXPECT_FALSE(events->methods.empty());
        EXPECT_EQ(Text(classes, "Interface\\" + GuidToString(iid) + "\\TypeLib"), libid);
    }
    // The lookup is dereferenced without a check because the loop above has already asserted that
    // this interface is described.
    const MethodInfo* changed =
        library->FindInterface(IID_ICrystalEvents)->Find(DISPID_CRYSTAL_CHANGED, InvokeKind::Method);
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->name, "CrystalChanged");
    // Comes last because changed and library point into the library that this may unmap.
    dlclose(handle);
}

// Registers and unregisters for the current user only, and shows that a class registered this way
// can still be created. Everything is looked up under the user root, and the file of the machine
// hive must not even come into being.
TEST_F(Host, PerUserRegistrationLeavesTheMachineHiveAlone) {
    Register(true);
    const registry::Key user(registry::Root::CurrentUser);
    EXPECT_TRUE(user.Exists("Software\\Classes\\CLSID\\" + GuidToString(CLSID_VexaCrystal) + "\\InprocServer32"));
    EXPECT_EQ(Text(registry::Root::CurrentUser, kCifKey, "Extension"), "CIF");
    EXPECT_FALSE(std::filesystem::exists(MachineFile()));

    // With no machine hive present, creation can succeed only through the per-user entries.
    ComPtr<IVexaCrystal> crystal;
    ASSERT_EQ(CoCreateInstance(CLSID_VexaCrystal, nullptr, CLSCTX_INPROC_SERVER, IVexaCrystal::kIid, crystal.PutVoid()),
              S_OK)
        << LastLoaderError();
    crystal.Reset();

    // Register has cleared the variable again, so it must be set anew for the removal to act on
    // the user's keys.
    setenv("KERBOS_REGISTER_PER_USER", "1", 1);
    EXPECT_EQ(CallEntryPoint("DllUnregisterServer"), S_OK);
    unsetenv("KERBOS_REGISTER_PER_USER");
    EXPECT_FALSE(user.Exists("Software\\Classes\\CLSID\\" + GuidToString(CLSID_VexaCrystal)));
    EXPECT_FALSE(user.Exists(kCifKey));
    // The list of formats stays behind although the library's entry in it is gone, since other
    // formats may be registered there.
    EXPECT_TRUE(user.Exists("SOFTWARE\\Farrowdale\\quarzel\\FileFormats"));
}

// Removal has to take away what registration wrote for the library itself and leave the keys it
// shares with others. A foreign entry is planted in the format list first, so that a removal of
// the whole list would be noticed.
TEST_F(Host, UnregistrationRemovesTheClassesAndTheCifEntryButNotTheSharedRoots) {
    Register();
    // Another maker's format in the same list stays.
    ASSERT_EQ(registry::WriteText(registry::Root::LocalMachine,
                                  "SOFTWARE\\Farrowdale\\quarzel\\FileFormats\\{00000000-0000-0000-0000-000000000001}",
                                  "Extension", "XYZ"),
              registry::kSuccess);
    ASSERT_EQ(CallEntryPoint("DllUnregisterServer"), S_OK);
    EXPECT_TRUE(m_notices.empty()) << m_notices.front();

    const registry::Key classes(registry::Root::ClassesRoot);
    // All three keys of a class are checked: the identifier, the versioned name and the
    // version-independent name.
    for (const kerbos::ClassIdentity& c : kerbos::kClassTable) {
        EXPECT_FALSE(classes.Exists("CLSID\\" + GuidToString(c.clsid))) << c.name;
        EXPECT_FALSE(classes.Exists(std::string("Kerbos.") + c.name + ".1")) << c.name;
        EXPECT_FALSE(classes.Exists(std::string("Kerbos.") + c.name)) << c.name;
    }
    EXPECT_FALSE(classes.Exists("TypeLib\\" + GuidToString(LIBID_KERBOS)));
    EXPECT_FALSE(classes.Exists("Interface\\" + GuidToString(IID_IVexaCrystal)));
    // The parent of the class keys survives even when the last class below it is gone.
    EXPECT_TRUE(classes.Exists("CLSID"));
    const registry::Key machine(registry::Root::LocalMachine);
    EXPECT_TRUE(machine.Exists("SOFTWARE\\Farrowdale\\quarzel\\FileFormats"));
    EXPECT_FALSE(machine.Exists(kCifKey));
    // Two formats were registered before, CIF and the planted one; the single one left is the
    // planted one, as the CIF key has just been found missing.
    EXPECT_EQ(SubKeys(registry::Root::LocalMachine, "SOFTWARE\\Farrowdale\\quarzel\\FileFormats").size(), 1u);
    EXPECT_FALSE(registry::Key(registry::Root::CurrentUser).Exists("Software\\Farrowdale\\Radiation"));

    void* object = nullptr;
    // Creation must now fail in the registry lookup, with the code for an unregistered class, and
    // not later while loading a library.
    EXPECT_EQ(CoCreateInstance(CLSID_VexaCrystal, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              REGDB_E_CLASSNOTREG);
}

// --- Creation ---------------------------------------------------------------------------------

TEST_F(Host, CreatesTheFacadeByClassIdentifierOrProgrammaticIdentifierAndUnloadsAfterUse) {
    // Follows the library through its life in one process: names resolved, objects created,
    // unloading refused while an object lives, and unloading done once the last pointer is gone.
    // The order matters, because each result from DllCanUnloadNow depends on exactly which
    // pointers are held at that moment.
    Register();
    // The versioned and the version-independent name must lead to the same class.
    for (const char16_t* progId : {kVexaCrystalProgIdW, kVexaCrystalVersionIndependentProgIdW}) {
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromProgID(progId, &clsid), S_OK) << LastLoaderError();
        EXPECT_EQ(clsid, CLSID_VexaCrystal);
    }
    ComPtr<IVexaCrystal> crystal;
    ASSERT_EQ(CoCreateInstance(CLSID_VexaCrystal, nullptr, CLSCTX_INPROC_SERVER, IVexaCrystal::kIid, crystal.PutVoid()),
              S_OK)
        << LastLoaderError();
    // A second pointer to the same object, through another interface. It is kept on purpose, since
    // the unload checks below need a reference that outlives crystal.
    ComPtr<ISupportErrorInfo> errorInfo;
    ASSERT_EQ(crystal.As(errorInfo), S_OK);
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IVexaCrystal::kIid), S_OK);
    EXPECT_TRUE(IsLibraryLoaded(kLibrary));

    // Every class of the table has its factory; an object given back at once holds nothing.
    void* object = nullptr;
    // A second class goes through a raw pointer, so the reference has to be released by hand. If
    // it were kept, the library would still report itself in use after the other pointers are
    // gone.
    EXPECT_EQ(CoCreateInstance(CLSID_ModelView, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), S_OK)
        << LastLoaderError();
    ASSERT_NE(object, nullptr);
    static_cast<IUnknown*>(object)->Release();

    // Nothing may be unloaded here, because crystal and errorInfo still refer to an object of the
    // library.
    EXPECT_EQ(FreeUnusedLibraries(), 0u);
    // RTLD_NOLOAD gives a handle only if the library is already in memory, so this does not load
    // it again. It does add a reference, which the dlclose below gives back before the loader is
    // asked to unload.
    void* loaded = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(loaded, nullptr);
    const auto canUnloadNow = reinterpret_cast<DllCanUnloadNowFunction>(dlsym(loaded, "DllCanUnloadNow"));
    ASSERT_NE(canUnloadNow, nullptr);
    // S_FALSE means still in use, S_OK means the library may go. The answer stays S_FALSE after
    // the first Reset and changes only with the second.
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    crystal.Reset();
    EXPECT_EQ(canUnloadNow(), S_FALSE);  // the error-information pointer still holds the object
    errorInfo.Reset();
    EXPECT_EQ(canUnloadNow(), S_OK);
    dlclose(loaded);
    CoFreeUnusedLibraries();
    // The loader has let the library go. (The system may keep it mapped while a thread-local
    // of the library, such as the space-group engine's error slot, is alive on this thread.)
    EXPECT_FALSE(IsLibraryLoaded(kLibrary));
}

// Type information describes an interface whose description lives in the library: while a host
// holds it, the library stays loaded.
TEST_F(Host, TypeInformationKeepsTheLibraryLoaded) {
    Register();
    ComPtr<IDispatch> crystal;
    ASSERT_EQ(CoCreateInstance(CLSID_VexaCrystal, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, crystal.PutVoid()),
              S_OK)
        << LastLoaderError();
    ComPtr<ITypeInfo> typeInfo;
    // The type information is fetched from the object, but from here on it is a reference of its
    // own.
    ASSERT_EQ(crystal->GetTypeInfo(0, 0, typeInfo.Put()), S_OK);
    // Leaves the type information as the only thing held from the library, so the next check tests
    // that alone.
    crystal.Reset();
    CoFreeUnusedLibraries();
    EXPECT_TRUE(IsLibraryLoaded(kLibrary));
    // The description lies in the library's data, so it is read while typeInfo is still held and
    // not touched after the Reset below.
    const platform::com::InterfaceInfo* info = nullptr;
    ASSERT_EQ(typeInfo->GetInterfaceInfo(&info), S_OK);
    EXPECT_EQ(info->name, "IVexaCrystal");
    typeInfo.Reset();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(IsLibraryLoaded(kLibrary));
}

// --- Every method through both bindings --------------------------------------------------------

LONG I4(const Variant& v) { return v.lVal; }
// These readers take the union member without looking at the type tag, so a step must supply
// exactly the type its method reads: Variant(1.0) for a double, Long(1) for a LONG.
double R8(const Variant& v) { return v.dblVal; }
// The string still belongs to the VARIANT. It is lent to the call as an input and must not be
// freed by the caller.
BSTR Str(const Variant& v) { return v.bstrVal; }

// The tag is set by hand because VARIANT_BOOL is just a 16-bit integer type, and the number alone
// would not say that a truth value is meant.
Variant Flag(VARIANT_BOOL value) {
    Variant v;
    v.vt = VT_BOOL;
    v.boolVal = value;
    return v;
}
// Puts a string that a method allocated for its caller into a VARIANT without copying it; the
// VARIANT then holds the one pointer to it.
Variant Owned(BSTR text) {
    Variant v;
    v.vt = VT_BSTR;
    v.bstrVal = text;
    return v;
}
// Does the same for an array. The element type is stated here, not read from the array, so this
// fits only arrays of doubles.
Variant Array(SAFEARRAY* array) {
    Variant v;
    v.vt = VT_ARRAY | VT_R8;
    v.parray = array;
    return v;
}

// Outputs in declaration order: Out parameters, then the retval.
using VtableCall = std::function<Values(IVexaCrystal&, const Values&)>;

// One interface method: the name by which Invoke finds it, and a function that makes the same call
// through the vtable. The function reads its inputs in declaration order and returns the outputs
// in the order that InvokeByName gives them, so the two lists can be compared item by item.
struct Member {
    const char* name;
    VtableCall call;
};

// IVexaCrystal in interface order: the vtable side of every method.
const std::vector<Member>& Members() {
    // The position in this table is checked against the dispatch identifier, so a method must
    // stand at its place in the interface. The table is built on first use and then shared, so
    // references into it stay valid.
    static const std::vector<Member> members = {
        {"GetCellParameters",
         [](IVexaCrystal& c, const Values&) {
             // The six outputs are a, b, c and the three angles, the same order in which
             // SetCellParameters takes them.
             double p[6] = {};
             EXPECT_EQ(c.GetCellParameters(&p[0], &p[1], &p[2], &p[3], &p[4], &p[5]), S_OK);
             return Values{Variant(p[0]), Variant(p[1]), Variant(p[2]), Variant(p[3]), Variant(p[4]), Variant(p[5])};
         }},
        {"SetCellParameters",
         [](IVexaCrystal& c, const Values& in) {
             EXPECT_EQ(c.SetCellParameters(R8(in[0]), R8(in[1]), R8(in[2]), R8(in[3]), R8(in[4]), R8(in[5])), S_OK);
             return Values{};
         }},
        {"Import",
         [](IVexaCrystal& c, const Values& in) {
             VARIANT_BOOL ok = 0;
             // The result code is S_OK even when the file is refused; the refusal is told by the
             // flag. The other methods with a flag follow the same pattern, which is why the
             // success of the call is checked here and the flag is left to the steps.
             EXPECT_EQ(c.Import(Str(in[0]), &ok), S_OK);
             return Values{Flag(ok)};
         }},
        {"GetNAsymmUnit",
         [](IVexaCrystal& c, const Values&) {
             LONG n = 0;
             EXPECT_EQ(c.GetNAsymmUnit(&n), S_OK);
             return Values{Long(n)};
         }},
        {"GetNUnitCell",
         [](IVexaCrystal& c, const Values&) {
             LONG n = 0;
             EXPECT_EQ(c.GetNUnitCell(&n), S_OK);
             return Values{Long(n)};
         }},
        {"SetSpaceGroup",
         [](IVexaCrystal& c, const Values& in) {
             VARIANT_BOOL ok = 0;
             EXPECT_EQ(c.SetSpaceGroup(Str(in[0]), &ok), S_OK);
             return Values{Flag(ok)};
         }},
        {"GetSpaceGroup",
         [](IVexaCrystal& c, const Values&) {
             BSTR s = nullptr;
             EXPECT_EQ(c.GetSpaceGroup(&s), S_OK);
             return Values{Owned(s)};
         }},
        {"GetHMNumber",
         [](IVexaCrystal& c, const Values&) {
             LONG n = 0;
             EXPECT_EQ(c.GetHMNumber(&n), S_OK);
             return Values{Long(n)};
         }},
        {"GetHMSymbol",
         [](IVexaCrystal& c, const Values&) {
             BSTR s = nullptr;
             EXPECT_EQ(c.GetHMSymbol(&s), S_OK);
             return Values{Owned(s)};
         }},
        {"GetHallSymbol",
         [](IVexaCrystal& c, const Values&) {
             BSTR s = nullptr;
             EXPECT_EQ(c.GetHallSymbol(&s), S_OK);
             return Values{Owned(s)};
         }},
        {"GetPointGroup",
         [](IVexaCrystal& c, const Values&) {
             BSTR s = nullptr;
             EXPECT_EQ(c.GetPointGroup(&s), S_OK);
             return Values{Owned(s)};
         }},
        {"GetLaueClass",
         [](IVexaCrystal& c, const Values&) {
             BSTR s = nullptr;
             EXPECT_EQ(c.GetLaueClass(&s), S_OK);
             return Values{Owned(s)};
         }},
        {"GetLatticeType",
         [](IVexaCrystal& c, const Values&) {
             LONG n = 0;
             EXPECT_EQ(c.GetLatticeType(&n), S_OK);
             return Values{Long(n)};
         }},
        {"GetCrystalSystem",
         [](IVexaCrystal& c, const Values&) {
             LONG n = 0;
             EXPECT_EQ(c.GetCrystalSystem(&n), S_OK);
             return Values{Long(n)};
         }},
        {"GetSettingInfo",
         [](IVexaCrystal& c, const Values&) {
             BSTR s = nullptr;
             EXPECT_EQ(c.GetSettingInfo(&s), S_OK);
             return Values{Owned(s)};
         }},
        {"GetCentrosymmetric",
         [](IVexaCrystal& c, const Values&) {
             LONG n = 0;
             EXPECT_EQ(c.GetCentrosymmetric(&n), S_OK);
             return Values{Long(n)};
         }},
        {"GetDensity",
         [](IVexaCrystal& c, const Values&) {
             double d = 0;
             EXPECT_EQ(c.GetDensity(&d), S_OK);
             return Values{Variant(d)};
         }},
        {"GetTitle",
         [](IVexaCrystal& c, const Values&) {
             BSTR s = nullptr;
             EXPECT_EQ(c.GetTitle(&s), S_OK);
             return Values{Owned(s)};
         }},
        {"GetCellVolume",
         [](IVexaCrystal& c, const Values&) {
             double d = 0;
             EXPECT_EQ(c.GetCellVolume(&d), S_OK);
             return Values{Variant(d)};
         }},
        {"SetTitle",
         [](IVexaCrystal& c, const Values& in) {
             EXPECT_EQ(c.SetTitle(Str(in[0])), S_OK);
             return Values{};
         }},
        {"AddAsymmUnitAtom",
         [](IVexaCrystal& c, const Values& in) {
             // The index is the method's answer, with -1 for an atom that was not accepted, while
             // the call itself still succeeds.
             LONG index = 0;
             EXPECT_EQ(c.AddAsymmUnitAtom(I4(in[0]), R8(in[1]), R8(in[2]), R8(in[3]), R8(in[4]), &index), S_OK);
             return Values{Long(index)};
         }},
        {"Export",
         [](IVexaCrystal& c, const Values& in) {
             VARIANT_BOOL ok = 0;
             EXPECT_EQ(c.Export(Str(in[0]), I4(in[1]), &ok), S_OK);
             return Values{Flag(ok)};
         }},
        {"ChooseSpaceGroup",
         [](IVexaCrystal& c, const Values&) {
             VARIANT_BOOL changed = 0;
             EXPECT_EQ(c.ChooseSpaceGroup(&changed), S_OK);
             return Values{Flag(changed)};
         }},
        {"AddAsymmUnitAtom2",
         [](IVexaCrystal& c, const Values& in) {
             LONG index = 0;
             EXPECT_EQ(c.AddAsymmUnitAtom2(Str(in[0]), R8(in[1]), R8(in[2]), R8(in[3]), R8(in[4]), &index), S_OK);
             return Values{Long(index)};
         }},
        {"GetAsymmUnitAtom",
         [](IVexaCrystal& c, const Values& in) {
             BSTR label = nullptr, type = nullptr;
             LONG z = 0;
             // z is the atomic number here (14 for Si, 8 for O), so the third coordinate is called
             // w.
             double x = 0, y = 0, w = 0, occupancy = 0;
             VARIANT_BOOL ok = 0;
             EXPECT_EQ(c.GetAsymmUnitAtom(I4(in[0]), &label, &z, &type, &x, &y, &w, &occupancy, &ok), S_OK);
             // Eight outputs in declaration order, with the success flag last because it is the
             // return value. An expected list in a step has to follow the same order.
             return Values{Owned(label), Long(z),    Owned(type),        Variant(x),
                           Variant(y),   Variant(w), Variant(occupancy), Flag(ok)};
         }},
        {"GetUnitCellAtom",
         [](IVexaCrystal& c, const Values& in) {
             LONG parent = 0;
             BSTR label = nullptr;
             double x = 0, y = 0, z = 0;
             VARIANT_BOOL ok = 0;
             EXPECT_EQ(c.GetUnitCellAtom(I4(in[0]), &parent, &label, &x, &y, &z, &ok), S_OK);
             return Values{Long(parent), Owned(label), Variant(x), Variant(y), Variant(z), Flag(ok)};
         }},
        {"DeleteAsymmUnitAtom",
         [](IVexaCrystal& c, const Values& in) {
             VARIANT_BOOL ok = 0;
             EXPECT_EQ(c.DeleteAsymmUnitAtom(I4(in[0]), &ok), S_OK);
             return Values{Flag(ok)};
         }},
        {"GetVersion",
         [](IVexaCrystal& c, const Values&) {
             BSTR s = nullptr;
             EXPECT_EQ(c.GetVersion(&s), S_OK);
             return Values{Owned(s)};
         }},
        {"GetAsymmUnitAtomLabel",
         [](IVexaCrystal& c, const Values& in) {
             BSTR s = nullptr;
             EXPECT_EQ(c.GetAsymmUnitAtomLabel(I4(in[0]), &s), S_OK);
             return Values{Owned(s)};
         }},
        {"GetAsymmUnitAtomIndex",
         [](IVexaCrystal& c, const Values& in) {
             LONG index = 0;
             EXPECT_EQ(c.GetAsymmUnitAtomIndex(Str(in[0]), &index), S_OK);
             return Values{Long(index)};
         }},
        {"SetAsymmUnitAtom",
         [](IVexaCrystal& c, const Values& in) {
             VARIANT_BOOL ok = 0;
             EXPECT_EQ(c.SetAsymmUnitAtom(I4(in[0]), I4(in[1]), R8(in[2]), R8(in[3]), R8(in[4]), R8(in[5]), &ok), S_OK);
             return Values{Flag(ok)};
         }},
        {"SetAsymmUnitAtom2",
         [](IVexaCrystal& c, const Values& in) {
             VARIANT_BOOL ok = 0;
             EXPECT_EQ(c.SetAsymmUnitAtom2(I4(in[0]), Str(in[1]), R8(in[2]), R8(in[3]), R8(in[4]), R8(in[5]), &ok),
                       S_OK);
             return Values{Flag(ok)};
         }},
        {"GetAsymmUnitAtomUiso",
         [](IVexaCrystal& c, const Values& in) {
             double u = 0;
             VARIANT_BOOL ok = 0;
             EXPECT_EQ(c.GetAsymmUnitAtomUiso(I4(in[0]), &u, &ok), S_OK);
             return Values{Variant(u), Flag(ok)};
         }},
        {"SetAsymmUnitAtomUiso",
         [](IVexaCrystal& c, const Values& in) {
             VARIANT_BOOL ok = 0;
             EXPECT_EQ(c.SetAsymmUnitAtomUiso(I4(in[0]), R8(in[1]), &ok), S_OK);
             return Values{Flag(ok)};
         }},
        {"SetAsymmUnitAtomUaniso",
         [](IVexaCrystal& c, const Values& in) {
             VARIANT_BOOL ok = 0;
             // The array is lent to the call and remains the property of the step's VARIANT, so
             // the same step can be used for both bindings.
             EXPECT_EQ(c.SetAsymmUnitAtomUaniso(I4(in[0]), in[1].parray, &ok), S_OK);
             return Values{Flag(ok)};
         }},
        {"GetAsymmUnitAtomUaniso",
         [](IVexaCrystal& c, const Values& in) {
             SAFEARRAY* u = nullptr;
             VARIANT_BOOL ok = 0;
             EXPECT_EQ(c.GetAsymmUnitAtomUaniso(I4(in[0]), &u, &ok), S_OK);
             // The array passes to the returned VARIANT, so nothing has to be destroyed here.
             return Values{Array(u), Flag(ok)};
         }},
        {"GetFormula",
         [](IVexaCrystal& c, const Values&) {
             BSTR s = nullptr;
             EXPECT_EQ(c.GetFormula(&s), S_OK);
             return Values{Owned(s)};
         }},
        {"SetFormula",
         [](IVexaCrystal& c, const Values& in) {
             EXPECT_EQ(c.SetFormula(Str(in[0])), S_OK);
             return Values{};
         }},
        {"GetDescription",
         [](IVexaCrystal& c, const Values&) {
             BSTR s = nullptr;
             EXPECT_EQ(c.GetDescription(&s), S_OK);
             return Values{Owned(s)};
         }},
        {"SetDescription",
         [](IVexaCrystal& c, const Values& in) {
             EXPECT_EQ(c.SetDescription(Str(in[0])), S_OK);
             return Values{};
         }},
        {"SetAsymmUnitAtomUType",
         [](IVexaCrystal& c, const Values& in) {
             VARIANT_BOOL ok = 0;
             EXPECT_EQ(c.SetAsymmUnitAtomUType(I4(in[0]), I4(in[1]), &ok), S_OK);
             return Values{Flag(ok)};
         }},
        {"GetAsymmUnitAtomUType",
         [](IVexaCrystal& c, const Values& in) {
             LONG type = 0;
             VARIANT_BOOL ok = 0;
             EXPECT_EQ(c.GetAsymmUnitAtomUType(I4(in[0]), &type, &ok), S_OK);
             return Values{Long(type), Flag(ok)};
         }},
        {"Reset",
         [](IVexaCrystal& c, const Values&) {
             EXPECT_EQ(c.Reset(), S_OK);
             return Values{};
         }},
    };
    return members;
}

// Finds a row by its exact name. A misspelt method in a step throws and thereby fails the test,
// instead of the step being passed over in silence.
const Member& FindMember(const std::string& name) {
    for (const Member& m : Members())
        if (name == m.name) return m;
    throw std::logic_error("no member " + name);
}

// One call of a scenario. The inputs stand in declaration order; the expected list, when present,
// needs one entry for each output.
struct Step {
    const char* method;
    Values in;
    Values expected;  // empty: only the two bindings are compared
};

// Serves as the input of SetCellParameters and as the expected output of GetCellParameters, since
// both list the cell in the same order.
Values Six(double a, double b, double c, double d, double e, double f) {
    return {Variant(a), Variant(b), Variant(c), Variant(d), Variant(e), Variant(f)};
}

// Holds two separate crystals, one driven through the vtable and one through IDispatch. Each step
// is made on both, so their states change in parallel, and a difference in any answer shows that
// the bindings do not do the same thing.
class Bindings : public Host {
protected:
    void SetUp() override {
        Host::SetUp();
        Register();
        ASSERT_EQ(CoCreateInstance(CLSID_VexaCrystal, nullptr, CLSCTX_INPROC_SERVER, IVexaCrystal::kIid,
                                   m_vtable.PutVoid()),
                  S_OK)
            << LastLoaderError();
        // The second object is created through the programmatic identifier, so both ways of naming
        // the class are used before any step runs.
        CLSID clsid{};
        ASSERT_EQ(ClsidFromProgId(kVexaCrystalVersionIndependentProgId, clsid), S_OK);
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, m_dispatch.PutVoid()), S_OK);
    }
    // Releases both objects before the base fixture cleans up, so that nothing of the library is
    // held by then.
    void TearDown() override {
        m_vtable.Reset();
        m_dispatch.Reset();
        Host::TearDown();
    }

    // Runs each step on both objects (one through the vtable, one by name through Invoke) and
    // checks that they answer alike and, where given, as expected.
    void Run(const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            SCOPED_TRACE(step.method);
            // Recorded before the call, so a method counts as driven even if its answers turn out
            // wrong; those failures are reported separately.
            m_used.insert(step.method);
            // The vtable side goes first for each step. Anything a method reports to the user
            // therefore appears in the notices first from this call and then from Invoke, an order
            // that a later check relies on.
            const Values early = FindMember(step.method).call(*m_vtable, step.in);
            const Outcome outcome = InvokeByName(*m_dispatch, step.method, late_binding::kMethod, step.in);
            EXPECT_EQ(outcome.hr, S_OK) << step.method << " argument " << outcome.argument;
            const Values& late = outcome.outputs;
            // Asserted because the loop reads both lists with one index. A mismatch ends this run
            // of steps, as the later ones build on the state left by the earlier ones.
            ASSERT_EQ(early.size(), late.size());
            for (std::size_t i = 0; i < early.size(); ++i) {
                EXPECT_TRUE(Same(early[i], late[i], Agreement::Strict))
                    << "output " << i << ": vtable " << Show(early[i]) << ", Invoke " << Show(late[i]);
                if (!step.expected.empty()) {
                    // Only the vtable answer is compared with the expected one; the Invoke answer
                    // has just been compared with it. The checked at() throws when a step lists
                    // fewer values than the method returns.
                    EXPECT_TRUE(Same(early[i], step.expected.at(i), Agreement::Strict))
                        << "output " << i << ": " << Show(early[i]) << ", expected " << Show(step.expected[i]);
                }
            }
        }
    }

    ComPtr<IVexaCrystal> m_vtable;
    ComPtr<IDispatch> m_dispatch;
    // The names of the methods run so far, from which the big scenario works out whether a member
    // of the interface was left out.
    std::set<std::string> m_used;
};

// VARIANT_TRUE is -1, with all bits set, and not 1, so expected flags are built from the named
// constants.
const Variant kTrue = Flag(VARIANT_TRUE);
const Variant kFalse = Flag(VARIANT_FALSE);

TEST_F(Bindings, DispatchIdentifiersFollowTheInterfaceOrder) {
    // Fixes the size of the interface: a method added to the table without changing this number
    // fails here, before any identifiers are compared.
    ASSERT_EQ(Members().size(), 43u);
    for (std::size_t i = 0; i < Members().size(); ++i) {
        // GetIDsOfNames takes pointers to writable characters, so the name is copied into a string
        // of its own that lives through the call.
        std::u16string name = Utf8ToUtf16(Members()[i].name);
        LPOLESTR names[] = {name.data()};
        DISPID id = 0;
        ASSERT_EQ(m_dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK) << Members()[i].name;
        // Identifiers count from 1 in table order: GetCellParameters at index 0 has 1, and Reset
        // at index 42 has 43.
        EXPECT_EQ(id, static_cast<DISPID>(i + 1)) << Members()[i].name;
    }
}

// Drives the whole interface in one scenario: an empty model, then texts, cell, space group,
// atoms, displacements, files and a deletion. Steps that must be refused stand among those that
// must succeed, so the steps after them also show that a refusal left the model as it was.
TEST_F(Bindings, EveryMethodAnswersAlikeThroughTheVtableAndThroughInvoke) {
    const std::string dir = m_dir;
    const Variant exported((dir + "/exported.cif").c_str());
    // The extension belongs to no registered format, so both Export and Import refuse the file and
    // notify the user.
    const Variant unknownKind((dir + "/crystal.xyz").c_str());
    const Variant uaniso(std::span<const double>(std::vector<double>{0.011, 0.022, 0.033, 0.012, 0.013, 0.023}));
    // An anisotropic displacement needs six values. This array has two, and the method has to
    // answer with a false flag, not with a failed call.
    const Variant shortArray(std::span<const double>(std::vector<double>{0.01, 0.02}));

    // Order matters, as each step works on the model left by the one before. The hexagonal cell
    // gives 4.9134 * 4.9134 * 5.4052 * 0.8660, about 113.007. Si on its special position yields 3
    // atoms and O yields 6, hence 9 in the cell, where index 8 is the last valid one and 9 is
    // beyond the end. The refused atoms, with occupancies 1.5 and -1.0, leave the count at 2.
    // After the import O1 comes first, so deleting index 0 leaves Si1 with its 3 atoms.
    Run({
        // An empty model.
        {"GetVersion", {}, {Variant("2.0.1.2")}},
        {"GetNAsymmUnit", {}, {Long(0)}},
        {"GetNUnitCell", {}, {Long(0)}},
        {"GetAsymmUnitAtom", {Long(0)}, {}},
        {"GetTitle", {}, {Variant("Untitled")}},
        // Texts and cell.
        {"SetTitle", {Variant(std::u16string_view(u"Tiefquarz \u03b1"))}, {}},
        {"GetTitle", {}, {Variant(std::u16string_view(u"Tiefquarz \u03b1"))}},
        {"SetFormula", {Variant("Si O2")}, {}},
        {"GetFormula", {}, {Variant("Si O2")}},
        {"SetDescription", {Variant("from the host test")}, {}},
        {"GetDescription", {}, {Variant("from the host test")}},
        {"SetCellParameters", Six(4.9134, 4.9134, 5.4052, 90, 90, 120), {}},
        {"GetCellParameters", {}, Six(4.9134, 4.9134, 5.4052, 90, 90, 120)},
        {"GetCellVolume", {}, {Variant(4.9134 * 4.9134 * 5.4052 * std::sqrt(3.0) / 2)}},
        // Space group.
        {"SetSpaceGroup", {Variant("P 32 2 1")}, {kTrue}},
        {"SetSpaceGroup", {Variant("Q 9")}, {kFalse}},
        {"GetSpaceGroup", {}, {Variant("P 32 2 1")}},
        {"GetHMNumber", {}, {Long(154)}},
        {"GetHMSymbol", {}, {Variant("P 32 2 1")}},
        {"GetHallSymbol", {}, {Variant(" P 32 2\"")}},
        {"GetPointGroup", {}, {}},
        {"GetLaueClass", {}, {}},
        {"GetLatticeType", {}, {Long(QzLatticeTypeP)}},
        {"GetCrystalSystem", {}, {Long(QzCrystalSystemTrigonal)}},
        {"GetSettingInfo", {}, {}},
        {"GetCentrosymmetric", {}, {Long(QzCentroNon)}},
        {"ChooseSpaceGroup", {}, {kFalse}},  // no chooser in a headless host: nothing changes
        // Atoms.
        {"AddAsymmUnitAtom", {Long(14), Variant(0.4697), Variant(0.0), Variant(2.0 / 3), Variant(1.0)}, {Long(0)}},
        {"AddAsymmUnitAtom", {Long(14), Variant(0.0), Variant(0.0), Variant(0.0), Variant(1.5)}, {Long(-1)}},
        {"AddAsymmUnitAtom2",
         {Variant("O"), Variant(0.4135), Variant(0.2669), Variant(0.7857), Variant(1.0)},
         {Long(1)}},
        {"AddAsymmUnitAtom2", {Variant("Si"), Variant(0.0), Variant(0.0), Variant(0.0), Variant(-1.0)}, {Long(-1)}},
        {"GetNAsymmUnit", {}, {Long(2)}},
        {"GetNUnitCell", {}, {Long(9)}},
        {"GetAsymmUnitAtom",
         {Long(1)},
         {Variant("O1"), Long(8), Variant("O"), Variant(0.4135), Variant(0.2669), Variant(0.7857), Variant(1.0),
          kTrue}},
        {"GetAsymmUnitAtom", {Long(2)}, {}},
        {"GetUnitCellAtom", {Long(0)}, {}},
        {"GetUnitCellAtom", {Long(8)}, {}},
        {"GetUnitCellAtom", {Long(9)}, {}},
        {"GetAsymmUnitAtomLabel", {Long(0)}, {Variant("Si1")}},
        {"GetAsymmUnitAtomIndex", {Variant("O1")}, {Long(1)}},
        {"GetAsymmUnitAtomIndex", {Variant("O2")}, {Long(-1)}},
        {"GetDensity", {}, {}},
        {"SetAsymmUnitAtom", {Long(0), Long(32), Variant(0.47), Variant(0.0), Variant(2.0 / 3), Variant(1.0)}, {kTrue}},
        {"SetAsymmUnitAtom", {Long(0), Long(0), Variant(0.47), Variant(0.0), Variant(2.0 / 3), Variant(1.0)}, {kFalse}},
        {"SetAsymmUnitAtom2",
         {Long(0), Variant("Si"), Variant(0.4697), Variant(0.0), Variant(2.0 / 3), Variant(1.0)},
         {kTrue}},
        {"SetAsymmUnitAtom2",
         {Long(0), Variant("si"), Variant(0.5), Variant(0.0), Variant(0.5), Variant(1.0)},
         {kFalse}},
        {"GetAsymmUnitAtom",
         {Long(0)},
         {Variant("Si1"), Long(14), Variant("Si"), Variant(0.4697), Variant(0.0), Variant(2.0 / 3), Variant(1.0),
          kTrue}},
        // Displacements.
        {"SetAsymmUnitAtomUiso", {Long(0), Variant(0.0066)}, {kTrue}},
        {"SetAsymmUnitAtomUiso", {Long(0), Variant(-1.0)}, {kFalse}},
        {"GetAsymmUnitAtomUiso", {Long(0)}, {Variant(0.0066), kTrue}},
        {"GetAsymmUnitAtomUiso", {Long(5)}, {}},
        {"SetAsymmUnitAtomUaniso", {Long(1), uaniso}, {kTrue}},
        {"SetAsymmUnitAtomUaniso", {Long(1), shortArray}, {kFalse}},
        {"GetAsymmUnitAtomUaniso", {Long(1)}, {uaniso, kTrue}},
        {"GetAsymmUnitAtomUaniso", {Long(-1)}, {}},
        {"SetAsymmUnitAtomUType", {Long(1), Long(QzUTypeUaniso)}, {kTrue}},
        {"GetAsymmUnitAtomUType", {Long(1)}, {Long(QzUTypeUaniso), kTrue}},
        {"SetAsymmUnitAtomUType", {Long(0), Long(7)}, {kTrue}},
        {"GetAsymmUnitAtomUType", {Long(0)}, {Long(QzUTypeNone), kTrue}},
        {"SetAsymmUnitAtomUType", {Long(0), Long(QzUTypeUiso)}, {kTrue}},
        // Files, through the registered CIF format.
        {"Export", {exported, Long(QzFormatCif)}, {kTrue}},
        {"Export", {unknownKind, Long(QzFormatCif)}, {kFalse}},
        {"Import", {unknownKind}, {kFalse}},
        {"Reset", {}, {}},
        {"GetNAsymmUnit", {}, {Long(0)}},
        {"GetSpaceGroup", {}, {Variant("P 1")}},
        {"Import", {exported}, {kTrue}},
        {"GetNAsymmUnit", {}, {Long(2)}},
        {"GetNUnitCell", {}, {Long(9)}},
        {"GetHMNumber", {}, {Long(154)}},
        {"GetAsymmUnitAtomIndex", {Variant("Si1")}, {Long(1)}},  // the CIF lists sites by label
        {"GetAsymmUnitAtomUType", {Long(1)}, {Long(QzUTypeUiso), kTrue}},
        {"GetAsymmUnitAtomUiso", {Long(1)}, {Variant(0.0066), kTrue}},
        {"GetAsymmUnitAtomUType", {Long(0)}, {Long(QzUTypeUaniso), kTrue}},
        {"GetAsymmUnitAtomUaniso", {Long(0)}, {uaniso, kTrue}},
        // Deletion.
        {"DeleteAsymmUnitAtom", {Long(0)}, {kTrue}},
        {"DeleteAsymmUnitAtom", {Long(1)}, {kFalse}},
        {"GetAsymmUnitAtomLabel", {Long(0)}, {Variant("Si1")}},
        {"GetNUnitCell", {}, {Long(3)}},
    });
    // Compares the table with the names recorded by Run. A method added to the table must also get
    // at least one step above, or it is named here.
    std::vector<std::string> missing;
    for (const Member& m : Members())
        if (!m_used.count(m.name)) missing.push_back(m.name);
    EXPECT_TRUE(missing.empty()) << missing.size() << " methods not driven, first " << missing.front();
    // The chooser asked for in a process without a desktop said why it did not open, and the
    // refused file kind was reported to the user, once per binding and direction.
    const std::string noDesktop = "Kerbos: The dialog cannot be shown: no desktop application is running.";
    // The extension is reported in capitals although the file name has it in small letters.
    const std::string kind = "Kerbos: Extension \"XYZ\" can not be ";
    // Six notices: the chooser, the refused export and the refused import, each twice because each
    // step runs on two objects. Comparing the whole list also fixes their order and shows that no
    // other step reported anything.
    EXPECT_EQ(m_notices, (std::vector<std::string>{noDesktop, noDesktop, kind + "exported", kind + "exported",
                                                   kind + "imported", kind + "imported"}));
}

TEST_F(Bindings, ARealCifFileImportsThroughBothBindings) {
    // An empty path means that the shared files are not installed; the test is then skipped and
    // not counted as failed.
    const std::string path = SharedCif("quartz-P3121-cod1526860.cif");
    if (path.empty()) GTEST_SKIP() << "shared CIF files not present";
    // The same structure type as in the scenario above, but read from a file not written by the
    // library: again two sites and nine atoms in the cell, with Si1 second. The space group is now
    // P 31 2 1, where the other scenario has P 32 2 1. The density has no expected value and is
    // only compared between the two bindings.
    Run({
        {"Import", {Variant(path.c_str())}, {kTrue}},
        {"GetNAsymmUnit", {}, {Long(2)}},
        {"GetNUnitCell", {}, {Long(9)}},
        {"GetSpaceGroup", {}, {Variant("P 31 2 1")}},
        {"GetCellParameters", {}, Six(4.9019, 4.9019, 5.3988, 90, 90, 120)},
        {"GetAsymmUnitAtomIndex", {Variant("Si1")}, {Long(1)}},
        {"GetDensity", {}, {}},
    });
    // A file that imports cleanly must not give the user any message, through either binding.
    EXPECT_TRUE(m_notices.empty()) << m_notices.front();
}

}  // namespace
