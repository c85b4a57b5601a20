// The chemical identity of one atom site: an element, optionally an ion and an isotope,
// resolved against the six reference tables of atomtables.h.
//
// Conventions:
//  - A type string is [mass number] symbol-or-name [charge number [sign]], for example "O",
//    "Fe2+", "O2-", "2H", "iron". A charge number without a sign is positive ("Fe3" is Fe3+).
//    Element symbols and names, and table labels, compare case-insensitively unless a function
//    says "exact case".
//  - Numbers in a type string are unsigned decimal numbers of at most 32 bits; a longer one
//    overflows.
//  - SetType returns 1 when the type was set as given, 2 when it was set after dropping an
//    unknown charge or isotope (lenient mode only), 3 when nothing was set. The other setters
//    return 1 on success and 0 on failure. A failing call changes nothing.
//  - Every table index is 0-based and -1 when unset; every getter returns a neutral value (0,
//    -1 or empty, as listed) when its index is unset.
//  - Radii in Angstrom, masses in g/mol, neutron scattering lengths in fm, X-ray coefficients
//    in the order a1, b1, a2, b2, a3, b3, a4, b4, c (b_i in Angstrom^2).
//  - Text is UTF-8; each text operation has a W twin taking or giving UTF-16.
#ifndef KERBOS_CORE_ATOMINFO_H
#define KERBOS_CORE_ATOMINFO_H

#include <complex>
#include <string>
#include <vector>

#include "kerbos/kerbos_export.h"

class KERBOS_API CAtomInfo {
public:
    static constexpr int m_NElements = 114;
    static constexpr int m_NSFactors = 211;
    static constexpr int m_NSLengths = 364;
    static constexpr int m_NIonic = 118;
    static constexpr int m_NAnomSF = 96;
    static constexpr int m_NAbsorption = 99;

    // Oxygen.
    CAtomInfo();
    // Oxygen, then type applied leniently: an unusable type leaves oxygen.
    explicit CAtomInfo(const char* type);
    explicit CAtomInfo(const char16_t* type);
    CAtomInfo(const CAtomInfo& other);
    CAtomInfo& operator=(const CAtomInfo& other);
    virtual ~CAtomInfo();

    // strict != 0: an unknown or malformed charge or isotope rejects the type (result 3).
    // strict == 0: it is dropped and the rest is set (result 2).
    int SetType(const char* type, int strict);
    int SetTypeW(const char16_t* type, int strict);
    // Strict SetType; 1 only when that gives 1.
    int SetElement(const char* symbolOrName);
    int SetElementW(const char16_t* symbolOrName);
    // The first element row with atomic number Z (1 gives H, not D).
    int SetElement(int Z);
    // Selects the X-ray row labelled `label`, which must be the element's symbol (exact case),
    // optionally followed by a charge that starts with a digit.
    int SetSpecies(const char* label);
    int SetSpeciesW(const char16_t* label);
    // Selects the neutron row labelled `label`, whose label less its leading digits must be the
    // element's symbol.
    int SetIsotope(const char* label);
    int SetIsotopeW(const char16_t* label);

    // Mass number (when the neutron row is an isotope) and the X-ray label, or the element
    // symbol without an X-ray row: "O", "Fe2+", "2H".
    std::string GetType() const;
    std::u16string GetTypeW() const;
    // The X-ray label, or empty.
    std::string GetSpecies() const;
    std::u16string GetSpeciesW() const;
    std::string GetElementSymbol() const;
    std::u16string GetElementSymbolW() const;
    std::string GetElementName() const;
    std::u16string GetElementNameW() const;
    int GetAtomicNumber() const;   // -1 without an element
    double GetAtomicMass() const;  // -1 without an element
    // The mass number of the neutron row, 0 for a natural element, -1 without a neutron row.
    int GetIsotope() const;
    // 0x00BBGGRR, 0 without an element.
    unsigned long GetDisplayColour() const;
    // The nine coefficients, or zeros.
    void GetXRaySFactorCoeffs(double coeffs[9]) const;
    // Coherent scattering length b, or 0 without a neutron row.
    void GetNeutronSFactor(double& re, double& im) const;
    std::complex<double> GetNeutronSFactor() const;
    // Anomalous-dispersion corrections f', f'' (electrons) at an X-ray wavelength (Angstrom):
    // the table's pair when lambda lies within 0.001 of one of its wavelengths, else linear
    // interpolation in lambda between the two that enclose it. 1 when the table gives a value;
    // 0, with zeros, for a wavelength outside its range or an element without a row.
    int GetAnomalousDispersion(double lambda, double& f1, double& f2) const;
    // The range of wavelengths the dispersion table covers.
    static void GetAnomalousDispersionRange(double& lambdaMin, double& lambdaMax);
    // Van der Waals, second, covalent and metallic radius; zeros without an element.
    void GetBondRadii(double radii[4]) const;
    // 'i' for an ion, else the element's code 'c', 'm' or 'v'; 'd' without an element.
    char GetBondType() const;
    // kind 'v', 'c', 'm': the element's radius of that kind; 'i': the ionic radius (0 for no
    // ion); 'd': the element's own code. Any other kind, or no element: 0.
    double GetBondRadius(char kind) const;
    // Neutron labels of the element in table order ("H", "1H", "2H", "3H").
    void GetValidIsotopes(std::vector<std::string>& labels) const;
    void GetValidIsotopesW(std::vector<std::u16string>& labels) const;
    // X-ray labels of the element in table order ("Fe", "Fe2+", "Fe3+").
    void GetValidIons(std::vector<std::string>& labels) const;
    void GetValidIonsW(std::vector<std::u16string>& labels) const;

    // 1 when type reads as [digits] letters non-zero-number [sign]: a type with a charge. No
    // table is consulted.
    static int IsTypeValid(const char* type);
    static int IsTypeValidW(const char16_t* type);
    // The symbol of the first element row with atomic number Z, or empty.
    static std::string ElementFromZ(int Z);
    static std::u16string ElementFromZW(int Z);
    // The atomic number of the element with this symbol (any case), or 0.
    static int ZFromElement(const char* symbol);
    static int ZFromElementW(const char16_t* symbol);

    // The atom-type picker "Periodic Table" on a copy of this type; with OK the chosen type is
    // applied leniently. Returns the dialog result: 1 OK, 2 Cancel, 0 not shown.
    int ShowDialog();

private:
    int m_AbsorptionIndex;
    int m_AnomSFIndex;
    int m_SLengthIndex;
    int m_IonicIndex;
    int m_ElementIndex;
    int m_SFactorIndex;
};

#endif
