// The component class Cell: its type description, its members by name through IDispatch, its
// events, failures, aggregation, the class as a host meets it through the component runtime,
// and the copies that Crystal's Cell property gives and takes.
#include "kerbos/component/cellclass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "aggregation.h"
#include "kerbos/component/crystalclass.h"
#include "kerbos/core/symmetry.h"
#include "kerbos/icrystal.h"
#include "kerbos/structure/crystalhooks.h"
#include "platform/com/com.h"
#include "platform/notify/notify.h"
#include "support/component/eventrecorder.h"
#include "support/component/hostfixture.h"
#include "support/component/interfacemembers.h"
#include "support/component/latebinding.h"

namespace {

using namespace late_binding;
using kerbos::component::Module;

// Radians in one degree, for expected values that are worked out with the standard trigonometric
// functions.
constexpr double kDegree = std::numbers::pi / 180;

ComPtr<ICell> NewCell() {
    ComPtr<ICell> cell;
    // An EXPECT, because the fatal assertions cannot be used in a function that returns a value.
    EXPECT_EQ(kerbos::component::CreateCell(nullptr, ICell::kIid, cell.PutVoid()), S_OK);
    return cell;
}

// The edges and angles as six numbers. The first argument of GetCell2 selects the unit of the
// angles: 1 gives degrees and 0 radians.
std::vector<double> CellOf(ICell& cell) {
    Variant p;
    EXPECT_EQ(cell.GetCell2(1, &p), S_OK);
    return Numbers(p);
}

void ExpectNear(const std::vector<double>& actual, const std::vector<double>& expected) {
    // A difference in length ends only this helper, before the loop could read past the shorter
    // vector; the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-9) << "entry " << i;
}

// --- The type description -------------------------------------------------------------------

TEST(CellClass, TheTypeInformationListsTheMembersInInterfaceOrderWithTheirIdentifiers) {
    // The same expected list is held against two sources, the type information that the object
    // itself hands out and the entry in the type library, so the two cannot drift apart.
    const std::vector<Member>& members = MembersOf("ICell");
    ComPtr<ICell> cell = NewCell();
    ComPtr<ITypeInfo> typeInfo;
    ASSERT_EQ(cell->GetTypeInfo(0, LOCALE_USER_DEFAULT, typeInfo.Put()), S_OK);
    const com::InterfaceInfo* info = nullptr;
    ASSERT_EQ(typeInfo->GetInterfaceInfo(&info), S_OK);
    EXPECT_EQ(info->name, "ICell");
    ExpectMembers(*info, members);

    const com::TypeLibraryInfo& library = kerbos::component::KerbosTypeLibrary();
    const com::InterfaceInfo* listed = library.FindInterface(IID_ICell);
    ASSERT_NE(listed, nullptr);
    ExpectMembers(*listed, members);
    const com::InterfaceInfo* events = library.FindInterface(IID_ICellEvents);
    ASSERT_NE(events, nullptr);
    EXPECT_EQ(events->name, "_ICellEvents");
    ExpectMembers(*events, {{DISPID_CELL_CHANGED, "CellChanged", kMethod}});
    const com::CoClassInfo* coclass = library.FindCoClass(CLSID_Cell);
    // The coclass refers to its interfaces by name, so these strings must agree with the names
    // checked above, including the leading underscore of the event interface.
    ASSERT_NE(coclass, nullptr);
    EXPECT_EQ(coclass->defaultInterface, "ICell");
    EXPECT_EQ(coclass->eventInterface, "_ICellEvents");
}

// --- Members by name ------------------------------------------------------------------------

TEST(CellClass, MembersWorkThroughIDispatchByName) {
    // One object passes through all the blocks of steps, so each step works on the cell and mask
    // left by those before it. In the last block, for example, the mask has to be cleared before
    // the reciprocal edges 0.25, 0.5, 0.125 can give 4, 2, 8. Setting a mask reshapes the current
    // cell at once, which turns 4, 2, 8 into 4, 4, 4. The reciprocal edges 0.5, 0.25, 0.125 would
    // then give 2, 4, 8 and are masked to 2, 2, 2.
    ComPtr<IDispatch> cell;
    ASSERT_EQ(kerbos::component::CreateCell(nullptr, IID_IDispatch, cell.PutVoid()), S_OK);
    // A right angle in radians, the unit in which the angle methods answer whatever unit the cell
    // was set in.
    const double half = std::numbers::pi / 2;
    // A new cell: 5 Angstrom cubic, its reciprocal 0.2, volume 125, no mask.
    RunSteps(*cell, {
                        {"GetCell2", {Long(1)}, {Array({5, 5, 5, 90, 90, 90})}},
                        {"GetCell2", {Long(0)}, {Array({5, 5, 5, half, half, half})}},
                        {"GetRCell2", {Long(1)}, {Array({0.2, 0.2, 0.2, 90, 90, 90})}},
                        {"GetCellVolume", {}, {Variant(125.0)}},
                        {"GetRCellVolume", {}, {Variant(1 / 125.0)}},
                        {"GetCellMask", {}, {Array({-1, -1, -1, -1, -1, -1})}},
                        {"GetDSpacing", {Long(1), Long(0), Long(0)}, {Variant(5.0)}},
                        {"GetDSpacing", {Long(1), Long(1), Long(0)}, {Variant(5 / std::sqrt(2.0))}},
                    });
    // A monoclinic cell 5, 6, 7, 90, 110, 90.
    const double beta = 110 * kDegree;
    // With alpha and gamma at 90 degrees the general volume formula shrinks to a b c sin(beta),
    // here 210 times 0.9397 or about 197.3.
    const double volume = 5 * 6 * 7 * std::sin(beta);
    // About 0.152, so the spacing of the 0 0 1 planes is about 6.58, shorter than the edge of 7
    // because c is not perpendicular to them.
    const double cs = 1 / (7 * std::sin(beta));  // c* = sin(gamma) / (C c), C = V / (abc) = sin(beta)
    // The first step sets the cell that the others measure. The distance from the origin to 1 0 1
    // is the diagonal over a and c, the root of 25 + 49 + 70 cos(110), about 7.08. The directions
    // a and c enclose beta, while the planes 1 0 0 and 0 0 1 enclose its supplement, 70 degrees.
    // The matrix is listed row by row, so its last row 5 cos(beta), 0, 7 holds the Z components of
    // a, b and c.
    RunSteps(*cell,
             {
                 {"SetCell",
                  {Variant(5.0), Variant(6.0), Variant(7.0), Variant(90.0), Variant(110.0), Variant(90.0), Long(1)},
                  {}},
                 {"GetCell",
                  {Long(1)},
                  {Variant(5.0), Variant(6.0), Variant(7.0), Variant(90.0), Variant(110.0), Variant(90.0)}},
                 {"GetCellVolume", {}, {Variant(volume)}},
                 {"GetRCellVolume", {}, {Variant(1 / volume)}},
                 {"GetModulus", {Variant(0.0), Variant(1.0), Variant(0.0)}, {Variant(6.0)}},
                 {"GetModulus2", {Array({0, 0, 1})}, {Variant(7.0)}},
                 {"GetRModulus", {Variant(0.0), Variant(0.0), Variant(1.0)}, {Variant(cs)}},
                 {"GetRModulus2", {Array({0, 0, 1})}, {Variant(cs)}},
                 {"GetDSpacing", {Long(0), Long(0), Long(1)}, {Variant(1 / cs)}},
                 {"GetDistance",
                  {Variant(0.0), Variant(0.0), Variant(0.0), Variant(1.0), Variant(0.0), Variant(1.0)},
                  {Variant(std::sqrt(25 + 49 + 2 * 5 * 7 * std::cos(beta)))}},
                 {"GetDistance2", {Array({0.5, 0, 0}), Array({0.5, 1, 0})}, {Variant(6.0)}},
                 {"GetAngleDirections",
                  {Variant(1.0), Variant(0.0), Variant(0.0), Variant(0.0), Variant(0.0), Variant(1.0)},
                  {Variant(beta)}},
                 {"GetAngleDirections2", {Array({1, 0, 0}), Array({0, 1, 0})}, {Variant(half)}},
                 {"GetAnglePlanes",
                  {Variant(1.0), Variant(0.0), Variant(0.0), Variant(0.0), Variant(0.0), Variant(1.0)},
                  {Variant(std::numbers::pi - beta)}},
                 {"GetAnglePlanes2", {Array({1, 0, 0}), Array({0, 1, 0})}, {Variant(half)}},
                 {"FractionalToOrthogonal", {Array({0, 1, 0})}, {Array({0, 6, 0})}},
                 {"FractionalToOrthogonal", {Array({0, 0, 1})}, {Array({0, 0, 7})}},
                 {"OrthogonalToFractional", {Array({0, 3, 0})}, {Array({0, 0.5, 0})}},
                 // Z along c, Y in the b-c plane: the columns of M are a, b and c.
                 {"GetOrthogonalMatrix", {}, {Array({5 * std::sin(beta), 0, 0, 0, 6, 0, 5 * std::cos(beta), 0, 7})}},
             });
    // M times its inverse is the identity.
    const Outcome m = InvokeByName(*cell, "GetOrthogonalMatrix", kMethod, {});
    const Outcome f = InvokeByName(*cell, "GetFractionalMatrix", kMethod, {});
    ASSERT_EQ(f.hr, S_OK);
    // Both matrices arrive as nine numbers row by row, so the entry in row i and column k is at 3
    // * i + k.
    const std::vector<double> a = Numbers(m.outputs.at(0)), b = Numbers(f.outputs.at(0));
    ASSERT_EQ(b.size(), 9u);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double sum = 0;
            for (int k = 0; k < 3; ++k) sum += a[3 * i + k] * b[3 * k + j];
            EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-12) << i << j;
        }
    // The hexagonal mask of a space group constrains what is set afterwards; the reciprocal
    // cell sets the direct one, masked.
    RunSteps(*cell,
             {
                 {"SetCellConstraintsFromSymmetry", {Variant("P 63/m m c")}, {Long(1)}},
                 {"GetCellMask", {}, {Array({-1, 0, -1, 90, 90, 120})}},
                 {"SetCell2", {Array({3, 4, 5, 80, 80, 80}), Long(1)}, {}},
                 {"GetCell2", {Long(1)}, {Array({3, 3, 5, 90, 90, 120})}},
                 {"SetCellMask", {Array({-1, -1, -1, -1, -1, -1})}, {}},
                 {"SetRCell",
                  {Variant(0.25), Variant(0.5), Variant(0.125), Variant(90.0), Variant(90.0), Variant(90.0), Long(1)},
                  {}},
                 {"GetCell2", {Long(1)}, {Array({4, 2, 8, 90, 90, 90})}},
                 {"GetRCell2", {Long(1)}, {Array({0.25, 0.5, 0.125, 90, 90, 90})}},
                 {"SetCellMask", {Array({-1, 0, 0, 90, 90, 90})}, {}},
                 {"GetCell2", {Long(1)}, {Array({4, 4, 4, 90, 90, 90})}},
                 {"SetRCell2", {Array({0.5, 0.25, 0.125, half, half, half}), Long(0)}, {}},
                 // The direct mask applies to the cell computed from the reciprocal one.
                 {"GetCell2", {Long(1)}, {Array({2, 2, 2, 90, 90, 90})}},
                 {"ShowDialog", {}, {Long(0)}},
             });
}

// --- Failures -------------------------------------------------------------------------------

TEST(CellClass, RefusedCellsAndBadArgumentsFailWithAMessageAndChangeNothing) {
    // Notices raised while cells are being refused go to this empty handler until the test ends.
    platform::ScopedNotifyHandler quiet([](const std::string&, const std::string&, platform::NotifyIcon) {});
    ComPtr<IDispatch> cell;
    ASSERT_EQ(kerbos::component::CreateCell(nullptr, IID_IDispatch, cell.PutVoid()), S_OK);
    // Differs from the 5 Angstrom cube of a new cell, so the check after the refusals can tell a
    // cell that was kept from one that was reset.
    RunSteps(*cell, {{"SetCell2", {Array({4, 5, 6, 90, 95, 90}), Long(1)}, {}}});
    // Connected after the cell is set, so the event of that call is not recorded and an empty list
    // means that no refusal raised one.
    Listener listener(*cell, IID_ICellEvents);
    // Shared ending of the messages that refuse a direct cell. It mentions the mask because the
    // values are judged after the mask has been applied.
    const char* kRefusal =
        ": the edges must be positive and the angles must give a positive volume once the cell mask is applied";
    // Each entry breaks one rule. The angles 100, 100, 170 are possible one by one but add up to
    // 370 degrees, and the term under the root of the volume formula comes out at about -0.09. For
    // the masks, 120.5 is not a whole number and -2 lies below the lowest code; entries are
    // counted from 0, so entry 5 is gamma.
    std::vector<Refusal> cases = {
        {"SetCell",
         {Variant(0.0), Variant(5.0), Variant(6.0), Variant(90.0), Variant(90.0), Variant(90.0), Long(1)},
         "SetCell refused the cell 0, 5, 6, 90, 90, 90 (degrees)"},
        {"SetCell",
         {Variant(5.0), Variant(5.0), Variant(5.0), Variant(100.0), Variant(100.0), Variant(170.0), Long(1)},
         "SetCell refused the cell 5, 5, 5, 100, 100, 170 (degrees)"},
        {"SetCell2",
         {Array({5, 5, -5, 1.5, 1.5, 1.5}), Long(0)},
         "SetCell2 refused the cell 5, 5, -5, 1.5, 1.5, 1.5 (radians)"},
        {"SetCell2",
         {Array({5, 5, 5, 90, 90}), Long(1)},
         "SetCell2 needs an array of 6 numbers (a, b, c, alpha, beta, gamma); it was given 5"},
        {"SetCell2",
         {Variant("5 5 5 90 90 90"), Long(1)},
         "SetCell2 needs an array of 6 numbers (a, b, c, alpha, beta, gamma); it was given no numeric array"},
        {"SetRCell",
         {Variant(0.0), Variant(0.2), Variant(0.2), Variant(90.0), Variant(90.0), Variant(90.0), Long(1)},
         "SetRCell refused the reciprocal cell 0, 0.2, 0.2, 90, 90, 90 (degrees): the edges must be positive and "
         "the angles must give a positive volume"},
        {"SetRCell2",
         {Array({0.2, 0.2}), Long(1)},
         "SetRCell2 needs an array of 6 numbers (a*, b*, c*, alpha*, beta*, gamma*); it was given 2"},
        {"SetCellMask",
         {Array({-1, 0, -1, 90, 90, 120.5})},
         "SetCellMask needs whole numbers from -1 up; entry 5 is 120.5"},
        {"SetCellMask", {Array({-2, 0, -1, 90, 90, 120})}, "SetCellMask needs whole numbers from -1 up; entry 0 is -2"},
        {"SetCellMask",
         {Array({-1, 0, -1})},
         "SetCellMask needs an array of 6 numbers (the codes for a, b, c, alpha, beta, gamma); it was given 3"},
        {"GetDSpacing", {Long(0), Long(0), Long(0)}, "GetDSpacing has no d-spacing for the reflection 0 0 0"},
        {"GetModulus2", {Array({1, 2})}, "GetModulus2 needs an array of 3 numbers (x, y, z); it was given 2"},
        {"GetDistance2",
         {Array({0, 0, 0}), Array({1, 1})},
         "GetDistance2 needs an array of 3 numbers (x, y, z of the second point); it was given 2"},
        {"GetAnglePlanes2",
         {Variant(1.0), Array({1, 1, 1})},
         "GetAnglePlanes2 needs an array of 3 numbers (h, k, l of the first plane); it was given no numeric array"},
        {"OrthogonalToFractional",
         {Array({1, 2, 3, 4})},
         "OrthogonalToFractional needs an array of 3 numbers (X, Y, Z); it was given 4"},
    };
    // Taken by reference so that the ending is added to the stored cases. The message for the
    // reciprocal cell reads "refused the reciprocal cell", does not match the search text, and is
    // already written out in full with its own ending.
    for (Refusal& c : cases)
        if (c.message.find("refused the cell") != std::string::npos) c.message += kRefusal;
    ExpectRefusals(*cell, cases);
    EXPECT_TRUE(listener.Events().empty());
    // Neither the refused cells nor the refused masks may leave a trace: the cell is still the one
    // set at the start and the mask is still free in all six places. The unknown symbol is
    // different in kind, as the call itself succeeds and reports 0.
    RunSteps(*cell, {
                        {"GetCell2", {Long(1)}, {Array({4, 5, 6, 90, 95, 90})}},
                        {"GetCellMask", {}, {Array({-1, -1, -1, -1, -1, -1})}},
                        // An unknown symbol is a refusal with a flag.
                        {"SetCellConstraintsFromSymmetry", {Variant("Q 99")}, {Long(0)}},
                        {"GetCellMask", {}, {Array({-1, -1, -1, -1, -1, -1})}},
                    });
    // The vtable gives the error object to the caller.
    ComPtr<ICell> direct;
    ASSERT_EQ(cell.As(direct), S_OK);
    // Called directly, the method returns its own error code; through Invoke the same failure
    // arrives as DISP_E_EXCEPTION with the code in the exception details.
    EXPECT_EQ(direct->SetCell(-1, 1, 1, 90, 90, 90, 1), E_INVALIDARG);
    EXPECT_EQ(com::TakeErrorDescription(E_INVALIDARG),
              std::string("SetCell refused the cell -1, 1, 1, 90, 90, 90 (degrees)") + kRefusal);
    ExpectErrorInfoFor<ICell>(*direct, IID_ISymmetry);
}

// --- Events ---------------------------------------------------------------------------------

TEST(CellClass, EachChangeOfTheCellRaisesOneEventNamingTheObject) {
    platform::ScopedNotifyHandler quiet([](const std::string&, const std::string&, platform::NotifyIcon) {});
    ComPtr<IDispatch> cell;
    ASSERT_EQ(kerbos::component::CreateCell(nullptr, IID_IDispatch, cell.PutVoid()), S_OK);
    Listener listener(*cell, IID_ICellEvents);
    // The number that ends each entry is how many events the call must raise. Setting a mask or
    // constraints counts as a change because it can reshape the cell, whereas a refused cell, an
    // unknown symbol and the reading calls raise none. The last argument is needed because the
    // list contains a SetCell with a zero edge, which fails.
    ExpectEventsOfCalls(
        *cell, listener, DISPID_CELL_CHANGED,
        {
            {"SetCell",
             {Variant(3.0), Variant(4.0), Variant(5.0), Variant(90.0), Variant(90.0), Variant(90.0), Long(1)},
             1},
            {"SetCell2", {Array({3, 4, 6, 90, 90, 90}), Long(1)}, 1},
            {"SetRCell",
             {Variant(0.5), Variant(0.5), Variant(0.5), Variant(90.0), Variant(90.0), Variant(90.0), Long(1)},
             1},
            {"SetRCell2", {Array({0.5, 0.5, 0.25, 90, 90, 90}), Long(1)}, 1},
            {"SetCellMask", {Array({-1, 0, 0, 90, 90, 90})}, 1},
            {"SetCellConstraintsFromSymmetry", {Variant("P 4/m m m")}, 1},
            {"SetCellConstraintsFromSymmetry", {Variant("Q 99")}, 0},
            {"SetCell",
             {Variant(0.0), Variant(4.0), Variant(5.0), Variant(90.0), Variant(90.0), Variant(90.0), Long(1)},
             0},
            {"GetCell2", {Long(1)}, 0},
            {"GetCellVolume", {}, 0},
            {"GetDSpacing", {Long(1), Long(1), Long(1)}, 0},
            {"ShowDialog", {}, 0},
        },
        Calls::MaySucceedOrNot);
    // A sink asking during the event sees the new cell.
    ComPtr<ICell> direct;
    ASSERT_EQ(cell.As(direct), S_OK);
    std::vector<double> seen;
    // Asks the sender for its volume while the event is still being delivered. If the source were
    // missing or gave no ICell, the volume would stay 0 and the check below would fail.
    listener.Recorder().onEvent = [&](const RecordedEvent& e) {
        ComPtr<ICell> asked;
        double volume = 0;
        if (e.source && SUCCEEDED(e.source->QueryInterface(ICell::kIid, asked.PutVoid())))
            asked->GetCellVolume(&volume);
        seen.push_back(volume);
    };
    direct->SetCell(2, 2, 2, 90, 90, 90, 1);
    ASSERT_EQ(seen.size(), 1u);
    // 2 * 2 * 2: the new cell must be stored before the event is raised, or the sink would still
    // see the volume of the cell before it.
    EXPECT_NEAR(seen[0], 8.0, 1e-12);
}

TEST(CellClass, TheCellSheetEditsACopyThatIsWrittenBackOnOkOnly) {
    ComPtr<ICell> cell = NewCell();
    ASSERT_EQ(cell->SetCell(4, 5, 6, 90, 90, 90, 1), S_OK);
    Listener listener(*cell, IID_ICellEvents);
    // The hook captures this by reference, so the later assignment changes what the dialog answers
    // without installing the hook again.
    long answer = kerbos::kDialogCancel;
    kerbos::CrystalHooks hooks;
    // Stands in for the dialog: it edits the working cell to a cube of 7 each time, whatever it is
    // about to answer. That the cell still reads 4, 5, 6 after Cancel shows that `working` is not
    // the object's own cell.
    hooks.cellDialog = [&](CCrystal&, CCell& working) -> long {
        working.SetCellDegrees(7, 7, 7, 90, 90, 90);
        return answer;
    };
    const kerbos::ScopedCrystalHooks scoped(hooks);
    LONG result = -1;
    EXPECT_EQ(cell->ShowDialog(&result), S_OK);
    EXPECT_EQ(result, kerbos::kDialogCancel);
    ExpectNear(CellOf(*cell), {4, 5, 6, 90, 90, 90});
    // Editing the working copy is silent; an event belongs to the write back alone.
    EXPECT_TRUE(listener.Events().empty());
    answer = kerbos::kDialogOk;
    EXPECT_EQ(cell->ShowDialog(&result), S_OK);
    EXPECT_EQ(result, kerbos::kDialogOk);
    ExpectNear(CellOf(*cell), {7, 7, 7, 90, 90, 90});
    // The count covers both dialogs, so the accepted one raised a single event for the whole edit.
    EXPECT_EQ(listener.Events().size(), 1u);
}

// --- Aggregation ----------------------------------------------------------------------------

using Outer = AggregatingOuter<ICell, kerbos::component::CreateCell>;

TEST(CellClass, AnAggregatedCellAnswersForItsOuterObject) {
    // The block below ends before the count is read again, so that every pointer declared in it
    // has been released. The outer object is counted by the same module, and a reference to it
    // that was never given back would keep the count above this value.
    const long before = Module().Count();
    {
        ComPtr<IUnknown> outer;
        ASSERT_EQ(com::CreateObject<Outer>(nullptr, IID_IUnknown, outer.PutVoid()), S_OK);
        ComPtr<ICell> cell;
        // The outer does not implement ICell itself and passes the request on to the cell inside
        // it.
        ASSERT_EQ(outer->QueryInterface(ICell::kIid, cell.PutVoid()), S_OK);
        ComPtr<IUnknown> identity;
        ASSERT_EQ(cell->QueryInterface(IID_IUnknown, identity.PutVoid()), S_OK);
        // COM identity: asked for IUnknown, each interface of one object must give the same
        // pointer. The inner cell therefore has to answer with its outer's IUnknown and not with
        // its own.
        EXPECT_EQ(identity.Get(), outer.Get());
        Listener listener(*outer, IID_ICellEvents);
        ASSERT_EQ(cell->SetCell(3, 3, 3, 90, 90, 90, 1), S_OK);
        ASSERT_EQ(listener.Events().size(), 1u);
        // A sink must be told of the object that clients hold, which is the outer one, although
        // the inner cell raised the event.
        EXPECT_EQ(listener.Events()[0].source, outer.Get());
        ComPtr<IDispatch> dispatch;
        ASSERT_EQ(outer->QueryInterface(IID_IDispatch, dispatch.PutVoid()), S_OK);
        RunSteps(*dispatch, {{"GetCellVolume", {}, {Variant(27.0)}}});
    }
    EXPECT_EQ(Module().Count(), before);
    // The other half of the contract: while it is being aggregated, a cell may be requested only
    // as IUnknown, because the outer needs the inner's own one to control its lifetime.
    ExpectAggregationGivesTheInnerUnknownOnly<ICell, kerbos::component::CreateCell>();
}

// --- Crystal's Cell property ----------------------------------------------------------------

ComPtr<ICell> CellFrom(ICrystal& crystal) {
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(crystal.get_Cell(unknown.Put()), S_OK);
    ComPtr<ICell> cell;
    // With nothing returned the result is an empty pointer, which callers check where they depend
    // on it.
    if (unknown) {
        EXPECT_EQ(unknown.As(cell), S_OK);
    }
    return cell;
}

TEST(CellClass, CrystalGivesACopyOfItsCellAndTakesOneBackUnderItsOwnMask) {
    ComPtr<ICrystal> crystal;
    ASSERT_EQ(kerbos::component::CreateCrystal(nullptr, ICrystal::kIid, crystal.PutVoid()), S_OK);
    LONG ok = 0;
    com::Bstr group("P 63/m m c"), label("Zn1"), type("Zn");
    // The space group comes first and brings the hexagonal mask; the cell set next already
    // satisfies it, so its values are kept as given.
    ASSERT_EQ(crystal->SetSpaceGroup(group.Get(), &ok), S_OK);
    ASSERT_EQ(crystal->SetCell(2.66, 2.66, 4.95, 90, 90, 120, 1, &ok), S_OK);
    // A special position: the symmetry of the group maps it onto only one further place, which
    // gives the two atoms per cell counted further down.
    ASSERT_EQ(crystal->AddAtom(label.Get(), type.Get(), 1.0 / 3, 2.0 / 3, 0.25, &ok), S_OK);

    ComPtr<ICell> copy = CellFrom(*crystal);
    ASSERT_TRUE(copy);
    ExpectNear(CellOf(*copy), {2.66, 2.66, 4.95, 90, 90, 120});
    Variant mask;
    ASSERT_EQ(copy->GetCellMask(&mask), S_OK);
    // The copy carries the mask along with the values: -1 is free, 0 makes b follow a, and a
    // positive number fixes an angle at that many degrees.
    EXPECT_EQ(Numbers(mask), (std::vector<double>{-1, 0, -1, 90, 90, 120}));
    // Every get gives a new object.
    ComPtr<ICell> another = CellFrom(*crystal);
    // Both objects are still held here, so two different addresses really mean two objects.
    EXPECT_NE(another.Get(), copy.Get());

    // Changing the copy leaves the crystal as it is.
    Listener crystalEvents(*crystal, IID_ICrystalEvents);
    // Frees all six values of the copy. Under the hexagonal mask it came with, 3, 4, 5, 80, 85, 95
    // would already turn into 3, 3, 5, 90, 90, 120 here, and the test could no longer show that
    // putting the copy back applies the crystal's mask.
    const double free[6] = {-1, -1, -1, -1, -1, -1};
    ASSERT_EQ(copy->SetCellMask(Variant(std::span<const double>(free))), S_OK);
    ASSERT_EQ(copy->SetCell(3, 4, 5, 80, 85, 95, 1), S_OK);
    double a = 0, b = 0, c = 0, alpha = 0, beta = 0, gamma = 0;
    crystal->GetCell(&a, &b, &c, &alpha, &beta, &gamma, 1);
    ExpectNear({a, b, c, alpha, beta, gamma}, {2.66, 2.66, 4.95, 90, 90, 120});
    EXPECT_TRUE(crystalEvents.Events().empty());

    // Put back, it becomes the crystal's cell under the crystal's hexagonal mask, with one event.
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(copy.As(unknown), S_OK);
    // The crystal applies its own mask to the values it takes: b = 4 becomes 3 to follow a, and
    // the angles 80, 85, 95 become 90, 90, 120.
    ASSERT_EQ(crystal->put_Cell(unknown.Get()), S_OK);
    crystal->GetCell(&a, &b, &c, &alpha, &beta, &gamma, 1);
    ExpectNear({a, b, c, alpha, beta, gamma}, {3, 3, 5, 90, 90, 120});
    LONG atoms = 0;
    crystal->GetNUnitCell(&atoms);
    // The two places of the one atom are still there under the new cell.
    EXPECT_EQ(atoms, 2);
    // The listener was connected before the copy was edited, so this one event comes from the put
    // alone.
    ASSERT_EQ(crystalEvents.Events().size(), 1u);
    ExpectNear(CellOf(*copy), {3, 4, 5, 80, 85, 95});  // the object keeps its own values

    // Through IDispatch: get and put by name.
    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(crystal.As(dispatch), S_OK);
    const Outcome got = InvokeByName(*dispatch, "Cell", kGet, {});
    ASSERT_EQ(got.hr, S_OK) << got.description;
    ASSERT_EQ(got.outputs.size(), 1u);
    ASSERT_EQ(got.outputs[0].vt, VT_UNKNOWN);
    ComPtr<ICell> byName;
    // This is the same object as the one in the variant, only seen through ICell. Changes made
    // through it are therefore in what the variant hands back to the property below.
    ASSERT_EQ(got.outputs[0].punkVal->QueryInterface(ICell::kIid, byName.PutVoid()), S_OK);
    ExpectNear(CellOf(*byName), {3, 3, 5, 90, 90, 120});
    ASSERT_EQ(byName->SetCell(3.5, 3.5, 5.5, 90, 90, 120, 1), S_OK);
    EXPECT_EQ(InvokeByName(*dispatch, "Cell", kPut, {got.outputs[0]}).hr, S_OK);
    crystal->GetCell(&a, &b, &c, &alpha, &beta, &gamma, 1);
    ExpectNear({a, b, c}, {3.5, 3.5, 5.5});

    // Anything but a Cell object is refused with a message.
    ComPtr<IUnknown> notACell;
    ASSERT_EQ(crystal.As(notACell), S_OK);
    // The crystal's own IUnknown is a live object that is no cell, and the null pointer stands for
    // no object at all; both must get the same message.
    for (IUnknown* given : {notACell.Get(), static_cast<IUnknown*>(nullptr)}) {
        const Outcome refused = InvokeByName(*dispatch, "Cell", kPut, {Variant(given)});
        EXPECT_EQ(refused.hr, DISP_E_EXCEPTION);
        // The general code says only that the member raised an exception; the actual cause is
        // carried separately.
        EXPECT_EQ(refused.scode, E_INVALIDARG);
        EXPECT_EQ(refused.description, "put Cell needs a Cell object of the kerbos library (class Kerbos.Cell)");
    }
}

// --- Through the component runtime ----------------------------------------------------------

class CellHost : public KerbosHost {};

TEST_F(CellHost, CreatedByClassIdentifierOrProgrammaticIdentifier) {
    // The name with a version and the one without it must lead to the same class.
    for (const char* progId : {"Kerbos.Cell", "Kerbos.Cell.1"}) {
        CLSID clsid{};
        ASSERT_EQ(com::ClsidFromProgId(progId, clsid), S_OK) << com::LastLoaderError();
        EXPECT_EQ(clsid, CLSID_Cell);
    }
    ComPtr<IDispatch> cell;
    // Unlike the tests above, which call the creating function directly, this one finds the class
    // by its identifier through the runtime, so it also depends on the registration made for the
    // host fixture.
    ASSERT_EQ(CoCreateInstance(CLSID_Cell, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, cell.PutVoid()), S_OK)
        << com::LastLoaderError();
    Listener listener(*cell, IID_ICellEvents);
    RunSteps(*cell, {
                        {"SetCell2", {Array({4, 4, 4, 90, 90, 90}), Long(1)}, {}},
                        {"GetCellVolume", {}, {Variant(64.0)}},
                    });
    // Only the SetCell2 step counts; reading the volume raises nothing.
    EXPECT_EQ(listener.Events().size(), 1u);

    // A crystal created the same way hands out Cell objects of the loaded library.
    ComPtr<ICrystal> crystal;
    ASSERT_EQ(CoCreateInstance(CLSID_Crystal, nullptr, CLSCTX_INPROC_SERVER, ICrystal::kIid, crystal.PutVoid()), S_OK);
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(cell.As(unknown), S_OK);
    // The crystal must recognise a cell that was created separately by the runtime, not only one
    // that it handed out itself.
    ASSERT_EQ(crystal->put_Cell(unknown.Get()), S_OK);
    ComPtr<ICell> back = CellFrom(*crystal);
    ASSERT_TRUE(back);
    double volume = 0;
    back->GetCellVolume(&volume);
    // The edges of 4 went into the crystal and came back in a new Cell object, so the volume is 64
    // again.
    EXPECT_NEAR(volume, 64.0, 1e-9);
}

}  // namespace
