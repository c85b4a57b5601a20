// The whole class table through the component runtime: every class created by its class
// identifier and by both programmatic identifiers, one member of its default interface called
// by name through IDispatch, and the type library describing every member of each automation
// interface with its dispatch identifier, in interface (vtable) order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kerbos/component/creators.h"
#include "kerbos/ids.h"
#include "kerbos/symmetryrecords.h"
#include "platform/com/com.h"
#include "support/component/hostfixture.h"
#include "support/component/interfacemembers.h"
#include "support/component/latebinding.h"

namespace {

using namespace late_binding;
using kerbos::ClassIdentity;
using kerbos::kClassTable;

// Walks the expected interfaces and compares entry by entry, so a member that is present but in
// another position fails too.
TEST(ClassTable, TheTypeLibraryDescribesEveryMemberWithItsIdentifierInVtableOrder) {
    const com::TypeLibraryInfo& library = kerbos::component::KerbosTypeLibrary();
    for (const Described& expected : KnownInterfaces()) {
        SCOPED_TRACE(expected.interfaceName);
        const com::InterfaceInfo* info = library.FindInterface(expected.interfaceName);
        ASSERT_NE(info, nullptr);
        // The library may describe more members than are listed, but the listed ones have to come
        // first and in the same order, because both lists use the same index. The check is fatal
        // to keep that index in range.
        ASSERT_GE(info->methods.size(), expected.members.size());
        for (std::size_t i = 0; i < expected.members.size(); ++i) {
            const Member& m = expected.members[i];
            const com::MethodInfo& got = info->methods[i];
            EXPECT_EQ(got.id, m.id) << "entry " << i << " (" << m.name << ")";
            EXPECT_EQ(got.name, m.name) << "entry " << i;
            EXPECT_EQ(got.kind, m.kind) << "entry " << i << " (" << m.name << ")";
        }
    }
    // Every class's default and events interfaces are there, and the coclass names them.
    for (const ClassIdentity& c : kClassTable) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(library.FindInterface(c.defaultInterface), nullptr);
        // An empty name marks a class without an events interface.
        if (*c.eventInterface) {
            EXPECT_NE(library.FindInterface(c.eventInterface), nullptr);
        }
    }
    EXPECT_NE(library.FindInterface("ICrystalObject"), nullptr);
}

// Compares the described size with sizeof of the C++ struct, then adds up the described fields to
// reach the same number.
TEST(ClassTable, TheTypeLibraryDescribesTheRecordsAsTheHeadersLayThemOut) {
    const com::TypeLibraryInfo& library = kerbos::component::KerbosTypeLibrary();
    struct Expected {
        const char* name;
        std::size_t size;
    };
    const Expected records[] = {{"SymmetryTranslation", sizeof(SymmetryTranslation)},
                                {"SymmetryOperator", sizeof(SymmetryOperator)},
                                {"SymmetryReflection", sizeof(SymmetryReflection)},
                                {"SymmetryCellMask", sizeof(SymmetryCellMask)}};
    for (const Expected& e : records) {
        SCOPED_TRACE(e.name);
        const com::RecordInfo* record = library.FindRecord(e.name);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->size, e.size);
        // The fields, packed in order, fill the record exactly.
        std::size_t bytes = 0;
        for (const com::RecordField& f : record->fields) {
            // A nested record counts with the size the library gives for it, so it has to be
            // described there too; f.count covers arrays.
            if (f.type == VT_RECORD) {
                const com::RecordInfo* inner = library.FindRecord(f.recordName);
                ASSERT_NE(inner, nullptr) << f.recordName;
                bytes += f.count * inner->size;
            } else {
                // Anything but VT_R8 is counted as a 32-bit integer: a VT_R8 field with count 3
                // adds 24 bytes, an integer field with count 3 adds 12. A record with a field of
                // another width needs its own case here.
                bytes += f.count * (f.type == VT_R8 ? sizeof(double) : sizeof(std::int32_t));
            }
        }
        // The sum also has to equal sizeof, so padding in the struct that the description does not
        // account for fails here.
        EXPECT_EQ(bytes, e.size);
    }
    EXPECT_EQ(library.FindRecord("SymmetryOperator")->fields[1].recordName, "SymmetryTranslation");
}

// Adds nothing to the host fixture; it gives these tests a suite name of their own.
class ClassTableHost : public KerbosHost {};

// One member of each class's served interface that needs no arguments and no other object.
struct Probe {
    const char* className;
    // Null when the class is only to be created and not called.
    const char* member;
    std::uint16_t flags;
};

// Rows follow the order of kClassTable, since the test pairs the two by index. A new class needs
// its row at the same position.
constexpr Probe kProbes[] = {
    {"Symmetry", "GetHMNumber", DISPATCH_METHOD},
    {"Cell", "GetCellVolume", DISPATCH_METHOD},
    {"Radiation", "Wavelength", DISPATCH_PROPERTYGET},
    {"Crystal", "GetNAsymmUnit", DISPATCH_METHOD},
    {"VexaCrystal", "GetNAsymmUnit", DISPATCH_METHOD},
    {"CIFFormat", nullptr, 0},  // IFileFormat's members all read or write a file
    {"Atoms", "GetCount", DISPATCH_METHOD},
    {"Reflections", "GetCount", DISPATCH_METHOD},
    {"Powder", "GetNPhases", DISPATCH_METHOD},
    {"CrystalPowder", "Title", DISPATCH_PROPERTYGET},
    {"CrystalModel", "BondTolerance", DISPATCH_PROPERTYGET},
    {"ModelAtom", "displayRadius", DISPATCH_PROPERTYGET},
    {"ModelAtoms", "GetNAtoms", DISPATCH_METHOD},
    {"ModelBond", "isBonded", DISPATCH_METHOD},
    {"ModelBonds", "GetNBonds", DISPATCH_METHOD},
    {"Replication", "GetCentre", DISPATCH_METHOD},
    {"ModelView", "Title", DISPATCH_PROPERTYGET},
};

TEST_F(ClassTableHost, EveryClassIsCreatedByBothIdentifiersAndAnswersByName) {
    // Equal lengths keep kProbes[i] in range; the name comparison in the loop then catches rows in
    // a different order.
    ASSERT_EQ(std::size(kProbes), kClassTable.size());
    for (std::size_t i = 0; i < kClassTable.size(); ++i) {
        const ClassIdentity& c = kClassTable[i];
        const Probe& probe = kProbes[i];
        SCOPED_TRACE(c.name);
        ASSERT_STREQ(probe.className, c.name);
        // For Cell these are "Kerbos.Cell" and "Kerbos.Cell.1", and both have to lead to the class
        // identifier in the table.
        for (const std::string& progId : {std::string("Kerbos.") + c.name, std::string("Kerbos.") + c.name + ".1"}) {
            // Cleared for each identifier, so the result of the first lookup cannot pass for that
            // of the second.
            CLSID clsid{};
            ASSERT_EQ(com::ClsidFromProgId(progId, clsid), S_OK) << progId << ": " << com::LastLoaderError();
            EXPECT_EQ(clsid, c.clsid) << progId;
        }
        com::ComPtr<IDispatch> object;
        // Creates the object once, from the table's identifier; the programmatic identifiers were
        // just shown to give the same one. Asking for IID_IDispatch directly provides the pointer
        // for the call by name.
        ASSERT_EQ(CoCreateInstance(c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, object.PutVoid()), S_OK)
            << com::LastLoaderError();
        com::ComPtr<IUnknown> unknown;
        EXPECT_EQ(object->QueryInterface(IID_IUnknown, unknown.PutVoid()), S_OK);
        // Leaves only after the creation and IUnknown checks, so CIFFormat is still covered by
        // those.
        if (probe.member == nullptr) continue;
        const Outcome result = CallByName(*object, probe.member, probe.flags);
        EXPECT_EQ(result.hr, S_OK) << probe.member << ": " << result.description;
        // Each probed member returns something, so an empty variant means that the result got lost
        // on the way back even though the call succeeded.
        EXPECT_NE(result.value.vt, VT_EMPTY) << probe.member;
    }
}

}  // namespace
