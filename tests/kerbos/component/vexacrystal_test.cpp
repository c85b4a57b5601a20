/*
 * Tests the VexaCrystal component mostly through its own interface, as a host with early binding
 * would use it. Small helpers create a crystal, add an atom or read one back, and the tests build
 * a model, call one family of methods and read the state again. A refused request usually still
 * returns S_OK, and a flag, an index of -1 or the unchanged model tells of it. Hooks stand in for
 * files, dialogs and the busy cursor, and are restored when their scope ends. The last tests cover
 * object lifetime, aggregation, class objects and the type library.
 */
#include "kerbos/component/vexacrystal.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "aggregation.h"
#include "kerbos/component/creators.h"
#include "kerbos/component/module.h"
#include "kerbos/structure/crystalhooks.h"
#include "platform/com/com.h"

namespace {

using kerbos::component::Module;
using platform::com::Bstr;
using platform::com::ComPtr;

// Comparisons with NaN are false, so a range check written as "below 0 or above 1" lets it
// through. The tables below therefore give it a case of its own next to the values that are merely
// out of range.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A new object for each use keeps the tests independent of one another. EXPECT is used because the
// function returns a value, which gtest's ASSERT does not allow.
ComPtr<IVexaCrystal> NewCrystal() {
    ComPtr<IVexaCrystal> crystal;
    EXPECT_EQ(kerbos::component::CreateVexaCrystal(nullptr, IVexaCrystal::kIid, crystal.PutVoid()), S_OK);
    return crystal;
}

// Takes the getter as a member pointer, so one helper serves all the text properties with this
// signature. Receive offers the wrapper's own storage for the result, which makes the wrapper free
// the string.
std::string Text(HRESULT (IVexaCrystal::*getter)(BSTR*), IVexaCrystal& crystal) {
    Bstr text;
    EXPECT_EQ((crystal.*getter)(text.Receive()), S_OK);
    return text.Utf8();
}

// The start value could not be a real count, so a getter that succeeds without writing is noticed.
LONG Count(IVexaCrystal& crystal) {
    LONG n = -99;
    EXPECT_EQ(crystal.GetNAsymmUnit(&n), S_OK);
    return n;
}

// Returns the new atom's index, which is its place in the asymmetric unit counted from 0. The
// default position lies on no inversion centre, so in P -1 such an atom appears twice in the unit
// cell.
LONG AddSilicon(IVexaCrystal& crystal, double x = 0.1, double y = 0.2, double z = 0.3) {
    LONG index = -99;
    EXPECT_EQ(crystal.AddAsymmUnitAtom(14, x, y, z, 1.0, &index), S_OK);
    return index;
}

struct Atom {
    std::string label;
    LONG atomicNumber = 0;
    std::string type;
    double x = 0, y = 0, z = 0, occupancy = 0;
};

// The flag starts at 1, which is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so an unwritten
// flag fails the check. The index must exist; for one that does not, the returned atom keeps its
// empty defaults.
Atom GetAtom(IVexaCrystal& crystal, LONG index) {
    Atom atom;
    Bstr label, type;
    VARIANT_BOOL ok = 1;
    EXPECT_EQ(crystal.GetAsymmUnitAtom(index, label.Receive(), &atom.atomicNumber, type.Receive(), &atom.x, &atom.y,
                                       &atom.z, &atom.occupancy, &ok),
              S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE) << "atom " << index;
    atom.label = label.Utf8();
    atom.type = type.Utf8();
    return atom;
}

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the sanitizer with a macro and Clang through __has_feature. The Clang test is
// nested in an #if of its own because a preprocessor without __has_feature could not parse the
// call in the same condition.
#define KERBOS_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KERBOS_TEST_ADDRESS_SANITIZER 1
#endif
#endif

#ifndef KERBOS_TEST_ADDRESS_SANITIZER
// Limits this process's address space to what it maps now and `more` bytes beyond.
void LimitAddressSpace(std::size_t more) {
    // Linux reports the mapped address space in the VmSize line, in kilobytes. Seven characters
    // are cut off with the label, and stoul skips the blanks before the number and stops at the
    // unit after it.
    std::ifstream status("/proc/self/status");
    std::size_t kilobytes = 0;
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) kilobytes = std::stoul(line.substr(7));
    // The soft and the hard limit are both lowered, and an ordinary process cannot raise a hard
    // limit again. This must therefore run only in a process that is about to end. With 100000 kB
    // mapped and 8 MiB more, the limit is 102400000 + 8388608 bytes.
    const rlimit limit{kilobytes * 1024 + more, kilobytes * 1024 + more};
    setrlimit(RLIMIT_AS, &limit);
}
#endif

// No exception leaves the component: an operation of the model that runs out of memory reaches
// the caller as E_OUTOFMEMORY with an error object, in a child process whose address space is
// cut to just above what it uses.
TEST(VexaCrystalDeathTest, RunningOutOfMemoryIsAFailingResultNotAnException) {
#ifdef KERBOS_TEST_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer's address space cannot be limited";
#else
    const ComPtr<IVexaCrystal> crystal = NewCrystal();
    // Allocated in the parent, before the limit exists. The text takes 64 MiB as UTF-16, and its
    // UTF-8 copy needs 32 MiB at one byte per x, four times the 8 MiB of room the child is left
    // with.
    const Bstr title(std::u16string(std::size_t{32} << 20, u'x'));  // 32 Mi characters
    // The statement runs in a child process, so the lowered limit does not touch the other tests.
    // The child reports through its exit code, 0 only if both the result and the description are
    // right, and _Exit leaves without destructors or exit handlers, which might need memory
    // themselves.
    EXPECT_EXIT(
        {
            LimitAddressSpace(std::size_t{8} << 20);
            const HRESULT hr = crystal->SetTitle(title.Get());  // its UTF-8 copy cannot be made
            const bool described = platform::com::TakeErrorDescription(hr) == "Out of memory";
            std::_Exit(hr == E_OUTOFMEMORY && described ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
#endif
}

TEST(VexaCrystal, StartsAsAnEmptyP1Model) {
    const ComPtr<IVexaCrystal> crystal = NewCrystal();
    LONG n = -1;
    EXPECT_EQ(crystal->GetNAsymmUnit(&n), S_OK);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(crystal->GetNUnitCell(&n), S_OK);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(Text(&IVexaCrystal::GetTitle, *crystal), "Untitled");
    EXPECT_EQ(Text(&IVexaCrystal::GetSpaceGroup, *crystal), "P 1");
    EXPECT_EQ(Text(&IVexaCrystal::GetVersion, *crystal), "2.0.1.2");
    double density = -1;
    EXPECT_EQ(crystal->GetDensity(&density), S_OK);
    // Without atoms there is no mass, so the density is exactly 0 and not an error or a division
    // gone wrong.
    EXPECT_EQ(density, 0.0);

    // Nothing but the flag is written for an atom that does not exist.
    BSTR label = nullptr, type = nullptr;
    // The outputs start with values that the method would not produce, so any write to them shows.
    // A caller may rely on its variables being kept when the flag is false.
    LONG z = 77;
    double x = 5, y = 5, w = 5, occupancy = 5;
    VARIANT_BOOL ok = VARIANT_TRUE;
    EXPECT_EQ(crystal->GetAsymmUnitAtom(0, &label, &z, &type, &x, &y, &w, &occupancy, &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_FALSE);
    EXPECT_EQ(label, nullptr);
    EXPECT_EQ(type, nullptr);
    EXPECT_EQ(z, 77);
    EXPECT_EQ(occupancy, 5);
}

TEST(VexaCrystal, CellCrossesInDegreesAndARefusedCellIsIgnored) {
    const ComPtr<IVexaCrystal> crystal = NewCrystal();
    ASSERT_EQ(crystal->SetCellParameters(5, 6, 7, 80, 90, 100), S_OK);
    double p[6] = {};
    ASSERT_EQ(crystal->GetCellParameters(&p[0], &p[1], &p[2], &p[3], &p[4], &p[5]), S_OK);
    const double expected[6] = {5, 6, 7, 80, 90, 100};
    // A tolerance is needed because the angles may be converted between degrees and radians on
    // their way in and out.
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(p[i], expected[i], 1e-9) << i;

    // The expected volume comes from the general triclinic formula, worked out here independently
    // of the model. With beta at 90 its cosine is 0 and the mixed term vanishes, which leaves 210
    // * sqrt(1 - 2 * cos(80)^2), about 203.57.
    const double ca = std::cos(80 * M_PI / 180), cb = 0.0, cg = std::cos(100 * M_PI / 180);
    double volume = 0;
    ASSERT_EQ(crystal->GetCellVolume(&volume), S_OK);
    EXPECT_NEAR(volume, 5 * 6 * 7 * std::sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg), 1e-9);

    // A negative length is dropped without a failure code, and the method has no flag to report
    // it. Reading the cell back is the only way for a caller to notice.
    EXPECT_EQ(crystal->SetCellParameters(-5, 6, 7, 90, 90, 90), S_OK);
    ASSERT_EQ(crystal->GetCellParameters(&p[0], &p[1], &p[2], &p[3], &p[4], &p[5]), S_OK);
    EXPECT_NEAR(p[0], 5, 1e-9);
}

TEST(VexaCrystal, AddingAtomsChecksOccupancyElementAndType) {
    // One table covers both ways of adding an atom. A case with a type text goes through
    // AddAsymmUnitAtom2 and its atomic number is not used; a case without one goes through
    // AddAsymmUnitAtom. An occupancy of 0 is allowed, so the valid range includes both ends.
    struct Case {
        const char* what;
        LONG atomicNumber;     // used when type is null
        const char16_t* type;  // AddAsymmUnitAtom2 when given
        double occupancy;
        LONG expected;
    };
    const Case cases[] = {
        {"silicon, full occupancy", 14, nullptr, 1.0, 0},
        {"empty site", 14, nullptr, 0.0, 0},
        {"occupancy above one", 14, nullptr, 1.5, -1},
        {"negative occupancy", 14, nullptr, -0.1, -1},
        {"occupancy not a number", 14, nullptr, kNaN, -1},
        {"no element 0", 0, nullptr, 1.0, -1},
        {"no element 300", 300, nullptr, 1.0, -1},
        {"type text", 0, u"Si", 1.0, 0},
        {"type text, occupancy above one", 0, u"Si", 1.5, -1},
        {"type text, occupancy not a number", 0, u"Si", kNaN, -1},
        {"unknown type text", 0, u"Qq", 1.0, -1},
    };
    // Each case starts from an empty crystal, so an accepted atom always gets index 0.
    for (const Case& c : cases) {
        const ComPtr<IVexaCrystal> crystal = NewCrystal();
        LONG index = -99;
        if (c.type) {
            const Bstr type(std::u16string_view(c.type));
            ASSERT_EQ(crystal->AddAsymmUnitAtom2(type.Get(), 0, 0, 0, c.occupancy, &index), S_OK);
        } else {
            ASSERT_EQ(crystal->AddAsymmUnitAtom(c.atomicNumber, 0, 0, 0, c.occupancy, &index), S_OK);
        }
        EXPECT_EQ(index, c.expected) << c.what;
        // The count is checked along with the index, since a refusal must not leave a half-made
        // atom behind.
        EXPECT_EQ(Count(*crystal), c.expected < 0 ? 0 : 1) << c.what;
    }
}

TEST(VexaCrystal, AtomsReadBackWithLabelElementTypeCoordinatesAndOccupancy) {
    const ComPtr<IVexaCrystal> crystal = NewCrystal();
    LONG index = -1;
    ASSERT_EQ(crystal->AddAsymmUnitAtom(8, 0.25, 0.5, 0.75, 0.5, &index), S_OK);
    ASSERT_EQ(index, 0);
    // The charge is part of the type but not of the label. Fe3+ reads back as the type Fe3+ with
    // atomic number 26, while its label is made from the element and a running number, Fe1.
    const Bstr iron(u"Fe3+");
    ASSERT_EQ(crystal->AddAsymmUnitAtom2(iron.Get(), 0.1, 0.2, 0.3, 1.0, &index), S_OK);
    ASSERT_EQ(index, 1);

    const Atom oxygen = GetAtom(*crystal, 0);
    // Labels are numbered for each element separately: the iron added second is Fe1 and not Fe2.
    EXPECT_EQ(oxygen.label, "O1");
    EXPECT_EQ(oxygen.atomicNumber, 8);
    EXPECT_EQ(oxygen.type, "O");
    EXPECT_DOUBLE_EQ(oxygen.x, 0.25);
    EXPECT_DOUBLE_EQ(oxygen.y, 0.5);
    EXPECT_DOUBLE_EQ(oxygen.z, 0.75);
    EXPECT_DOUBLE_EQ(oxygen.occupancy, 0.5);
    const Atom ion = GetAtom(*crystal, 1);
    EXPECT_EQ(ion.label, "Fe1");
    EXPECT_EQ(ion.atomicNumber, 26);
    EXPECT_EQ(ion.type, "Fe3+");

    Bstr label;
    ASSERT_EQ(crystal->GetAsymmUnitAtomLabel(1, label.Receive()), S_OK);
    EXPECT_EQ(label.Utf8(), "Fe1");
    // Index 2 is one past the end. This getter has no flag, so it answers with an empty text,
    // which also replaces the label the wrapper held from the call before.
    ASSERT_EQ(crystal->GetAsymmUnitAtomLabel(2, label.Receive()), S_OK);
    EXPECT_EQ(label.Utf8(), "");
    // The lookup goes the other way, from label to index, and gives -1 for a label nobody has. The
    // empty text matches no atom.
    const struct {
        const char16_t* label;
        LONG index;
    } lookups[] = {{u"O1", 0}, {u"Fe1", 1}, {u"Fe2", -1}, {u"", -1}};
    for (const auto& l : lookups) {
        const Bstr name(std::u16string_view(l.label));
        ASSERT_EQ(crystal->GetAsymmUnitAtomIndex(name.Get(), &index), S_OK);
        EXPECT_EQ(index, l.index);
    }
    // A null BSTR is COM's usual form of an empty string, so it has to be handled like the empty
    // text in the table and not be followed as a pointer.
    ASSERT_EQ(crystal->GetAsymmUnitAtomIndex(nullptr, &index), S_OK);
    EXPECT_EQ(index, -1);
}

TEST(VexaCrystal, EveryIndexedMethodRefusesAnIndexOutsideTheAsymmetricUnit) {
    const ComPtr<IVexaCrystal> crystal = NewCrystal();
    ASSERT_EQ(AddSilicon(*crystal), 0);
    const Bstr type(u"O");
    // With one atom the only valid index is 0. The values are the one just below, the one just
    // past the end and one far outside.
    for (const LONG index : {-1, 1, 1000}) {
        VARIANT_BOOL ok = VARIANT_TRUE;
        const auto refused = [&](const char* method) {
            EXPECT_EQ(ok, VARIANT_FALSE) << method << " " << index;
            ok = VARIANT_TRUE;
        };
        // The sentinels are renewed for each index and checked after the calls, so a getter that
        // writes a default for a missing atom is caught.
        double value = 42;
        LONG utype = 42;
        SAFEARRAY* array = nullptr;
        ASSERT_EQ(crystal->DeleteAsymmUnitAtom(index, &ok), S_OK), refused("DeleteAsymmUnitAtom");
        ASSERT_EQ(crystal->SetAsymmUnitAtom(index, 8, 0, 0, 0, 1, &ok), S_OK), refused("SetAsymmUnitAtom");
        ASSERT_EQ(crystal->SetAsymmUnitAtom2(index, type.Get(), 0, 0, 0, 1, &ok), S_OK), refused("SetAsymmUnitAtom2");
        ASSERT_EQ(crystal->GetAsymmUnitAtomUiso(index, &value, &ok), S_OK), refused("GetAsymmUnitAtomUiso");
        ASSERT_EQ(crystal->SetAsymmUnitAtomUiso(index, 0.01, &ok), S_OK), refused("SetAsymmUnitAtomUiso");
        ASSERT_EQ(crystal->GetAsymmUnitAtomUaniso(index, &array, &ok), S_OK), refused("GetAsymmUnitAtomUaniso");
        ASSERT_EQ(crystal->SetAsymmUnitAtomUType(index, 2, &ok), S_OK), refused("SetAsymmUnitAtomUType");
        ASSERT_EQ(crystal->GetAsymmUnitAtomUType(index, &utype, &ok), S_OK), refused("GetAsymmUnitAtomUType");
        EXPECT_EQ(value, 42);
        EXPECT_EQ(utype, 42);
        EXPECT_EQ(array, nullptr);
    }
    // The setters and the deletion were given real values with bad indexes. The one atom must
    // still be there with its own type and position, so no index was clamped to the nearest valid
    // one.
    EXPECT_EQ(Count(*crystal), 1);
    const Atom silicon = GetAtom(*crystal, 0);
    EXPECT_EQ(silicon.type, "Si");
    EXPECT_DOUBLE_EQ(silicon.x, 0.1);
}

TEST(VexaCrystal, SetAsymmUnitAtomNeedsAnElementAndAnOccupancyInRange) {
    // All cases aim at silicon at 0.1, 0.2, 0.3 with full occupancy and offer the same new
    // position. Whether the old or the new values are read back then shows if a call was applied
    // as a whole.
    struct Case {
        const char* what;
        LONG atomicNumber;
        double occupancy;
        bool accepted;
    };
    const Case cases[] = {
        {"iron, half occupied", 26, 0.5, true},
        {"unknown atomic number", 0, 0.5, false},
        {"occupancy above one", 26, 1.01, false},
        {"occupancy not a number", 26, kNaN, false},
    };
    for (const Case& c : cases) {
        const ComPtr<IVexaCrystal> crystal = NewCrystal();
        ASSERT_EQ(AddSilicon(*crystal), 0);
        VARIANT_BOOL ok = 0;
        ASSERT_EQ(crystal->SetAsymmUnitAtom(0, c.atomicNumber, 0.4, 0.5, 0.6, c.occupancy, &ok), S_OK);
        EXPECT_EQ(ok, c.accepted ? VARIANT_TRUE : VARIANT_FALSE) << c.what;
        const Atom atom = GetAtom(*crystal, 0);
        EXPECT_EQ(atom.type, c.accepted ? "Fe" : "Si") << c.what;
        // The label is given when the atom is added and is not renewed with the element, so an
        // iron atom can carry the label Si1. Code that needs the element must ask for the type or
        // the atomic number.
        EXPECT_EQ(atom.label, "Si1") << c.what;  // the label stays
        EXPECT_DOUBLE_EQ(atom.x, c.accepted ? 0.4 : 0.1) << c.what;
        // Type, position and occupancy change together or not at all. A refused occupancy of 1.01
        // must not leave iron at the old position.
        EXPECT_DOUBLE_EQ(atom.occupancy, c.accepted ? 0.5 : 1.0) << c.what;
    }
}

TEST(VexaCrystal, SetAsymmUnitAtom2SetsPositionOnlyWhenTheTypeReadsBackExactly) {
    struct Case {
        const char16_t* type;
        double occupancy;
        bool accepted;
        const char* typeAfter;  // the model's type change stays even when refused
    };
    const Case cases[] = {
        {u"Fe2+", 0.5, true, "Fe2+"},
        {u"fe", 0.5, false, "Fe"},
        {u"Qq", 0.5, false, "Si"},
        {u"Fe", 2.0, false, "Si"},
    };
    // The method sets the type, reads it back and goes on only if the text is identical. "fe" is
    // understood and stored as Fe, but the texts differ, so the flag is false and the position
    // stays while the atom is now iron. "Qq" changes nothing, and with an occupancy of 2.0 the
    // type stays Si, so the occupancy is examined before the type is touched.
    for (const Case& c : cases) {
        const ComPtr<IVexaCrystal> crystal = NewCrystal();
        ASSERT_EQ(AddSilicon(*crystal), 0);
        const Bstr type(std::u16string_view(c.type));
        VARIANT_BOOL ok = 0;
        ASSERT_EQ(crystal->SetAsymmUnitAtom2(0, type.Get(), 0.4, 0.5, 0.6, c.occupancy, &ok), S_OK);
        EXPECT_EQ(ok, c.accepted ? VARIANT_TRUE : VARIANT_FALSE) << type.Utf8();
        const Atom atom = GetAtom(*crystal, 0);
        EXPECT_EQ(atom.type, c.typeAfter) << type.Utf8();
        EXPECT_DOUBLE_EQ(atom.x, c.accepted ? 0.4 : 0.1) << type.Utf8();
        EXPECT_DOUBLE_EQ(atom.occupancy, c.accepted ? 0.5 : 1.0) << type.Utf8();
    }
}

TEST(VexaCrystal, DisplacementsRoundTripAndRefuseBadValues) {
    const ComPtr<IVexaCrystal> crystal = NewCrystal();
    ASSERT_EQ(AddSilicon(*crystal), 0);
    VARIANT_BOOL ok = 0;
    double uiso = 0;
    // Both refusals come before the first valid value is stored. Zero is not among the refused
    // values.
    for (const double refused : {-0.01, kNaN}) {
        ASSERT_EQ(crystal->SetAsymmUnitAtomUiso(0, refused, &ok), S_OK);
        EXPECT_EQ(ok, VARIANT_FALSE) << refused;
    }
    ASSERT_EQ(crystal->SetAsymmUnitAtomUiso(0, 0.0125, &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE);
    ASSERT_EQ(crystal->GetAsymmUnitAtomUiso(0, &uiso, &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE);
    EXPECT_DOUBLE_EQ(uiso, 0.0125);

    // Six values in U11, U22, U33, U12, U13, U23 order, from an array with any lower bound.
    const double u[6] = {0.011, 0.022, 0.033, 0.012, 0.013, 0.023};
    // The lower bound is 1, as in arrays from some Basic hosts, so the elements sit at 1 to 6.
    // Code that assumed 0 to 5 would fail on the first access or lose the last value.
    SAFEARRAY* in = SafeArrayCreateVector(VT_R8, 1, 6);
    for (LONG i = 0; i < 6; ++i) {
        const LONG at = i + 1;
        ASSERT_EQ(SafeArrayPutElement(in, &at, &u[i]), S_OK);
    }
    ASSERT_EQ(crystal->SetAsymmUnitAtomUaniso(0, in, &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE);
    // The array is destroyed before the values are read back, so the model must have taken a copy.
    SafeArrayDestroy(in);

    SAFEARRAY* out = nullptr;  // a new array is handed out
    ASSERT_EQ(crystal->GetAsymmUnitAtomUaniso(0, &out, &ok), S_OK);
    ASSERT_EQ(ok, VARIANT_TRUE);
    ASSERT_NE(out, nullptr);
    std::vector<double> values;
    // ReadDoubleArray needs a VARIANT, so one with the right type tag is made, its own empty array
    // is freed and the returned one put in its place. From then on the holder owns that array, and
    // VariantClear further down frees it.
    VARIANT holder = platform::com::MakeDoubleArray({});
    SafeArrayDestroy(holder.parray);
    holder.parray = out;
    ASSERT_EQ(platform::com::ReadDoubleArray(holder, values), S_OK);
    EXPECT_EQ(values, std::vector<double>(u, u + 6));

    SAFEARRAY* mine = SafeArrayCreateVector(VT_R8, 0, 6);  // the caller's array is filled in place
    SAFEARRAY* const given = mine;
    ASSERT_EQ(crystal->GetAsymmUnitAtomUaniso(0, &mine, &ok), S_OK);
    // The same pointer must come back. Replacing it would leak the caller's array or leave the
    // caller with a second one to free.
    EXPECT_EQ(mine, given);
    // Element 5 of a zero-based array is the last in the order, U23. Checking the last one also
    // shows that the array was filled to its end.
    const LONG last = 5;
    double u23 = 0;
    ASSERT_EQ(SafeArrayGetElement(mine, &last, &u23), S_OK);
    EXPECT_DOUBLE_EQ(u23, 0.023);
    SafeArrayDestroy(mine);
    VariantClear(&holder);

    // Five values cannot be a tensor, and neither can a null array. Both are refused by the flag
    // with S_OK, not by a failing call.
    SAFEARRAY* shortArray = SafeArrayCreateVector(VT_R8, 0, 5);
    ASSERT_EQ(crystal->SetAsymmUnitAtomUaniso(0, shortArray, &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_FALSE);
    SafeArrayDestroy(shortArray);
    ASSERT_EQ(crystal->SetAsymmUnitAtomUaniso(0, nullptr, &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_FALSE);

    // A displacement type outside the enumeration is not refused. The flag is true and the atom
    // ends up with no displacement type, so a caller that passes a wrong number must read the type
    // back to find out.
    const struct {
        LONG given;
        LONG stored;
    } types[] = {{QzUTypeUaniso, QzUTypeUaniso},
                 {QzUTypeUiso, QzUTypeUiso},
                 {QzUTypeNone, QzUTypeNone},
                 {5, QzUTypeNone},
                 {-1, QzUTypeNone}};
    for (const auto& t : types) {
        LONG type = -99;
        ASSERT_EQ(crystal->SetAsymmUnitAtomUType(0, t.given, &ok), S_OK);
        EXPECT_EQ(ok, VARIANT_TRUE);
        ASSERT_EQ(crystal->GetAsymmUnitAtomUType(0, &type, &ok), S_OK);
        EXPECT_EQ(type, t.stored) << t.given;
    }
}

TEST(VexaCrystal, SpaceGroupClassificationMapsToTheInterfaceEnumerations) {
    // The expected lattice depends on the setting and not only on the group: number 167 is R in
    // the usual axes but P with the suffix :R, where the cell is primitive. In the same way number
    // 227 has its centre on the origin with :2 and off it with :1, and the text read back carries
    // :2 but no suffix for the first setting.
    struct Case {
        const char16_t* symbol;
        const char* spaceGroup;  // GetSpaceGroup
        LONG number;
        LONG lattice;
        LONG system;
        LONG centro;
    };
    const Case cases[] = {
        {u"P 1", "P 1", 1, QzLatticeTypeP, QzCrystalSystemTriclinic, QzCentroNon},
        {u"-P 1", "P -1", 2, QzLatticeTypeP, QzCrystalSystemTriclinic, QzCentroOnOrigin},
        // GetSpaceGroup gives a text that SetSpaceGroup takes back to the same setting: "C 2"
        // would be C 1 2 1, so this A-centred setting comes back in its full symbol.
        {u"A 2", "A 1 2 1", 5, QzLatticeTypeA, QzCrystalSystemMonoclinic, QzCentroNon},
        {u"R -3 c:R", "R -3 c:R", 167, QzLatticeTypeP, QzCrystalSystemTrigonal, QzCentroOnOrigin},
        {u"Fd-3m:2", "F d -3 m:2", 227, QzLatticeTypeF, QzCrystalSystemCubic, QzCentroOnOrigin},
        {u"C 2/c", "C 2/c", 15, QzLatticeTypeC, QzCrystalSystemMonoclinic, QzCentroOnOrigin},
        {u"P b c a", "P b c a", 61, QzLatticeTypeP, QzCrystalSystemOrthorhombic, QzCentroOnOrigin},
        {u"I 4", "I 4", 79, QzLatticeTypeI, QzCrystalSystemTetragonal, QzCentroNon},
        {u"R -3 c", "R -3 c", 167, QzLatticeTypeR, QzCrystalSystemTrigonal, QzCentroOnOrigin},
        {u"P 63/m m c", "P 63/m m c", 194, QzLatticeTypeP, QzCrystalSystemHexagonal, QzCentroOnOrigin},
        {u"Fd-3m:1", "F d -3 m", 227, QzLatticeTypeF, QzCrystalSystemCubic, QzCentroOffOrigin},
        // Not in the settings table: number 0, so GetSpaceGroup gives the Hall symbol.
        {u"C 2c 2 -1c", " C 2c 2 -1c", 0, QzLatticeTypeC, QzCrystalSystemOrthorhombic, QzCentroOffOrigin},
    };
    for (const Case& c : cases) {
        const ComPtr<IVexaCrystal> crystal = NewCrystal();
        const Bstr symbol(std::u16string_view(c.symbol));
        VARIANT_BOOL ok = 0;
        ASSERT_EQ(crystal->SetSpaceGroup(symbol.Get(), &ok), S_OK);
        // Asserted, because after a refused symbol the checks below would merely describe the P 1
        // a new crystal starts with.
        ASSERT_EQ(ok, VARIANT_TRUE) << symbol.Utf8();
        // All four start at -1, so an enumeration value that was not written cannot pass for a
        // real one.
        LONG number = -1, lattice = -1, system = -1, centro = -1;
        ASSERT_EQ(crystal->GetHMNumber(&number), S_OK);
        ASSERT_EQ(crystal->GetLatticeType(&lattice), S_OK);
        ASSERT_EQ(crystal->GetCrystalSystem(&system), S_OK);
        ASSERT_EQ(crystal->GetCentrosymmetric(&centro), S_OK);
        EXPECT_EQ(Text(&IVexaCrystal::GetSpaceGroup, *crystal), c.spaceGroup) << symbol.Utf8();
        EXPECT_EQ(number, c.number) << symbol.Utf8();
        EXPECT_EQ(lattice, c.lattice) << symbol.Utf8();
        EXPECT_EQ(system, c.system) << symbol.Utf8();
        EXPECT_EQ(centro, c.centro) << symbol.Utf8();
    }

    const ComPtr<IVexaCrystal> crystal = NewCrystal();
    const Bstr bad(u"Q 9");
    VARIANT_BOOL ok = VARIANT_TRUE;
    ASSERT_EQ(crystal->SetSpaceGroup(bad.Get(), &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_FALSE);
    // A refused symbol must leave the group alone. The blank in front belongs to the Hall symbol;
    // a centric group has a minus sign in that place, as in "-P 1".
    EXPECT_EQ(Text(&IVexaCrystal::GetHallSymbol, *crystal), " P 1");
}

TEST(VexaCrystal, UnitCellAtomsNameTheirParentsAndDeletionFollowsTheIndex) {
    const ComPtr<IVexaCrystal> crystal = NewCrystal();
    const Bstr group(u"P -1");
    VARIANT_BOOL ok = 0;
    ASSERT_EQ(crystal->SetSpaceGroup(group.Get(), &ok), S_OK);
    ASSERT_EQ(AddSilicon(*crystal, 0.5, 0.5, 0.5), 0);  // on the inversion centre: one atom
    ASSERT_EQ(AddSilicon(*crystal, 0.1, 0.2, 0.3), 1);  // general position: two atoms
    LONG n = 0;
    ASSERT_EQ(crystal->GetNUnitCell(&n), S_OK);
    // Applying the inversion to 0.5, 0.5, 0.5 gives -0.5 three times, which is the same point
    // after a lattice step, so that atom counts once. The other gives two, which makes 3.
    // Asserted, because the indexes 0 to 2 are used below.
    ASSERT_EQ(n, 3);

    struct Seen {
        LONG parent;
        std::string label;
        double x, y, z;
    };
    std::vector<Seen> seen;
    for (LONG i = 0; i < n; ++i) {
        Seen s{-1, {}, 0, 0, 0};
        Bstr label;
        ASSERT_EQ(crystal->GetUnitCellAtom(i, &s.parent, label.Receive(), &s.x, &s.y, &s.z, &ok), S_OK);
        ASSERT_EQ(ok, VARIANT_TRUE);
        s.label = label.Utf8();
        seen.push_back(s);
    }
    // The unit cell lists the copies of one parent together and follows the order of the
    // asymmetric unit: atom 0 has one entry, and atom 1 has the entries 1 and 2. Copies carry the
    // label of their parent.
    EXPECT_EQ(seen[0].parent, 0);
    EXPECT_EQ(seen[0].label, "Si1");
    EXPECT_EQ(seen[2].parent, 1);
    EXPECT_EQ(seen[2].label, "Si2");
    EXPECT_NEAR(seen[1].x + seen[2].x, 1.0, 1e-12);  // x and -x, normalised into [0, 1)
    EXPECT_NEAR(seen[1].z + seen[2].z, 1.0, 1e-12);

    LONG parent = 42;
    BSTR label = nullptr;
    double x = 5, y = 5, z = 5;
    // Asking for index n, one past the last, must set the flag and keep the other outputs as they
    // were.
    ASSERT_EQ(crystal->GetUnitCellAtom(n, &parent, &label, &x, &y, &z, &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_FALSE);
    EXPECT_EQ(parent, 42);
    EXPECT_EQ(label, nullptr);
    EXPECT_EQ(x, 5);

    // Deletion moves the following atoms down, so Si2 now has index 0 but keeps its label. A host
    // that stored indexes has to look them up again. The unit cell loses the one copy of the
    // deleted atom and keeps 2.
    ASSERT_EQ(crystal->DeleteAsymmUnitAtom(0, &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE);
    EXPECT_EQ(Count(*crystal), 1);
    EXPECT_EQ(GetAtom(*crystal, 0).label, "Si2");
    ASSERT_EQ(crystal->GetNUnitCell(&n), S_OK);
    EXPECT_EQ(n, 2);
}

// A host pushes a structure one atom at a time; the unit cell is expanded once for all of
// them, when the next other method needs it, and every other method sees it up to date.
TEST(VexaCrystal, AtomsAddedInARowAreExpandedOnceAndSeenByEveryOtherMethod) {
    // Counts how often the busy cursor is switched on. The model does that around an expansion of
    // the unit cell, so the number tells how many expansions ran.
    int runs = 0;
    // The current hooks are copied and one of them replaced, so the others keep working. The scope
    // puts the old set back, and as the counter is declared first, it is still alive when that
    // happens.
    kerbos::CrystalHooks hooks = kerbos::GetCrystalHooks();
    hooks.busyCursor = [&runs](bool busy) { runs += busy ? 1 : 0; };
    const kerbos::ScopedCrystalHooks scope(hooks);
    const ComPtr<IVexaCrystal> crystal = NewCrystal();
    const Bstr centric(u"P -1"), triclinic(u"P 1"), oxygen(u"O");
    VARIANT_BOOL ok = 0;
    ASSERT_EQ(crystal->SetSpaceGroup(centric.Get(), &ok), S_OK);

    // Cleared after the group is set, since that may already have caused an expansion that does
    // not belong to the count.
    runs = 0;
    constexpr int kAtoms = 300;
    for (int n = 0; n < kAtoms; ++n) {
        LONG index = -1;
        // x runs from 0 to 0.299 while y and z stay at 0.2 and 0.3, so no atom lies on an
        // inversion centre and each appears twice. Expanding after each add would rework all
        // earlier atoms again, and the cost would grow with the square of their number.
        ASSERT_EQ(crystal->AddAsymmUnitAtom2(oxygen.Get(), 0.001 * n, 0.2, 0.3, 1.0, &index), S_OK);
        ASSERT_EQ(index, n);
    }
    // The adds only mark the unit cell as out of date. The first read below pays for all 300 at
    // once and finds 600 atoms, and the second read finds nothing left to do.
    EXPECT_EQ(runs, 0);
    LONG count = 0;
    ASSERT_EQ(crystal->GetNUnitCell(&count), S_OK);
    EXPECT_EQ(count, 2 * kAtoms);  // general positions: two atoms each
    EXPECT_EQ(runs, 1);
    ASSERT_EQ(crystal->GetNUnitCell(&count), S_OK);
    EXPECT_EQ(runs, 1);

    // Every kind of method that follows an add sees the new atom expanded.
    EXPECT_EQ(AddSilicon(*crystal, 0.1, 0.2, 0.3), kAtoms);
    LONG parent = -1;
    Bstr label;
    double x = 0, y = 0, z = 0;
    // The added atom brings the cell to 602 entries, so index 601 is the last and belongs to
    // parent 300. Without the pending expansion this index would be out of range.
    ASSERT_EQ(crystal->GetUnitCellAtom(2 * kAtoms + 1, &parent, label.Receive(), &x, &y, &z, &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE);
    EXPECT_EQ(parent, kAtoms);
    EXPECT_EQ(AddSilicon(*crystal, 0.4, 0.2, 0.3), kAtoms + 1);
    // The group changes while an atom is still waiting to be expanded. P 1 gives one copy each, so
    // the 302 atoms of the asymmetric unit make 302 in the cell.
    ASSERT_EQ(crystal->SetSpaceGroup(triclinic.Get(), &ok), S_OK);
    ASSERT_EQ(crystal->GetNUnitCell(&count), S_OK);
    EXPECT_EQ(count, kAtoms + 2);
    EXPECT_EQ(AddSilicon(*crystal, 0.5, 0.2, 0.3), kAtoms + 2);
    // A deletion with an add pending: 303 atoms less one leave 302. The next add then gets index
    // 302, the first free place after the remaining atoms moved down.
    ASSERT_EQ(crystal->DeleteAsymmUnitAtom(0, &ok), S_OK);
    ASSERT_EQ(crystal->GetNUnitCell(&count), S_OK);
    EXPECT_EQ(count, kAtoms + 2);
    EXPECT_EQ(AddSilicon(*crystal, 0.6, 0.2, 0.3), kAtoms + 2);
    // Reset has to drop the pending atom as well, or the next read would expand an atom of the old
    // model into the empty one.
    ASSERT_EQ(crystal->Reset(), S_OK);
    ASSERT_EQ(crystal->GetNUnitCell(&count), S_OK);
    EXPECT_EQ(count, 0);
}

TEST(VexaCrystal, TextsRoundTripAsUnicodeAndResetEmptiesTheModel) {
    const ComPtr<IVexaCrystal> crystal = NewCrystal();
    // The Greek letter lies outside Latin-1 and the degree sign outside ASCII, so a conversion
    // through an 8-bit code page would lose at least one of them.
    const Bstr title(u"Quarz \u03b1"), formula(u"Si O2"), description(u"Tiefquarz, 25 \u00b0C");
    ASSERT_EQ(crystal->SetTitle(title.Get()), S_OK);
    ASSERT_EQ(crystal->SetFormula(formula.Get()), S_OK);
    ASSERT_EQ(crystal->SetDescription(description.Get()), S_OK);
    EXPECT_EQ(Text(&IVexaCrystal::GetTitle, *crystal), title.Utf8());
    EXPECT_EQ(Text(&IVexaCrystal::GetFormula, *crystal), "Si O2");
    EXPECT_EQ(Text(&IVexaCrystal::GetDescription, *crystal), description.Utf8());

    VARIANT_BOOL ok = 0;
    const Bstr group(u"P 43 21 2");
    ASSERT_EQ(crystal->SetSpaceGroup(group.Get(), &ok), S_OK);
    // Equal a and b and right angles fit the tetragonal group set before, so the group's
    // conditions leave this cell as it is given.
    ASSERT_EQ(crystal->SetCellParameters(4.9, 4.9, 5.4, 90, 90, 90), S_OK);
    ASSERT_EQ(AddSilicon(*crystal), 0);
    double density = 0;
    ASSERT_EQ(crystal->GetDensity(&density), S_OK);
    // Only the sign is checked. The point is that the model has content, so that the reset below
    // has something to remove.
    EXPECT_GT(density, 0.0);

    ASSERT_EQ(crystal->Reset(), S_OK);
    EXPECT_EQ(Count(*crystal), 0);
    EXPECT_EQ(Text(&IVexaCrystal::GetTitle, *crystal), "Untitled");
    EXPECT_EQ(Text(&IVexaCrystal::GetFormula, *crystal), "");
    EXPECT_EQ(Text(&IVexaCrystal::GetDescription, *crystal), "");
    EXPECT_EQ(Text(&IVexaCrystal::GetSpaceGroup, *crystal), "P 1");
    // The default cell is taken from a new crystal and not written out as numbers, so the test
    // states the rule, that a reset crystal equals a new one, and survives a change of the
    // default.
    const ComPtr<IVexaCrystal> fresh = NewCrystal();
    double a[6], b[6];
    ASSERT_EQ(crystal->GetCellParameters(&a[0], &a[1], &a[2], &a[3], &a[4], &a[5]), S_OK);
    ASSERT_EQ(fresh->GetCellParameters(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5]), S_OK);
    for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(a[i], b[i]);
}

TEST(VexaCrystal, FilesAndTheSpaceGroupChooserGoThroughTheModelsHooks) {
    kerbos::CrystalHooks hooks = kerbos::GetCrystalHooks();
    std::string imported, exported;
    long dialogResult = 0;
    std::string chosenHall;
    // Stands in for the file readers: it records the path it was given and accepts only names
    // ending in good.cif. Nothing is opened, so the paths need not exist.
    hooks.importFile = [&](CCrystal&, const std::string& path) {
        imported = path;
        return path.ends_with("good.cif") ? 1 : 0;
    };
    hooks.exportFile = [&](const CCrystal&, const std::string& path) {
        exported = path;
        return 1;
    };
    // Acts as the dialog: it edits the group it is handed if the case names one, and closes with
    // the prepared answer. Both variables are captured by reference, so each case can set them
    // before its call.
    hooks.symmetryDialog = [&](CCrystal&, CSymmetry& symmetry) {
        if (!chosenHall.empty()) symmetry.SetHallSymbol(chosenHall.c_str());
        return dialogResult;
    };
    const kerbos::ScopedCrystalHooks scope(hooks);
    const ComPtr<IVexaCrystal> crystal = NewCrystal();

    VARIANT_BOOL ok = 0;
    const Bstr good(u"/data/\u00e9t\u00e9/good.cif"), bad(u"bad.cif");
    // The folder name has accented letters, so the check on the recorded path shows that the hook
    // gets UTF-8 and not a code page text.
    ASSERT_EQ(crystal->Import(good.Get(), &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE);
    EXPECT_EQ(imported, good.Utf8());
    ASSERT_EQ(crystal->Import(bad.Get(), &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_FALSE);
    ASSERT_EQ(crystal->Export(bad.Get(), 12345, &ok), S_OK);  // the format is not examined
    EXPECT_EQ(ok, VARIANT_TRUE);
    EXPECT_EQ(exported, "bad.cif");

    struct Case {
        const char* what;
        long result;
        std::string hall;
        VARIANT_BOOL changed;
    };
    // The cases run on one crystal and their order matters. The third sets P 21/c, and the fourth
    // chooses it again, so changed must be false although the dialog was closed with OK. The flag
    // thus reports a difference, not the button.
    const Case cases[] = {
        {"cancelled", 2, "", VARIANT_FALSE},
        {"OK without a change", 1, "", VARIANT_FALSE},
        {"OK with a new group", 1, "-P 2ybc", VARIANT_TRUE},
        {"OK with the same group again", 1, "-P 2ybc", VARIANT_FALSE},
    };
    for (const Case& c : cases) {
        dialogResult = c.result;
        chosenHall = c.hall;
        // Starts as a value that is neither of the two flags, so a path that returns without
        // writing it is noticed.
        VARIANT_BOOL changed = 7;
        ASSERT_EQ(crystal->ChooseSpaceGroup(&changed), S_OK);
        EXPECT_EQ(changed, c.changed) << c.what;
    }
    EXPECT_EQ(Text(&IVexaCrystal::GetSpaceGroup, *crystal), "P 21/c");
}

TEST(VexaCrystal, ServesItsInterfacesCountsInTheModuleAndCanBeAggregated) {
    const long before = Module().Count();
    {
        const ComPtr<IVexaCrystal> crystal = NewCrystal();
        // Each living object counts in the module, and DllCanUnloadNow answers S_FALSE while one
        // exists. Without that a host could unload code that is still in use.
        EXPECT_EQ(Module().Count(), before + 1);
        EXPECT_EQ(DllCanUnloadNow(), S_FALSE);

        ComPtr<IDispatch> dispatch;
        ComPtr<ISupportErrorInfo> errorInfo;
        ComPtr<IClassFactory> notServed;
        ASSERT_EQ(crystal.As(dispatch), S_OK);
        ASSERT_EQ(crystal.As(errorInfo), S_OK);
        // An interface the class does not have must give E_NOINTERFACE, which hosts test for, and
        // not another failure code.
        EXPECT_EQ(crystal.As(notServed), E_NOINTERFACE);
        EXPECT_TRUE(platform::com::SameObject(dispatch.Get(), errorInfo.Get()));
        EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IVexaCrystal::kIid), S_OK);
        // Rich error information is promised for the component's own interface alone. IDispatch
        // has its own way of reporting errors, through the exception information.
        EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
        unsigned int count = 0;
        EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
        EXPECT_EQ(count, 1u);
    }
    EXPECT_EQ(Module().Count(), before);

    StackOuter outer;  // aggregates a VexaCrystal and exposes its interfaces as its own
    ASSERT_EQ(kerbos::component::CreateVexaCrystal(&outer, IID_IUnknown, outer.m_inner.PutVoid()), S_OK);
    void* refused = nullptr;
    // An outer object may ask only for IUnknown at creation, because it must receive the inner's
    // own unknown, the one that does not delegate. Any other interface would leave the outer
    // without a way to control the inner's life.
    EXPECT_EQ(kerbos::component::CreateVexaCrystal(&outer, IVexaCrystal::kIid, &refused), CLASS_E_NOAGGREGATION);
    {
        ComPtr<IVexaCrystal> crystal;
        ASSERT_EQ(outer.QueryInterface(IVexaCrystal::kIid, crystal.PutVoid()), S_OK);
        // The inner block sees to it that this reference is given back before the inner object is
        // released further down.
        EXPECT_EQ(outer.m_refs, 2u);  // references on the inner's interfaces count on the outer
        ComPtr<IUnknown> identity;
        ASSERT_EQ(crystal->QueryInterface(IID_IUnknown, identity.PutVoid()), S_OK);
        // Queried for IUnknown, the inner's interface must answer with the outer's pointer, so
        // both appear to the host as one object.
        EXPECT_EQ(identity.Get(), static_cast<IUnknown*>(&outer));
    }
    // One more than before, so the refused creation left no object behind, and releasing the
    // interfaces did not destroy the inner.
    EXPECT_EQ(Module().Count(), before + 1);
    // The outer lives on the stack and holds the inner through this pointer alone, so releasing it
    // destroys the inner and the count returns to its start.
    outer.m_inner.Reset();
    EXPECT_EQ(Module().Count(), before);
}

TEST(VexaCrystal, ClassObjectsExistForTheCreatableClassesOnly) {
    // The table also lists classes without a creator. These exist as names and identifiers but
    // cannot be made, and asking for their class object must say that the class is not available.
    for (const kerbos::component::ClassEntry& entry : kerbos::component::ClassTable()) {
        ComPtr<IClassFactory> factory;
        const HRESULT hr = DllGetClassObject(entry.clsid, IID_IClassFactory, factory.PutVoid());
        EXPECT_EQ(hr, entry.creator ? S_OK : CLASS_E_CLASSNOTAVAILABLE) << entry.name;
    }
    // Starts as a non-null pointer, so the check shows that the function clears it on failure. An
    // interface identifier is passed as the class, a well-formed value that names no class.
    void* object = &object;
    EXPECT_EQ(DllGetClassObject(IID_IVexaCrystal, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);

    ComPtr<IClassFactory> factory;
    ASSERT_EQ(DllGetClassObject(CLSID_VexaCrystal, IID_IClassFactory, factory.PutVoid()), S_OK);
    // A lock holds the module in memory although no object exists. The factory is released right
    // after, so the S_FALSE that follows can only come from the lock, which must outlive the
    // factory that set it.
    ASSERT_EQ(factory->LockServer(1), S_OK);
    factory.Reset();
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    ASSERT_EQ(DllGetClassObject(CLSID_VexaCrystal, IID_IClassFactory, factory.PutVoid()), S_OK);
    ComPtr<IVexaCrystal> crystal;
    ASSERT_EQ(factory->CreateInstance(nullptr, IVexaCrystal::kIid, crystal.PutVoid()), S_OK);
    // Unlocking through a different factory object must undo the first one's lock, so the lock
    // belongs to the module. The crystal then still holds the module until it is released.
    ASSERT_EQ(factory->LockServer(0), S_OK);
    factory.Reset();
    crystal.Reset();
    // S_OK needs the lock, the factory and the crystal all gone. An object leaked earlier in the
    // same process would also show here.
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
    EXPECT_NE(GetKerbosResourceHandle(), nullptr);
}

TEST(VexaCrystal, TheTypeLibraryDescribesTheClassTableAndTheFacade) {
    const platform::com::TypeLibraryInfo& library = kerbos::component::KerbosTypeLibrary();
    EXPECT_EQ(library.libid, LIBID_KERBOS);
    EXPECT_EQ(library.name, "KERBOS");
    // Asserted before the loop, which indexes both lists. The library has to keep its classes in
    // the same order as the class table, as entry i of one is compared with entry i of the other.
    ASSERT_EQ(library.coclasses.size(), 17u);
    for (std::size_t i = 0; i < 17; ++i) {
        EXPECT_EQ(library.coclasses[i].clsid, kerbos::component::ClassTable()[i].clsid);
        EXPECT_EQ(library.coclasses[i].name, kerbos::component::ClassTable()[i].name);
    }
    EXPECT_EQ(library.FindCoClass(CLSID_VexaCrystal)->defaultInterface, "IVexaCrystal");
    // The six of IVexaCrystal, LimitTypes, ReflectionsChangeMask, ShapeFunctions,
    // ModelChangeMask, ViewChangeMask.
    EXPECT_EQ(library.enums.size(), 11u);

    const platform::com::InterfaceInfo* facade = library.FindInterface(IID_IVexaCrystal);
    ASSERT_NE(facade, nullptr);
    ASSERT_EQ(facade->methods.size(), 43u);
    // The identifiers run without a gap from 1 for GetCellParameters to 43 for Reset, in the order
    // of the interface. Hosts may have these numbers compiled in, so a new method put in the
    // middle would send their calls to the wrong member.
    for (std::size_t i = 0; i < 43; ++i) EXPECT_EQ(facade->methods[i].id, static_cast<DISPID>(i + 1));
    EXPECT_EQ(facade->methods.front().name, "GetCellParameters");
    EXPECT_EQ(facade->methods.back().name, "Reset");
    EXPECT_NE(library.FindInterface(IID_IFileFormat), nullptr);
}

}  // namespace
