// The seven classes of the structure model (ModelAtom, ModelAtoms, ModelBond, ModelBonds,
// Replication, CrystalModel, ModelView): their type descriptions, their members through the
// vtable and by name through IDispatch, their edge cases, the events with their masks, the
// objects a CrystalModel and a ModelView hand out for queries, and creation by class identifier.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kerbos/component/creators.h"
#include "kerbos/component/crystalmodelclass.h"
#include "kerbos/component/modelviewclass.h"
#include "kerbos/core/librarymessage.h"
#include "kerbos/icell.h"
#include "kerbos/icrystal.h"
#include "kerbos/icrystalmodel.h"
#include "kerbos/imodelatom.h"
#include "kerbos/imodelatoms.h"
#include "kerbos/imodelbond.h"
#include "kerbos/imodelbonds.h"
#include "kerbos/imodelview.h"
#include "kerbos/ireplication.h"
#include "kerbos/model/modelhooks.h"
#include "kerbos/model/structuremodel.h"
#include "platform/com/com.h"
#include "platform/registry_fixture.h"
#include "support/component/eventrecorder.h"
#include "support/component/interfacemembers.h"
#include "support/component/latebinding.h"
#include "support/component/registration.h"

namespace {

using namespace late_binding;
namespace component = kerbos::component;

template <class I>
ComPtr<I> Make(HRESULT (*creator)(IUnknown*, REFIID, void**)) {
    ComPtr<I> object;
    EXPECT_EQ(creator(nullptr, I::kIid, object.PutVoid()), S_OK);
    return object;
}

// Queries an object for another interface and records a test failure if it refuses. A null
// argument is recorded too and gives an empty pointer. As<IUnknown> also serves to compare
// objects: by the rules of COM, two interface pointers belong to the same object exactly when
// their IUnknown pointers are equal.
template <class I>
ComPtr<I> As(IUnknown* unknown) {
    ComPtr<I> object;
    EXPECT_TRUE(unknown);
    if (unknown) {
        EXPECT_EQ(unknown->QueryInterface(I::kIid, object.PutVoid()), S_OK);
    }
    return object;
}

ComPtr<IDispatch> Dispatch(IUnknown* unknown) { return As<IDispatch>(unknown); }

// Takes over the string: it is freed here once its text has been copied out, so the caller must
// not use or free the BSTR afterwards.
std::string Text(BSTR text) {
    std::string s = com::Utf8FromBstr(text);
    SysFreeString(text);
    return s;
}

// The library's warning boxes, caught for the duration of a test.
class Messages {
public:
    Messages() {
        // The handler captures this, so the object must stay at its address while the handler is
        // installed. That is why copying is deleted and why the destructor puts the previous
        // handler back.
        m_previous = kerbos::SetLibraryMessageHandler(
            [this](const std::string& caption, const std::string& text, platform::NotifyIcon) {
                shown.push_back(caption + ": " + text);
                return true;
            });
    }
    ~Messages() { kerbos::SetLibraryMessageHandler(m_previous); }
    Messages(const Messages&) = delete;
    Messages& operator=(const Messages&) = delete;

    // One entry for each box, as "caption: text" in the order shown. The tests compare the size as
    // well, so a warning given twice fails.
    std::vector<std::string> shown;

private:
    kerbos::LibraryMessageHandler m_previous;
};

// Installs hooks for a scope and puts the previous ones back.
class ScopedHooks {
public:
    // SetModelHooks returns the hooks that were installed before, and they are kept for the
    // destructor. Scopes can nest as long as they end in reverse order, which local objects do by
    // themselves.
    explicit ScopedHooks(kerbos::ModelHooks hooks) : m_previous(kerbos::SetModelHooks(std::move(hooks))) {}
    ~ScopedHooks() { kerbos::SetModelHooks(m_previous); }
    ScopedHooks(const ScopedHooks&) = delete;
    ScopedHooks& operator=(const ScopedHooks&) = delete;

private:
    kerbos::ModelHooks m_previous;
};

// The view reads and writes its defaults in the settings store: each test has its own.
class ModelClasses : public TempRegistry {};

// --- The type descriptions -----------------------------------------------------------------

const com::InterfaceInfo& Described(REFIID iid) {
    const com::InterfaceInfo* info = component::KerbosTypeLibrary().FindInterface(iid);
    EXPECT_NE(info, nullptr);
    // Stands in when the identifier is unknown, so that the function can return a reference. The
    // failed expectation above marks the test, and the comparison that follows then runs against
    // an empty description instead of a null pointer.
    static const com::InterfaceInfo none{};
    return info ? *info : none;
}

TEST(ModelClassDescriptions, ListTheMembersInInterfaceOrderWithTheirIdentifiers) {
    // The name is the key under which MembersOf looks up the expected members. For the two event
    // interfaces it starts with an underscore, which the identifier constants do not have.
    const struct {
        IID iid;
        const char* name;
    } interfaces[] = {{IID_IModelAtom, "IModelAtom"},
                      {IID_IModelAtoms, "IModelAtoms"},
                      {IID_IModelBond, "IModelBond"},
                      {IID_IModelBonds, "IModelBonds"},
                      {IID_IReplication, "IReplication"},
                      {IID_ICrystalModel, "ICrystalModel"},
                      {IID_IModelView, "IModelView"},
                      {IID_ICrystalModelEvents, "_ICrystalModelEvents"},
                      {IID_IModelViewEvents, "_IModelViewEvents"}};
    for (const auto& i : interfaces) {
        SCOPED_TRACE(i.name);
        ExpectMembers(Described(i.iid), MembersOf(i.name));
    }
}

TEST(ModelClassDescriptions, TheTypeLibraryCarriesTheTwoChangeMasks) {
    const auto& enums = component::KerbosTypeLibrary().enums;
    const auto find = [&](const char* name) -> const com::EnumInfo* {
        // Gives the address of the entry inside the type library's own list, or null when the name
        // is not there. The caller asserts on null before it reads the constants.
        for (const com::EnumInfo& e : enums)
            if (e.name == name) return &e;
        return nullptr;
    };
    const com::EnumInfo* model = find("ModelChangeMask");
    const com::EnumInfo* view = find("ViewChangeMask");
    ASSERT_NE(model, nullptr);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(model->constants.size(), 4u);
    EXPECT_EQ(model->constants[3].name, "ModelBondChanged");
    EXPECT_EQ(model->constants[3].value, 8);
    ASSERT_EQ(view->constants.size(), 10u);
    // The ten values are single bits in order, 1, 2, 4 up to 512. The view tests below write their
    // masks as plain numbers that depend on this: index 4 is 1 << 4 = 16, index 5 is 32 and index
    // 8 is 256.
    for (std::size_t i = 0; i < view->constants.size(); ++i) EXPECT_EQ(view->constants[i].value, 1 << i) << i;
    EXPECT_EQ(view->constants[4].name, "ViewBackgrndChanged");
}

// --- ModelAtom --------------------------------------------------------------------------------

TEST(ModelAtomClass, PropertiesPositionsAndEllipsoidByName) {
    // The steps run on one atom, so each get sees what the puts before it left. The position goes
    // (1, 2, 3) + (0.5, 0.5, 0.5) = (1.5, 2.5, 3.5), then x - 1.5 = 0. Three equal magnitudes make
    // the ellipsoid spherical; changing the third from 0.1 to 0.2 ends that.
    ComPtr<IModelAtom> atom = Make<IModelAtom>(&component::CreateModelAtom);
    ComPtr<IDispatch> d = Dispatch(atom.Get());
    RunSteps(*d, {
                     {"label", kPut, {Variant("Si1")}, {}},
                     {"label", kGet, {}, {Variant("Si1")}},
                     {"colour", kPut, {Long(0x00FF8040)}, {}},
                     {"colour", kGet, {}, {Long(0x00FF8040)}},
                     {"IsHydrogen", kGet, {}, {Long(0)}},
                     // A radius that is not greater than 0 is stored as 0.
                     {"displayRadius", kPut, {Variant(-2.0)}, {}},
                     {"displayRadius", kGet, {}, {Variant(0.0)}},
                     {"displayRadius", kPut, {Variant(0.6)}, {}},
                     {"displayRadius", kGet, {}, {Variant(0.6)}},
                     {"BondingRadius", kPut, {Variant(0.0)}, {}},
                     {"BondingRadius", kGet, {}, {Variant(0.0)}},
                     {"SetPosition2", {Variant(1.0), Variant(2.0), Variant(3.0)}, {}},
                     {"Translate", {Array({0.5, 0.5, 0.5})}, {}},
                     {"GetPosition", {}, {Array({1.5, 2.5, 3.5})}},
                     {"Translate2", {Variant(-1.5), Variant(0.0), Variant(0.0)}, {}},
                     {"GetPosition2", {}, {Variant(0.0), Variant(2.5), Variant(3.5)}},
                     {"SetEllipsoid", {Array({0.1, 0.1, 0.1, 1, 0, 0, 0, 1, 0, 0, 0, 1})}, {}},
                     {"IsSpherical", {}, {Long(1)}},
                     {"SetEllipsoid", {Array({0.1, 0.1, 0.2, 1, 0, 0, 0, 1, 0, 0, 0, 1})}, {}},
                     {"IsSpherical", {}, {Long(0)}},
                     {"GetEllipsoid", {}, {Array({0.1, 0.1, 0.2, 1, 0, 0, 0, 1, 0, 0, 0, 1})}},
                 });
}

// Each setter must check its whole array before it stores anything. The position set here is the
// value that has to survive all the refused calls.
TEST(ModelAtomClass, TooShortArraysFailAndLeaveTheAtomAsItWas) {
    ComPtr<IModelAtom> atom = Make<IModelAtom>(&component::CreateModelAtom);
    ASSERT_EQ(atom->SetPosition2(1, 2, 3), S_OK);
    ComPtr<IDispatch> d = Dispatch(atom.Get());
    struct Case {
        const char* member;
        Variant value;
        const char* message;
    };
    // The counts stay below what is needed: 2 and 1 instead of 3, and 11 instead of 12, which is
    // the nearest miss. The last case is a string, which must be refused with the same message as
    // a short array.
    const std::vector<Case> cases = {
        {"SetPosition", Array({9, 9}), "SetPosition needs an array of 3 numbers (x, y, z)"},
        {"Translate", Array({9}), "Translate needs an array of 3 numbers (x, y, z)"},
        {"SetEllipsoid", Array({1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0}),
         "SetEllipsoid needs an array of 12 numbers (three magnitudes, then three axes)"},
        {"SetEllipsoid", Variant("twelve"),
         "SetEllipsoid needs an array of 12 numbers (three magnitudes, then three axes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        const Outcome outcome = InvokeByName(*d, c.member, kMethod, {c.value});
        // A failure inside a member comes back through Invoke as DISP_E_EXCEPTION. The member's
        // own error code and message travel in the exception details, so these are checked
        // separately.
        EXPECT_EQ(outcome.hr, DISP_E_EXCEPTION);
        EXPECT_EQ(outcome.scode, E_INVALIDARG);
        EXPECT_EQ(outcome.description, c.message);
    }
    // The position is unchanged, and the ellipsoid still has the twelve zeros of a new atom. A
    // setter that copied numbers before it counted them would show up here.
    RunSteps(*d, {{"GetPosition", {}, {Array({1, 2, 3})}},
                  {"GetEllipsoid", {}, {Array({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}}});
}

TEST(ModelAtomClass, DuplicateMakesAnIndependentAtomWithAllTheSameProperties) {
    ComPtr<IModelAtom> atom = Make<IModelAtom>(&component::CreateModelAtom);
    com::Bstr label("O2");
    atom->put_label(label.Get());
    atom->put_colour(255);
    atom->put_IsHydrogen(1);
    atom->put_displayRadius(0.4);
    atom->put_BondingRadius(0.7);
    atom->SetPosition2(0.1, 0.2, 0.3);
    // The three magnitudes differ and the axes are in the order z, y, x, so a copy that sorted,
    // swapped or reset them would not compare equal below.
    atom->SetEllipsoid(Array({0.2, 0.1, 0.05, 0, 0, 1, 0, 1, 0, 1, 0, 0}));
    ComPtr<IUnknown> copyUnknown;
    ASSERT_EQ(atom->Duplicate(copyUnknown.Put()), S_OK);
    ComPtr<IModelAtom> copy = As<IModelAtom>(copyUnknown.Get());
    ASSERT_TRUE(copy);
    atom->SetPosition2(9, 9, 9);  // the copy keeps its own values
    RunSteps(*Dispatch(copy.Get()), {{"label", kGet, {}, {Variant("O2")}},
                                     {"colour", kGet, {}, {Long(255)}},
                                     {"IsHydrogen", kGet, {}, {Long(1)}},
                                     {"displayRadius", kGet, {}, {Variant(0.4)}},
                                     {"BondingRadius", kGet, {}, {Variant(0.7)}},
                                     {"GetPosition", {}, {Array({0.1, 0.2, 0.3})}},
                                     {"GetEllipsoid", {}, {Array({0.2, 0.1, 0.05, 0, 0, 1, 0, 1, 0, 1, 0, 0})}}});
}

// --- ModelAtoms -------------------------------------------------------------------------------

ComPtr<IModelAtom> AtomAt(const char* label, double x, double y, double z, double bondingRadius = 1.0,
                          double displayRadius = 0.5) {
    // The atom helper for the collection and bond tests. The default bonding radii of two such
    // atoms add up to 2.0, well above the 1.5 and 1.6 at which the tests place their pairs, so
    // those pairs bond at tolerance 1.0.
    ComPtr<IModelAtom> atom = Make<IModelAtom>(&component::CreateModelAtom);
    com::Bstr text(label);
    atom->put_label(text.Get());
    atom->SetPosition2(x, y, z);
    atom->put_BondingRadius(bondingRadius);
    atom->put_displayRadius(displayRadius);
    return atom;
}

TEST(ModelAtomsClass, KeepsCopiesAndHandsOutNewAtoms) {
    ComPtr<IModelAtoms> atoms = Make<IModelAtoms>(&component::CreateModelAtoms);
    ComPtr<IModelAtom> first = AtomAt("Na1", 0, 0, 0), second = AtomAt("Cl1", 2.82, 0, 0);
    ASSERT_EQ(atoms->AddAtom(first.Get()), S_OK);
    ASSERT_EQ(atoms->AddAtom(second.Get()), S_OK);
    first->SetPosition2(5, 5, 5);  // the collection took the values, not the object
    LONG count = 0;
    ASSERT_EQ(atoms->GetNAtoms(&count), S_OK);
    EXPECT_EQ(count, 2);
    ComPtr<IUnknown> got;
    ASSERT_EQ(atoms->GetAtom(0, got.Put()), S_OK);
    // The coordinates start at 1 so that the 0 expected in x must have been written by
    // GetPosition2. The object queried is a new one filled from the collection, not the atom
    // passed to AddAtom, which has moved to 5 by now.
    double x = 1, y = 1, z = 1;
    As<IModelAtom>(got.Get())->GetPosition2(&x, &y, &z);
    EXPECT_EQ(x, 0.0);
    // FillAtom overwrites an existing object.
    ASSERT_EQ(atoms->FillAtom(1, first.Get()), S_OK);
    BSTR label = nullptr;
    // The object was Na1 at (5, 5, 5) until FillAtom gave it the values of index 1. Reading Cl1
    // from it shows that the existing object itself was overwritten.
    first->get_label(&label);
    EXPECT_EQ(Text(label), "Cl1");
    ASSERT_EQ(atoms->Clear(), S_OK);
    atoms->GetNAtoms(&count);
    EXPECT_EQ(count, 0);
}

TEST(ModelAtomsClass, AnIndexOutsideTheCollectionFails) {
    ComPtr<IModelAtoms> atoms = Make<IModelAtoms>(&component::CreateModelAtoms);
    ComPtr<IModelAtom> atom = AtomAt("Na1", 0, 0, 0);
    atoms->AddAtom(atom.Get());
    ComPtr<IDispatch> d = Dispatch(atoms.Get());
    // With one atom held, 0 is the one valid index. The cases are the value just below, the value
    // just above, which equals the count, and one far outside.
    for (const LONG index : {-1, 1, 1000}) {
        SCOPED_TRACE(index);
        Outcome outcome = InvokeByName(*d, "GetAtom", kMethod, {Long(index)});
        EXPECT_EQ(outcome.hr, DISP_E_EXCEPTION);
        EXPECT_EQ(outcome.scode, E_INVALIDARG);
        // The message prints the count and leaves the subtraction as text, so for one atom it
        // reads "0..1 - 1". The expected string has to keep that form.
        EXPECT_EQ(outcome.description, "Atom index " + std::to_string(index) + " is outside 0..1 - 1");
        outcome = InvokeByName(*d, "FillAtom", kMethod, {Long(index), Variant(static_cast<IUnknown*>(atom.Get()))});
        EXPECT_EQ(outcome.scode, E_INVALIDARG);
    }
}

TEST(ModelAtomsClass, MetricAndReplicationVolume) {
    ComPtr<IModelAtoms> atoms = Make<IModelAtoms>(&component::CreateModelAtoms);
    ComPtr<IDispatch> d = Dispatch(atoms.Get());
    // A new collection has the identity as its metric, so positions then count directly as
    // fractional coordinates. The put with 8 numbers that follows falls one short of the 9 needed
    // and is refused.
    RunSteps(*d, {{"Metric", kGet, {}, {Array({1, 0, 0, 0, 1, 0, 0, 0, 1})}}});
    const Outcome refused = InvokeByName(*d, "Metric", kPut, {Array({1, 2, 3, 4, 5, 6, 7, 8})});
    EXPECT_EQ(refused.scode, E_INVALIDARG);
    EXPECT_EQ(refused.description, "Metric needs an array of 9 numbers (row-major)");
    // A cubic cell of 4 Angstrom: the metric divides by 4.
    RunSteps(*d, {{"Metric", kPut, {Array({0.25, 0, 0, 0, 0.25, 0, 0, 0, 0.25})}, {}}});
    ComPtr<IReplication> volume = Make<IReplication>(&component::CreateReplication);
    // The position is multiplied by the metric before it is compared with the volume, which is
    // 0..1 on each axis for a new Replication. Here y and z become 2 * 0.25 = 0.5 and x decides:
    // 4.0 gives 1, on the boundary and inside; 4.001 gives 1.00025, outside; -0.001 gives
    // -0.00025, outside. The flag starts at -1 so that an unwritten result matches neither answer.
    const auto inside = [&](double x) {
        ComPtr<IModelAtom> atom = AtomAt("X", x, 2, 2);
        LONG flag = -1;
        EXPECT_EQ(atoms->AtomInReplicationVolume(atom.Get(), volume.Get(), &flag), S_OK);
        return flag;
    };
    EXPECT_EQ(inside(4.0), 1);
    EXPECT_EQ(inside(4.001), 0);
    EXPECT_EQ(inside(-0.001), 0);
}

TEST(ModelAtomsClass, AnObjectThatIsNoAtomIsRefusedWithAWarning) {
    Messages messages;
    ComPtr<IModelAtoms> atoms = Make<IModelAtoms>(&component::CreateModelAtoms);
    ComPtr<IReplication> notAnAtom = Make<IReplication>(&component::CreateReplication);
    EXPECT_EQ(atoms->AddAtom(notAnAtom.Get()), E_NOINTERFACE);
    ASSERT_EQ(messages.shown.size(), 1u);
    // rfind with position 0 finds the text just at the start, so this checks how the message
    // begins and leaves the rest open. The warning opens with the member's name here, while the
    // one of ModelBond::BondAtoms further down opens with the library's name and has the member in
    // brackets.
    EXPECT_EQ(messages.shown[0].rfind("ModelAtoms::AddAtom: The object given is not a model atom", 0), 0u)
        << messages.shown[0];
    LONG count = -1;
    atoms->GetNAtoms(&count);
    EXPECT_EQ(count, 0);
}

// --- ModelBond and ModelBonds ------------------------------------------------------------------

TEST(ModelBondClass, BondAtomsTakesTheAtomsAndMakesTheBond) {
    ComPtr<IModelBond> bond = Make<IModelBond>(&component::CreateModelBond);
    ComPtr<IDispatch> d = Dispatch(bond.Get());
    // A new bond reports length -1, which no real distance can be, and has tolerance 1.0. Callers
    // can tell "not bonded" from the length alone.
    RunSteps(*d,
             {{"isBonded", {}, {Long(0)}}, {"Length", {}, {Variant(-1.0)}}, {"tolerance", kGet, {}, {Variant(1.0)}}});
    // Translating a bond that is not bonded moves nothing.
    RunSteps(*d, {{"Translate2", {Variant(1.0), Variant(1.0), Variant(1.0)}, {}},
                  {"GetEndPoints", {}, {Array({0, 0, 0}), Array({0, 0, 0})}}});
    // The two atoms have different bonding and display radii, so the steps below can tell which
    // were taken: GetEndPointRadii must return the display radii 0.4 and 0.3, not 1.1 and 0.7.
    ComPtr<IModelAtom> si = AtomAt("Si1", 0, 0, 0, 1.1, 0.4), o = AtomAt("O2", 1.61, 0, 0, 0.7, 0.3);
    LONG bonded = 0;
    ASSERT_EQ(bond->BondAtoms(si.Get(), o.Get(), 99.0, &bonded), S_OK);
    EXPECT_EQ(bonded, 1);
    // The label is made from the two atom labels with " - " between them. Translate moves both end
    // points by the same vector, so y becomes 1 at both ends while the distance of 1.61 along x
    // stays.
    RunSteps(*d, {{"isBonded", {}, {Long(1)}},
                  {"Length", {}, {Variant(1.61)}},
                  {"label", kGet, {}, {Variant("Si1 - O2")}},
                  {"GetEndPointRadii", {}, {Variant(0.4), Variant(0.3)}},
                  {"Translate", {Array({0, 1, 0})}, {}},
                  {"GetEndPoints", {}, {Array({0, 1, 0}), Array({1.61, 1, 0})}},
                  {"label", kPut, {Variant("mine")}, {}},
                  // A new tolerance makes the bond anew: the label is the atoms' again.
                  {"tolerance", kPut, {Variant(1.2)}, {}},
                  {"label", kGet, {}, {Variant("Si1 - O2")}},
                  {"tolerance", kGet, {}, {Variant(1.2)}}});
    // The first array is valid and the second is one number short. Both must be checked before
    // either end point is stored, or the bond would keep one new end and one old one.
    const Outcome refused = InvokeByName(*d, "SetEndPoints", kMethod, {Array({1, 2, 3}), Array({1, 2})});
    EXPECT_EQ(refused.scode, E_INVALIDARG);
    // The end points are still shifted by 1 along y. So neither the refused call nor the earlier
    // change of tolerance, which made the bond anew, has undone the translation.
    RunSteps(*d, {{"GetEndPoints", {}, {Array({0, 1, 0}), Array({1.61, 1, 0})}}});
    // The atoms travel in a collection of two.
    ComPtr<IUnknown> pair;
    ASSERT_EQ(bond->GetModelAtoms(pair.Put()), S_OK);
    LONG count = 0;
    As<IModelAtoms>(pair.Get())->GetNAtoms(&count);
    EXPECT_EQ(count, 2);
    ComPtr<IModelBond> other = Make<IModelBond>(&component::CreateModelBond);
    // Giving a new bond its two atoms is enough to bond it. Its end points lie at y = 0: the
    // collection holds the atoms where they were placed, without the translation of the first
    // bond.
    ASSERT_EQ(other->SetModelAtoms(pair.Get()), S_OK);
    RunSteps(*Dispatch(other.Get()), {{"isBonded", {}, {Long(1)}},
                                      {"Length", {}, {Variant(1.61)}},
                                      {"GetEndPoints", {}, {Array({0, 0, 0}), Array({1.61, 0, 0})}}});
}

TEST(ModelBondClass, BondAtomsWithSomethingThatIsNoAtomWarnsAndResetsTheBond) {
    Messages messages;
    ComPtr<IModelBond> bond = Make<IModelBond>(&component::CreateModelBond);
    ComPtr<IModelAtom> si = AtomAt("Si1", 0, 0, 0), o = AtomAt("O2", 1.6, 0, 0);
    LONG bonded = 0;
    // A real bond is made first, so that the failing call has something to reset. Otherwise the
    // checks at the end would pass on the state of a new bond.
    ASSERT_EQ(bond->BondAtoms(si.Get(), o.Get(), 1.0, &bonded), S_OK);
    ComPtr<IReplication> notAnAtom = Make<IReplication>(&component::CreateReplication);
    EXPECT_EQ(bond->BondAtoms(si.Get(), notAnAtom.Get(), 1.0, &bonded), E_NOINTERFACE);
    // The result is written on failure too: bonded was 1 from the call before and must now be 0,
    // so a caller who ignores the error code still sees no bond.
    EXPECT_EQ(bonded, 0);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], "Kerbos[ModelBond::BondAtoms]: The object given is not a model atom");
    RunSteps(*Dispatch(bond.Get()), {{"isBonded", {}, {Long(0)}},
                                     {"Length", {}, {Variant(-1.0)}},
                                     {"label", kGet, {}, {Variant("")}},
                                     {"GetEndPoints", {}, {Array({0, 0, 0}), Array({0, 0, 0})}}});
}

TEST(ModelBondsClass, KeepsCopiesHandsOutNewBondsAndTestsTheVolume) {
    ComPtr<IModelBonds> bonds = Make<IModelBonds>(&component::CreateModelBonds);
    ComPtr<IModelBond> bond = Make<IModelBond>(&component::CreateModelBond);
    ComPtr<IModelAtom> si = AtomAt("Si1", 1, 1, 1), o = AtomAt("O2", 2.5, 1, 1);
    LONG bonded = 0;
    bond->BondAtoms(si.Get(), o.Get(), 1.0, &bonded);
    bond->Translate2(0, 0, 1);  // a copy one cell along c
    ASSERT_EQ(bonds->AddBond(bond.Get()), S_OK);
    // SetSize does not change the number of bonds: after asking for 100 the count is still the one
    // bond added, and that bond is kept.
    ASSERT_EQ(bonds->SetSize(100), S_OK);
    LONG count = 0;
    bonds->GetNBonds(&count);
    EXPECT_EQ(count, 1);
    ComPtr<IUnknown> got;
    ASSERT_EQ(bonds->GetBond(0, got.Put()), S_OK);
    RunSteps(*Dispatch(got.Get()), {{"isBonded", {}, {Long(1)}},
                                    {"label", kGet, {}, {Variant("Si1 - O2")}},
                                    {"GetEndPoints", {}, {Array({1, 1, 2}), Array({2.5, 1, 2})}}});
    // FillBond must make an unbonded object into the stored bond. The length is that of the two
    // atoms, 2.5 - 1 = 1.5, which the shift along c does not change.
    ComPtr<IModelBond> target = Make<IModelBond>(&component::CreateModelBond);
    ASSERT_EQ(bonds->FillBond(0, target.Get()), S_OK);
    double length = 0;
    target->Length(&length);
    EXPECT_DOUBLE_EQ(length, 1.5);
    // Both points in the volume, made fractional by the metric (a cubic cell of 2 Angstrom).
    bonds->put_Metric(Array({0.5, 0, 0, 0, 0.5, 0, 0, 0, 0.5}));
    ComPtr<IReplication> volume = Make<IReplication>(&component::CreateReplication);
    LONG inside = -1;
    ASSERT_EQ(bonds->BondInReplicationVolume(bond.Get(), volume.Get(), &inside), S_OK);
    EXPECT_EQ(inside, 0);  // z = 2 / 2 = 1 for both, but x = 2.5 / 2 lies outside
    // The first range becomes 0..2. The end points are (0.5, 0.5, 1) and (1.25, 0.5, 1) as
    // fractions, so the second one now lies inside in a as well, and z = 1 counts as inside
    // because the boundary belongs to the volume.
    volume->SetReplication(0, 2, 0, 1, 0, 1);
    ASSERT_EQ(bonds->BondInReplicationVolume(bond.Get(), volume.Get(), &inside), S_OK);
    EXPECT_EQ(inside, 1);
    ComPtr<IDispatch> d = Dispatch(bonds.Get());
    // With one bond held, index 1 equals the count and is the first invalid one. The message has
    // the same form as the one for atoms, with the count printed and the subtraction left as text.
    const Outcome outside = InvokeByName(*d, "GetBond", kMethod, {Long(1)});
    EXPECT_EQ(outside.scode, E_INVALIDARG);
    EXPECT_EQ(outside.description, "Bond index 1 is outside 0..1 - 1");
    EXPECT_EQ(InvokeByName(*d, "SetSize", kMethod, {Long(-1)}).scode, E_INVALIDARG);
}

TEST(ModelBondsClass, AnObjectThatIsNoBondIsRefusedWithAWarning) {
    Messages messages;
    ComPtr<IModelBonds> bonds = Make<IModelBonds>(&component::CreateModelBonds);
    ComPtr<IModelAtom> notABond = AtomAt("Si1", 0, 0, 0);
    EXPECT_EQ(bonds->AddBond(notABond.Get()), E_NOINTERFACE);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].rfind("ModelBonds::AddBond: The object given is not a model bond", 0), 0u);
}

// --- Replication ------------------------------------------------------------------------------

TEST(ReplicationClass, RangesVolumeCentreAndRadius) {
    ComPtr<IReplication> volume = Make<IReplication>(&component::CreateReplication);
    ComPtr<IDispatch> d = Dispatch(volume.Get());
    // A new volume is 0..1 on each axis, and its bounds have a small margin: 1.00000001 is inside,
    // 1.0001 is not. After the swap the ranges are 0..1, -1..3 and 0..2, so the centre is (0.5, 1,
    // 1) and the radius, half of each range, is (0.5, 2, 1). An array with more than six numbers
    // is accepted and the seventh ignored.
    RunSteps(
        *d,
        {{"GetReplication2", {}, {Array({0, 1, 0, 1, 0, 1})}},
         {"InVolume", {Variant(1.00000001), Variant(0.5), Variant(0.5)}, {Long(1)}},
         {"InVolume", {Variant(1.0001), Variant(0.5), Variant(0.5)}, {Long(0)}},
         // A range the wrong way round is stored swapped.
         {"SetReplication", {Variant(1.0), Variant(0.0), Variant(3.0), Variant(-1.0), Variant(0.0), Variant(2.0)}, {}},
         {"GetReplication", {}, {Variant(0.0), Variant(1.0), Variant(-1.0), Variant(3.0), Variant(0.0), Variant(2.0)}},
         {"GetCentre", {}, {Array({0.5, 1, 1})}},
         {"GetRadius", {}, {Array({0.5, 2, 1})}},
         {"InVolume2", {Array({0.5, -1, 2})}, {Long(1)}},
         // Fewer than three values are never inside.
         {"InVolume2", {Array({0.5, 0.5})}, {Long(0)}},
         {"SetReplication2", {Array({0, 2, 0, 2, 0, 2, 99})}, {}},
         {"GetReplication2", {}, {Array({0, 2, 0, 2, 0, 2})}}});
    // Five numbers are one too few. The message names the order the array must have, the minimum
    // and maximum of one axis after the other, and the ranges set before must still be there
    // afterwards.
    const Outcome refused = InvokeByName(*d, "SetReplication2", kMethod, {Array({0, 1, 0, 1, 0})});
    EXPECT_EQ(refused.scode, E_INVALIDARG);
    EXPECT_EQ(refused.description,
              "SetReplication2 needs an array of 6 numbers (min_a, max_a, min_b, max_b, min_c, max_c)");
    RunSteps(*d, {{"GetReplication2", {}, {Array({0, 2, 0, 2, 0, 2})}}});
}

// --- CrystalModel -------------------------------------------------------------------------------

constexpr LONG kTitle = 1, kCell = 2, kAtoms = 4, kBonds = 8;

// Builds rock salt from two atoms. The F-centred group turns each into 4, so the cell holds 4 Na
// and 4 Cl, which is the count of 8 that the model tests expect. Neighbouring Na and Cl are half a
// cell edge apart, 5.64 / 2 = 2.82.
ComPtr<ICrystal> Halite() {
    ComPtr<ICrystal> crystal = Make<ICrystal>(&component::CreateCrystal);
    LONG ok = 0;
    crystal->SetCell(5.64, 5.64, 5.64, 90, 90, 90, 1, &ok);
    com::Bstr group("F m -3 m"), na("Na1"), naType("Na"), cl("Cl1"), clType("Cl"), title("halite");
    crystal->SetSpaceGroup(group.Get(), &ok);
    crystal->AddAtom(na.Get(), naType.Get(), 0, 0, 0, &ok);
    crystal->AddAtom(cl.Get(), clType.Get(), 0.5, 0.5, 0.5, &ok);
    crystal->put_Title(title.Get());
    return crystal;
}

// Works for a model and for a view, since both answer a query for IModelAtoms. The count starts at
// -1 so that a call that writes nothing cannot pass for an empty collection.
LONG AtomCount(IUnknown* holder) {
    LONG n = -1;
    EXPECT_EQ(As<IModelAtoms>(holder)->GetNAtoms(&n), S_OK);
    return n;
}

LONG BondCount(IUnknown* holder) {
    LONG n = -1;
    EXPECT_EQ(As<IModelBonds>(holder)->GetNBonds(&n), S_OK);
    return n;
}

TEST_F(ModelClasses, ACrystalModelFollowsItsCrystal) {
    EventRecorder events(IID_ICrystalModelEvents);
    ComPtr<ICrystal> crystal = Halite();
    ComPtr<ICrystalModel> model = Make<ICrystalModel>(&component::CreateCrystalModel);
    ASSERT_EQ(events.Advise(model.Get()), S_OK);
    // Na-Cl at 2.82 Angstrom is beyond the default tolerance of the elements' bond radii.
    ASSERT_EQ(model->put_BondTolerance(1.2), S_OK);
    // Setting the tolerance before there is a crystal raises no event. Connecting then raises a
    // single one that carries all four bits, 1 + 2 + 4 + 8 = 15, rather than one event for each
    // part.
    EXPECT_TRUE(events.events.empty());
    ASSERT_EQ(model->ConnectToCrystal(crystal.Get()), S_OK);
    ASSERT_EQ(events.events.size(), 1u);
    EXPECT_EQ(events.events[0].numbers, std::vector<std::int32_t>({kTitle | kCell | kAtoms | kBonds}));
    // Both sides are compared as IUnknown, because pointers to different interfaces of one object
    // need not be equal.
    EXPECT_EQ(events.events[0].sender, As<IUnknown>(model.Get()).Get());
    // The model's atoms and bonds are those of the C++ model, reached through the object.
    const CStructureModel& cpp = static_cast<component::CrystalModel*>(model.Get())->StructureModel();
    EXPECT_EQ(AtomCount(model.Get()), 8);
    EXPECT_EQ(BondCount(model.Get()), static_cast<LONG>(cpp.GetBonds().size()));
    EXPECT_GT(BondCount(model.Get()), 0);
    ComPtr<IDispatch> d = Dispatch(model.Get());
    // Fractions are turned into lengths along the cell axes: half of a gives 0.5 * 5.64 = 2.82
    // along x.
    RunSteps(*d, {{"Title", kGet, {}, {Variant("halite")}},
                  {"BondTolerance", kGet, {}, {Variant(1.2)}},
                  {"Get_a", {}, {Array({5.64, 0, 0})}},
                  {"GetReplicationVector", {Array({0.5, 0, 0})}, {Array({2.82, 0, 0})}}});
    Outcome vertices = InvokeByName(*d, "GetUnitCellVertices", kMethod, {});
    ASSERT_EQ(vertices.hr, S_OK);
    const std::vector<double> corners = Numbers(vertices.outputs[0]);
    // Eight corners with three coordinates each give 24 numbers. Corner 6 therefore starts at
    // index 6 * 3 = 18, and 20 is its z coordinate.
    ASSERT_EQ(corners.size(), 24u);
    EXPECT_NEAR(corners[18], 5.64, 1e-9);  // corner 6 = a + b + c
    EXPECT_NEAR(corners[20], 5.64, 1e-9);
    // The cell object is a copy of the model's cell; the crystal is the connected one.
    ComPtr<ICell> cell = As<ICell>(model.Get());
    ASSERT_TRUE(cell);
    double volume = 0;
    cell->GetCellVolume(&volume);
    EXPECT_NEAR(volume, 5.64 * 5.64 * 5.64, 1e-6);
    EXPECT_EQ(As<IUnknown>(As<ICrystal>(model.Get()).Get()).Get(), As<IUnknown>(crystal.Get()).Get());

    // A cell change of the crystal reaches the model and its sinks.
    events.events.clear();
    LONG ok = 0;
    ASSERT_EQ(crystal->SetCell(6, 6, 6, 90, 90, 90, 1, &ok), S_OK);
    ASSERT_EQ(events.events.size(), 1u);
    // The mask is tested for the three bits that must be there, so the event may carry the title
    // bit as well.
    EXPECT_EQ(events.events[0].numbers[0] & (kCell | kAtoms | kBonds), kCell | kAtoms | kBonds);
    RunSteps(*d, {{"Get_a", {}, {Array({6, 0, 0})}}});
    // This is the cell object obtained before the change. It now answers with 6 * 6 * 6 = 216, so
    // a caller can keep it and does not have to query the model again.
    cell->GetCellVolume(&volume);
    EXPECT_NEAR(volume, 216, 1e-6);

    // Suspended, the masks collect into one event on resumption.
    events.events.clear();
    ASSERT_EQ(model->put_SuspendEvents(1), S_OK);
    com::Bstr other("rock salt");
    model->put_Title(other.Get());
    model->put_BondTolerance(1.3);
    EXPECT_TRUE(events.events.empty());
    // Ending the suspension sends what was collected: the title and the tolerance give one event
    // that has at least their two bits set. While suspended, no event may reach the sink.
    ASSERT_EQ(model->put_SuspendEvents(0), S_OK);
    ASSERT_EQ(events.events.size(), 1u);
    EXPECT_EQ(events.events[0].numbers[0] & (kTitle | kBonds), kTitle | kBonds);
    EXPECT_EQ(BondCount(model.Get()), static_cast<LONG>(cpp.GetBonds().size()));

    // The same title again says nothing (the update has taken the crystal's title back).
    BSTR current = nullptr;
    // The title is read back rather than assumed to be "rock salt", because the test needs exactly
    // the current text for a put that changes nothing. Text frees the string that get_Title handed
    // out.
    model->get_Title(&current);
    com::Bstr same(Text(current).c_str());
    events.events.clear();
    model->put_Title(same.Get());
    EXPECT_TRUE(events.events.empty());

    // Connecting twice fails; after disconnecting the crystal is no longer answered.
    EXPECT_EQ(model->ConnectToCrystal(crystal.Get()), CONNECT_E_CANNOTCONNECT);
    ASSERT_EQ(model->DisconnectFromCrystal(), S_OK);
    EXPECT_EQ(model->DisconnectFromCrystal(), E_NOINTERFACE);
    ComPtr<ICrystal> none;
    // Which interfaces the model answers depends on its connection: the same query succeeded while
    // the crystal was connected. Disconnecting must also end the flow of events, which the change
    // of the cell below checks.
    EXPECT_EQ(model->QueryInterface(ICrystal::kIid, none.PutVoid()), E_NOINTERFACE);
    events.events.clear();
    crystal->SetCell(7, 7, 7, 90, 90, 90, 1, &ok);
    EXPECT_TRUE(events.events.empty());
    events.Unadvise();
}

TEST_F(ModelClasses, ACrystalModelRefusesWhatIsNoCrystalAndANegativeTolerance) {
    ComPtr<ICrystalModel> model = Make<ICrystalModel>(&component::CreateCrystalModel);
    ComPtr<IReplication> notACrystal = Make<IReplication>(&component::CreateReplication);
    // A null pointer and an object of the wrong kind give different codes, E_POINTER and
    // E_INVALIDARG. Just the second comes with the description checked below.
    EXPECT_EQ(model->ConnectToCrystal(nullptr), E_POINTER);
    EXPECT_EQ(model->ConnectToCrystal(notACrystal.Get()), E_INVALIDARG);
    EXPECT_EQ(com::TakeErrorDescription(E_FAIL), "The object given is not a crystal object of this library");
    const Outcome refused = InvokeByName(*Dispatch(model.Get()), "BondTolerance", kPut, {Variant(-0.5)});
    EXPECT_EQ(refused.scode, E_INVALIDARG);
    double tolerance = 0;
    model->get_BondTolerance(&tolerance);
    // The refused value leaves the default of 1.05 in force, which is also the tolerance the
    // dialog test below expects its hook to see.
    EXPECT_EQ(tolerance, 1.05);
    // A crystal without atoms: empty collections, and still its cell.
    ComPtr<ICrystal> empty = Make<ICrystal>(&component::CreateCrystal);
    LONG ok = 0;
    empty->SetCell(3, 4, 5, 90, 90, 90, 1, &ok);
    ASSERT_EQ(model->ConnectToCrystal(empty.Get()), S_OK);
    EXPECT_EQ(AtomCount(model.Get()), 0);
    EXPECT_EQ(BondCount(model.Get()), 0);
    RunSteps(*Dispatch(model.Get()), {{"Get_c", {}, {Array({0, 0, 5})}}});
}

TEST_F(ModelClasses, TheBondingDialogComesFromTheHooks) {
    Messages messages;
    ComPtr<ICrystalModel> model = Make<ICrystalModel>(&component::CreateCrystalModel);
    ComPtr<ICrystal> crystal = Halite();
    model->ConnectToCrystal(crystal.Get());
    LONG result = -1;
    {
        // With no dialog installed the call still succeeds, reports 0 and shows one message. The
        // block ends the scope of the empty hooks before the next ones are installed.
        ScopedHooks none{kerbos::ModelHooks{}};
        ASSERT_EQ(model->ShowBondTolDlg(&result), S_OK);
        EXPECT_EQ(result, 0);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0], "Kerbos: The Bonding Properties dialog is not available");
    }
    EventRecorder events(IID_ICrystalModelEvents);
    ASSERT_EQ(events.Advise(model.Get()), S_OK);
    kerbos::ModelHooks hooks;
    double shownTolerance = 0;
    // The dialog gets the model as const and can change it just through the callback, which is how
    // the object learns of the change and raises its event. The lambda holds references to locals
    // of the test, so the hook must not stay installed beyond it; ScopedHooks sees to that.
    hooks.bondingDialog = [&](const CStructureModel& shown, const std::function<void(double)>& setTolerance) {
        shownTolerance = shown.GetBondTolerance();
        setTolerance(1.4);
        return 1L;
    };
    ScopedHooks installed(std::move(hooks));
    ASSERT_EQ(model->ShowBondTolDlg(&result), S_OK);
    // The value the hook returns is passed on as the result of the call. The tolerance it saw is
    // the 1.05 from before its own change to 1.4, and that change must give one event with the
    // bond bit.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(shownTolerance, 1.05);
    double tolerance = 0;
    model->get_BondTolerance(&tolerance);
    EXPECT_EQ(tolerance, 1.4);
    ASSERT_EQ(events.events.size(), 1u);
    EXPECT_NE(events.events[0].numbers[0] & kBonds, 0);
    events.Unadvise();
}

// --- ModelView ----------------------------------------------------------------------------------

struct ConnectedView {
    ComPtr<ICrystal> crystal = Halite();
    ComPtr<ICrystalModel> model = Make<ICrystalModel>(&component::CreateCrystalModel);
    ComPtr<IModelView> view = Make<IModelView>(&component::CreateModelView);
    // The tolerance is set before the model meets its crystal, so the bonds are found with it from
    // the start. The view is connected last, when the model already has its atoms and bonds.
    ConnectedView() {
        EXPECT_EQ(model->put_BondTolerance(1.2), S_OK);  // Na-Cl bonds at 2.82 Angstrom
        EXPECT_EQ(model->ConnectToCrystal(crystal.Get()), S_OK);
        EXPECT_EQ(view->ConnectToModel(model.Get()), S_OK);
    }
    // Undoes the connections in reverse order, the view from the model and then the model from the
    // crystal, while all three objects still exist. The members are released after this.
    ~ConnectedView() {
        view->DisconnectFromModel();
        model->DisconnectFromCrystal();
    }
};

TEST_F(ModelClasses, AModelViewConnectsOnceAndAnswersForItsParts) {
    ComPtr<IModelView> view = Make<IModelView>(&component::CreateModelView);
    EXPECT_EQ(view->ConnectToModel(nullptr), E_POINTER);
    // Disconnecting a view that has no model gives E_POINTER, while a crystal model without a
    // crystal gives E_NOINTERFACE in the same situation. Callers have to treat the two
    // differently.
    EXPECT_EQ(view->DisconnectFromModel(), E_POINTER);
    ComPtr<ICrystalModel> none;
    EXPECT_EQ(view->QueryInterface(ICrystalModel::kIid, none.PutVoid()), E_NOINTERFACE);
    ConnectedView c;
    EXPECT_EQ(c.view->ConnectToModel(c.model.Get()), static_cast<HRESULT>(0x80040202));
    EXPECT_EQ(As<IUnknown>(As<ICrystalModel>(c.view.Get()).Get()).Get(), As<IUnknown>(c.model.Get()).Get());
    // One cell, 0..1 on every axis: the 8 atoms and the boundary copies of the corner and
    // face atoms (Na at the 8 corners and 6 faces, Cl at the 12 edges and the centre): 27.
    EXPECT_EQ(AtomCount(c.view.Get()), 27);
    const LONG bonds = BondCount(c.view.Get());
    EXPECT_GT(bonds, 0);
    // Through its Replication object the view replicates anew.
    ComPtr<IReplication> volume = As<IReplication>(c.view.Get());
    ASSERT_TRUE(volume);
    // The cell's own atoms have coordinates of 0 or 0.5, and the boundary copies lie at 1. A range
    // that ends at 0.9 leaves out the copies, and the 8 atoms of the cell remain.
    ASSERT_EQ(volume->SetReplication(0, 0.9, 0, 0.9, 0, 0.9), S_OK);
    EXPECT_EQ(AtomCount(c.view.Get()), 8);
    double a1 = -1, a2 = -1, b1, b2, c1, c2;
    c.view->GetReplication(&a1, &a2, &b1, &b2, &c1, &c2);
    EXPECT_EQ(a2, 0.9);
    // And the other way round.
    ASSERT_EQ(c.view->SetReplication(0, 1, 0, 1, 0, 1), S_OK);
    Variant ranges;
    volume->GetReplication2(&ranges);
    EXPECT_EQ(Numbers(ranges), std::vector<double>({0, 1, 0, 1, 0, 1}));
    EXPECT_EQ(AtomCount(c.view.Get()), 27);
    EXPECT_EQ(BondCount(c.view.Get()), bonds);
}

TEST_F(ModelClasses, AModelViewReportsWhatChangedOnly) {
    ConnectedView c;
    EventRecorder events(IID_IModelViewEvents);
    ASSERT_EQ(events.Advise(c.view.Get()), S_OK);
    ComPtr<IDispatch> d = Dispatch(c.view.Get());
    LONG bondColour = 0;
    // The present colour is read first, so that the first case below really puts a value that
    // changes nothing, whatever the default is.
    c.view->get_BondColour(&bondColour);
    struct Case {
        const char* member;
        Variant value;
        std::vector<std::int32_t> masks;
    };
    // The cases run in order on one view and build on each other: setting DrawCell to 0 is a
    // change because the case before left it at 1. The bond radius is stored without an event,
    // which the get after the loop confirms.
    const std::vector<Case> cases = {
        {"BondColour", Long(bondColour), {}},  // unchanged: no event
        {"BondColour", Long(0x0000FF), {32}},
        {"BackgroundColour", Long(0x102030), {16}},
        {"SelectedBondColour", Long(0x00FF00), {64}},
        {"DrawCell", Long(5), {}},  // any non-zero value is 1, which it was
        {"DrawCell", Long(0), {256}},
        {"Title", Variant("my view"), {1}},
        {"bondRadius", Variant(0.3), {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.member);
        events.events.clear();
        const Outcome outcome = InvokeByName(*d, k.member, kPut, {k.value});
        ASSERT_EQ(outcome.hr, S_OK) << outcome.description;
        std::vector<std::int32_t> masks;
        // Collects the mask of every event, so a property that reported its change twice, or with
        // a further bit, would fail the comparison.
        for (const RecordedEvent& e : events.events) masks.push_back(e.numbers.at(0));
        EXPECT_EQ(masks, k.masks);
    }
    RunSteps(*d, {{"DrawCell", kGet, {}, {Long(0)}}, {"bondRadius", kGet, {}, {Variant(0.3)}}});
    // Suspended, the masks collect; the model's changes arrive as the view's.
    events.events.clear();
    c.view->put_SuspendEvents(1);
    c.view->put_BackgroundColour(0);
    LONG ok = 0;
    // The change starts at the crystal and passes through the model to the view, which adds the
    // bits 2, 4 and 8 to the 16 from the background colour. After the suspension they must arrive
    // as one event with the view, not the model, as the sender.
    c.crystal->SetCell(6, 6, 6, 90, 90, 90, 1, &ok);
    EXPECT_TRUE(events.events.empty());
    c.view->put_SuspendEvents(0);
    ASSERT_EQ(events.events.size(), 1u);
    EXPECT_EQ(events.events[0].numbers[0] & (16 | 2 | 4 | 8), 16 | 2 | 4 | 8);
    EXPECT_EQ(events.events[0].sender, As<IUnknown>(c.view.Get()).Get());
    events.Unadvise();
}

// Reads a whole file. If the file cannot be opened the result is an empty string, so the searches
// in the tests then fail as ordinary expectations.
std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(ModelClasses, ExportVRMLWritesTheSceneOrFailsWithAMessage) {
    Messages messages;
    ConnectedView c;
    const std::filesystem::path dir = std::filesystem::path(MachineFile()).parent_path();
    const std::filesystem::path file = dir / "halite.wrl";
    com::Bstr path(file.string().c_str());
    ASSERT_EQ(c.view->ExportVRML(path.Get(), 0), S_OK);
    const std::string scene = Slurp(file);
    EXPECT_EQ(scene.rfind("#VRML V2.0 utf8", 0), 0u);
    // The atoms are numbered from 0, so the 27 atoms of the view end at ATOM26, and ATOM27 must
    // not appear.
    EXPECT_NE(scene.find("DEF ATOM26 Atom"), std::string::npos);
    EXPECT_EQ(scene.find("DEF ATOM27 Atom"), std::string::npos);
    EXPECT_TRUE(messages.shown.empty());

    // A file that cannot be written: a failure, with the message shown and given.
    com::Bstr bad((dir / "no such folder" / "x.wrl").string().c_str());
    // Called by name because the description of the failure comes back with the outcome. It must
    // name the path, and the box shown must hold the same text after "Kerbos: ".
    const Outcome failed = InvokeByName(*Dispatch(c.view.Get()), "ExportVRML", kMethod,
                                        {Variant(com::Utf8FromBstr(bad.Get()).c_str()), Long(0)});
    EXPECT_EQ(failed.scode, E_FAIL);
    EXPECT_NE(failed.description.find("no such folder"), std::string::npos) << failed.description;
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], "Kerbos: " + failed.description);

    // No path: the chooser of the hooks; cancelling writes nothing and succeeds.
    messages.shown.clear();
    com::Bstr empty("");
    {
        ScopedHooks none{kerbos::ModelHooks{}};
        EXPECT_EQ(c.view->ExportVRML(empty.Get(), 0), E_FAIL);
        ASSERT_EQ(messages.shown.size(), 1u);
    }
    const std::filesystem::path chosen = dir / "chosen.wrl";
    std::string answer;
    kerbos::ModelHooks hooks;
    // The chooser reads answer by reference at each call, so the test can change the reply after
    // the hooks are installed. The first export gets no path and must leave no file behind; the
    // second gets the path of the chosen file.
    hooks.vrmlSavePath = [&] { return answer; };
    ScopedHooks installed(std::move(hooks));
    EXPECT_EQ(c.view->ExportVRML(empty.Get(), 1), S_OK);
    EXPECT_FALSE(std::filesystem::exists(chosen));
    answer = chosen.string();
    EXPECT_EQ(c.view->ExportVRML(empty.Get(), 1), S_OK);
    EXPECT_NE(Slurp(chosen).find("A_Axis"), std::string::npos);  // interactive: the axes glyph
}

TEST_F(ModelClasses, TheDrawingDialogComesFromTheHooksAndReportsItsChangesOnce) {
    Messages messages;
    ComPtr<IModelView> lone = Make<IModelView>(&component::CreateModelView);
    LONG result = -1;
    // A view without a model has nothing for the dialog to show and refuses, before the hooks are
    // installed for the connected one.
    EXPECT_EQ(lone->DoPropertyDialog(&result), E_NOINTERFACE);
    ConnectedView c;
    EventRecorder events(IID_IModelViewEvents);
    ASSERT_EQ(events.Advise(c.view.Get()), S_OK);
    kerbos::ModelHooks hooks;
    hooks.drawingDialog = [](const CModelView& view, const std::function<void(const CModelView&)>& apply) {
        CModelView edited = view;
        // The working copy must not report its own edits: the two setters below would otherwise
        // call the handler while the dialog is still changing values. The change is meant to reach
        // the view in one go through apply.
        edited.SetChangeHandler(nullptr);
        edited.SetBondColour(colour(0x0000FFu));
        edited.SetReplication(0, 0.9, 0, 0.9, 0, 0.9);
        apply(edited);
        return 1L;
    };
    ScopedHooks installed(std::move(hooks));
    ASSERT_EQ(c.view->DoPropertyDialog(&result), S_OK);
    EXPECT_EQ(result, 1);
    ASSERT_EQ(events.events.size(), 1u);
    // Compared for equality, so no other bit may be set: 32 is the bond colour, 4 and 8 come from
    // the new ranges, and 16, the background bit, is part of what apply reports.
    EXPECT_EQ(events.events[0].numbers[0], 16 | 32 | 4 | 8);
    EXPECT_EQ(AtomCount(c.view.Get()), 8);
    LONG bondColour = 0;
    c.view->get_BondColour(&bondColour);
    EXPECT_EQ(bondColour, 0x0000FF);
    events.Unadvise();
}

// --- Through the component runtime --------------------------------------------------------------

TEST_F(ModelClasses, EveryClassIsCreatedByClassIdentifierAndServesItsInterfaceByName) {
    // The tests above call the creators directly, while this one goes through the class
    // identifiers, so the library must be registered first. A failure here ends the test, as none
    // of the classes could then be found.
    ASSERT_EQ(RegisterKerbosLibrary(KERBOS_LIBRARY_PATH), S_OK);
    struct Case {
        CLSID clsid;
        IID iid;
        const char* interfaceName;
    };
    const std::vector<Case> cases = {
        {CLSID_CrystalModel, IID_ICrystalModel, "ICrystalModel"}, {CLSID_ModelAtom, IID_IModelAtom, "IModelAtom"},
        {CLSID_ModelAtoms, IID_IModelAtoms, "IModelAtoms"},       {CLSID_ModelBond, IID_IModelBond, "IModelBond"},
        {CLSID_ModelBonds, IID_IModelBonds, "IModelBonds"},       {CLSID_Replication, IID_IReplication, "IReplication"},
        {CLSID_ModelView, IID_IModelView, "IModelView"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.interfaceName);
        ComPtr<IDispatch> object;
        // Asks for IDispatch first, as a caller that works by name would, and then queries the
        // class's own interface from the object. If the library cannot be loaded, the loader's
        // error is added to the failure.
        ASSERT_EQ(CoCreateInstance(k.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, object.PutVoid()), S_OK)
            << com::LastLoaderError();
        ComPtr<IUnknown> own;
        EXPECT_EQ(object->QueryInterface(k.iid, own.PutVoid()), S_OK);
        ComPtr<ITypeInfo> type;
        ASSERT_EQ(object->GetTypeInfo(0, LOCALE_USER_DEFAULT, type.Put()), S_OK);
        const com::InterfaceInfo* info = nullptr;
        ASSERT_EQ(type->GetInterfaceInfo(&info), S_OK);
        // The type information the object gives out must describe its own interface, since calls
        // by name are resolved against it. A class wired to another's description would be created
        // without error and be caught here.
        EXPECT_EQ(info->name, k.interfaceName);
        ComPtr<ISupportErrorInfo> support;
        ASSERT_EQ(object->QueryInterface(IID_ISupportErrorInfo, support.PutVoid()), S_OK);
        // S_OK tells a caller that error descriptions set by this interface belong to the failed
        // call and may be read. Without it, clients that ask first would drop the messages.
        EXPECT_EQ(support->InterfaceSupportsErrorInfo(k.iid), S_OK);
    }
    // The objects were local to the loop body and have been released by now, so the library may be
    // unloaded. Moving this into the loop would run it while objects are still alive.
    com::FreeUnusedLibraries();
}

}  // namespace
