// The component class Symmetry: its type description, its members by name through IDispatch
// and through the vtable (records included), its events, failures, aggregation, and the class
// as a host meets it through the component runtime.
#include "kerbos/component/symmetryclass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "aggregation.h"
#include "kerbos/component/creators.h"
#include "kerbos/icrystal.h"
#include "platform/com/com.h"
#include "platform/notify/notify.h"
#include "support/component/eventrecorder.h"
#include "support/component/hostfixture.h"
#include "support/component/interfacemembers.h"
#include "support/component/latebinding.h"

namespace {

using namespace late_binding;
using kerbos::component::Module;

// Creation is checked with EXPECT because gtest's ASSERT macros return from the function and need
// one returning void. After a failed creation the caller gets whatever the pointer then holds, so
// the next use of it is where a broken class would stop the test.
ComPtr<ISymmetry> NewSymmetry() {
    ComPtr<ISymmetry> symmetry;
    EXPECT_EQ(kerbos::component::CreateSymmetry(nullptr, ISymmetry::kIid, symmetry.PutVoid()), S_OK);
    return symmetry;
}

// Builds the same group directly in the C++ model, without the component around it, so that tests
// can hold the component's answers against it. A symbol the model refuses is reported with its
// text, and the unchanged model is still returned.
CSymmetry ModelOf(const char* group) {
    CSymmetry model;
    EXPECT_EQ(model.SetSpaceGroup(group), 1) << group;
    return model;
}

// Returns the model's flag, 1 for a group taken and 0 for one refused. The HRESULT is expected to
// be S_OK in both cases, since a refused symbol is an answer and not a failed call. The start
// value -1 is neither flag, so a call that forgets to write its result shows up.
LONG SetGroup(ISymmetry& symmetry, const char* group) {
    LONG ok = -1;
    com::Bstr text(group);
    EXPECT_EQ(symmetry.SetSpaceGroup(text.Get(), &ok), S_OK);
    return ok;
}

// Flattens an operator into the twelve numbers the component hands out: three rows, each with its
// rotation part followed by its translation. For x, -y+1/2, z+1/2 that is 1 0 0 0, then 0 -1 0
// 0.5, then 0 0 1 0.5. The model writes t and r separately, so the interleaving has to happen
// here.
std::vector<double> SeitzRows(const CSymmetry& model, int i, bool generator) {
    double t[3];
    double r[3][3];
    if (generator)
        model.GetGeneratorOperator(i, t, r);
    else
        model.GetGeneralPositionOperator(i, t, r);
    return {r[0][0], r[0][1], r[0][2], t[0], r[1][0], r[1][1], r[1][2], t[1], r[2][0], r[2][1], r[2][2], t[2]};
}

// --- The type description -------------------------------------------------------------------

TEST(SymmetryClass, TheTypeInformationListsTheMembersInInterfaceOrderWithTheirIdentifiers) {
    // One expected list serves two comparisons, the type information the object gives and the
    // entry in the type library. A member added to one description alone therefore fails here.
    const std::vector<Member>& members = MembersOf("ISymmetry");
    ComPtr<ISymmetry> symmetry = NewSymmetry();
    ComPtr<ITypeInfo> typeInfo;
    ASSERT_EQ(symmetry->GetTypeInfo(0, LOCALE_USER_DEFAULT, typeInfo.Put()), S_OK);
    // Filled with a pointer to a description that this test does not free.
    const com::InterfaceInfo* info = nullptr;
    ASSERT_EQ(typeInfo->GetInterfaceInfo(&info), S_OK);
    EXPECT_EQ(info->name, "ISymmetry");
    EXPECT_TRUE(info->dual);
    ExpectMembers(*info, members);

    // The type library holds the interface, its events and the class that ties them.
    const com::TypeLibraryInfo& library = kerbos::component::KerbosTypeLibrary();
    const com::InterfaceInfo* listed = library.FindInterface(IID_ISymmetry);
    ASSERT_NE(listed, nullptr);
    ExpectMembers(*listed, members);
    const com::InterfaceInfo* events = library.FindInterface(IID_ISymmetryEvents);
    ASSERT_NE(events, nullptr);
    EXPECT_EQ(events->name, "_ISymmetryEvents");
    // The event interface is expected not to be dual, so a sink is called through IDispatch with
    // the identifier checked on the next line, and not through a vtable of its own.
    EXPECT_FALSE(events->dual);
    ExpectMembers(*events, {{DISPID_SYMMETRY_CHANGED, "SymmetryChanged", kMethod}});
    // The size is asserted first because the next line indexes the first parameter. That parameter
    // is the object that raised the event, which lets one sink serve several objects.
    ASSERT_EQ(events->methods[0].params.size(), 1u);
    EXPECT_EQ(events->methods[0].params[0].type, VT_UNKNOWN);
    const com::CoClassInfo* coclass = library.FindCoClass(CLSID_Symmetry);
    ASSERT_NE(coclass, nullptr);
    EXPECT_EQ(coclass->defaultInterface, "ISymmetry");
    EXPECT_EQ(coclass->eventInterface, "_ISymmetryEvents");
}

// --- Members by name ------------------------------------------------------------------------

TEST(SymmetryClass, MembersWorkThroughIDispatchByName) {
    // A step gives a member name, its arguments and the expected results, and the steps share one
    // object, so each block depends on the group set before it. General positions are counted
    // without the centring vectors: C 2/c reports 4 positions and 2 vectors, and F m -3 m reports
    // 48. The cell masks follow the group too: in P 21/c beta is the one angle left at -1 while
    // alpha and gamma are 90, and the hexagonal group has 120 for gamma.
    ComPtr<IDispatch> symmetry;
    ASSERT_EQ(kerbos::component::CreateSymmetry(nullptr, IID_IDispatch, symmetry.PutVoid()), S_OK);
    // A new object is P 1.
    RunSteps(*symmetry, {
                            {"GetHallSymbol", {}, {Variant(" P 1")}},
                            {"GetHMSymbol", {Long(0)}, {Variant("P 1")}},
                            {"GetHMNumber", {}, {Short(1)}},
                            {"GetSettingInfo", {}, {Variant("Standard")}},
                            {"GetCrystalSystem", {}, {Variant("Triclinic")}},
                            {"GetPointGroup", {}, {Variant("1")}},
                            {"GetLaueClass", {}, {Variant("-1")}},
                            {"GetLatticeType", {}, {Variant("P")}},
                            {"GetNGeneralPositions", {}, {Long(1)}},
                            {"GetNCentringTranslations", {}, {Long(1)}},
                            {"GetCellMask", {}, {Array({-1, -1, -1, -1, -1, -1})}},
                            {"Multiplicity", {Long(1), Long(0), Long(0)}, {Long(2)}},
                            {"Multiplicity", {Long(0), Long(0), Long(0)}, {Long(1)}},
                        });
    // P 21/c, the unique-axis-b setting of number 14.
    RunSteps(*symmetry,
             {
                 {"SetSpaceGroup", {Variant("P 21/c")}, {Long(1)}},
                 {"GetHallSymbol", {}, {Variant("-P 2ybc")}},
                 {"GetHMSymbol", {Long(0)}, {Variant("P 21/c")}},
                 {"GetHMSymbol", {Long(1)}, {Variant("P 1 21/c 1")}},
                 {"GetHMNumber", {}, {Short(14)}},
                 {"GetSettingInfo", {}, {Variant("b1")}},
                 {"GetCrystalSystem", {}, {Variant("Monoclinic")}},
                 {"GetPointGroup", {}, {Variant("2/m")}},
                 {"GetCentrosymmetric", {}, {Long(1)}},
                 {"GetInversionOffOrigin", {}, {Long(0)}},
                 {"GetNGeneralPositions", {}, {Long(4)}},
                 {"GetGeneralPositionString", {Long(0)}, {Variant("x, y, z")}},
                 {"GetGeneralPositionString", {Long(1)}, {Variant("-x, -y, -z")}},
                 {"GetGeneralPositionString", {Long(2)}, {Variant("-x, y+1/2, -z+1/2")}},
                 {"GetGeneralPositionString", {Long(3)}, {Variant("x, -y+1/2, z+1/2")}},
                 // The Seitz rows of x, -y+1/2, z+1/2; the record's fields: r then t.
                 {"GetGeneralPositionOperator", {Long(3)}, {Array({1, 0, 0, 0, 0, -1, 0, 0.5, 0, 0, 1, 0.5})}},
                 {"GetGeneralPositionOperator2", {Long(3)}, {Array({1, 0, 0, 0, -1, 0, 0, 0, 1, 0, 0.5, 0.5})}},
                 {"GetCellMask", {}, {Array({-1, -1, -1, 90, -1, 90})}},
                 {"GetCellMask2", {}, {Array({-1, -1, -1, 90, -1, 90})}},
                 {"ReflectionAllowed", {Long(0), Long(1), Long(0)}, {Long(0)}},
                 {"ReflectionAllowed", {Long(0), Long(2), Long(0)}, {Long(1)}},
                 {"ReflectionAllowed", {Long(1), Long(0), Long(1)}, {Long(0)}},
                 {"Multiplicity", {Long(1), Long(2), Long(3)}, {Long(4)}},
                 {"SpecialPosition", {Variant(0.0), Variant(0.0), Variant(0.0)}, {Long(0)}},
                 {"EquivReflections", {Long(1), Long(0), Long(0), Long(-1), Long(0), Long(0)}, {Long(0)}},
                 {"GetCentringTranslationOperator", {Long(0)}, {Array({0, 0, 0})}},
                 {"GetCentringTranslationString", {Long(0)}, {Variant("")}},
             });
    // C 2/c: two centring vectors, the second (1/2, 1/2, 0).
    RunSteps(*symmetry, {
                            {"SetHMSymbol", {Variant("C 2/c")}, {Long(1)}},
                            {"GetLatticeType", {}, {Variant("C")}},
                            {"GetNCentringTranslations", {}, {Long(2)}},
                            {"GetNGeneralPositions", {}, {Long(4)}},
                            {"GetCentringTranslationOperator", {Long(1)}, {Array({0.5, 0.5, 0})}},
                            {"GetCentringTranslationOperator2", {Long(1)}, {Array({0.5, 0.5, 0})}},
                        });
    // Numbers, Hall symbols; the cubic and hexagonal masks.
    RunSteps(*symmetry, {
                            {"SetHMNumber", {Short(225)}, {Long(1)}},
                            {"GetHMSymbol", {Long(0)}, {Variant("F m -3 m")}},
                            {"GetNGeneralPositions", {}, {Long(48)}},
                            {"GetCellMask", {}, {Array({-1, 0, 0, 90, 90, 90})}},
                            {"SetHallSymbol", {Variant("-P 6c 2c")}, {Long(1)}},
                            {"GetHMNumber", {}, {Short(194)}},
                            {"GetCrystalSystem", {}, {Variant("Hexagonal")}},
                            {"GetCellMask", {}, {Array({-1, 0, -1, 90, 90, 120})}},
                            {"Empty", {}, {}},
                            {"GetHMNumber", {}, {Short(1)}},
                        });
}

TEST(SymmetryClass, GeneratorsAndReflectionsAreThoseOfTheModel) {
    // The groups differ in what can go wrong: screw axes, centred lattices, a centre of symmetry
    // or none, and a cubic group with 48 positions. SCOPED_TRACE adds the symbol to a failure,
    // since the checks below do not print it themselves.
    for (const char* group : {"P 21/c", "P 61", "I 41/a m d", "F d -3 m", "R -3 c", "P 21 21 21"}) {
        SCOPED_TRACE(group);
        // The reference is built independently of the object under test, from the same symbol. The
        // comparisons below show that the component passes the model on faithfully; they do not
        // show that the model's crystallography is right.
        const CSymmetry model = ModelOf(group);
        ComPtr<ISymmetry> symmetry = NewSymmetry();
        ASSERT_EQ(SetGroup(*symmetry, group), 1);
        LONG generators = -1;
        ASSERT_EQ(symmetry->GetNGenerators(&generators), S_OK);
        EXPECT_EQ(generators, model.GetNGenerators());
        for (LONG i = 0; i < generators; ++i) {
            Variant rows;
            ASSERT_EQ(symmetry->GetGeneratorOperator(i, &rows), S_OK);
            // The doubles are compared exactly, without a tolerance, so the way through the
            // VARIANT array must neither round nor reorder them.
            EXPECT_EQ(Numbers(rows), SeitzRows(model, i, true));
            BSTR raw = nullptr;
            ASSERT_EQ(symmetry->GetGeneratorString(i, &raw), S_OK);
            // Attach takes over the string the call allocated, so it is freed at the end of the
            // pass. It comes after the ASSERT, when the pointer is known to come from a successful
            // call.
            const com::Bstr text = com::Bstr::Attach(raw);
            EXPECT_EQ(com::Utf8FromBstr(text.Get()), model.GetGeneratorString(i));
        }
        // The loop runs to 48 for every group, also for P 61 with its 6 positions, so indexes past
        // the end are compared as well. Unlike GetGeneratorString, which fails for an index out of
        // range, IsGenerator has to return S_OK with a flag for them.
        for (LONG i = 0; i < 48; ++i) {
            LONG flag = -1;
            ASSERT_EQ(symmetry->IsGenerator(i, &flag), S_OK);
            EXPECT_EQ(flag, model.IsGenerator(i)) << i;
        }
        LONG positions = -1;
        ASSERT_EQ(symmetry->GetNGeneralPositions(&positions), S_OK);
        for (LONG i = 0; i < positions; ++i) {
            SymmetryOperator op{};
            ASSERT_EQ(symmetry->GetGeneralPositionOperator2(i, &op), S_OK);
            const std::vector<double> rows = SeitzRows(model, i, false);
            for (int row = 0; row < 3; ++row) {
                // The record keeps r as nine numbers and t apart, while the reference rows are
                // four wide, hence the two strides. For row 1 and column 2, r[5] is compared with
                // rows[6], and the translation t[1] with rows[7].
                for (int column = 0; column < 3; ++column) EXPECT_EQ(op.r[3 * row + column], rows[4 * row + column]);
                EXPECT_EQ(op.t.t[row], rows[4 * row + 3]);
                // Translations have to be reduced into [0, 1): a shift of -1/2 must come out as
                // 0.5, and a whole lattice step as 0.
                EXPECT_GE(op.t.t[row], 0.0);
                EXPECT_LT(op.t.t[row], 1.0);
            }
        }
        // The equivalents of a general reflection: the record, its variant form and the
        // multiplicity agree with the model's list.
        for (const auto& [h, k, l] : {std::tuple{1, 2, 3}, std::tuple{2, 0, 0}, std::tuple{1, 1, 0}}) {
            // The three kinds of reflection give lists of different length: 1 2 3 is general,
            // while 2 0 0 and 1 1 0 lie on special directions in several of these groups, where
            // symmetry operations map them onto themselves.
            SymmetryReflection expected{};
            const int multiplicity = model.Multiplicity(h, k, l, &expected);
            SymmetryReflection record{};
            LONG m = -1;
            ASSERT_EQ(symmetry->Multiplicity2(h, k, l, &record, &m), S_OK);
            EXPECT_EQ(m, multiplicity);
            SymmetryReflection listed{};
            ASSERT_EQ(symmetry->GetEquivReflections2(h, k, l, &listed), S_OK);
            // Both counts are asserted before the loop, which takes its bound from the model's
            // count and would otherwise compare entries that the component never filled.
            ASSERT_EQ(record.nReflections, expected.nReflections);
            ASSERT_EQ(listed.nReflections, expected.nReflections);
            Variant triples;
            ASSERT_EQ(symmetry->GetEquivReflections(h, k, l, &triples), S_OK);
            const std::vector<double> values = Numbers(triples);
            // With n listed reflections there are also n Friedel mates, so the array holds 2n
            // triples, or 6n numbers. For n = 2 that is 12.
            ASSERT_EQ(values.size(), static_cast<std::size_t>(6 * expected.nReflections));
            for (int i = 0; i < 2 * expected.nReflections; ++i) {
                // The three indices are divided among the sources: H is checked in the record of
                // Multiplicity2, K in that of GetEquivReflections2, and the variant array is
                // checked for all three, with triple i starting at 3 * i.
                EXPECT_EQ(record.H[i], expected.H[i]);
                EXPECT_EQ(listed.K[i], expected.K[i]);
                EXPECT_EQ(values[static_cast<std::size_t>(3 * i)], expected.H[i]);
                EXPECT_EQ(values[static_cast<std::size_t>(3 * i + 1)], expected.K[i]);
                EXPECT_EQ(values[static_cast<std::size_t>(3 * i + 2)], expected.L[i]);
            }
            // Friedel mates follow the listed reflections.
            EXPECT_EQ(record.H[expected.nReflections], -record.H[0]);
        }
    }
}

TEST(SymmetryClass, AGroupRebuiltFromItsGeneralPositionsAsSeitzMatricesIsTheSameGroup) {
    // The list mixes primitive, body-centred and rhombohedral lattices, so both the operators and
    // the lattice type have to be carried over for the group to be recognised.
    for (const char* group : {"P 21/c", "P 61 2 2", "I a -3 d", "R 3 m", "P 21 21 21"}) {
        SCOPED_TRACE(group);
        ComPtr<ISymmetry> source = NewSymmetry();
        ASSERT_EQ(SetGroup(*source, group), 1);
        ComPtr<ISymmetry> rebuilt = NewSymmetry();
        // A new object is already P 1, so its generators are cleared first and the rebuilt group
        // consists of what the loop feeds in.
        ASSERT_EQ(rebuilt->DeleteAllGenerators(), S_OK);
        LONG positions = 0;
        source->GetNGeneralPositions(&positions);
        LONG ok = -1;
        // Every general position is handed over as a generator, far more than the group needs, so
        // adding an operator that already follows from earlier ones must still answer 1. The last
        // argument is 0 throughout the loop, and the 1 comes with SetLatticeType, after which the
        // group is read.
        for (LONG i = 0; i < positions; ++i) {
            Variant rows;
            ASSERT_EQ(source->GetGeneralPositionOperator(i, &rows), S_OK);
            ASSERT_EQ(rebuilt->AddGeneratorSeitz(rows, 0, &ok), S_OK);
            EXPECT_EQ(ok, 1);
        }
        BSTR raw = nullptr;
        source->GetLatticeType(&raw);
        const com::Bstr lattice = com::Bstr::Attach(raw);
        const std::string letters = "PABCFIRST";
        const LONG type = static_cast<LONG>(letters.find(com::Utf8FromBstr(lattice.Get())));
        ASSERT_EQ(rebuilt->SetLatticeType(type, 1, &ok), S_OK);
        EXPECT_EQ(ok, 1);
        short expected = 0, actual = 0;
        source->GetHMNumber(&expected);
        rebuilt->GetHMNumber(&actual);
        EXPECT_EQ(actual, expected);
        LONG rebuiltPositions = 0;
        rebuilt->GetNGeneralPositions(&rebuiltPositions);
        // The number of positions must not have grown either, which would happen if redundant
        // generators or centring copies were kept as operators of their own.
        EXPECT_EQ(rebuiltPositions, positions);
        SymmetryCellMask a{}, b{};
        source->GetCellMask2(&a);
        rebuilt->GetCellMask2(&b);
        // The plain arrays are copied into vectors so that all six entries are compared by value
        // and printed when they differ.
        EXPECT_EQ(std::vector<int>(a.mask, a.mask + 6), std::vector<int>(b.mask, b.mask + 6));
    }
    // Coordinate triplets alike.
    ComPtr<IDispatch> symmetry;
    ASSERT_EQ(kerbos::component::CreateSymmetry(nullptr, IID_IDispatch, symmetry.PutVoid()), S_OK);
    // Two generators are enough for P 21/c. Inverting -x, y+1/2, -z+1/2 gives x, -y-1/2, z-1/2,
    // which is x, -y+1/2, z+1/2 after whole lattice steps, and with the identity that makes the
    // four positions. Both are added with 0, so CompleteSymmetry runs before the number and the
    // Hall symbol are read.
    RunSteps(*symmetry, {
                            {"DeleteAllGenerators", {}, {}},
                            {"AddGenerator", {Variant("-x, y+1/2, -z+1/2"), Long(0)}, {Long(1)}},
                            {"AddGenerator", {Variant("-x, -y, -z"), Long(0)}, {Long(1)}},
                            {"CompleteSymmetry", {}, {Long(1)}},
                            {"GetHMNumber", {}, {Short(14)}},
                            {"GetHallSymbol", {}, {Variant("-P 2ybc")}},
                        });
}

// --- Failures -------------------------------------------------------------------------------

TEST(SymmetryClass, RefusalsGiveFlagsAndFaultsOfTheCallFailWithAMessage) {
    // Declared before the handler that captures it by reference, so it outlives the handler.
    std::vector<std::string> notices;
    platform::ScopedNotifyHandler quiet([&](const std::string& caption, const std::string& text, platform::NotifyIcon) {
        notices.push_back(caption + ": " + text);
    });
    ComPtr<IDispatch> symmetry;
    ASSERT_EQ(kerbos::component::CreateSymmetry(nullptr, IID_IDispatch, symmetry.PutVoid()), S_OK);
    // The model's refusals: flag 0, the previous group kept.
    RunSteps(*symmetry, {
                            {"SetSpaceGroup", {Variant("P 21/c")}, {Long(1)}},
                            {"SetHallSymbol", {Variant("P 5")}, {Long(0)}},
                            {"SetHMSymbol", {Variant("Q 99")}, {Long(0)}},
                            {"SetSpaceGroup", {Variant("")}, {Long(0)}},
                            {"SetHMNumber", {Short(231)}, {Long(0)}},
                            {"SetLatticeType", {Long(9), Long(1)}, {Long(0)}},
                            {"SetLatticeType", {Long(-1), Long(1)}, {Long(0)}},
                            {"GetHMNumber", {}, {Short(14)}},
                        });
    // A symbol, number or lattice type that the model does not accept is reported by the flag
    // alone, without a message to the user. This has to be checked before the next call, which
    // does notify.
    EXPECT_TRUE(notices.empty());
    // A malformed coordinate triplet is treated differently from an unknown symbol: the call still
    // succeeds with flag 0, but the user is told as well. Comparing the whole list also proves
    // that there was exactly one notice.
    RunSteps(*symmetry, {{"AddGenerator", {Variant("x,y"), Long(1)}, {Long(0)}}});
    EXPECT_EQ(notices, std::vector<std::string>{"Symmetry: Invalid generator string."});

    // Here the calls themselves fail, since the arguments make no sense for the group, which is
    // still P 21/c. Its 4 general positions have the indexes 0 to 3, so 4 is the first one
    // refused. The Seitz cases cover one number too few (11), a text in place of an array, and a
    // translation of 1e9, which is beyond the limit of 1000. The message texts are compared,
    // including singular and plural.
    ExpectRefusals(
        *symmetry,
        {
            {"GetGeneratorString", {Long(7)}, "There is no generator 7: the group has 1 generator"},
            {"GetGeneratorOperator", {Long(-1)}, "There is no generator -1: the group has 1 generator"},
            {"GetGeneratorOperator2", {Long(2)}, "There is no generator 2: the group has 1 generator"},
            {"GetGeneralPositionString",
             {Long(4)},
             "There is no general position 4: the group has 4 general positions"},
            {"GetGeneralPositionOperator",
             {Long(4)},
             "There is no general position 4: the group has 4 general positions"},
            {"GetGeneralPositionOperator2",
             {Long(-3)},
             "There is no general position -3: the group has 4 general positions"},
            {"GetCentringTranslationString",
             {Long(1)},
             "There is no centring translation 1: the group has 1 centring translation"},
            {"GetCentringTranslationOperator",
             {Long(1)},
             "There is no centring translation 1: the group has 1 centring translation"},
            {"GetCentringTranslationOperator2",
             {Long(5)},
             "There is no centring translation 5: the group has 1 centring translation"},
            {"AddGeneratorSeitz",
             {Array({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), Long(1)},
             "AddGeneratorSeitz needs the rows of a Seitz matrix: 12 or 16 finite numbers of magnitude at most 1000"},
            {"AddGeneratorSeitz",
             {Variant("x, y, z"), Long(1)},
             "AddGeneratorSeitz needs the rows of a Seitz matrix: 12 or 16 finite numbers of magnitude at most 1000"},
            {"AddGeneratorSeitz",
             {Array({1, 0, 0, 1e9, 0, 1, 0, 0, 0, 0, 1, 0}), Long(1)},
             "AddGeneratorSeitz needs the rows of a Seitz matrix: 12 or 16 finite numbers of magnitude at most 1000"},
        });
    // The vtable gives the error object to the caller.
    ComPtr<ISymmetry> direct;
    ASSERT_EQ(symmetry.As(direct), S_OK);
    SymmetryOperator op{};
    // Called through the vtable, the method returns the failure code itself. Through IDispatch the
    // caller would get DISP_E_EXCEPTION, with this code and the message in the exception
    // information.
    EXPECT_EQ(direct->GetGeneratorOperator2(9, &op), E_INVALIDARG);
    // The description is taken straight after the failing call, because the error object belongs
    // to the thread and a later call may replace or clear it.
    EXPECT_EQ(com::TakeErrorDescription(E_INVALIDARG), "There is no generator 9: the group has 1 generator");
    ExpectErrorInfoFor<ISymmetry>(*direct, IID_ICell);
}

// --- Events ---------------------------------------------------------------------------------

TEST(SymmetryClass, EachChangeOfTheGroupRaisesOneEventNamingTheObject) {
    // One of the calls below passes a malformed generator, which raises a notice. An empty handler
    // keeps it from reaching the default one.
    platform::ScopedNotifyHandler quiet([](const std::string&, const std::string&, platform::NotifyIcon) {});
    ComPtr<IDispatch> symmetry;
    ASSERT_EQ(kerbos::component::CreateSymmetry(nullptr, IID_IDispatch, symmetry.PutVoid()), S_OK);
    Listener listener(*symmetry, IID_ISymmetryEvents);
    // The last number of an entry is how many events that call must raise, in sequence on one
    // object. What counts is success and not difference: setting P 21/c again by its Hall symbol
    // raises one, while refused symbols, lattice type 12 and the malformed triplet raise none. The
    // Seitz rows stand for -x, y+1/2, -z. Nothing answers the dialogs here, so they leave the
    // group as it is and stay silent.
    ExpectEventsOfCalls(*symmetry, listener, DISPID_SYMMETRY_CHANGED,
                        {
                            {"SetSpaceGroup", {Variant("P 21/c")}, 1},
                            {"SetSpaceGroup", {Variant("Q 99")}, 0},
                            {"SetHallSymbol", {Variant("P 5")}, 0},
                            {"SetHallSymbol", {Variant("-P 2ybc")}, 1},  // the same group set again: still a success
                            {"SetHMNumber", {Short(62)}, 1},
                            {"SetHMSymbol", {Variant("I 41/a")}, 1},
                            {"SetLatticeType", {Long(QzLatticeTypeP), Long(1)}, 1},
                            {"SetLatticeType", {Long(12), Long(1)}, 0},
                            {"Empty", {}, 1},
                            {"AddGenerator", {Variant("x,y"), Long(1)}, 0},
                            {"AddGenerator", {Variant("-x,-y,-z"), Long(1)}, 1},
                            {"AddGeneratorSeitz", {Array({-1, 0, 0, 0, 0, 1, 0, 0.5, 0, 0, -1, 0}), Long(0)}, 1},
                            {"CompleteSymmetry", {}, 1},
                            {"DeleteAllGenerators", {}, 1},
                            // Reads and dialogs that are not shown change nothing.
                            {"GetHallSymbol", {}, 0},
                            {"GetCellMask", {}, 0},
                            {"Multiplicity2", {Long(1), Long(1), Long(1)}, 0},
                            {"ShowDialog", {}, 0},
                            {"ShowInfoDialog", {}, 0},
                        },
                        Calls::Succeed);
}

TEST(SymmetryClass, ASinkAskingDuringTheEventSeesTheNewGroup) {
    ComPtr<ISymmetry> symmetry = NewSymmetry();
    Listener listener(*symmetry, IID_ISymmetryEvents);
    std::vector<short> seen;
    // The sink runs inside SetGroup, before that call returns, and goes back into the object that
    // raised the event. The object must therefore already be in its new state, and open to calls,
    // when it notifies.
    listener.Recorder().onEvent = [&](const RecordedEvent& e) {
        ComPtr<ISymmetry> asked;
        short number = -1;
        // If the event carries no source, or one that is not a Symmetry, the number stays -1 and
        // that value is recorded, so the comparison at the end fails instead of the test crashing.
        if (e.source && SUCCEEDED(e.source->QueryInterface(ISymmetry::kIid, asked.PutVoid())))
            asked->GetHMNumber(&number);
        seen.push_back(number);
    };
    SetGroup(*symmetry, "P n m a");
    SetGroup(*symmetry, "F d -3 m");
    // Raising the event before the change would give 1 and 62 here, each sink seeing the group of
    // the step before.
    EXPECT_EQ(seen, (std::vector<short>{62, 227}));
}

TEST(SymmetryClass, TheDialogsEditACopyThatIsWrittenBackOnOkOnly) {
    ComPtr<ISymmetry> symmetry = NewSymmetry();
    ASSERT_EQ(SetGroup(*symmetry, "P 21/c"), 1);
    Listener listener(*symmetry, IID_ISymmetryEvents);
    // This interface reaches the object's own model. The test needs it to compare addresses and so
    // tell an edit of a copy from an edit in place.
    ComPtr<kerbos::component::ISymmetryModelAccess> access;
    ASSERT_EQ(symmetry->QueryInterface(kerbos::component::ISymmetryModelAccess::kIid, access.PutVoid()), S_OK);
    // Captured by reference, so the same hook can answer Cancel the first time and OK the second.
    long answer = kerbos::kDialogCancel;
    bool editedOwnGroup = false;
    kerbos::SymmetryDialogHooks hooks;
    // Plays the user: it checks that the dialog starts from the object's current group, changes it
    // to P n m a, and closes with the prepared answer. The number 14 must be seen on both calls,
    // which also proves that the cancelled edit did not leak into the second one.
    hooks.chooser = [&](CSymmetry& working, CCrystal* crystal) -> long {
        EXPECT_EQ(crystal, nullptr);  // a lone group has no crystal
        EXPECT_EQ(working.GetHMNumber(), 14);
        working.SetSpaceGroup("P n m a");
        // Accumulated over both calls, so an edit in place during the cancelled dialog is still
        // noticed by the check after the second.
        editedOwnGroup = editedOwnGroup || &working == &access->SymmetryModel();
        return answer;
    };
    // Returns OK only when it is shown number 62, so the result of ShowInfoDialog tells which
    // group the dialog was given.
    hooks.info = [&](CSymmetry& working) -> long { return working.GetHMNumber() == 62 ? kerbos::kDialogOk : 0; };
    // The hooks are installed globally and capture locals of this test, so the previous ones are
    // put back at the end. The checks from here on are EXPECT and not ASSERT, because an early
    // return would skip that and leave the hooks pointing at dead variables.
    const kerbos::SymmetryDialogHooks previous = kerbos::SetSymmetryDialogHooks(hooks);
    LONG result = -1;
    short number = 0;
    // Cancel: the edit is dropped.
    EXPECT_EQ(symmetry->ShowDialog(&result), S_OK);
    EXPECT_EQ(result, kerbos::kDialogCancel);
    symmetry->GetHMNumber(&number);
    EXPECT_EQ(number, 14);
    // Dropping the copy must be silent too, since listeners would otherwise recompute for a group
    // that did not change.
    EXPECT_TRUE(listener.Events().empty());
    // OK: the copy (not the object's own group) was edited and is written back, with an event.
    answer = kerbos::kDialogOk;
    EXPECT_EQ(symmetry->ShowDialog(&result), S_OK);
    EXPECT_EQ(result, kerbos::kDialogOk);
    EXPECT_FALSE(editedOwnGroup);
    symmetry->GetHMNumber(&number);
    EXPECT_EQ(number, 62);
    // The single event comes from the accepted dialog, although the hook edited its copy in both
    // calls.
    EXPECT_EQ(listener.Events().size(), 1u);
    EXPECT_EQ(symmetry->ShowInfoDialog(&result), S_OK);
    EXPECT_EQ(result, kerbos::kDialogOk);
    kerbos::SetSymmetryDialogHooks(previous);
}

// --- Aggregation and the model --------------------------------------------------------------

using Outer = AggregatingOuter<ISymmetry, kerbos::component::CreateSymmetry>;

TEST(SymmetryClass, AnAggregatedSymmetryAnswersForItsOuterObject) {
    // Taken before anything is created and compared after the inner block has released its
    // pointers. A reference cycle between the outer and the inner object would keep the count up.
    const long before = Module().Count();
    {
        ComPtr<IUnknown> outer;
        ASSERT_EQ(com::CreateObject<Outer>(nullptr, IID_IUnknown, outer.PutVoid()), S_OK);
        ComPtr<ISymmetry> symmetry;
        ASSERT_EQ(outer->QueryInterface(ISymmetry::kIid, symmetry.PutVoid()), S_OK);
        ComPtr<IUnknown> identity;
        ASSERT_EQ(symmetry->QueryInterface(IID_IUnknown, identity.PutVoid()), S_OK);
        // COM identifies an object by its IUnknown pointer, so an interface of the inner object
        // must lead back to the outer one. Otherwise a host would take the pair for two objects.
        EXPECT_EQ(identity.Get(), outer.Get());
        ComPtr<ISupportErrorInfo> outerOnly;
        ASSERT_EQ(symmetry->QueryInterface(IID_ISupportErrorInfo, outerOnly.PutVoid()), S_OK);
        // The outer has an ISupportErrorInfo of its own, and S_FALSE for ISymmetry shows that this
        // one answered. The query was made on the inner's interface, so it has to be passed to the
        // outer and not served by the inner.
        EXPECT_EQ(outerOnly->InterfaceSupportsErrorInfo(ISymmetry::kIid), S_FALSE);
        Listener listener(*outer, IID_ISymmetryEvents);
        EXPECT_EQ(SetGroup(*symmetry, "P 4/n b m"), 1);
        ASSERT_EQ(listener.Events().size(), 1u);
        // The event must name the outer object, as a sink that compares the source with the object
        // it knows would not recognise the inner one.
        EXPECT_EQ(listener.Events()[0].source, outer.Get());
        // Through the outer's IDispatch alike.
        ComPtr<IDispatch> dispatch;
        ASSERT_EQ(outer->QueryInterface(IID_IDispatch, dispatch.PutVoid()), S_OK);
        RunSteps(*dispatch, {{"GetHMNumber", {}, {Short(125)}}});
    }
    EXPECT_EQ(Module().Count(), before);
    ExpectAggregationGivesTheInnerUnknownOnly<ISymmetry, kerbos::component::CreateSymmetry>();
}

TEST(SymmetryClass, TheLibraryReachesTheModelAndReplacingItRaisesTheEvent) {
    ComPtr<ISymmetry> symmetry = NewSymmetry();
    ComPtr<kerbos::component::ISymmetryModelAccess> access;
    ASSERT_EQ(symmetry->QueryInterface(kerbos::component::ISymmetryModelAccess::kIid, access.PutVoid()), S_OK);
    SetGroup(*symmetry, "P 63/m m c");
    // The number is read through the model reference after a change made through the interface, so
    // both ways lead to the same state.
    EXPECT_EQ(access->SymmetryModel().GetHMNumber(), 194);
    Listener listener(*symmetry, IID_ISymmetryEvents);
    // Replacing the model from C++ code bypasses the setters, yet it has to notify like them, or
    // listeners would keep showing P 63/m m c.
    access->ReplaceSymmetryModel(ModelOf("I a -3 d"));
    EXPECT_EQ(listener.Events().size(), 1u);
    short number = 0;
    symmetry->GetHMNumber(&number);
    EXPECT_EQ(number, 230);
    // The connection point serves _ISymmetryEvents only.
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(symmetry.As(container), S_OK);
    ComPtr<IConnectionPoint> point;
    // Asked for another class's event interface, the container must refuse with the code COM
    // defines for it and not hand out its one connection point.
    EXPECT_EQ(container->FindConnectionPoint(IID_ICellEvents, point.Put()), CONNECT_E_NOCONNECTION);
}

// --- Crystal's Symmetry property ------------------------------------------------------------

ComPtr<ISymmetry> SymmetryFrom(ICrystal& crystal) {
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(crystal.get_Symmetry(unknown.Put()), S_OK);
    ComPtr<ISymmetry> symmetry;
    // EXPECT lets the function continue after a failed getter, so the pointer is checked before it
    // is queried. An empty result goes back to the caller, which asserts on it.
    if (unknown) {
        EXPECT_EQ(unknown.As(symmetry), S_OK);
    }
    return symmetry;
}

TEST(SymmetryClass, CrystalGivesACopyOfItsGroupAndTakesOneBack) {
    ComPtr<ICrystal> crystal;
    ASSERT_EQ(kerbos::component::CreateCrystal(nullptr, ICrystal::kIid, crystal.PutVoid()), S_OK);
    LONG ok = 0;
    com::Bstr label("Si1"), type("Si");
    // The angles 80, 100 and 70 break the monoclinic conditions on purpose. When P 21/c arrives
    // later, alpha and gamma have to move to 90 while beta stays at 100, which makes the effect of
    // the mask visible.
    ASSERT_EQ(crystal->SetCell(5, 6, 7, 80, 100, 70, 1, &ok), S_OK);
    // The atom is in a general position, so the size of the unit cell equals the number of
    // operators of the group: 1 now, 4 in P 21/c and 2 in P -1.
    ASSERT_EQ(crystal->AddAtom(label.Get(), type.Get(), 0.1, 0.2, 0.3, &ok), S_OK);

    ComPtr<ISymmetry> copy = SymmetryFrom(*crystal);
    ASSERT_TRUE(copy);
    BSTR raw = nullptr;
    copy->GetHallSymbol(&raw);
    const com::Bstr hall = com::Bstr::Attach(raw);
    EXPECT_EQ(com::Utf8FromBstr(hall.Get()), " P 1");

    // Changing the copy leaves the crystal as it is.
    Listener crystalEvents(*crystal, IID_ICrystalEvents);
    // The listener is attached first, so this proves two things: the crystal's group stays at 1,
    // and the crystal does not report a change that was made to the copy.
    ASSERT_EQ(SetGroup(*copy, "P 21/c"), 1);
    short number = 0;
    crystal->GetHMNumber(&number);
    EXPECT_EQ(number, 1);
    EXPECT_TRUE(crystalEvents.Events().empty());

    // Put back: the crystal's group, mask and unit cell follow, with one event.
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(copy.As(unknown), S_OK);
    ASSERT_EQ(crystal->put_Symmetry(unknown.Get()), S_OK);
    crystal->GetHMNumber(&number);
    EXPECT_EQ(number, 14);
    LONG atoms = 0;
    crystal->GetNUnitCell(&atoms);
    EXPECT_EQ(atoms, 4);
    double a = 0, b = 0, c = 0, alpha = 0, beta = 0, gamma = 0;
    crystal->GetCell(&a, &b, &c, &alpha, &beta, &gamma, 1);
    EXPECT_NEAR(alpha, 90, 1e-9);
    EXPECT_NEAR(beta, 100, 1e-9);
    EXPECT_NEAR(gamma, 90, 1e-9);
    // Group, cell and atoms all changed, but a listener must hear of it once, when they agree with
    // each other.
    ASSERT_EQ(crystalEvents.Events().size(), 1u);

    // A group built from generators goes across as it is.
    ComPtr<ISymmetry> built = NewSymmetry();
    com::Bstr inversion("-x,-y,-z");
    built->DeleteAllGenerators();
    ASSERT_EQ(built->AddGenerator(inversion.Get(), 1, &ok), S_OK);
    // This group is made from a generator and not from a symbol, so the transfer has to carry the
    // operators themselves. The crystal must then recognise number 2 and double the atom.
    ASSERT_EQ(ok, 1);
    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(crystal.As(dispatch), S_OK);
    ComPtr<IUnknown> builtUnknown;
    ASSERT_EQ(built.As(builtUnknown), S_OK);
    // The same property is now put late-bound, as a script would do it, with the object passed as
    // a plain IUnknown.
    ASSERT_EQ(InvokeByName(*dispatch, "Symmetry", kPut, {Variant(builtUnknown.Get())}).hr, S_OK);
    RunSteps(*dispatch, {
                            {"GetHMNumber", {}, {Short(2)}},
                            {"GetNUnitCell", {}, {Long(2)}},
                        });
    const Outcome got = InvokeByName(*dispatch, "Symmetry", kGet, {});
    ASSERT_EQ(got.hr, S_OK) << got.description;
    ASSERT_EQ(got.outputs.at(0).vt, VT_UNKNOWN);
    ComPtr<IDispatch> gotSymmetry;
    // The pointer inside the result belongs to the returned outcome. QueryInterface adds a
    // reference of its own, which the smart pointer releases.
    ASSERT_EQ(got.outputs[0].punkVal->QueryInterface(IID_IDispatch, gotSymmetry.PutVoid()), S_OK);
    RunSteps(*gotSymmetry, {{"GetHallSymbol", {}, {Variant("-P 1")}}});

    // Anything but a Symmetry object is refused with a message, the group kept.
    ComPtr<IUnknown> notASymmetry;
    ASSERT_EQ(crystal.As(notASymmetry), S_OK);
    // The crystal itself serves as a valid COM object of the wrong class, and null as no object at
    // all. The cast gives both list elements the same type, without which the loop's list could
    // not be deduced.
    for (IUnknown* given : {notASymmetry.Get(), static_cast<IUnknown*>(nullptr)}) {
        const Outcome refused = InvokeByName(*dispatch, "Symmetry", kPut, {Variant(given)});
        // Late-bound calls report a failing member as DISP_E_EXCEPTION, and the property's own
        // code travels in scode next to the description.
        EXPECT_EQ(refused.hr, DISP_E_EXCEPTION);
        EXPECT_EQ(refused.scode, E_INVALIDARG);
        EXPECT_EQ(refused.description,
                  "put Symmetry needs a Symmetry object of the kerbos library (class Kerbos.Symmetry)");
    }
    RunSteps(*dispatch, {{"GetHMNumber", {}, {Short(2)}}});
}

// --- Through the component runtime ----------------------------------------------------------

class SymmetryHost : public KerbosHost {};

TEST_F(SymmetryHost, CreatedByClassIdentifierOrProgrammaticIdentifier) {
    // A host may know the class by the name with its version or the one without it, and both have
    // to resolve to the same identifier.
    for (const char* progId : {"Kerbos.Symmetry", "Kerbos.Symmetry.1"}) {
        CLSID clsid{};
        ASSERT_EQ(com::ClsidFromProgId(progId, clsid), S_OK) << com::LastLoaderError();
        EXPECT_EQ(clsid, CLSID_Symmetry);
    }
    ComPtr<IDispatch> symmetry;
    ASSERT_EQ(CoCreateInstance(CLSID_Symmetry, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, symmetry.PutVoid()), S_OK)
        << com::LastLoaderError();
    Listener listener(*symmetry, IID_ISymmetryEvents);
    // A short pass through the object that the runtime created: setting a group, reading a text,
    // and fetching a record. Operator 1 is the inversion, so the nine rotation numbers come first
    // with -1 on the diagonal and the three zero translations follow.
    RunSteps(*symmetry,
             {
                 {"SetSpaceGroup", {Variant("P 21/c")}, {Long(1)}},
                 {"GetHallSymbol", {}, {Variant("-P 2ybc")}},
                 {"GetGeneralPositionOperator2", {Long(1)}, {Array({-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0})}},
             });
    // Three calls were made but only the first changed the group, so a read that notified would
    // give more than one.
    EXPECT_EQ(listener.Events().size(), 1u);
    ComPtr<ISymmetry> typed;
    EXPECT_EQ(symmetry.As(typed), S_OK);
}

}  // namespace
