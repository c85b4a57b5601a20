// The reflection list: its edge cases (0 0 0, absences, multiplicities, order, angles the
// wavelength cannot reach), the index box against a brute-force enumeration, the merging of
// equivalents, the bounds of the box, the reactions to the crystal and the radiation, the
// events, and anomalous dispersion.
#include "kerbos/diffraction/reflections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "kerbos/core/atominfo.h"
#include "kerbos/structure/cifimport.h"
#include "kerbos/structure/crystal.h"
#include "platform/notify/notify.h"
#include "test_paths.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMoKa1 = 0.7093;  // the radiation table's Mo K-L3

using Triple = std::tuple<int, int, int>;

struct SiteAt {
    const char* label;
    const char* type;
    double x, y, z;
};

CCrystal MakeCrystal(const char* group, const double cell[6], std::initializer_list<SiteAt> sites) {
    CCrystal crystal;
    EXPECT_EQ(crystal.SetSpaceGroup(group), 1) << group;
    EXPECT_EQ(crystal.SetCellDegrees(cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]), 1);
    for (const SiteAt& s : sites) EXPECT_EQ(crystal.AddAtomA(s.label, s.type, s.x, s.y, s.z), 1) << s.label;
    return crystal;
}

CCrystal Halite() {
    const double cell[6] = {5.64, 5.64, 5.64, 90, 90, 90};
    return MakeCrystal("F m -3 m", cell, {{"Na1", "Na", 0, 0, 0}, {"Cl1", "Cl", 0.5, 0.5, 0.5}});
}

// An oblique monoclinic cell like gypsum's (beta = 118.5 degrees).
CCrystal GypsumLike() {
    const double cell[6] = {5.68, 15.20, 6.52, 90, 118.5, 90};
    return MakeCrystal("C 1 2/c 1", cell,
                       {{"Ca1", "Ca", 0, 0.171, 0.25}, {"S1", "S", 0, 0.327, 0.75}, {"O1", "O", 0.083, 0.272, 0.592}});
}

// A triclinic cell of an organic crystal's size, in P -1.
CCrystal TriclinicOrganic() {
    const double cell[6] = {7.31, 9.42, 11.87, 81.3, 77.6, 69.2};
    return MakeCrystal("P -1", cell,
                       {{"C1", "C", 0.112, 0.231, 0.347},
                        {"C2", "C", 0.284, 0.119, 0.415},
                        {"N1", "N", 0.391, 0.322, 0.108},
                        {"O1", "O", 0.713, 0.452, 0.267}});
}

// Records the events of a list.
class Recorder : public IReflectionsListener {
public:
    void LimitTypeChanged(std::int16_t newType) override { types.push_back(newType); }
    void ReflectionsChanged(std::uint32_t mask) override { masks.push_back(mask); }
    std::vector<std::int16_t> types;
    std::vector<std::uint32_t> masks;
};

// Forwards a crystal's maintenance to the list, as the component object does.
class Forwarder : public ICrystalOwner {
public:
    explicit Forwarder(CReflections& list) : m_list(list) {}
    void OnCrystalChanged(std::uint32_t word) override { m_list.OnCrystalChanged(word); }

private:
    CReflections& m_list;
};

std::vector<Triple> Triples(const CReflections& list) {
    std::vector<Triple> out;
    for (const Reflection& r : list.GetList()) out.emplace_back(r.h, r.k, r.l);
    return out;
}

const Reflection* Find(const CReflections& list, int h, int k, int l) {
    for (const Reflection& r : list.GetList())
        if (r.h == h && r.k == k && r.l == l) return &r;
    return nullptr;
}

// Every triple of a box far larger than any reflection in the range needs, whose angle lies in
// [min, max] (radians) for the wavelength.
std::set<Triple> BruteForce(const CCrystal& crystal, double lambda, double min, double max, int extent) {
    std::set<Triple> out;
    for (int h = -extent; h <= extent; ++h)
        for (int k = -extent; k <= extent; ++k)
            for (int l = -extent; l <= extent; ++l) {
                if (h == 0 && k == 0 && l == 0) continue;
                const double s = lambda / (2.0 * crystal.DSpacing(h, k, l));
                if (s > 1.0) continue;
                const double twoTheta = 2.0 * std::asin(s);
                if (twoTheta >= min && twoTheta <= max) out.emplace(h, k, l);
            }
    return out;
}

// Lists are ordered by exact d descending, ties by |F|^2 descending.
void ExpectOrdered(const CReflections& list) {
    const std::vector<Reflection>& r = list.GetList();
    for (std::size_t i = 1; i < r.size(); ++i) {
        ASSERT_GE(r[i - 1].d, r[i].d) << "at " << i;
        if (r[i - 1].d == r[i].d) {
            ASSERT_GE(r[i - 1].F2, r[i].F2) << "at " << i;
        }
    }
}

// Every test gets an empty registry of its own, so a new list has Cu X-rays.
class ReflectionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string templ = (std::filesystem::temp_directory_path() / "kerbos-reflections-XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        m_Dir = templ;
        setenv("KERBOS_REGISTRY_DIR", m_Dir.c_str(), 1);
        unsetenv("KERBOS_USER_REGISTRY");
        unsetenv("KERBOS_MACHINE_REGISTRY");
    }
    void TearDown() override { std::filesystem::remove_all(m_Dir); }

    std::string m_Dir;
};

// ---------------------------------------------------------------------------------------------
// The Part's edge cases

TEST_F(ReflectionsTest, ANewListHoldsOnlyTheOriginOnceACrystalIsConnected) {
    const CCrystal crystal = Halite();
    CReflections list;
    Recorder recorder;
    list.SetListener(&recorder);
    EXPECT_EQ(list.GetLimitType(), HklLimit);
    EXPECT_EQ(list.GetRadiation().GetTarget(), "Cu");
    list.RecalculateReflections();  // no crystal: nothing happens
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_TRUE(recorder.masks.empty());

    list.ConnectToCrystal(&crystal);
    ASSERT_EQ(list.GetCount(), 1u);
    const Reflection& r = *list.GetReflection(0);
    EXPECT_EQ(std::make_tuple(r.h, r.k, r.l), Triple(0, 0, 0));
    EXPECT_EQ(r.d, DBL_MAX);
    EXPECT_EQ(r.twoTheta, 0.0);
    EXPECT_EQ(r.multiplicity, 1);
    EXPECT_EQ(r.allowed, 1);
    // F(0 0 0) counts the electrons of the cell's atoms: 4 Na and 4 Cl, less a little for the
    // form-factor fits.
    EXPECT_NEAR(r.Fr, 4 * 11 + 4 * 17, 0.1);
    EXPECT_EQ(r.F2, r.Fr * r.Fr + r.Fi * r.Fi);
    EXPECT_EQ(list.GetReflection(1), nullptr);
    EXPECT_EQ(recorder.masks, std::vector<std::uint32_t>{ReflectionsRebuilt});

    // With equivalents merged the origin keeps the multiplicity the symmetry object gives it.
    list.SetExcludeEquiv(1);
    ASSERT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list.GetReflection(0)->multiplicity, 1);

    list.SetExclude000(1);
    EXPECT_EQ(list.GetCount(), 0u);
}

TEST_F(ReflectionsTest, FaceCentringAbsencesAreMarkedAndCanBeLeftOut) {
    const CCrystal crystal = Halite();
    CReflections list;
    list.ConnectToCrystal(&crystal);
    ASSERT_EQ(list.SetTwoThetaLimits(1.0, 100.0, 1), 1);
    const Reflection* r100 = Find(list, 1, 0, 0);
    ASSERT_NE(r100, nullptr);
    EXPECT_EQ(r100->allowed, 0);
    EXPECT_NEAR(r100->F2, 0.0, 1e-9);  // the centring cancels it in the structure factor too
    ASSERT_NE(Find(list, 1, 1, 1), nullptr);
    EXPECT_EQ(Find(list, 1, 1, 1)->allowed, 1);

    list.SetExcludeAbsent(1);
    EXPECT_EQ(Find(list, 1, 0, 0), nullptr);
    EXPECT_EQ(Find(list, 2, 1, 0), nullptr);
    for (const Reflection& r : list.GetList()) {
        // F centring: h, k, l all even or all odd.
        EXPECT_TRUE((r.h + r.k) % 2 == 0 && (r.h + r.l) % 2 == 0) << r.h << " " << r.k << " " << r.l;
        EXPECT_EQ(r.allowed, 1);
    }
}

TEST_F(ReflectionsTest, CubicEquivalentsOf111AreOneEntryOfMultiplicityEight) {
    const CCrystal crystal = Halite();
    CReflections list;
    list.ConnectToCrystal(&crystal);
    ASSERT_EQ(list.SetTwoThetaLimits(20.0, 40.0, 1), 1);  // 111 at 27.4, 200 at 31.7 degrees
    ASSERT_NE(Find(list, 1, 1, 1), nullptr);
    ASSERT_NE(Find(list, -1, -1, -1), nullptr);
    EXPECT_EQ(Find(list, 1, 1, 1)->multiplicity, 8);

    list.SetExcludeEquiv(1);
    list.SetExcludeAbsent(1);
    ASSERT_EQ(list.GetCount(), 2u);
    // The representative is the first member in generation order (h, k, l from the top down).
    const Reflection& r111 = *list.GetReflection(0);
    EXPECT_EQ(std::make_tuple(r111.h, r111.k, r111.l), Triple(1, 1, 1));
    EXPECT_EQ(r111.multiplicity, 8);
    const Reflection& r200 = *list.GetReflection(1);
    EXPECT_EQ(std::make_tuple(r200.h, r200.k, r200.l), Triple(2, 0, 0));
    EXPECT_EQ(r200.multiplicity, 6);
    // The merged entry carries the structure factor of its own indices.
    EXPECT_EQ(r111.Fr, crystal.StructureFactor(1, 1, 1, 1, 1.54056).real());
}

TEST_F(ReflectionsTest, EqualSpacingsAreOrderedByDecreasingIntensity) {
    // A cubic metric in P 1: 1 0 0, 0 1 0 and 0 0 1 share d but not |F|^2.
    const double cell[6] = {6.0, 6.0, 6.0, 90, 90, 90};
    const CCrystal crystal = MakeCrystal("P 1", cell, {{"Fe1", "Fe", 0, 0, 0}, {"O1", "O", 0.31, 0.12, 0.05}});
    CReflections list;
    list.ConnectToCrystal(&crystal);
    ASSERT_EQ(list.SetHKLLimits(-1, 1, -1, 1, -1, 1), 1);
    ASSERT_EQ(list.GetCount(), 27u);
    std::vector<const Reflection*> axial;
    for (const Reflection& r : list.GetList())
        if (std::abs(r.h) + std::abs(r.k) + std::abs(r.l) == 1) axial.push_back(&r);
    ASSERT_EQ(axial.size(), 6u);
    for (const Reflection* r : axial) {
        ASSERT_EQ(r->d, axial[0]->d);
        ASSERT_NEAR(r->d, 6.0, 1e-12);
    }
    for (std::size_t i = 1; i < axial.size(); ++i) EXPECT_GE(axial[i - 1]->F2, axial[i]->F2);
    EXPECT_GT(axial.front()->F2, axial.back()->F2 + 1.0);
    // Friedel mates tie exactly and keep generation order: 1 0 0 before -1 0 0.
    EXPECT_LT(Find(list, 1, 0, 0), Find(list, -1, 0, 0));
    ExpectOrdered(list);
}

TEST_F(ReflectionsTest, AnglesTheWavelengthCannotReachFailTheUpperLimit) {
    const CCrystal crystal = Halite();
    CReflections list;
    list.ConnectToCrystal(&crystal);
    ASSERT_EQ(list.SetHKLLimits(-8, 8, -8, 8, -8, 8), 1);
    // d below lambda / 2 has no angle: the record says DBL_MAX.
    const Reflection* far = Find(list, 8, 8, 8);
    ASSERT_NE(far, nullptr);
    EXPECT_LT(far->d, 1.54056 / 2);
    EXPECT_EQ(far->twoTheta, DBL_MAX);

    ASSERT_EQ(list.SetTwoThetaLimits(0.0, 179.9, 1), 1);
    ASSERT_GT(list.GetCount(), 100u);
    for (const Reflection& r : list.GetList()) {
        EXPECT_LE(r.twoTheta, 179.9 * kPi / 180);
        EXPECT_GE(r.d, 1.54056 / 2);
    }
}

// ---------------------------------------------------------------------------------------------
// The index box

TEST_F(ReflectionsTest, TheBoxOfAnObliqueCellHoldsEveryReflectionOfTheRange) {
    // Mo Ka1, 2-theta 95-110 degrees: with 1/(dmin a*) as the bound some classes of this cell
    // fall outside the box.
    const CCrystal crystal = GypsumLike();
    CReflections list;
    list.GetRadiation().SetTarget("Mo");
    list.OnRadiationChanged();
    list.ConnectToCrystal(&crystal);
    ASSERT_EQ(list.SetTwoThetaLimits(95.0, 110.0, 1), 1);
    const double lambda = list.GetRadiation().GetLambda();
    EXPECT_EQ(lambda, kMoKa1);

    const std::set<Triple> expected = BruteForce(crystal, lambda, 95.0 * kPi / 180, 110.0 * kPi / 180, 60);
    const std::vector<Triple> got = Triples(list);
    EXPECT_EQ(std::set<Triple>(got.begin(), got.end()), expected);
    EXPECT_EQ(got.size(), expected.size());

    // The reciprocal-length bound would have cut some of them off.
    const double dmin = lambda / (2.0 * std::sin(55.0 * kPi / 180));
    double rc[6];
    crystal.GetRCell(rc, 0);
    int outside = 0;
    for (const Triple& t : expected) {
        const int idx[3] = {std::get<0>(t), std::get<1>(t), std::get<2>(t)};
        for (int axis = 0; axis < 3; ++axis)
            if (std::abs(idx[axis]) > static_cast<int>(std::floor(1.0 / (dmin * rc[axis]) + 1))) {
                ++outside;
                break;
            }
    }
    EXPECT_GT(outside, 0);

    int hmin, hmax, kmin, kmax, lmin, lmax;
    list.GetIndexBox(hmin, hmax, kmin, kmax, lmin, lmax);
    EXPECT_EQ(hmax, static_cast<int>(std::floor(5.68 / dmin)) + 1);
    EXPECT_EQ(kmax, static_cast<int>(std::floor(15.20 / dmin)) + 1);
    EXPECT_EQ(lmax, static_cast<int>(std::floor(6.52 / dmin)) + 1);
    EXPECT_EQ(hmin, -hmax);
    ExpectOrdered(list);
}

TEST_F(ReflectionsTest, ADSpacingRangeListsEveryTripleOfTheRange) {
    const CCrystal crystal = TriclinicOrganic();
    CReflections list;
    list.ConnectToCrystal(&crystal);
    ASSERT_EQ(list.SetDLimits(1.2, 3.0), 1);
    std::set<Triple> expected;
    for (int h = -30; h <= 30; ++h)
        for (int k = -30; k <= 30; ++k)
            for (int l = -30; l <= 30; ++l) {
                const double d = crystal.DSpacing(h, k, l);
                if ((h || k || l) && d >= 1.2 && d <= 3.0) expected.emplace(h, k, l);
            }
    const std::vector<Triple> got = Triples(list);
    EXPECT_EQ(std::set<Triple>(got.begin(), got.end()), expected);
    EXPECT_EQ(got.size(), expected.size());
}

TEST_F(ReflectionsTest, ATwoThetaMaximumAbove180ListsWhat180Lists) {
    const CCrystal crystal = GypsumLike();
    CReflections list;
    list.ConnectToCrystal(&crystal);
    ASSERT_EQ(list.SetTwoThetaLimits(150.0, 180.0, 1), 1);
    const std::vector<Triple> at180 = Triples(list);
    int box180[6];
    list.GetIndexBox(box180[0], box180[1], box180[2], box180[3], box180[4], box180[5]);
    ASSERT_GT(at180.size(), 100u);

    // Beyond 180 degrees sin(theta) falls again: the box of the maximum itself would shrink.
    for (double max : {200.0, 260.0, 359.0}) {
        SCOPED_TRACE(max);
        ASSERT_EQ(list.SetTwoThetaLimits(150.0, max, 1), 1);
        EXPECT_EQ(Triples(list), at180);
        int box[6];
        list.GetIndexBox(box[0], box[1], box[2], box[3], box[4], box[5]);
        EXPECT_EQ(std::vector<int>(box, box + 6), std::vector<int>(box180, box180 + 6));
    }
}

TEST_F(ReflectionsTest, LimitsBeyondTheBoundsAreRefusedAndChangeNothing) {
    const CCrystal crystal = Halite();
    CReflections list;
    Recorder recorder;
    list.SetListener(&recorder);
    list.ConnectToCrystal(&crystal);
    ASSERT_EQ(list.SetTwoThetaLimits(10.0, 60.0, 1), 1);
    const std::vector<Triple> before = Triples(list);
    const std::size_t events = recorder.masks.size();

    struct Case {
        const char* what;
        int (*set)(CReflections&);
        const char* mentions;
    };
    const Case cases[] = {
        {"a tiny dmin", [](CReflections& l) { return l.SetDLimits(1e-4, 2.0); }, "minimum d-spacing"},
        {"dmin 0", [](CReflections& l) { return l.SetDLimits(0.0, 2.0); }, "positive"},
        {"a negative dmin", [](CReflections& l) { return l.SetDLimits(-1.0, 2.0); }, "positive"},
        {"a NaN dmax", [](CReflections& l) { return l.SetDLimits(1.0, std::numeric_limits<double>::quiet_NaN()); },
         "finite"},
        {"an infinite 2-theta", [](CReflections& l) { return l.SetTwoThetaLimits(0.0, HUGE_VAL, 1); }, "finite"},
        {"a NaN 2-theta", [](CReflections& l) { return l.SetTwoThetaLimits(std::nan(""), 1.0, 0); }, "finite"},
        {"an index beyond MaxIndex", [](CReflections& l) { return l.SetHKLLimits(-1001, 3, 0, 0, 0, 0); },
         "largest index"},
        {"an index box beyond MaxBoxTriples",
         [](CReflections& l) { return l.SetHKLLimits(-400, 400, -400, 400, -400, 400); }, "index triples"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.set(list), 0);
        EXPECT_NE(list.LastError().find(c.mentions), std::string::npos) << list.LastError();
        EXPECT_EQ(list.GetLimitType(), TwoThetaLimit);
        EXPECT_EQ(Triples(list), before);
        EXPECT_EQ(recorder.masks.size(), events);
    }
    // An accepted call clears the message.
    ASSERT_EQ(list.SetTwoThetaLimits(10.0, 50.0, 1), 1);
    EXPECT_EQ(list.LastError(), "");
}

TEST_F(ReflectionsTest, ACellGrownBeyondTheBoundsEmptiesTheListWithAReason) {
    CCrystal crystal = Halite();
    CReflections list;
    Recorder recorder;
    list.SetListener(&recorder);
    Forwarder forwarder(list);
    crystal.SetCOMWrapper(&forwarder);
    list.ConnectToCrystal(&crystal);
    ASSERT_EQ(list.SetDLimits(0.5, 10.0), 1);
    ASSERT_GT(list.GetCount(), 0u);
    // |h| would reach 4001 for dmin 0.5.
    ASSERT_EQ(crystal.SetCellDegrees(2000, 2000, 2000, 90, 90, 90), 1);
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_NE(list.LastError().find("largest index"), std::string::npos) << list.LastError();
    EXPECT_EQ(recorder.masks.back(), ReflectionsRebuilt);
    // Back to a sane cell, the list returns.
    ASSERT_EQ(crystal.SetCellDegrees(5.64, 5.64, 5.64, 90, 90, 90), 1);
    EXPECT_GT(list.GetCount(), 0u);
    EXPECT_EQ(list.LastError(), "");
    crystal.SetCOMWrapper(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Order and equivalents

TEST_F(ReflectionsTest, ANearlyEqualSpacingNeverOvertakesALargerOne) {
    // b exceeds a by 1e-7 Angstrom: 0 1 0 lies 1e-7 above 1 0 0 in d. Ordering by |F|^2 within
    // 1e-6 would put the stronger 1 0 0 first and break the descending d.
    const double cell[6] = {6.0, 6.0000001, 6.0, 90, 90, 90};
    const CCrystal crystal = MakeCrystal("P 1", cell, {{"Fe1", "Fe", 0, 0, 0}, {"O1", "O", 0.02, 0.41, 0.05}});
    CReflections list;
    list.ConnectToCrystal(&crystal);
    ASSERT_EQ(list.SetHKLLimits(-2, 2, -2, 2, -2, 2), 1);
    ASSERT_GT(crystal.DSpacing(0, 1, 0), crystal.DSpacing(1, 0, 0));
    ASSERT_GT(std::norm(crystal.StructureFactor(1, 0, 0, 1, 1.5)), std::norm(crystal.StructureFactor(0, 1, 0, 1, 1.5)));
    ExpectOrdered(list);
    EXPECT_LT(Find(list, 0, 1, 0), Find(list, 1, 0, 0));
}

// Lists a crystal's classes twice and once; each class of the full list appears once in the
// merged one, by its first member in generation order, with the multiplicity that sums back to
// the full count.
void ExpectEveryClassOnce(const CCrystal& crystal, CReflections& list) {
    list.SetExcludeEquiv(0);
    const std::vector<Reflection> full = list.GetList();
    list.SetExcludeEquiv(1);
    const CSymmetry& symmetry = crystal.GetSymmetry();

    // Class key: the largest equivalent triple, from the symmetry object directly.
    auto key = [&](int h, int k, int l) {
        SymmetryReflection eq{};
        symmetry.Multiplicity(h, k, l, &eq);
        Triple best(h, k, l);
        for (int i = 0; i < eq.nReflections; ++i) {
            best = std::max(best, Triple(eq.H[i], eq.K[i], eq.L[i]));
            best = std::max(best, Triple(-eq.H[i], -eq.K[i], -eq.L[i]));
        }
        return best;
    };
    std::map<Triple, std::size_t> firstOfClass;  // class -> position in the full generation order
    std::map<Triple, int> countOfClass;
    // Generation order: h, k, l from the top down, the order of Triple descending.
    std::vector<Triple> generation;
    for (const Reflection& r : full) generation.emplace_back(r.h, r.k, r.l);
    std::sort(generation.rbegin(), generation.rend());
    for (std::size_t i = 0; i < generation.size(); ++i) {
        const Triple c = key(std::get<0>(generation[i]), std::get<1>(generation[i]), std::get<2>(generation[i]));
        firstOfClass.emplace(c, i);
        ++countOfClass[c];
    }

    std::set<Triple> seen;
    long long multiplicities = 0;
    for (const Reflection& r : list.GetList()) {
        const Triple c = key(r.h, r.k, r.l);
        EXPECT_TRUE(seen.insert(c).second) << "class of " << r.h << " " << r.k << " " << r.l << " listed twice";
        EXPECT_EQ(generation[firstOfClass[c]], Triple(r.h, r.k, r.l));
        EXPECT_EQ(r.multiplicity, countOfClass[c]) << r.h << " " << r.k << " " << r.l;
        multiplicities += r.multiplicity;
    }
    EXPECT_EQ(seen.size(), firstOfClass.size());
    EXPECT_EQ(multiplicities, static_cast<long long>(full.size()));
    ExpectOrdered(list);
}

TEST_F(ReflectionsTest, MergingListsEveryTriclinicClassOnce) {
    // Mo Ka, 2-theta 60-90 degrees: many classes of nearly equal d, where a scan back through
    // neighbours of equal d missed earlier members.
    const CCrystal crystal = TriclinicOrganic();
    CReflections list;
    list.GetRadiation().SetTarget("Mo");
    list.OnRadiationChanged();
    list.ConnectToCrystal(&crystal);
    ASSERT_EQ(list.SetTwoThetaLimits(60.0, 90.0, 1), 1);
    ASSERT_GT(list.GetCount(), 10000u);
    ExpectEveryClassOnce(crystal, list);
}

TEST_F(ReflectionsTest, MergingListsEveryClassOnceInRealCrystals) {
    // A complete sphere of d >= 0.8 Angstrom contains every member of each class it touches.
    const char* files[] = {"quartz-P3121-cod1526860.cif", "pectolite-C-1-hall-cob-cod9000612.cif",
                           "garnet-pyrope-Ia-3d-cod9000618.cif", "olivine-NiMg-Pbnm-cod9001201.cif"};
    for (const char* file : files) {
        SCOPED_TRACE(file);
        const std::string path = std::string(KERBOS_SHARED_CIF_DIR) + "/" + file;
        if (!std::filesystem::exists(path)) GTEST_SKIP() << "no " << path;
        CCrystal crystal;
        ASSERT_EQ(kerbos::cif::ImportCif(path, crystal), 1);
        CReflections list;
        list.ConnectToCrystal(&crystal);
        ASSERT_EQ(list.SetDLimits(0.8, 100.0), 1);
        ExpectEveryClassOnce(crystal, list);
    }
}

// ---------------------------------------------------------------------------------------------
// Reactions and events

TEST_F(ReflectionsTest, EqualTwoThetaLimitsAfterAnotherTypeRebuildUnderTwoTheta) {
    const CCrystal crystal = Halite();
    CReflections list;
    list.ConnectToCrystal(&crystal);
    ASSERT_EQ(list.SetTwoThetaLimits(20.0, 60.0, 1), 1);
    const std::vector<Triple> twoTheta = Triples(list);
    ASSERT_EQ(list.SetDLimits(0.9, 1.2), 1);
    ASSERT_NE(Triples(list), twoTheta);
    ASSERT_EQ(list.SetTwoThetaLimits(20.0, 60.0, 1), 1);
    EXPECT_EQ(list.GetLimitType(), TwoThetaLimit);
    EXPECT_EQ(Triples(list), twoTheta);
    // Likewise d limits equal to the stored ones after index limits.
    const std::vector<Triple> d = [&] {
        list.SetDLimits(0.9, 1.2);
        return Triples(list);
    }();
    ASSERT_EQ(list.SetHKLLimits(0, 1, 0, 1, 0, 1), 1);
    ASSERT_EQ(list.SetDLimits(0.9, 1.2), 1);
    EXPECT_EQ(Triples(list), d);
}

TEST_F(ReflectionsTest, ASymmetryChangeRecomputesTheBox) {
    // P 1 with b = 9, then P 4: the group's constraint makes b equal to a.
    const double cell[6] = {5.0, 9.0, 7.0, 90, 90, 90};
    CCrystal crystal = MakeCrystal("P 1", cell, {{"Fe1", "Fe", 0, 0, 0}});
    CReflections list;
    Forwarder forwarder(list);
    crystal.SetCOMWrapper(&forwarder);
    list.ConnectToCrystal(&crystal);
    ASSERT_EQ(list.SetDLimits(1.0, 10.0), 1);
    int box[6];
    list.GetIndexBox(box[0], box[1], box[2], box[3], box[4], box[5]);
    EXPECT_EQ(box[3], 10);

    ASSERT_EQ(crystal.SetSpaceGroup("P 4"), 1);
    double a, b, c, alpha, beta, gamma;
    crystal.GetCell(a, b, c, alpha, beta, gamma);
    ASSERT_EQ(b, a);
    list.GetIndexBox(box[0], box[1], box[2], box[3], box[4], box[5]);
    EXPECT_EQ(box[3], static_cast<int>(std::floor(b / 1.0)) + 1);
    CReflections fresh;
    fresh.ConnectToCrystal(&crystal);
    fresh.SetDLimits(1.0, 10.0);
    EXPECT_EQ(Triples(list), Triples(fresh));
    crystal.SetCOMWrapper(nullptr);
}

TEST_F(ReflectionsTest, RadiationChangesRebuildOnlyWhenTheWavelengthOrKindDiffers) {
    const CCrystal crystal = Halite();
    CReflections list;
    Recorder recorder;
    list.SetListener(&recorder);
    list.ConnectToCrystal(&crystal);
    ASSERT_EQ(list.SetTwoThetaLimits(10.0, 60.0, 1), 1);
    const std::size_t cuCount = list.GetCount();
    recorder.masks.clear();

    list.OnRadiationChanged();  // nothing differs
    EXPECT_EQ(recorder.masks, std::vector<std::uint32_t>{ReflectionsRadiationChanged});
    EXPECT_EQ(list.GetCount(), cuCount);

    list.GetRadiation().SetTarget("Mo");
    list.OnRadiationChanged();
    EXPECT_EQ(recorder.masks.back(), ReflectionsRebuilt | ReflectionsRadiationChanged);
    EXPECT_GT(list.GetCount(), cuCount);  // the shorter wavelength reaches more in 10-60 degrees
    const Reflection* r111 = Find(list, 1, 1, 1);
    ASSERT_NE(r111, nullptr);
    EXPECT_NEAR(r111->twoTheta, list.GetRadiation().TwoTheta(r111->d), 1e-15);

    // Neutrons: the structure factors change to scattering lengths.
    const double xrayF = Find(list, 2, 0, 0)->Fr;
    list.GetRadiation().SetXRay(0);
    list.OnRadiationChanged();
    EXPECT_NE(Find(list, 2, 0, 0)->Fr, xrayF);
    EXPECT_EQ(Find(list, 2, 0, 0)->Fr, crystal.StructureFactor(2, 0, 0, 0, kMoKa1).real());
}

TEST_F(ReflectionsTest, SuspendedEventsAccumulateTheirMasks) {
    const CCrystal crystal = Halite();
    CReflections list;
    Recorder recorder;
    list.SetListener(&recorder);
    list.ConnectToCrystal(&crystal);
    recorder.masks.clear();

    list.SetSuspendEvents(1);
    EXPECT_EQ(list.GetSuspendEvents(), 1);
    list.SetExclude000(1);
    list.OnRadiationChanged();
    EXPECT_TRUE(recorder.masks.empty());
    list.SetSuspendEvents(0);
    EXPECT_TRUE(recorder.masks.empty());  // sent with the next event, not on resuming
    list.RecalculateReflections();
    EXPECT_EQ(recorder.masks, std::vector<std::uint32_t>{ReflectionsRebuilt | ReflectionsRadiationChanged});
    list.RecalculateReflections();
    EXPECT_EQ(recorder.masks.back(), ReflectionsRebuilt);
    list.ForceUpdate();
    EXPECT_EQ(recorder.masks.back(), ReflectionsRebuilt | ReflectionsRadiationChanged);
}

TEST_F(ReflectionsTest, TheLimitTypeAloneIsAnnouncedButDoesNotRebuild) {
    const CCrystal crystal = Halite();
    CReflections list;
    Recorder recorder;
    list.SetListener(&recorder);
    list.ConnectToCrystal(&crystal);
    recorder.masks.clear();
    struct Case {
        int type;
        int result;
        std::int16_t after;
    };
    const Case cases[] = {{1, 1, DLimit}, {1, 1, DLimit}, {3, 0, DLimit}, {-1, 0, DLimit}, {0, 1, TwoThetaLimit}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(list.SetLimitType(c.type), c.result);
        EXPECT_EQ(list.GetLimitType(), c.after);
        EXPECT_EQ(list.LastError().empty(), c.result == 1);
    }
    EXPECT_EQ(recorder.types, (std::vector<std::int16_t>{DLimit, TwoThetaLimit}));
    EXPECT_TRUE(recorder.masks.empty());
    EXPECT_EQ(list.GetCount(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Anomalous dispersion

// Zinc blende: no centre of symmetry, so f'' separates Friedel mates.
CCrystal ZincBlende() {
    const double cell[6] = {5.41, 5.41, 5.41, 90, 90, 90};
    return MakeCrystal("F -4 3 m", cell, {{"Zn1", "Zn", 0, 0, 0}, {"S1", "S", 0.25, 0.25, 0.25}});
}

TEST_F(ReflectionsTest, AnomalousDispersionSeparatesFriedelMates) {
    const CCrystal crystal = ZincBlende();
    CReflections list;
    list.ConnectToCrystal(&crystal);
    ASSERT_EQ(list.SetTwoThetaLimits(20.0, 40.0, 1), 1);
    EXPECT_EQ(list.GetAnomalous(), 0);
    // Off, the default numbers: the plain structure factor, Friedel mates equal.
    EXPECT_EQ(Find(list, 1, 1, 1)->Fr, crystal.StructureFactor(1, 1, 1, 1, 1.54056).real());
    EXPECT_EQ(Find(list, 1, 1, 1)->F2, Find(list, -1, -1, -1)->F2);

    list.SetAnomalous(1);
    const double f111 = Find(list, 1, 1, 1)->F2, fbar = Find(list, -1, -1, -1)->F2;
    EXPECT_GT(std::fabs(f111 - fbar), 1e-3 * f111);
    // The element data's values at Cu Ka1 give the same as the sites' own corrections set to them.
    CCrystal custom = crystal;
    double zn1, zn2, s1, s2;
    ASSERT_EQ(CAtomInfo("Zn").GetAnomalousDispersion(1.54056, zn1, zn2), 1);
    ASSERT_EQ(CAtomInfo("S").GetAnomalousDispersion(1.54056, s1, s2), 1);
    custom.SetXRayDispersionCorrection("Zn1", zn1, zn2, 0);
    custom.SetXRayDispersionCorrection("S1", s1, s2, 0);
    const std::complex<double> expected = custom.StructureFactor(1, 1, 1, 1, 99.0, 1);
    EXPECT_NEAR(Find(list, 1, 1, 1)->Fr, expected.real(), 1e-9);
    EXPECT_NEAR(Find(list, 1, 1, 1)->Fi, expected.imag(), 1e-9);
    // Neutrons know no such correction.
    list.GetRadiation().SetXRay(0);
    list.OnRadiationChanged();
    EXPECT_EQ(Find(list, 1, 1, 1)->F2, Find(list, -1, -1, -1)->F2);
}

TEST_F(ReflectionsTest, AMergedClassWithDispersionCarriesTheMeanOfItsFriedelHalves) {
    // Powder intensity is multiplicity x |F|^2 of the merged entry: with f'' that must be the
    // class's mean, or a non-centrosymmetric pattern leans to whichever half came first.
    const CCrystal crystal = ZincBlende();
    CReflections all, merged;
    for (CReflections* list : {&all, &merged}) {
        list->ConnectToCrystal(&crystal);
        ASSERT_EQ(list->SetTwoThetaLimits(20.0, 40.0, 1), 1);
        list->SetAnomalous(1);
    }
    merged.SetExcludeEquiv(1);
    const Reflection* entry = Find(merged, 1, 1, 1);
    ASSERT_NE(entry, nullptr);
    const double plus = Find(all, 1, 1, 1)->F2, minus = Find(all, -1, -1, -1)->F2;
    ASSERT_GT(std::fabs(plus - minus), 1e-3 * plus);
    EXPECT_EQ(entry->multiplicity, 8);
    EXPECT_NEAR(entry->F2, 0.5 * (plus + minus), 1e-9 * plus);
    // The entry's own factor is still the representative's.
    EXPECT_EQ(entry->Fr, Find(all, 1, 1, 1)->Fr);
}

TEST_F(ReflectionsTest, TheDispersionTableAtItsWavelengthsAndBetween) {
    struct Case {
        const char* what;
        double lambda;
        int covered;
        double f1, f2;
    };
    // Cu at Cu Ka1 is the library's reference pair; Mo Ka1 matches its column within 0.001.
    double cuAtGa1, cuAtGa2, cuAtCu1, cuAtCu2;
    const CAtomInfo cu("Cu");
    ASSERT_EQ(cu.GetAnomalousDispersion(1.34012, cuAtGa1, cuAtGa2), 1);
    ASSERT_EQ(cu.GetAnomalousDispersion(1.5406, cuAtCu1, cuAtCu2), 1);
    const Case cases[] = {
        {"Cu Ka1 of the radiation table", 1.54056, 1, -1.9646, 0.5888},
        {"halfway to Ga Ka1", (1.5406 + 1.34012) / 2, 1, (cuAtCu1 + cuAtGa1) / 2, (cuAtCu2 + cuAtGa2) / 2},
        {"beyond the longest", 3.5, 0, 0, 0},
        {"below the shortest", 0.3, 0, 0, 0},
        {"NaN", std::nan(""), 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        double f1 = 7, f2 = 7;
        EXPECT_EQ(cu.GetAnomalousDispersion(c.lambda, f1, f2), c.covered);
        EXPECT_NEAR(f1, c.f1, 1e-12);
        EXPECT_NEAR(f2, c.f2, 1e-12);
    }
    // Hydrogen has no row.
    double f1, f2;
    EXPECT_EQ(CAtomInfo("H").GetAnomalousDispersion(1.54056, f1, f2), 0);
}

TEST_F(ReflectionsTest, AWavelengthBeyondTheTableIsReportedOnceAndLeavesNoDispersion) {
    std::vector<std::string> messages;
    platform::ScopedNotifyHandler handler(
        [&](const std::string&, const std::string& text, platform::NotifyIcon) { messages.push_back(text); });
    const CCrystal crystal = ZincBlende();
    CReflections list;
    list.GetRadiation().SetLambda(3.5);
    list.OnRadiationChanged();
    list.ConnectToCrystal(&crystal);
    ASSERT_EQ(list.SetHKLLimits(-1, 1, -1, 1, -1, 1), 1);
    list.SetAnomalous(1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("3.5"), std::string::npos) << messages[0];
    EXPECT_EQ(Find(list, 1, 1, 1)->F2, Find(list, -1, -1, -1)->F2);
    EXPECT_EQ(Find(list, 1, 1, 1)->Fr, crystal.StructureFactor(1, 1, 1, 1, 3.5).real());
    list.RecalculateReflections();
    EXPECT_EQ(messages.size(), 1u);
    // Within the table again, no message and the correction is back.
    list.GetRadiation().SetLambda(1.6);
    list.OnRadiationChanged();
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_NE(Find(list, 1, 1, 1)->F2, Find(list, -1, -1, -1)->F2);
}

}  // namespace
