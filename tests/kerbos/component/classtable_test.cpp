// The whole class table through the component runtime: every class created by its class
// identifier and by both programmatic identifiers, one member of its default interface called
// by name through IDispatch, and the type library describing every member of each automation
// interface with its dispatch identifier, in interface (vtable) order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "component/register_kerbos.h"
#include "dispatch_call.h"
#include "kerbos/component/creators.h"
#include "kerbos/ids.h"
#include "kerbos/symmetryrecords.h"
#include "platform/com/com.h"
#include "platform/notify/notify.h"
#include "platform/registry_fixture.h"

namespace {

namespace com = platform::com;
using com::InvokeKind;
using kerbos::ClassIdentity;
using kerbos::kClassTable;

constexpr InvokeKind kMethod = InvokeKind::Method;
constexpr InvokeKind kGet = InvokeKind::PropertyGet;
constexpr InvokeKind kPut = InvokeKind::PropertyPut;

struct Member {
    DISPID id;
    const char* name;
    InvokeKind kind;
};

struct Described {
    const char* interfaceName;
    std::vector<Member> members;
};

// The members every client of these interfaces knows, in vtable order. The library's own
// additions come after them (Reflections' Anomalous and Radiation, CrystalPowder's Powder and
// Anomalous), so the table is a prefix of what the type library holds.
const std::vector<Described>& KnownInterfaces() {
    static const std::vector<Described> table = {
        {"ISymmetry",
         {{1, "Empty", kMethod},
          {2, "ShowDialog", kMethod},
          {3, "ShowInfoDialog", kMethod},
          {4, "SetSpaceGroup", kMethod},
          {5, "SetHMSymbol", kMethod},
          {6, "SetHMNumber", kMethod},
          {7, "SetHallSymbol", kMethod},
          {8, "GetHMSymbol", kMethod},
          {9, "GetHMNumber", kMethod},
          {10, "GetHallSymbol", kMethod},
          {11, "GetCrystalSystem", kMethod},
          {12, "GetLaueClass", kMethod},
          {13, "GetPointGroup", kMethod},
          {14, "GetLatticeType", kMethod},
          {15, "GetCentrosymmetric", kMethod},
          {16, "GetInversionOffOrigin", kMethod},
          {17, "GetExtraInfo", kMethod},
          {18, "GetSettingInfo", kMethod},
          {19, "GetNGenerators", kMethod},
          {20, "GetNCentringTranslations", kMethod},
          {21, "GetNGeneralPositions", kMethod},
          {22, "GetGeneratorString", kMethod},
          {23, "GetGeneratorOperator2", kMethod},
          {24, "GetCentringTranslationString", kMethod},
          {25, "GetCentringTranslationOperator2", kMethod},
          {26, "GetGeneralPositionString", kMethod},
          {27, "GetGeneralPositionOperator2", kMethod},
          {28, "GetCellMask2", kMethod},
          {29, "SpecialPosition", kMethod},
          {30, "Multiplicity", kMethod},
          {31, "EquivReflections", kMethod},
          {32, "GetEquivReflections2", kMethod},
          {33, "ReflectionAllowed", kMethod},
          {34, "AddGenerator", kMethod},
          {35, "DeleteAllGenerators", kMethod},
          {36, "CompleteSymmetry", kMethod},
          {37, "IsGenerator", kMethod},
          {38, "GetCellMask", kMethod},
          {39, "GetGeneratorOperator", kMethod},
          {40, "GetCentringTranslationOperator", kMethod},
          {41, "GetGeneralPositionOperator", kMethod},
          {42, "GetEquivReflections", kMethod},
          {43, "SetLatticeType", kMethod},
          {44, "AddGeneratorSeitz", kMethod},
          {45, "Multiplicity2", kMethod}}},
        {"_ISymmetryEvents", {{1, "SymmetryChanged", kMethod}}},
        {"ICell",
         {{1, "SetCell", kMethod},
          {2, "SetCell2", kMethod},
          {3, "GetCell", kMethod},
          {4, "GetCell2", kMethod},
          {5, "SetRCell", kMethod},
          {6, "SetRCell2", kMethod},
          {7, "GetRCell", kMethod},
          {8, "GetRCell2", kMethod},
          {9, "SetCellMask", kMethod},
          {10, "GetCellMask", kMethod},
          {11, "GetCellVolume", kMethod},
          {12, "GetRCellVolume", kMethod},
          {13, "GetDSpacing", kMethod},
          {14, "GetModulus", kMethod},
          {15, "GetModulus2", kMethod},
          {16, "GetRModulus", kMethod},
          {17, "GetRModulus2", kMethod},
          {18, "GetDistance", kMethod},
          {19, "GetDistance2", kMethod},
          {20, "GetAngleDirections", kMethod},
          {21, "GetAngleDirections2", kMethod},
          {22, "GetAnglePlanes", kMethod},
          {23, "GetAnglePlanes2", kMethod},
          {24, "OrthogonalToFractional", kMethod},
          {25, "FractionalToOrthogonal", kMethod},
          {26, "GetOrthogonalMatrix", kMethod},
          {27, "ShowDialog", kMethod},
          {28, "SetCellConstraintsFromSymmetry", kMethod},
          {29, "GetFractionalMatrix", kMethod}}},
        {"_ICellEvents", {{1, "CellChanged", kMethod}}},
        {"IRadiation",
         {{1, "Wavelength", kGet},
          {1, "Wavelength", kPut},
          {2, "Target", kGet},
          {2, "Target", kPut},
          {3, "SetTargetZ", kMethod},
          {4, "SetTargetWavelength", kMethod},
          {5, "XRay", kGet},
          {5, "XRay", kPut},
          {6, "Ka2Exists", kGet},
          {6, "Ka2Exists", kPut},
          {7, "Ka2Ratio", kGet},
          {7, "Ka2Ratio", kPut},
          {8, "SetDefaultTarget", kMethod},
          {9, "IsTargetValid", kMethod},
          {10, "GetKa1", kMethod},
          {11, "GetKa2", kMethod},
          {12, "GetKb1", kMethod},
          {13, "GetKb2", kMethod},
          {14, "ShowDialog", kMethod},
          {15, "GetTwoTheta", kMethod},
          {16, "GetDSpacing", kMethod},
          {17, "GetKa2Position", kMethod},
          {18, "GetTwoThetaKb1", kMethod},
          {19, "GetTwoThetaKb2", kMethod},
          {20, "GetTwoThetaTungsten", kMethod}}},
        {"_IRadiationEvents", {{1, "RadiationChanged", kMethod}}},
        {"ICrystal",
         {{1, "Cell", kGet},
          {1, "Cell", kPut},
          {2, "Symmetry", kGet},
          {2, "Symmetry", kPut},
          {4, "SetCell", kMethod},
          {5, "SetCell2", kMethod},
          {6, "GetCell", kMethod},
          {7, "GetCell2", kMethod},
          {24, "OrthogonalToFractional", kMethod},
          {25, "FractionalToOrthogonal", kMethod},
          {27, "SetSpaceGroup", kMethod},
          {28, "SetHMNumber", kMethod},
          {29, "GetHMSymbol", kMethod},
          {30, "GetHMNumber", kMethod},
          {31, "GetHallSymbol", kMethod},
          {61, "Title", kGet},
          {61, "Title", kPut},
          {62, "Formula", kGet},
          {62, "Formula", kPut},
          {63, "Comments", kGet},
          {63, "Comments", kPut},
          {64, "z", kGet},
          {64, "z", kPut},
          {65, "DoCrystalInfoDialog", kMethod},
          {66, "DoCellDialog", kMethod},
          {67, "DoSymmetryDialog", kMethod},
          {68, "DoAsymmetricUnitDialog", kMethod},
          {69, "DoAtomEditDialog", kMethod},
          {70, "Import", kMethod},
          {71, "Export", kMethod},
          {72, "StructureFactor", kMethod},
          {73, "GetNAsymmUnit", kMethod},
          {74, "GetNUnitCell", kMethod},
          {75, "GetAtomLabel", kMethod},
          {76, "GetCoords", kMethod},
          {77, "GetOccupancy", kMethod},
          {78, "GetUiso", kMethod},
          {79, "GetAtomType", kMethod},
          {80, "Empty", kMethod},
          {81, "SetAtomType", kMethod},
          {82, "SetUiso", kMethod},
          {83, "SetOccupancy", kMethod},
          {84, "SetAtomLabel", kMethod},
          {85, "SetCoords", kMethod},
          {86, "SetUaniso", kMethod},
          {87, "GetUaniso", kMethod},
          {88, "GetUtype", kMethod},
          {89, "SetUtype", kMethod},
          {90, "SuspendEvents", kGet},
          {90, "SuspendEvents", kPut},
          {91, "AddGeneratorSeitz", kMethod},
          {92, "AddAtom", kMethod},
          {93, "GetUnitCellAtomFractionalCoords", kMethod},
          {94, "GetUnitCellAtomOrthogonalCoords", kMethod},
          {95, "GetUnitCellAtomLabel", kMethod},
          {96, "GetAtomDisplayProperties", kMethod},
          {97, "SetLatticeType", kMethod},
          {98, "GetUnitCellAtomBetas", kMethod},
          {99, "GetUnitCellAtomUAniso", kMethod},
          {100, "GetUnitCellTDPEllipsoid", kMethod},
          {102, "GetModelAtoms", kMethod},
          {103, "szRegistryKey", kGet},
          {103, "szRegistryKey", kPut},
          {104, "DeleteAtom", kMethod},
          {105, "szHelpFilePath", kGet},
          {105, "szHelpFilePath", kPut},
          {106, "GetUaniso2", kMethod},
          {107, "SetUaniso2", kMethod},
          {108, "SetAtomDisplayProperties", kMethod},
          {109, "SetAtomDiffractionProperties", kMethod},
          {110, "GetAtomDiffractionProperties", kMethod},
          {111, "GetVersion", kMethod}}},
        {"_ICrystalEvents", {{1, "CrystalChanged", kMethod}}},
        {"IAtoms", {{1, "GetCount", kMethod}, {2, "GetAtom", kMethod}, {3, "AddAtom", kMethod}, {4, "Empty", kMethod}}},
        {"IReflections",
         {{1, "ConnectToCrystal", kMethod},
          {2, "DisconnectFromCrystal", kMethod},
          {3, "ExcludeAbsent", kGet},
          {3, "ExcludeAbsent", kPut},
          {4, "ExcludeEquiv", kGet},
          {4, "ExcludeEquiv", kPut},
          {5, "Exclude000", kGet},
          {5, "Exclude000", kPut},
          {6, "GetTwoThetaLimits", kMethod},
          {7, "SetTwoThetaLimits", kMethod},
          {8, "LimitType", kGet},
          {8, "LimitType", kPut},
          {9, "GetDLimits", kMethod},
          {10, "SetDLimits", kMethod},
          {11, "GetHKLLimits", kMethod},
          {12, "SetHKLLimits", kMethod},
          {13, "GetReflection", kMethod},
          {14, "ShowDialog", kMethod},
          {15, "GetCount", kMethod},
          {16, "SuspendEvents", kGet},
          {16, "SuspendEvents", kPut},
          {17, "ForceUpdate", kMethod},
          {18, "RecalculateReflections", kMethod}}},
        {"_IReflectionsEvents", {{1, "LimitTypeChanged", kMethod}, {2, "ReflectionsChanged", kMethod}}},
        {"IPowder",
         {{1, "KAlpha2", kGet},
          {1, "KAlpha2", kPut},
          {2, "Normalised", kGet},
          {2, "Normalised", kPut},
          {3, "AddBackground", kGet},
          {3, "AddBackground", kPut},
          {4, "ZeroError", kGet},
          {4, "ZeroError", kPut},
          {5, "SetBackgroundParams", kMethod},
          {6, "SetBackgroundParams2", kMethod},
          {7, "GetBackgroundParams", kMethod},
          {8, "GetBackgroundParams2", kMethod},
          {9, "SetRange", kMethod},
          {10, "GetRange", kMethod},
          {11, "SetScaleFactor", kMethod},
          {12, "SetUVW", kMethod},
          {13, "SetShapeFunction", kMethod},
          {14, "SetShapeParameter", kMethod},
          {15, "GetKa2Properties", kMethod},
          {16, "SetKa2Properties", kMethod},
          {17, "AddPhase", kMethod},
          {18, "GetNPhases", kMethod},
          {19, "GetProfile", kMethod},
          {20, "GetSinglePhaseProfile", kMethod},
          {21, "GetSinglePhaseProfileFromLabel", kMethod},
          {22, "GetSinglePhaseProfileFromId", kMethod},
          {23, "ConnectToRadiation", kMethod},
          {24, "DisconnectFromRadiation", kMethod},
          {25, "SuspendEvents", kGet},
          {25, "SuspendEvents", kPut},
          {26, "Empty", kMethod},
          {27, "RemovePhase", kMethod},
          {28, "RemovePhaseByLabel", kMethod},
          {29, "IsPhaseIndexValid", kMethod},
          {30, "IsPhaseLabelValid", kMethod},
          {31, "ForceUpdate", kMethod},
          {32, "SetPhasePeaks", kMethod},
          {33, "SetPhasePeaksByLabel", kMethod},
          {34, "AddEmptyPhase", kMethod},
          {35, "UpdateRadiation", kMethod},
          {36, "ShowDialog", kMethod},
          {37, "GetUVW", kMethod},
          {38, "GetScaleFactor", kMethod},
          {39, "GetShapeParameter", kMethod},
          {40, "GetShapeFunction", kMethod}}},
        {"_IPowderEvents", {{1, "ProfileChanged", kMethod}}},
        {"ICrystalPowder",
         {{1, "ConnectToCrystal", kMethod},
          {2, "DisconnectFromCrystal", kMethod},
          {3, "ShowDialog", kMethod},
          {4, "Title", kGet},
          {4, "Title", kPut},
          {5, "SetRange", kMethod}}},
        {"_ICrystalPowderEvents", {{1, "PowderTitleChanged", kMethod}}},
        {"ICrystalModel",
         {{1, "ConnectToCrystal", kMethod},
          {2, "DisconnectFromCrystal", kMethod},
          {3, "SuspendEvents", kGet},
          {3, "SuspendEvents", kPut},
          {4, "BondTolerance", kGet},
          {4, "BondTolerance", kPut},
          {5, "GetReplicationVector", kMethod},
          {6, "Title", kGet},
          {6, "Title", kPut},
          {7, "Get_a", kMethod},
          {8, "Get_b", kMethod},
          {9, "Get_c", kMethod},
          {10, "GetUnitCellVertices", kMethod},
          {11, "ShowBondTolDlg", kMethod}}},
        {"_ICrystalModelEvents", {{1, "ModelChanged", kMethod}}},
        {"IModelAtom",
         {{1, "label", kGet},
          {1, "label", kPut},
          {2, "colour", kGet},
          {2, "colour", kPut},
          {3, "IsHydrogen", kGet},
          {3, "IsHydrogen", kPut},
          {4, "displayRadius", kGet},
          {4, "displayRadius", kPut},
          {5, "BondingRadius", kGet},
          {5, "BondingRadius", kPut},
          {6, "SetPosition", kMethod},
          {7, "SetPosition2", kMethod},
          {8, "GetPosition", kMethod},
          {9, "GetPosition2", kMethod},
          {10, "GetEllipsoid", kMethod},
          {11, "SetEllipsoid", kMethod},
          {12, "IsSpherical", kMethod},
          {13, "Translate", kMethod},
          {14, "Translate2", kMethod},
          {15, "Duplicate", kMethod}}},
        {"IModelAtoms",
         {{1, "GetNAtoms", kMethod},
          {2, "Clear", kMethod},
          {3, "AddAtom", kMethod},
          {4, "GetAtom", kMethod},
          {5, "Metric", kGet},
          {5, "Metric", kPut},
          {6, "AtomInReplicationVolume", kMethod},
          {7, "FillAtom", kMethod}}},
        {"IModelBond",
         {{1, "BondAtoms", kMethod},
          {2, "isBonded", kMethod},
          {3, "Length", kMethod},
          {4, "Translate", kMethod},
          {5, "Translate2", kMethod},
          {6, "label", kGet},
          {6, "label", kPut},
          {7, "GetEndPoints", kMethod},
          {8, "tolerance", kGet},
          {8, "tolerance", kPut},
          {9, "SetModelAtoms", kMethod},
          {10, "FillModelAtoms", kMethod},
          {11, "GetModelAtoms", kMethod},
          {12, "SetEndPoints", kMethod},
          {13, "GetEndPointRadii", kMethod}}},
        {"IModelBonds",
         {{1, "Metric", kGet},
          {1, "Metric", kPut},
          {2, "Clear", kMethod},
          {3, "AddBond", kMethod},
          {4, "FillBond", kMethod},
          {5, "GetBond", kMethod},
          {6, "GetNBonds", kMethod},
          {7, "BondInReplicationVolume", kMethod},
          {8, "SetSize", kMethod}}},
        {"IReplication",
         {{1, "SetReplication", kMethod},
          {2, "SetReplication2", kMethod},
          {3, "GetReplication", kMethod},
          {4, "GetReplication2", kMethod},
          {5, "InVolume", kMethod},
          {6, "InVolume2", kMethod},
          {7, "GetCentre", kMethod},
          {8, "GetRadius", kMethod}}},
        {"IModelView",
         {{1, "ConnectToModel", kMethod},
          {2, "DisconnectFromModel", kMethod},
          {3, "ExportVRML", kMethod},
          {4, "SuspendEvents", kGet},
          {4, "SuspendEvents", kPut},
          {5, "Title", kGet},
          {5, "Title", kPut},
          {6, "BackgroundColour", kGet},
          {6, "BackgroundColour", kPut},
          {7, "DoPropertyDialog", kMethod},
          {8, "BondColour", kGet},
          {8, "BondColour", kPut},
          {9, "SelectedBondColour", kGet},
          {9, "SelectedBondColour", kPut},
          {10, "DrawCell", kGet},
          {10, "DrawCell", kPut},
          {11, "bondRadius", kGet},
          {11, "bondRadius", kPut},
          {12, "SetReplication", kMethod},
          {13, "GetReplication", kMethod}}},
        {"_IModelViewEvents", {{1, "ViewChanged", kMethod}}},
    };
    return table;
}

TEST(ClassTable, TheTypeLibraryDescribesEveryMemberWithItsIdentifierInVtableOrder) {
    const com::TypeLibraryInfo& library = kerbos::component::KerbosTypeLibrary();
    for (const Described& expected : KnownInterfaces()) {
        SCOPED_TRACE(expected.interfaceName);
        const com::InterfaceInfo* info = library.FindInterface(expected.interfaceName);
        ASSERT_NE(info, nullptr);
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
        if (*c.eventInterface) {
            EXPECT_NE(library.FindInterface(c.eventInterface), nullptr);
        }
    }
    EXPECT_NE(library.FindInterface("ICrystalObject"), nullptr);
}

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
            if (f.type == VT_RECORD) {
                const com::RecordInfo* inner = library.FindRecord(f.recordName);
                ASSERT_NE(inner, nullptr) << f.recordName;
                bytes += f.count * inner->size;
            } else {
                bytes += f.count * (f.type == VT_R8 ? sizeof(double) : sizeof(std::int32_t));
            }
        }
        EXPECT_EQ(bytes, e.size);
    }
    EXPECT_EQ(library.FindRecord("SymmetryOperator")->fields[1].recordName, "SymmetryTranslation");
}

class ClassTableHost : public TempRegistry {
protected:
    void SetUp() override {
        TempRegistry::SetUp();
        ASSERT_EQ(RegisterKerbosLibrary(KERBOS_LIBRARY_PATH), S_OK) << com::TakeErrorDescription(E_FAIL);
    }
    void TearDown() override {
        com::FreeUnusedLibraries();
        TempRegistry::TearDown();
    }
    std::vector<std::string> m_notices;
    platform::ScopedNotifyHandler m_quiet{[this](const std::string& caption, const std::string& text,
                                                 platform::NotifyIcon) { m_notices.push_back(caption + ": " + text); }};
};

// One member of each class's served interface that needs no arguments and no other object.
struct Probe {
    const char* className;
    const char* member;
    std::uint16_t flags;
};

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
    ASSERT_EQ(std::size(kProbes), kClassTable.size());
    for (std::size_t i = 0; i < kClassTable.size(); ++i) {
        const ClassIdentity& c = kClassTable[i];
        const Probe& probe = kProbes[i];
        SCOPED_TRACE(c.name);
        ASSERT_STREQ(probe.className, c.name);
        for (const std::string& progId : {std::string("Kerbos.") + c.name, std::string("Kerbos.") + c.name + ".1"}) {
            CLSID clsid{};
            ASSERT_EQ(com::ClsidFromProgId(progId, clsid), S_OK) << progId << ": " << com::LastLoaderError();
            EXPECT_EQ(clsid, c.clsid) << progId;
        }
        com::ComPtr<IDispatch> object;
        ASSERT_EQ(CoCreateInstance(c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, object.PutVoid()), S_OK)
            << com::LastLoaderError();
        com::ComPtr<IUnknown> unknown;
        EXPECT_EQ(object->QueryInterface(IID_IUnknown, unknown.PutVoid()), S_OK);
        if (probe.member == nullptr) continue;
        const DispatchResult result = CallByName(*object, probe.member, probe.flags);
        EXPECT_EQ(result.hr, S_OK) << probe.member << ": " << result.error;
        EXPECT_NE(result.value.vt, VT_EMPTY) << probe.member;
    }
}

}  // namespace
