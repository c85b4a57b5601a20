/*
 * Checks how an atom type string such as "57Fe2+" is parsed into mass number, element and charge,
 * and how the result selects rows of element, ionic, X-ray and neutron data. Expected values are
 * mostly literals; the ionic radius lookup and the X-ray electron count read the tables directly
 * instead. The setters change one object in place, so several tests depend on call order: the
 * element comes first, then a species or isotope belonging to it. Rejected input is expected to
 * leave the previous state standing, which the tests show by reading the type back after a failed
 * call.
 */
#include "kerbos/core/atominfo.h"

#include <gtest/gtest.h>

#include <cctype>
#include <complex>
#include <cstdlib>
#include <string>
#include <vector>

#include "kerbos/core/atomtables.h"

namespace {

namespace tables = kerbos::tables;

// Scans for an exact, case-sensitive label match. A missing label gives -1.0, which cannot be
// mistaken for the 0.0 that GetBondRadius reports when an atom has no ionic radius.
double IonicRadius(const std::string& label) {
    for (const tables::IonicRecord& r : tables::IonicTable) {
        if (label == r.Label) return r.Radius;
    }
    return -1.0;
}

TEST(AtomInfo, NewObjectIsOxygen) {
    const CAtomInfo atom;
    EXPECT_EQ(atom.GetType(), "O");
    EXPECT_EQ(atom.GetSpecies(), "O");
    EXPECT_EQ(atom.GetElementSymbol(), "O");
    EXPECT_EQ(atom.GetElementName(), "oxygen");
    EXPECT_EQ(atom.GetAtomicNumber(), 8);
    EXPECT_DOUBLE_EQ(atom.GetAtomicMass(), 15.999);
    EXPECT_EQ(atom.GetDisplayColour(), 0x000000FFul);
    EXPECT_EQ(atom.GetBondType(), 'c');
    EXPECT_EQ(atom.GetIsotope(), 0);  // natural-element neutron row
    // The slots line up with the kind letters tested below: index 0 matches 'v', index 2 matches
    // 'c', and index 3 is 0.0 as 'i' is for an uncharged atom.
    double radii[4];
    atom.GetBondRadii(radii);
    EXPECT_DOUBLE_EQ(radii[0], 1.52);
    EXPECT_DOUBLE_EQ(radii[1], 0.6);
    EXPECT_DOUBLE_EQ(radii[2], 0.74);
    EXPECT_DOUBLE_EQ(radii[3], 0.0);
}

// Kinds without a radius, including an unknown letter such as 'x', give 0.0 and not an error. For
// oxygen 'd' equals 'c', the bond type a new object reports.
TEST(AtomInfo, BondRadiusByKind) {
    const CAtomInfo oxygen;
    const CAtomInfo iron2("Fe2+");
    struct Case {
        const CAtomInfo* atom;
        char kind;
        double expected;
    } const cases[] = {
        {&oxygen, 'v', 1.52}, {&oxygen, 'c', 0.74}, {&oxygen, 'm', 0.0}, {&oxygen, 'd', 0.74},
        {&oxygen, 'i', 0.0},  {&oxygen, 'x', 0.0},  {&oxygen, 'a', 0.0}, {&iron2, 'i', IonicRadius("Fe2+")},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(c.atom->GetBondRadius(c.kind), c.expected) << c.atom->GetType() << " kind " << c.kind;
    }
}

// Each case starts from copper, so a rejected type shows as "Cu".
TEST(AtomInfo, SetTypeResultsAndTypes) {
    // Result 1 means accepted, 2 means accepted after dropping an ion or isotope that has no data,
    // and 3 means rejected with the atom unchanged. Strict mode turns a 2 into a 3. A malformed
    // charge in lenient mode still returns 1, because it is discarded during parsing before any
    // lookup: "Fe2x" gives "Fe" with 1, while the well-formed "Fe5+" gives "Fe" with 2.
    struct Case {
        const char* type;
        int strict;
        int result;
        const char* expectedType;
        int z;
    } const cases[] = {
        {"iron", 1, 1, "Fe", 26},
        {"Fe", 1, 1, "Fe", 26},
        {"FE", 1, 1, "Fe", 26},
        {"aluminum", 1, 1, "Al", 13},
        {"aluminium", 1, 1, "Al", 13},
        {"Fe2+", 1, 1, "Fe2+", 26},
        {"o2-", 1, 1, "O2-", 8},
        {"Fe3", 1, 1, "Fe3+", 26},  // a charge without sign is positive
        {"Fe0+", 1, 1, "Fe", 26},   // charge 0 is no charge
        {"0Fe", 1, 1, "Fe", 26},    // mass number 0 is no isotope
        {"57Fe2+", 1, 1, "57Fe2+", 26},
        {"Fe5+", 0, 2, "Fe", 26},  // no such ion: dropped
        {"Fe5+", 1, 3, "Cu", 29},
        {"S2-", 0, 2, "S", 16},  // ionic radius but no X-ray row
        {"S2-", 1, 3, "Cu", 29},
        {"13C", 1, 1, "13C", 6},
        {"14C", 0, 2, "C", 6},  // no such isotope: dropped
        {"14C", 1, 3, "Cu", 29},
        {"14C5+", 0, 2, "C", 6},
        {"Xx", 0, 3, "Cu", 29},
        {"", 0, 3, "Cu", 29},
        {"2+", 0, 3, "Cu", 29},
        {"D", 1, 1, "D", 1},
        {"2H", 1, 1, "2H", 1},
        {"2D", 0, 2, "D", 1},
        {"Fe2x", 1, 3, "Cu", 29},         // malformed charge
        {"Fe2x", 0, 1, "Fe", 26},         // ... dropped while parsing
        {"4294967295C", 0, 2, "C", 6},    // largest mass number: unknown isotope
        {"4294967296C", 0, 3, "Cu", 29},  // overflowing mass number fails in either mode
        {"Fe4294967296+", 1, 3, "Cu", 29},
        {"Fe4294967296+", 0, 1, "Fe", 26},  // overflowing charge is dropped
    };
    for (const Case& c : cases) {
        // A fresh atom for each case keeps one result from leaking into the next. Copper also
        // differs from the default oxygen, so a rejection can be told from a reset.
        CAtomInfo atom("Cu");
        EXPECT_EQ(atom.SetType(c.type, c.strict), c.result) << c.type << " strict " << c.strict;
        EXPECT_EQ(atom.GetType(), c.expectedType) << c.type << " strict " << c.strict;
        EXPECT_EQ(atom.GetAtomicNumber(), c.z) << c.type << " strict " << c.strict;
    }
}

// Aluminium can be reached under two names with one symbol. Setting by name keeps the matching
// spelling, while setting by symbol selects the "aluminium" row.
TEST(AtomInfo, ElementGivenByNameKeepsThatRow) {
    CAtomInfo atom;
    ASSERT_EQ(atom.SetType("aluminum", 1), 1);
    EXPECT_EQ(atom.GetElementName(), "aluminum");
    ASSERT_EQ(atom.SetType("Al", 1), 1);
    EXPECT_EQ(atom.GetElementName(), "aluminium");
}

TEST(AtomInfo, IonHasIonicRowAndBondTypeI) {
    CAtomInfo atom;
    ASSERT_EQ(atom.SetType("Fe2+", 1), 1);
    EXPECT_EQ(atom.GetSpecies(), "Fe2+");
    EXPECT_EQ(atom.GetBondType(), 'i');
    // Guards the next comparison: the helper's -1.0 for a missing label would fail here.
    EXPECT_GT(IonicRadius("Fe2+"), 0.0);
    EXPECT_DOUBLE_EQ(atom.GetBondRadius('i'), IonicRadius("Fe2+"));
    EXPECT_EQ(atom.GetIsotope(), 0);  // the natural Fe neutron row
    // Going back to the neutral element must clear the ionic data left by the previous type.
    EXPECT_EQ(atom.SetType("Fe", 1), 1);
    EXPECT_EQ(atom.GetBondType(), 'c');
    EXPECT_DOUBLE_EQ(atom.GetBondRadius('i'), 0.0);
}

TEST(AtomInfo, DeuteriumIsItsOwnElementWithoutNeutronRow) {
    CAtomInfo atom;
    ASSERT_EQ(atom.SetType("D", 1), 1);
    EXPECT_EQ(atom.GetElementSymbol(), "D");
    EXPECT_EQ(atom.GetAtomicNumber(), 1);
    // -1 marks the absence of a neutron row, whereas 0 marks the natural-element row.
    EXPECT_EQ(atom.GetIsotope(), -1);
    EXPECT_EQ(atom.GetNeutronSFactor(), std::complex<double>(0.0, 0.0));
    double d[9], h[9];
    atom.GetXRaySFactorCoeffs(d);
    // The same atom is reused, so the deuterium coefficients have to be copied out before this
    // call replaces them.
    ASSERT_EQ(atom.SetType("H", 1), 1);
    atom.GetXRaySFactorCoeffs(h);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(d[i], h[i]) << i;
}

TEST(AtomInfo, TellingXRayRow) {
    // Even indexes hold the terms that add up to the electron count, here 0.999872 for hydrogen's
    // single electron.
    const double expected[9] = {0.489918, 20.6593, 0.262003, 7.74039, 0.196767, 49.5519, 0.049879, 2.20159, 0.001305};
    CAtomInfo atom("H");
    double coeffs[9];
    atom.GetXRaySFactorCoeffs(coeffs);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(coeffs[i], expected[i]) << i;
}

TEST(AtomInfo, NeutronScatteringLengths) {
    struct Case {
        const char* type;
        double re;
        double im;
        int isotope;
    } const cases[] = {
        {"H", -3.739, 0.0, 0}, {"1H", -3.7406, 0.0, 1}, {"2H", 6.671, 0.0, 2},  {"3He", 5.74, -1.483, 3},
        {"Li", -1.9, 0.0, 0},  {"13C", 6.19, 0.0, 13},  {"Gd", 6.5, -13.82, 0},
    };
    for (const Case& c : cases) {
        CAtomInfo atom;
        ASSERT_EQ(atom.SetType(c.type, 1), 1) << c.type;
        // Starting from 1.0 proves that both outputs are written, even where the expected
        // imaginary part is 0.0.
        double re = 1.0, im = 1.0;
        atom.GetNeutronSFactor(re, im);
        EXPECT_EQ(re, c.re) << c.type;
        EXPECT_EQ(im, c.im) << c.type;
        EXPECT_EQ(atom.GetNeutronSFactor(), std::complex<double>(c.re, c.im)) << c.type;
        EXPECT_EQ(atom.GetIsotope(), c.isotope) << c.type;
    }
}

// The four-Gaussian fits reproduce f(0) = Z - charge to within 0.06 electrons (Tl is the
// worst); a row filed under the wrong label is off by at least one electron.
TEST(AtomInfo, EveryXRayRowCountsItsElectrons) {
    for (const tables::SFactorRecord& r : tables::SFactorTable) {
        const std::string label = r.Label;
        // Ends up as the index just past the element letters, splitting "Fe2+" into "Fe" and "2+".
        std::size_t n = 0;
        while (n < label.size() && std::isalpha(static_cast<unsigned char>(label[n]))) ++n;
        const int z = CAtomInfo::ZFromElement(label.substr(0, n).c_str());
        ASSERT_GT(z, 0) << label;
        int charge = 0;
        if (n < label.size()) {
            // atoi stops at the sign, so the sign is applied separately. "Fe2+" gives charge 2 and
            // 26 - 2 = 24 electrons; "H1-" gives charge -1 and 1 + 1 = 2.
            charge = std::atoi(label.c_str() + n);
            if (label.back() == '-') charge = -charge;
        }
        // At zero scattering angle each exponential is 1, so f(0) is the four amplitudes plus the
        // constant term.
        const double electrons = r.Coeff[0] + r.Coeff[2] + r.Coeff[4] + r.Coeff[6] + r.Coeff[8];
        EXPECT_NEAR(electrons, z - charge, 0.1) << label;
    }
}

// The two lookups are not strict inverses: "d" maps to 1, but 1 maps back to "H". Numbers outside
// 1 to 109 give an empty string, and unknown symbols give 0.
TEST(AtomInfo, ElementAndZLookups) {
    EXPECT_EQ(CAtomInfo::ElementFromZ(1), "H");
    EXPECT_EQ(CAtomInfo::ElementFromZ(13), "Al");
    EXPECT_EQ(CAtomInfo::ElementFromZ(109), "Mt");
    EXPECT_EQ(CAtomInfo::ElementFromZ(110), "");
    EXPECT_EQ(CAtomInfo::ElementFromZ(0), "");
    EXPECT_EQ(CAtomInfo::ZFromElement("d"), 1);
    EXPECT_EQ(CAtomInfo::ZFromElement("FE"), 26);
    EXPECT_EQ(CAtomInfo::ZFromElement("iron"), 0);  // symbols only
    EXPECT_EQ(CAtomInfo::ZFromElement("Xx"), 0);
    EXPECT_EQ(CAtomInfo::ZFromElement(nullptr), 0);
}

// This is a check of form alone: letters followed by a nonzero, well-formed charge. A plain "Fe"
// therefore fails here although SetType accepts it.
TEST(AtomInfo, IsTypeValidWantsACharge) {
    struct Case {
        const char* type;
        int valid;
    } const cases[] = {
        {"Fe2+", 1}, {"O2-", 1},  {"Fe3", 1},   {"57Fe2+", 1}, {"Xx9+", 1},  // no table consulted
        {"Fe", 0},   {"Fe0+", 0}, {"Fe2+x", 0}, {"Fe2x", 0},   {"2+", 0},   {"", 0}, {"Fe4294967296+", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(CAtomInfo::IsTypeValid(c.type), c.valid) << c.type;
    EXPECT_EQ(CAtomInfo::IsTypeValid(nullptr), 0);
}

// These setters return 1 or 0, not the three codes of SetType, and a failed call keeps the last
// element.
TEST(AtomInfo, SetElement) {
    CAtomInfo atom;
    EXPECT_EQ(atom.SetElement("iron"), 1);
    EXPECT_EQ(atom.GetType(), "Fe");
    EXPECT_EQ(atom.SetElement("Fe5+"), 0);  // strict: rejected
    EXPECT_EQ(atom.GetType(), "Fe");
    EXPECT_EQ(atom.SetElement(1), 1);
    EXPECT_EQ(atom.GetElementSymbol(), "H");
    EXPECT_EQ(atom.SetElement(110), 0);
    EXPECT_EQ(atom.GetElementSymbol(), "H");
}

TEST(AtomInfo, SetSpeciesAndIsotope) {
    CAtomInfo atom("Fe");
    EXPECT_EQ(atom.SetSpecies("Fe3+"), 1);
    EXPECT_EQ(atom.GetType(), "Fe3+");
    EXPECT_EQ(atom.SetSpecies("fe2+"), 1);  // the row's label is Fe's own symbol
    EXPECT_EQ(atom.GetSpecies(), "Fe2+");
    EXPECT_EQ(atom.SetSpecies("Co2+"), 0);
    EXPECT_EQ(atom.SetSpecies("Fe9+"), 0);
    EXPECT_EQ(atom.GetSpecies(), "Fe2+");
    // Setting the isotope leaves the charge alone, so the Fe2+ chosen above becomes "57Fe2+".
    EXPECT_EQ(atom.SetIsotope("57Fe"), 1);
    EXPECT_EQ(atom.GetType(), "57Fe2+");
    EXPECT_EQ(atom.SetIsotope("59Co"), 0);
    EXPECT_EQ(atom.GetIsotope(), 57);

    CAtomInfo sulphur("S");
    EXPECT_EQ(sulphur.SetSpecies("Sc"), 0);  // begins with S but is another element
    EXPECT_EQ(sulphur.GetSpecies(), "S");
}

TEST(AtomInfo, ValidIsotopesAndIons) {
    struct Case {
        const char* type;
        std::vector<std::string> isotopes;
        std::vector<std::string> ions;
    } const cases[] = {
        {"H", {"H", "1H", "2H", "3H"}, {"H", "H1-"}},
        {"Fe", {"Fe", "54Fe", "56Fe", "57Fe", "58Fe"}, {"Fe", "Fe2+", "Fe3+"}},
        {"S", {"S", "32S", "33S", "34S", "36S"}, {"S"}},
        {"D", {}, {"D"}},
    };
    for (const Case& c : cases) {
        const CAtomInfo atom(c.type);
        // The placeholder shows that the call replaces the vector's contents instead of appending.
        // It matters most for "D", whose isotope list must come back empty.
        std::vector<std::string> labels = {"stale"};
        atom.GetValidIsotopes(labels);
        EXPECT_EQ(labels, c.isotopes) << c.type;
        labels = {"stale"};
        atom.GetValidIons(labels);
        EXPECT_EQ(labels, c.ions) << c.type;
    }
}

TEST(AtomInfo, ConstructionCopyAndAssignment) {
    // A constructor has no result code to return: an unknown element leaves the default oxygen,
    // and an unknown ion is dropped as in lenient SetType.
    EXPECT_EQ(CAtomInfo("Xx").GetType(), "O");
    EXPECT_EQ(CAtomInfo("Fe5+").GetType(), "Fe");
    const CAtomInfo ion("57Fe2+");
    CAtomInfo copy(ion);
    EXPECT_EQ(copy.GetType(), "57Fe2+");
    EXPECT_EQ(copy.GetBondType(), 'i');
    CAtomInfo assigned;
    assigned = ion;
    EXPECT_EQ(assigned.GetType(), "57Fe2+");
    EXPECT_EQ(assigned.GetNeutronSFactor(), ion.GetNeutronSFactor());
}

TEST(AtomInfo, WideTwins) {
    CAtomInfo atom(u"iron");
    EXPECT_EQ(atom.GetTypeW(), u"Fe");
    EXPECT_EQ(atom.SetTypeW(u"Fe2+", 1), 1);
    EXPECT_EQ(atom.GetTypeW(), u"Fe2+");
    EXPECT_EQ(atom.GetSpeciesW(), u"Fe2+");
    EXPECT_EQ(atom.GetElementSymbolW(), u"Fe");
    EXPECT_EQ(atom.GetElementNameW(), u"iron");
    EXPECT_EQ(atom.SetTypeW(u"\u00e9", 0), 3);  // no ASCII letters, no element
    EXPECT_EQ(atom.SetTypeW(nullptr, 0), 3);
    // The element has to change to cobalt first, since species and isotope are accepted only for
    // the current element.
    EXPECT_EQ(atom.SetElementW(u"Co"), 1);
    EXPECT_EQ(atom.SetSpeciesW(u"Co2+"), 1);
    EXPECT_EQ(atom.SetIsotopeW(u"59Co"), 1);
    EXPECT_EQ(atom.GetTypeW(), u"59Co2+");
    std::vector<std::u16string> labels;
    atom.GetValidIonsW(labels);
    EXPECT_EQ(labels, (std::vector<std::u16string>{u"Co", u"Co2+", u"Co3+"}));
    // Reuses the filled vector, so the three ion labels must give way to two isotope labels.
    atom.GetValidIsotopesW(labels);
    EXPECT_EQ(labels, (std::vector<std::u16string>{u"Co", u"59Co"}));
    EXPECT_EQ(CAtomInfo::IsTypeValidW(u"Fe2+"), 1);
    EXPECT_EQ(CAtomInfo::ElementFromZW(26), u"Fe");
    EXPECT_EQ(CAtomInfo::ZFromElementW(u"fe"), 26);
}

}  // namespace
