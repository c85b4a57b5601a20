// The component class Crystal: its members by name through IDispatch, its events, aggregation,
// the model it gives the library's other classes, and the class as a host meets it through the
// component runtime (registered into a temporary registry, created by class identifier).
#include "kerbos/component/crystalclass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "aggregation.h"
#include "kerbos/component/creators.h"
#include "kerbos/component/vexacrystal.h"
#include "kerbos/imodelatom.h"
#include "kerbos/imodelatoms.h"
#include "kerbos/structure/cifimport.h"
#include "platform/com/com.h"
#include "support/component/eventrecorder.h"
#include "support/component/hostfixture.h"
#include "support/component/interfacemembers.h"
#include "support/component/latebinding.h"

namespace {

using namespace late_binding;
using com::InterfaceInfo;
using kerbos::component::Module;

// Used in the last place of a twelve-number Seitz matrix, so that the count passes and only the
// finiteness check can refuse it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The three masks are copied into unsigned constants of the same type that Masks() returns, so
// whole lists of masks compare directly and the bits combine with | without signed arithmetic.
constexpr std::uint32_t kCell = CrystalCellChanged;
constexpr std::uint32_t kSymmetry = CrystalSymmetryChanged;
constexpr std::uint32_t kAtoms = CrystalAtomsChanged;

// Creates a crystal without an outer object. The creation is checked with EXPECT because gtest's
// ASSERT macros return without a value and so do not compile in a function that returns one.
ComPtr<ICrystal> NewCrystal() {
    ComPtr<ICrystal> crystal;
    EXPECT_EQ(kerbos::component::CreateCrystal(nullptr, ICrystal::kIid, crystal.PutVoid()), S_OK);
    return crystal;
}

// A crystal's events as a sink sees them: the model's bits of each, and how many atoms the
// unit cell has when the sink asks the crystal from inside the event.
class CrystalListener {
public:
    // Connects to the crystal's event interface and then installs the handler. The handler is set
    // in the body, when both members exist, because it writes to m_unitCellAtoms. It captures
    // this, so a listener has to stay at its address while it is connected; the tests keep it as a
    // local variable.
    explicit CrystalListener(IUnknown& crystal) : m_listener(crystal, IID_ICrystalEvents) {
        m_listener.Recorder().onEvent = [this](const RecordedEvent& e) {
            EXPECT_EQ(e.id, DISPID_CRYSTAL_CHANGED);
            EXPECT_EQ(e.types, (std::vector<VARTYPE>{VT_UNKNOWN, VT_I4}));
            // The starting value -1 remains when the event has no source or the source does not
            // answer ICrystal, so a failed question cannot be mistaken for an empty unit cell,
            // which gives 0.
            LONG atoms = -1;
            ComPtr<ICrystal> asked;
            // The crystal is asked through the source the event names, not through a pointer kept
            // by the test. For an aggregated crystal this goes through the outer object's
            // QueryInterface.
            if (e.source && SUCCEEDED(e.source->QueryInterface(ICrystal::kIid, asked.PutVoid())))
                asked->GetNUnitCell(&atoms);
            // An entry is added also when asking failed, which keeps the counts in step with the
            // recorded events: entry i belongs to event i.
            m_unitCellAtoms.push_back(atoms);
        };
    }

    // Reduces each event to its mask, in the order the events arrived. The event's arguments are
    // an object and one integer, so the mask is the first number; at() throws if an event carried
    // none.
    std::vector<std::uint32_t> Masks() const {
        std::vector<std::uint32_t> masks;
        for (const RecordedEvent& e : Events()) masks.push_back(static_cast<std::uint32_t>(e.numbers.at(0)));
        return masks;
    }
    const std::vector<RecordedEvent>& Events() const { return m_listener.Events(); }
    const std::vector<LONG>& UnitCellAtoms() const { return m_unitCellAtoms; }
    // Both lists are emptied together, otherwise the atom counts would no longer line up with the
    // events.
    void Clear() {
        m_listener.Clear();
        m_unitCellAtoms.clear();
    }

private:
    Listener m_listener;
    std::vector<LONG> m_unitCellAtoms;
};

// Halite built step by step on both sides.
void BuildHalite(ICrystal& crystal) {
    // Receives the accepted or refused answer of each call. Only the HRESULT is asserted here; a
    // test that depends on the result checks the atom count, which is 8 for this structure.
    LONG ok = 0;
    // The 1 before the result selects degrees; with 0 the angles are read as radians. A failing
    // ASSERT leaves only this helper, and the calling test carries on.
    ASSERT_EQ(crystal.SetCell(5.64, 5.64, 5.64, 90, 90, 90, 1, &ok), S_OK);
    com::Bstr group("F m -3 m"), na("Na1"), naType("Na"), cl("Cl1"), clType("Cl");
    ASSERT_EQ(crystal.SetSpaceGroup(group.Get(), &ok), S_OK);
    // Sodium at the origin and chlorine at the cell centre are special positions of F m -3 m with
    // four images each, so two sites give 4 + 4 = 8 unit-cell atoms.
    ASSERT_EQ(crystal.AddAtom(na.Get(), naType.Get(), 0, 0, 0, &ok), S_OK);
    ASSERT_EQ(crystal.AddAtom(cl.Get(), clType.Get(), 0.5, 0.5, 0.5, &ok), S_OK);
}

// Makes the same structure directly in the model class, with the same values in the same order, so
// that the component's numbers can be compared with the model's without going through COM.
void BuildHalite(CCrystal& crystal) {
    crystal.SetCellDegrees(5.64, 5.64, 5.64, 90, 90, 90);
    crystal.SetSpaceGroup("F m -3 m");
    crystal.AddAtomA("Na1", "Na", 0, 0, 0);
    crystal.AddAtomA("Cl1", "Cl", 0.5, 0.5, 0.5);
}

// --- The type description -------------------------------------------------------------------

// The members of ICrystal in interface order with their dispatch identifiers.
const std::vector<Member>& Members() { return MembersOf("ICrystal"); }

// Compares the expected member table with two independent answers of the object: the type
// information, by position, and GetIDsOfNames, by name. Position matters because callers of the
// vtable depend on the order, and late-bound callers depend on the identifiers.
TEST(CrystalClass, TheTypeInformationListsTheMembersInInterfaceOrderWithTheirIdentifiers) {
    ComPtr<ICrystal> crystal = NewCrystal();
    ComPtr<ITypeInfo> typeInfo;
    ASSERT_EQ(crystal->GetTypeInfo(0, LOCALE_USER_DEFAULT, typeInfo.Put()), S_OK);
    const InterfaceInfo* info = nullptr;
    ASSERT_EQ(typeInfo->GetInterfaceInfo(&info), S_OK);
    // Both sizes are asserted before the loop, which uses one index for both lists; a member too
    // few on either side would otherwise read past an end.
    ASSERT_EQ(info->methods.size(), 72u);
    ASSERT_EQ(Members().size(), 72u);
    for (std::size_t i = 0; i < Members().size(); ++i) {
        const Member& m = Members()[i];
        SCOPED_TRACE(m.name);
        EXPECT_EQ(info->methods[i].id, m.id);
        EXPECT_EQ(info->methods[i].name, m.name);
        EXPECT_EQ(info->methods[i].kind, m.kind);
        // GetIDsOfNames takes pointers to writable characters, so the name is converted into a
        // local string that lives until the call is over.
        std::u16string name = com::Utf8ToUtf16(m.name);
        LPOLESTR names[] = {name.data()};
        DISPID id = 0;
        EXPECT_EQ(crystal->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
        EXPECT_EQ(id, m.id);
    }

    // The library's type library has the interface, its events and the marker.
    const auto& library = kerbos::component::KerbosTypeLibrary();
    // A fatal check, because the next line dereferences the result of the same lookup.
    ASSERT_NE(library.FindInterface(IID_ICrystalEvents), nullptr);
    const InterfaceInfo& events = *library.FindInterface(IID_ICrystalEvents);
    EXPECT_EQ(events.name, "_ICrystalEvents");
    // The event interface is not dual: sinks receive the event through IDispatch::Invoke and have
    // no vtable method for it.
    EXPECT_FALSE(events.dual);
    ASSERT_EQ(events.methods.size(), 1u);
    // The identifier is written as a number, so this check does not move along if the named
    // constant is changed.
    EXPECT_EQ(events.methods[0].id, 1);
    EXPECT_EQ(events.methods[0].name, "CrystalChanged");
    EXPECT_NE(library.FindInterface(ICrystal::kIid), nullptr);
    EXPECT_NE(library.FindInterface(IID_ICrystalObject), nullptr);
}

// --- Members by name ------------------------------------------------------------------------

TEST(CrystalClass, MembersWorkThroughIDispatchByName) {
    // All steps run in order on this one crystal, and later rows rely on what earlier ones left.
    // Refused calls are followed by a read that shows the old state: a cell with a = -1 gives 0
    // and GetCell still returns 5.64, an unknown group gives 0 and the number stays 225, and an
    // occupancy of 1.5 leaves 0.5.
    ComPtr<ICrystal> crystal = NewCrystal();
    // Ninety degrees in radians, for the cell calls whose flag is 0.
    const double right = std::numbers::pi / 2;
    // Some expected values, worked out: 0.5 x 5.64 = 2.82. Unit-cell atoms 0 to 3 are the images
    // of Na1, so index 4 is the first chlorine. The U values 0.01, 0.04 and 0.09 have the roots
    // 0.1, 0.2 and 0.3, the ellipsoid's half-axes. Moving Na1 to 1/4 1/4 1/4 gives 8 images, and
    // with 4 of chlorine 12; deleting Cl9 leaves 8. Adding the inversion to P 1 gives -P 1, and
    // body centring then gives -I 1.
    RunSteps(
        *crystal,
        {
            {"Title", kGet, {}, {Variant("Untitled")}},
            {"Title", kPut, {Variant("Rock salt")}, {}},
            {"Title", kGet, {}, {Variant("Rock salt")}},
            {"Formula", kPut, {Variant("NaCl")}, {}},
            {"Formula", kGet, {}, {Variant("NaCl")}},
            {"Comments", kPut, {Variant("a test")}, {}},
            {"Comments", kGet, {}, {Variant("a test")}},
            {"z", kPut, {Long(4)}, {}},
            {"z", kGet, {}, {Long(4)}},
            // The cell, in degrees and radians, and refused.
            {"SetCell",
             {Variant(5.64), Variant(5.64), Variant(5.64), Variant(90.0), Variant(90.0), Variant(90.0), Long(1)},
             {Long(1)}},
            {"SetCell",
             {Variant(-1.0), Variant(5.64), Variant(5.64), Variant(90.0), Variant(90.0), Variant(90.0), Long(1)},
             {Long(0)}},
            {"GetCell",
             {Long(1)},
             {Variant(5.64), Variant(5.64), Variant(5.64), Variant(90.0), Variant(90.0), Variant(90.0)}},
            {"GetCell2", {Long(0)}, {Array({5.64, 5.64, 5.64, right, right, right})}},
            {"SetCell2", {Array({5.64, 5.64, 5.64, right, right, right}), Long(0)}, {Long(1)}},
            {"FractionalToOrthogonal", {Array({0.5, 0.5, 0.5})}, {Array({2.82, 2.82, 2.82})}},
            {"OrthogonalToFractional", {Array({2.82, 0, 0})}, {Array({0.5, 0, 0})}},
            // The space group.
            {"SetSpaceGroup", {Variant("F m -3 m")}, {Long(1)}},
            {"GetHMNumber", {}, {Short(225)}},
            {"GetHallSymbol", {}, {Variant("-F 4 2 3")}},
            {"GetHMSymbol", {Long(0)}, {Variant("F m -3 m")}},
            {"SetSpaceGroup", {Variant("no such group")}, {Long(0)}},
            {"GetHMNumber", {}, {Short(225)}},
            // Atoms: add, read, change, rename, delete.
            {"AddAtom", {Variant("Na1"), Variant("Na"), Variant(0.0), Variant(0.0), Variant(0.0)}, {Long(1)}},
            {"AddAtom", {Variant("Cl1"), Variant("Cl"), Variant(0.5), Variant(0.5), Variant(0.5)}, {Long(1)}},
            {"AddAtom", {Variant("Na1"), Variant("Na"), Variant(0.1), Variant(0.0), Variant(0.0)}, {Long(0)}},
            {"GetNAsymmUnit", {}, {Long(2)}},
            {"GetNUnitCell", {}, {Long(8)}},
            {"GetAtomLabel", {Long(1)}, {Variant("Cl1")}},
            {"GetAtomLabel", {Long(2)}, {Variant("")}},
            {"GetAtomType", {Variant("Cl1")}, {Variant("Cl")}},
            {"GetUnitCellAtomLabel", {Long(7)}, {Variant("Cl1")}},
            {"GetUnitCellAtomFractionalCoords", {Long(4)}, {Array({0.5, 0.5, 0.5})}},
            {"GetUnitCellAtomOrthogonalCoords", {Long(4)}, {Array({2.82, 2.82, 2.82})}},
            {"SetOccupancy", {Variant("Na1"), Variant(0.5)}, {}},
            {"SetOccupancy", {Variant("Na1"), Variant(1.5)}, {}},
            {"GetOccupancy", {Variant("Na1")}, {Variant(0.5)}},
            {"GetOccupancy", {Variant("nobody")}, {Variant(-1.0)}},
            {"SetUiso", {Variant("Na1"), Variant(0.02)}, {}},
            {"GetUiso", {Variant("Na1")}, {Variant(0.02)}},
            {"SetUaniso", {Variant("Cl1"), Array({0.01, 0.02, 0.03, 0.004, 0.005, 0.006})}, {}},
            {"GetUaniso2",
             {Variant("Cl1")},
             {Variant(0.01), Variant(0.02), Variant(0.03), Variant(0.004), Variant(0.005), Variant(0.006)}},
            {"SetUaniso2",
             {Variant("Cl1"), Variant(0.01), Variant(0.04), Variant(0.09), Variant(0.0), Variant(0.0), Variant(0.0)},
             {}},
            {"GetUaniso", {Variant("Cl1")}, {Array({0.01, 0.04, 0.09, 0, 0, 0})}},
            {"SetUtype", {Variant("Cl1"), Long(QzUTypeUaniso)}, {}},
            {"GetUtype", {Variant("Cl1")}, {Long(QzUTypeUaniso)}},
            {"GetUnitCellAtomUAniso", {Long(4)}, {Array({0.01, 0.04, 0.09, 0, 0, 0})}},
            {"GetUnitCellTDPEllipsoid", {Long(4)}, {Array({0.1, 0.2, 0.3}), Array({1, 0, 0, 0, 1, 0, 0, 0, 1})}},
            {"SetAtomType", {Variant("Cl1"), Variant("Br")}, {}},
            {"GetAtomType", {Variant("Cl1")}, {Variant("Br")}},
            {"SetCoords", {Variant("Na1"), Variant(0.25), Variant(0.25), Variant(0.25)}, {}},
            {"GetCoords", {Variant("Na1")}, {Variant(0.25), Variant(0.25), Variant(0.25)}},
            // The unit cell follows coordinates at once (Fm-3m: 8 images of a site at 1/4).
            {"GetNUnitCell", {}, {Long(12)}},
            {"SetAtomLabel", {Variant("Cl1"), Variant("Cl9")}, {}},
            {"GetAtomLabel", {Long(1)}, {Variant("Cl9")}},
            {"SetAtomDisplayProperties", {Variant("Na1"), Long(0x0000FF), Variant(1.3), Long('x'), Variant(0.9)}, {}},
            {"GetAtomDisplayProperties", {Variant("Na1")}, {Long(0x0000FF), Variant(1.3), Long('x'), Variant(0.9)}},
            {"SetAtomDiffractionProperties",
             {Variant("Na1"), Array({1, 2, 3, 4, 5, 6, 7, 8, 9}), Variant(3.63), Variant(0.0)},
             {}},
            {"GetAtomDiffractionProperties",
             {Variant("Na1")},
             {Array({1, 2, 3, 4, 5, 6, 7, 8, 9}), Variant(3.63), Variant(0.0)}},
            {"DeleteAtom", {Variant("Cl9")}, {}},
            {"GetNAsymmUnit", {}, {Long(1)}},
            {"GetNUnitCell", {}, {Long(8)}},
            // Symmetry by generators and lattice types.
            {"SetSpaceGroup", {Variant("P 1")}, {Long(1)}},
            {"AddGeneratorSeitz", {Array({-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0})}, {Long(1)}},
            {"GetHallSymbol", {}, {Variant("-P 1")}},
            {"SetLatticeType", {Long(QzLatticeTypeI)}, {Long(1)}},
            {"GetHallSymbol", {}, {Variant("-I 1")}},
            {"SetLatticeType", {Long(9)}, {Long(0)}},
            {"SetHMNumber", {Short(221)}, {Long(1)}},
            {"GetHMSymbol", {Long(0)}, {Variant("P m -3 m")}},
            // Texts kept for the host, the version, an editor that needs no dialog.
            {"szRegistryKey", kGet, {}, {Variant("SOFTWARE\\Farrowdale\\quarzel\\Settings")}},
            {"szRegistryKey", kPut, {Variant("Software\\Mine")}, {}},
            {"szRegistryKey", kGet, {}, {Variant("Software\\Mine")}},
            {"szHelpFilePath", kGet, {}, {Variant("")}},
            {"szHelpFilePath", kPut, {Variant("/usr/share/help/kerbos")}, {}},
            {"szHelpFilePath", kGet, {}, {Variant("/usr/share/help/kerbos")}},
            {"GetVersion", {}, {Variant("2.0.1.2")}},
            {"DoAtomEditDialog", {Variant("nobody")}, {Long(2)}},
            {"SuspendEvents", kGet, {}, {Long(0)}},
            {"Empty", {}, {}},
            {"Title", kGet, {}, {Variant("Untitled")}},
            {"GetNAsymmUnit", {}, {Long(0)}},
            {"GetHMNumber", {}, {Short(1)}},
        });
}

// The label argument goes in as the wanted label and comes back as the one the site has after the
// call. A refused rename still returns S_OK, so the returned text is how a caller learns of it.
TEST(CrystalClass, SetAtomLabelThroughTheVtableGivesBackTheLabelTheSiteCarries) {
    ComPtr<ICrystal> crystal = NewCrystal();
    LONG ok = 0;
    com::Bstr fe("Fe"), empty("");
    // With an empty label the crystal names the site itself from the type and a number. The two
    // sites become Fe1 and Fe2, which the cases below rely on.
    ASSERT_EQ(crystal->AddAtom(empty.Get(), fe.Get(), 0, 0, 0, &ok), S_OK);
    ASSERT_EQ(crystal->AddAtom(empty.Get(), fe.Get(), 0.5, 0, 0, &ok), S_OK);
    struct Case {
        const char* from;
        const char* to;
        const char* result;
    };
    // The cases build on each other. Fe1 becomes Fe7. Fe7 cannot become Fe2, which the second site
    // has, and keeps its label; an empty label is refused in the same way. No site is called Fe9,
    // so that call gives back an empty text.
    for (const Case& c :
         {Case{"Fe1", "Fe7", "Fe7"}, Case{"Fe7", "Fe2", "Fe7"}, Case{"Fe7", "", "Fe7"}, Case{"Fe9", "Fe3", ""}}) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        com::Bstr from(c.from);
        // A plain BSTR, because the call may free the string it is given and put another in its
        // place. Whatever is there afterwards belongs to the caller and is freed once, after the
        // comparison.
        BSTR label = com::BstrFromUtf8(c.to);
        ASSERT_EQ(crystal->SetAtomLabel(from.Get(), &label), S_OK);
        EXPECT_EQ(com::Utf8FromBstr(label), c.result);
        SysFreeString(label);
    }
}

// --- Failures -------------------------------------------------------------------------------

TEST(CrystalClass, BadArgumentsFailWithAMessage) {
    ComPtr<ICrystal> crystal = NewCrystal();
    // Halite has 8 unit-cell atoms, so the valid indices are 0 to 7. The rows try 8, the first one
    // past the end, as well as -1 and 100.
    BuildHalite(*crystal);
    // A live COM object of the wrong class: it answers IUnknown, so the puts of Cell and Symmetry
    // have to find out what kind of object they were given.
    Variant unknown(static_cast<IUnknown*>(crystal.Get()));
    // Each row gives the member, the kind of call, the arguments, and the expected code and
    // message. The two Seitz rows reach the same message by different routes: the first has twelve
    // numbers but ends in NaN, the second has only nine, a bare rotation without the translation
    // column. The text in place of an array shows that strings of numbers are not parsed.
    ExpectRefusals(
        *crystal,
        {
            {"Cell",
             kPut,
             {unknown},
             E_INVALIDARG,
             "put Cell needs a Cell object of the kerbos library (class Kerbos.Cell)"},
            {"Symmetry",
             kPut,
             {unknown},
             E_INVALIDARG,
             "put Symmetry needs a Symmetry object of the kerbos library (class Kerbos.Symmetry)"},
            {"SetCell2",
             kMethod,
             {Array({5, 5, 5, 90, 90}), Long(1)},
             E_INVALIDARG,
             "SetCell2 needs an array of 6 numbers (a, b, c, alpha, beta, gamma); it was given 5"},
            {"SetCell2",
             kMethod,
             {Variant("5 5 5 90 90 90"), Long(1)},
             E_INVALIDARG,
             "SetCell2 needs an array of 6 numbers (a, b, c, alpha, beta, gamma); it was given no numeric array"},
            {"SetUaniso",
             kMethod,
             {Variant("Na1"), Array({0.01})},
             E_INVALIDARG,
             "SetUaniso needs an array of 6 numbers (U11, U22, U33, U12, U13, U23); it was given 1"},
            {"FractionalToOrthogonal",
             kMethod,
             {Array({0.5, 0.5})},
             E_INVALIDARG,
             "FractionalToOrthogonal needs an array of 3 numbers (x, y, z); it was given 2"},
            {"AddGeneratorSeitz",
             kMethod,
             {Array({-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, kNaN})},
             E_INVALIDARG,
             "AddGeneratorSeitz needs the rows of a Seitz matrix: 12 or 16 finite numbers of magnitude at most 1000"},
            {"AddGeneratorSeitz",
             kMethod,
             {Array({1, 0, 0, 0, 1, 0, 0, 0, 1})},
             E_INVALIDARG,
             "AddGeneratorSeitz needs the rows of a Seitz matrix: 12 or 16 finite numbers of magnitude at most 1000"},
            {"SetAtomDiffractionProperties",
             kMethod,
             {Variant("Na1"), Array({1, 2, 3}), Variant(0.0), Variant(0.0)},
             E_INVALIDARG,
             "SetAtomDiffractionProperties needs an array of 9 numbers (the X-ray form-factor coefficients a1, b1, a2, "
             "b2, a3, b3, a4, b4, c); it was given 3"},
            {"GetUnitCellAtomBetas",
             kMethod,
             {Long(8)},
             E_INVALIDARG,
             "There is no unit-cell atom 8: the unit cell has 8 atoms"},
            {"GetUnitCellAtomFractionalCoords",
             kMethod,
             {Long(-1)},
             E_INVALIDARG,
             "There is no unit-cell atom -1: the unit cell has 8 atoms"},
            {"GetUnitCellTDPEllipsoid",
             kMethod,
             {Long(100)},
             E_INVALIDARG,
             "There is no unit-cell atom 100: the unit cell has 8 atoms"},
            {"GetAtomDisplayProperties",
             kMethod,
             {Variant("Xx1")},
             E_INVALIDARG,
             "No atom of the asymmetric unit is labelled \"Xx1\""},
            {"GetAtomDiffractionProperties",
             kMethod,
             {Variant("Xx1")},
             E_INVALIDARG,
             "No atom of the asymmetric unit is labelled \"Xx1\""},
        });
    // Through the vtable the same code, and an error object for the caller.
    Variant coords;
    // A direct call has no exception structure to carry the message, as Invoke does, so the text
    // has to arrive through the error object.
    EXPECT_EQ(crystal->GetUnitCellAtomFractionalCoords(100, &coords), E_INVALIDARG);
    // The output stays empty on failure, so a caller has nothing to free and cannot take a
    // leftover for coordinates.
    EXPECT_EQ(coords.vt, VT_EMPTY);
    // Read straight after the failing call, because a later call may replace or clear the error
    // object.
    EXPECT_EQ(com::TakeErrorDescription(E_FAIL), "There is no unit-cell atom 100: the unit cell has 8 atoms");
    ExpectErrorInfoFor<ICrystal>(*crystal, IID_IVexaCrystal);
    // The failures changed nothing.
    LONG n = 0;
    // One count at the end covers all the refusals above: had any of them altered the sites, the
    // cell or the symmetry halfway, the 8 atoms would probably not have survived.
    crystal->GetNUnitCell(&n);
    EXPECT_EQ(n, 8);
}

// --- Structure factors ----------------------------------------------------------------------

// --- Model atoms ----------------------------------------------------------------------------

TEST(CrystalClass, GetModelAtomsGivesTheUnitCellAtomsInOrthogonalCoordinates) {
    // Walks the atom collection and the crystal's own unit cell side by side. The two must use the
    // same index for the same atom, so labels and positions are compared at each i.
    ComPtr<ICrystal> crystal = NewCrystal();
    BuildHalite(*crystal);
    IUnknown* unknown = nullptr;
    ASSERT_EQ(crystal->GetModelAtoms(&unknown), S_OK);
    ASSERT_NE(unknown, nullptr);
    ComPtr<IModelAtoms> atoms;
    ASSERT_EQ(unknown->QueryInterface(IModelAtoms::kIid, atoms.PutVoid()), S_OK);
    // GetModelAtoms hands over a reference that the caller owns. It is given back here, after the
    // query, because atoms now holds a reference of its own that keeps the collection alive.
    unknown->Release();
    LONG count = 0, unitCell = 0;
    ASSERT_EQ(atoms->GetNAtoms(&count), S_OK);
    ASSERT_EQ(crystal->GetNUnitCell(&unitCell), S_OK);
    EXPECT_EQ(unitCell, 8);
    // Fatal, since the loop uses the collection's count to index the crystal, where an index past
    // the end is an error.
    ASSERT_EQ(count, unitCell);
    for (LONG i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        ComPtr<IUnknown> atomUnknown;
        ASSERT_EQ(atoms->GetAtom(i, atomUnknown.Put()), S_OK);
        ComPtr<IModelAtom> atom;
        ASSERT_EQ(atomUnknown.As(atom), S_OK);
        // Both texts are returned as strings owned by the caller, so each is freed after the
        // comparison.
        BSTR label = nullptr, expected = nullptr;
        ASSERT_EQ(atom->get_label(&label), S_OK);
        ASSERT_EQ(crystal->GetUnitCellAtomLabel(i, &expected), S_OK);
        EXPECT_EQ(com::Utf8FromBstr(label), com::Utf8FromBstr(expected));
        SysFreeString(label);
        SysFreeString(expected);
        Variant position, orthogonal;
        ASSERT_EQ(atom->GetPosition(&position), S_OK);
        ASSERT_EQ(crystal->GetUnitCellAtomOrthogonalCoords(i, &orthogonal), S_OK);
        const std::vector<double> p = Numbers(position), o = Numbers(orthogonal);
        // The sizes are asserted before the coordinates are indexed; an output without three
        // numbers stops the test here.
        ASSERT_EQ(p.size(), 3u);
        ASSERT_EQ(o.size(), 3u);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[static_cast<std::size_t>(k)], o[static_cast<std::size_t>(k)], 1e-9);
    }
    // The metric turns those positions back into fractional coordinates: a cubic cell of 5.64.
    Variant metric;
    ASSERT_EQ(atoms->get_Metric(&metric), S_OK);
    const std::vector<double> m = Numbers(metric);
    ASSERT_EQ(m.size(), 9u);
    // In a 3 x 3 matrix stored as nine numbers the diagonal lies at 0, 4 and 8, the multiples of
    // 4. Each diagonal value is 1 / 5.64, about 0.1773, which takes 2.82 back to 0.5. The others
    // are zero because the axes are at right angles.
    for (std::size_t k = 0; k < 9; ++k) EXPECT_NEAR(m[k], k % 4 == 0 ? 1.0 / 5.64 : 0.0, 1e-12) << k;
}

// Checks the numbers twice: first against a model built by the same steps, which shows that the
// component passes indices and flags on unchanged, then against values that follow from the
// geometry, which would expose a mistake common to both.
TEST(CrystalClass, StructureFactorsAreThoseOfTheModel) {
    struct Reflection {
        LONG h, k, l;
    };
    // The set mixes reflections that F-centring allows (1 1 1, 2 0 0, 0 0 0) with ones it
    // extinguishes (1 0 0, 1 2 3, -2 1 4). The negative index checks that signs survive the call
    // by name.
    const std::vector<Reflection> reflections = {{1, 1, 1}, {2, 0, 0}, {1, 0, 0}, {1, 2, 3}, {-2, 1, 4}, {0, 0, 0}};
    ComPtr<ICrystal> halite = NewCrystal();
    BuildHalite(*halite);
    CCrystal haliteModel;
    BuildHalite(haliteModel);

    // A site off every special position in P 1 has a phase of its own.
    ComPtr<ICrystal> oblique = NewCrystal();
    // Starts in P 1, the group of a new crystal, so the single site has no images and no centre of
    // inversion to cancel its imaginary part.
    CCrystal obliqueModel;
    LONG ok = 0;
    com::Bstr label("Fe1"), type("Fe");
    oblique->SetCell(4.1, 5.2, 6.3, 80, 95, 105, 1, &ok);
    oblique->AddAtom(label.Get(), type.Get(), 0.1, 0.2, 0.3, &ok);
    obliqueModel.SetCellDegrees(4.1, 5.2, 6.3, 80, 95, 105);
    obliqueModel.AddAtomA("Fe1", "Fe", 0.1, 0.2, 0.3);

    struct Pair {
        ICrystal* object;
        const CCrystal* model;
        const char* name;
    };
    // The pairs hold plain pointers. The crystals and models they point to are locals of the test
    // and outlive the loop.
    for (const Pair& pair : {Pair{halite.Get(), &haliteModel, "halite"}, Pair{oblique.Get(), &obliqueModel, "P 1"}}) {
        for (const Reflection& r : reflections) {
            // Runs each reflection with the flag set and cleared, since X-rays and neutrons use
            // different scattering values.
            for (const LONG xray : {1, 0}) {
                SCOPED_TRACE(std::string(pair.name) + " " + std::to_string(r.h) + " " + std::to_string(r.k) + " " +
                             std::to_string(r.l) + (xray ? " X-rays" : " neutrons"));
                const std::complex<double> expected = pair.model->StructureFactor(r.h, r.k, r.l, xray, 1.5406);
                // The two results are output arguments of the member; by name they come back in
                // outputs, the real part first and the imaginary part second.
                const Outcome outcome = InvokeByName(*pair.object, "StructureFactor", kMethod,
                                                     {Long(r.h), Long(r.k), Long(r.l), Long(xray), Variant(1.5406)});
                ASSERT_EQ(outcome.hr, S_OK) << outcome.description;
                ASSERT_EQ(outcome.outputs.size(), 2u);
                // EXPECT_DOUBLE_EQ allows a difference of four units in the last place only. That
                // is fair here because both sides are expected to run the same calculation on the
                // same input.
                EXPECT_DOUBLE_EQ(outcome.outputs[0].dblVal, expected.real());
                EXPECT_DOUBLE_EQ(outcome.outputs[1].dblVal, expected.imag());
            }
        }
    }
    // What the numbers mean: F-centring extinguishes 1 0 0, 2 0 0 adds the two sites, 1 1 1
    // subtracts them, and a site in P 1 gives F = |F| exp(2 pi i (hx + ky + lz)).
    const auto f = [&](ICrystal& c, LONG h, LONG k, LONG l) {
        // The call's result is checked with EXPECT because the lambda returns a value. The zeros
        // are what the caller gets if the call fails without writing.
        double fr = 0, fi = 0;
        EXPECT_EQ(c.StructureFactor(h, k, l, 1, 1.5406, &fr, &fi), S_OK);
        return std::complex<double>(fr, fi);
    };
    // For 1 0 0 the four centring translations have the phases 1, 1, -1 and -1, so each site's
    // images cancel whatever the atom is.
    EXPECT_NEAR(std::abs(f(*halite, 1, 0, 0)), 0.0, 1e-9);
    // Chlorine at 1/2 1/2 1/2 has the phase exp(2 pi i x 1) = 1, so it adds to sodium. Four
    // chlorine atoms of 17 electrons can give at most about 68 by themselves, so a larger value
    // shows that sodium is added.
    EXPECT_GT(f(*halite, 2, 0, 0).real(), 4 * 17.0);
    // Here h + k + l = 3 gives chlorine the phase exp(2 pi i x 1.5) = -1. It scatters more
    // strongly than sodium, so the difference is negative.
    EXPECT_LT(f(*halite, 1, 1, 1).real(), 0.0);
    const std::complex<double> f123 = f(*oblique, 1, 2, 3);
    // With a single site the phase of F is the phase of that site: 1 x 0.1 + 2 x 0.2 + 3 x 0.3 =
    // 1.4 turns. std::arg returns values between -pi and pi, so the remainder brings 1.4 turns
    // down to 0.4, which is 0.8 pi.
    EXPECT_NEAR(std::arg(f123), std::remainder(2 * std::numbers::pi * (0.1 + 0.4 + 0.9), 2 * std::numbers::pi), 1e-9);
}

// --- Events ---------------------------------------------------------------------------------

TEST(CrystalClass, EachMaintainedChangeRaisesOneEventWithTheModelsBits) {
    ComPtr<ICrystal> crystal = NewCrystal();
    CrystalListener listener(*crystal);
    // COM compares objects by their IUnknown pointer only; another interface of the same object
    // may have another address. The event's source is therefore compared with the pointer queried
    // here.
    ComPtr<IUnknown> identity;
    ASSERT_EQ(crystal.As(identity), S_OK);
    struct Case {
        const char* member;
        InvokeKind kind;
        Values in;
        std::vector<std::uint32_t> masks;
    };
    // The rows run in order on one crystal: Si1 is added, refused as a duplicate, moved, retyped
    // and renamed, and the later rows address it as Ge1. An empty mask list means that no event at
    // all may come, as for the cell with a = 0. Empty must raise its three bits in one event, not
    // in three.
    const std::vector<Case> cases = {
        {"SetCell",
         kMethod,
         {Variant(4.0), Variant(5.0), Variant(6.0), Variant(90.0), Variant(90.0), Variant(90.0), Long(1)},
         {kCell}},
        {"SetCell",
         kMethod,
         {Variant(0.0), Variant(5.0), Variant(6.0), Variant(90.0), Variant(90.0), Variant(90.0), Long(1)},
         {}},
        {"SetSpaceGroup", kMethod, {Variant("P 21/c")}, {kSymmetry}},
        {"SetSpaceGroup", kMethod, {Variant("Q 99")}, {}},
        {"AddAtom", kMethod, {Variant("Si1"), Variant("Si"), Variant(0.1), Variant(0.2), Variant(0.3)}, {kAtoms}},
        {"AddAtom", kMethod, {Variant("Si1"), Variant("Si"), Variant(0.1), Variant(0.2), Variant(0.3)}, {}},
        // Operations the model only marks are maintained at once, and raise their event.
        {"SetCoords", kMethod, {Variant("Si1"), Variant(0.0), Variant(0.0), Variant(0.0)}, {kAtoms}},
        {"SetAtomType", kMethod, {Variant("Si1"), Variant("Ge")}, {kAtoms}},
        {"SetAtomLabel", kMethod, {Variant("Si1"), Variant("Ge1")}, {kAtoms}},
        // Several changes of one site: one event.
        {"SetAtomDisplayProperties",
         kMethod,
         {Variant("Ge1"), Long(0xFF00), Variant(1.2), Long('x'), Variant(0.7)},
         {kAtoms}},
        {"SetAtomDiffractionProperties",
         kMethod,
         {Variant("Ge1"), Array({1, 2, 3, 4, 5, 6, 7, 8, 9}), Variant(8.2), Variant(0.0)},
         {kAtoms}},
        // Texts and reads change no model bits.
        {"Title", kPut, {Variant("quiet")}, {}},
        {"z", kPut, {Long(2)}, {}},
        {"GetNUnitCell", kMethod, {}, {}},
        {"Empty", kMethod, {}, {kCell | kSymmetry | kAtoms}},
        {"AddGeneratorSeitz", kMethod, {Array({-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1})}, {kSymmetry}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        // Clears what earlier rows raised, so each comparison covers the events of one call only.
        listener.Clear();
        const Outcome outcome = InvokeByName(*crystal, c.member, c.kind, c.in);
        // Holds for the refused rows as well: a refusal is reported in the result value and not as
        // a failing HRESULT.
        EXPECT_EQ(outcome.hr, S_OK) << outcome.description;
        // Comparing the whole list checks the number of events together with their bits, so a
        // second event with the same mask would fail too.
        EXPECT_EQ(listener.Masks(), c.masks);
        for (const RecordedEvent& e : listener.Events()) EXPECT_EQ(e.source, identity.Get());
    }
}

TEST(CrystalClass, ASinkAskingDuringTheEventSeesTheMaintainedUnitCell) {
    ComPtr<ICrystal> crystal = NewCrystal();
    LONG ok = 0;
    com::Bstr group("P -1"), label("O1"), type("O");
    // Set before the listener connects, so the symmetry event is not among the two expected below.
    crystal->SetSpaceGroup(group.Get(), &ok);
    CrystalListener listener(*crystal);
    crystal->AddAtom(label.Get(), type.Get(), 0.1, 0.2, 0.3, &ok);
    crystal->SetCoords(label.Get(), 0.5, 0.5, 0.5);  // a centre of inversion: one image
    ASSERT_EQ(listener.Events().size(), 2u);
    // Under P -1 the site at 0.1 0.2 0.3 has a second image at 0.9 0.8 0.7, hence 2. At 1/2 1/2
    // 1/2 the inversion maps it onto itself, hence 1. A sink called before the unit cell was
    // brought up to date would see the earlier counts.
    EXPECT_EQ(listener.UnitCellAtoms(), (std::vector<LONG>{2, 1}));
}

TEST(CrystalClass, SuspendedEventsAccumulateTheirMasksIntoTheNextEvent) {
    ComPtr<ICrystal> crystal = NewCrystal();
    CrystalListener listener(*crystal);
    LONG ok = 0;
    com::Bstr label("C1"), type("C"), group("P 1 21 1");
    // While this is set, changes still take effect but their bits are collected instead of sent.
    ASSERT_EQ(crystal->put_SuspendEvents(1), S_OK);
    LONG suspended = 0;
    crystal->get_SuspendEvents(&suspended);
    EXPECT_EQ(suspended, 1);
    crystal->SetCell(3, 4, 5, 90, 100, 90, 1, &ok);
    crystal->AddAtom(label.Get(), type.Get(), 0.1, 0.2, 0.3, &ok);
    EXPECT_TRUE(listener.Masks().empty());
    ASSERT_EQ(crystal->put_SuspendEvents(0), S_OK);
    EXPECT_TRUE(listener.Masks().empty()) << "lifting the hold raises nothing by itself";
    // The first change after the hold carries its own symmetry bit together with the held cell and
    // atom bits, in a single event.
    crystal->SetSpaceGroup(group.Get(), &ok);
    EXPECT_EQ(listener.Masks(), (std::vector<std::uint32_t>{kCell | kAtoms | kSymmetry}));
    // What was held went with that event; the next carries its own bits only.
    crystal->SetCoords(label.Get(), 0.2, 0.2, 0.2);
    // The listener was not cleared, so the list holds the combined event first and then the new
    // one, which has the atom bit alone.
    EXPECT_EQ(listener.Masks(), (std::vector<std::uint32_t>{kCell | kAtoms | kSymmetry, kAtoms}));

    // Through IDispatch alike.
    listener.Clear();
    // Any check for exactly 1 would fail here: -1, the usual COM value for true, has to suspend
    // events as well.
    ASSERT_EQ(InvokeByName(*crystal, "SuspendEvents", kPut, {Long(-1)}).hr, S_OK);
    crystal->SetCell(3, 4, 6, 90, 100, 90, 1, &ok);
    EXPECT_TRUE(listener.Masks().empty());
    ASSERT_EQ(InvokeByName(*crystal, "SuspendEvents", kPut, {Long(0)}).hr, S_OK);
    // Deleting the atom supplies the event that takes the held cell bit along.
    crystal->DeleteAtom(label.Get());
    EXPECT_EQ(listener.Masks(), (std::vector<std::uint32_t>{kCell | kAtoms}));
}

TEST(CrystalClass, TheConnectionPointIsTheOneOfCrystalEventsOnly) {
    ComPtr<ICrystal> crystal = NewCrystal();
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(crystal.As(container), S_OK);
    ComPtr<IConnectionPoint> point;
    // The crystal has no connection point for this interface. The pointer stays empty and is used
    // again for the lookup that must succeed.
    EXPECT_EQ(container->FindConnectionPoint(IID_IVexaCrystal, point.Put()), CONNECT_E_NOCONNECTION);
    ASSERT_EQ(container->FindConnectionPoint(IID_ICrystalEvents, point.Put()), S_OK);
    IID iid{};
    point->GetConnectionInterface(&iid);
    EXPECT_EQ(iid, IID_ICrystalEvents);
    // A sink that does not answer the events interface cannot connect.
    std::uint32_t cookie = 0;
    // The crystal itself serves as the unsuitable sink: a valid COM object that does not answer
    // ICrystalEvents.
    EXPECT_EQ(point->Advise(crystal.Get(), &cookie), CONNECT_E_CANNOTCONNECT);
}

// --- Aggregation, identity and the model ---------------------------------------------------

// An outer object that aggregates a Crystal and answers ICrystal and its events through it.
using Outer = AggregatingOuter<ICrystal, kerbos::component::CreateCrystal>;

TEST(CrystalClass, AnAggregatedCrystalAnswersForItsOuterObject) {
    // Counts the library's live objects before anything is created. The inner block ends first, so
    // its smart pointers and the listener let go of the objects before the count is compared.
    const long before = Module().Count();
    {
        ComPtr<IUnknown> outer;
        ASSERT_EQ(com::CreateObject<Outer>(nullptr, IID_IUnknown, outer.PutVoid()), S_OK);
        ComPtr<ICrystal> crystal;
        ASSERT_EQ(outer->QueryInterface(ICrystal::kIid, crystal.PutVoid()), S_OK);
        // The inner's interfaces answer the outer's identity and interfaces.
        ComPtr<IUnknown> identity;
        // COM requires that every interface of an aggregate leads to the same IUnknown, so a query
        // on the inner crystal's interface has to return the outer object's pointer.
        ASSERT_EQ(crystal->QueryInterface(IID_IUnknown, identity.PutVoid()), S_OK);
        EXPECT_EQ(identity.Get(), outer.Get());
        ComPtr<ISupportErrorInfo> outerOnly;
        ASSERT_EQ(crystal->QueryInterface(IID_ISupportErrorInfo, outerOnly.PutVoid()), S_OK);
        EXPECT_EQ(outerOnly->InterfaceSupportsErrorInfo(ICrystal::kIid), S_FALSE);  // the outer's answer
        // Events name the outer object, and work through the outer's container.
        CrystalListener listener(*outer);
        LONG ok = 0;
        com::Bstr label("K1"), type("K");
        crystal->AddAtom(label.Get(), type.Get(), 0, 0, 0, &ok);
        ASSERT_EQ(listener.Events().size(), 1u);
        // A sink compares the source with the object it knows, which is the outer one; the inner
        // crystal must not show itself in its events.
        EXPECT_EQ(listener.Events()[0].source, outer.Get());
        EXPECT_EQ(listener.UnitCellAtoms().at(0), 1);
    }
    // An equal count shows that the outer object and its inner crystal are both gone. A reference
    // cycle between them would leave the count higher.
    EXPECT_EQ(Module().Count(), before);

    // Aggregation hands out the inner unknown only.
    ExpectAggregationGivesTheInnerUnknownOnly<ICrystal, kerbos::component::CreateCrystal>();
}

TEST(CrystalClass, BothCrystalClassesGiveTheLibraryTheirModel) {
    ComPtr<ICrystal> crystal = NewCrystal();
    BuildHalite(*crystal);
    ComPtr<kerbos::component::ICrystalModelAccess> access;
    ASSERT_EQ(crystal->QueryInterface(kerbos::component::ICrystalModelAccess::kIid, access.PutVoid()), S_OK);
    // A plain pointer without a reference of its own: the model belongs to the crystal, so it is
    // used only while access and crystal are held.
    CCrystal* model = access->CrystalModel();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetNUnitCell(), 8);
    EXPECT_EQ(model->GetSymmetry().GetHMNumber(), 225);
    ComPtr<IUnknown> marker;
    EXPECT_EQ(crystal->QueryInterface(IID_ICrystalObject, marker.PutVoid()), S_OK);

    // VexaCrystal: the model with its deferred maintenance done, no events.
    ComPtr<IVexaCrystal> vexa;
    ASSERT_EQ(kerbos::component::CreateVexaCrystal(nullptr, IVexaCrystal::kIid, vexa.PutVoid()), S_OK);
    LONG index = -1;
    vexa->AddAsymmUnitAtom(14, 0.1, 0.2, 0.3, 1.0, &index);
    vexa->AddAsymmUnitAtom(8, 0.3, 0.2, 0.1, 1.0, &index);
    ComPtr<kerbos::component::ICrystalModelAccess> vexaAccess;
    ASSERT_EQ(vexa->QueryInterface(kerbos::component::ICrystalModelAccess::kIid, vexaAccess.PutVoid()), S_OK);
    // Two sites in the starting group P 1 have one image each, which makes 2. The atoms were added
    // without asking for the unit cell, so the access itself has to bring it up to date.
    EXPECT_EQ(vexaAccess->CrystalModel()->GetNUnitCell(), 2);
    ComPtr<IConnectionPointContainer> none;
    EXPECT_EQ(vexa->QueryInterface(IID_IConnectionPointContainer, none.PutVoid()), E_NOINTERFACE);
}

// --- Through the component runtime ----------------------------------------------------------

class CrystalHost : public KerbosHost {};

TEST_F(CrystalHost, CreatedByClassIdentifierOrProgrammaticIdentifier) {
    CLSID clsid{};
    // Looks the name up in the registry that the fixture prepared. The name with a version and the
    // one without must both lead to the same class.
    ASSERT_EQ(com::ClsidFromProgId("Kerbos.Crystal", clsid), S_OK) << com::LastLoaderError();
    EXPECT_EQ(clsid, CLSID_Crystal);
    ASSERT_EQ(com::ClsidFromProgId("Kerbos.Crystal.1", clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_Crystal);
    ComPtr<ICrystal> crystal;
    // Goes through the registered class identifier and the class factory, whereas NewCrystal calls
    // the creator function directly.
    ASSERT_EQ(CoCreateInstance(CLSID_Crystal, nullptr, CLSCTX_INPROC_SERVER, ICrystal::kIid, crystal.PutVoid()), S_OK)
        << com::LastLoaderError();
    CrystalListener listener(*crystal);
    RunSteps(
        *crystal,
        {
            {"SetSpaceGroup", kMethod, {Variant("I m -3 m")}, {Long(1)}},
            {"AddAtom", kMethod, {Variant("Fe1"), Variant("Fe"), Variant(0.0), Variant(0.0), Variant(0.0)}, {Long(1)}},
            {"GetNUnitCell", kMethod, {}, {Long(2)}},
        });
    // Body centring gives the iron at the origin a second image, hence the 2 above. The two
    // changes raise one event each, and reading the count raises none.
    EXPECT_EQ(listener.Masks(), (std::vector<std::uint32_t>{kSymmetry, kAtoms}));
}

TEST_F(CrystalHost, ImportsACifFileThroughTheRegisteredFormats) {
    const std::string path = SharedCif("halite-NaCl-Fm-3m-cod9008678.cif");
    // The sample files may be absent from a checkout, so the test is skipped in that case and does
    // not fail.
    if (path.empty()) GTEST_SKIP() << "shared CIF files not present";
    // Held as IDispatch only, as a scripting host would hold it, so everything below has to work
    // by name.
    ComPtr<IDispatch> crystal;
    ASSERT_EQ(CoCreateInstance(CLSID_Crystal, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, crystal.PutVoid()), S_OK)
        << com::LastLoaderError();
    CrystalListener listener(*crystal);
    RunSteps(*crystal, {
                           {"Import", kMethod, {Variant(path.c_str())}, {Long(1)}},
                           {"GetHMNumber", kMethod, {}, {Short(225)}},
                           {"GetNAsymmUnit", kMethod, {}, {Long(2)}},
                           {"GetNUnitCell", kMethod, {}, {Long(8)}},
                       });
    // One structure, one event.
    ASSERT_EQ(listener.Masks().size(), 1u);
    // The mask is cut down to the three known bits before comparing, so the import may set further
    // bits without failing the test.
    EXPECT_EQ(listener.Masks()[0] & (kCell | kSymmetry | kAtoms), kCell | kSymmetry | kAtoms);

    // The same file is read straight into a model, without the component or the registered
    // formats, and serves as the reference for the structure factors.
    CCrystal model;
    ASSERT_EQ(kerbos::cif::ImportCif(path, model), 1);
    // All three reflections have indices that are all even or all odd, so F-centring does not
    // extinguish them and the comparison is not one of zeros.
    for (const auto& [h, k, l] : {std::tuple{2, 0, 0}, std::tuple{1, 1, 1}, std::tuple{2, 2, 0}}) {
        const std::complex<double> expected = model.StructureFactor(h, k, l, 1, 1.5406);
        const Outcome outcome = InvokeByName(*crystal, "StructureFactor", kMethod,
                                             {Long(h), Long(k), Long(l), Long(1), Variant(1.5406)});
        ASSERT_EQ(outcome.hr, S_OK) << outcome.description;
        EXPECT_NEAR(outcome.outputs[0].dblVal, expected.real(), 1e-9) << h << k << l;
        EXPECT_NEAR(outcome.outputs[1].dblVal, expected.imag(), 1e-9) << h << k << l;
    }
    // The streamed text is evaluated only when the check fails, that is when there is at least one
    // notice, so front() is not called on an empty list.
    EXPECT_TRUE(m_notices.empty()) << m_notices.front();
}

}  // namespace
