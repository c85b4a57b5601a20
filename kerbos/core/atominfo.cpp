/*
 * Turns a type string such as "Fe2+" into row indices for six reference tables; the object stores
 * only those indices. SetType does the resolving: the constructors, SetElement and ShowDialog all
 * go through it, and it writes the six indices together or not at all. SetSpecies and SetIsotope
 * then replace a single index, and need an element to be set first. The getters hold no data of
 * their own: each checks its index and reads the table row, or returns a neutral value.
 */
#include "kerbos/core/atominfo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "kerbos/core/atomtables.h"
#include "kerbos/core/editdialoghooks.h"
#include "kerbos/core/symmetry.h"
#include "kerbos/core/textconv.h"

namespace tables = kerbos::tables;

// The getters check an index against these class constants before reading the table, so a count
// larger than its table would let a read run past the end, and a smaller one would hide the last
// rows.
static_assert(CAtomInfo::m_NElements == tables::nElements);
static_assert(CAtomInfo::m_NSFactors == tables::nSFactors);
static_assert(CAtomInfo::m_NSLengths == tables::nSLengths);
static_assert(CAtomInfo::m_NIonic == tables::nIonic);
static_assert(CAtomInfo::m_NAnomSF == tables::nAnomSF);
static_assert(CAtomInfo::m_NAbsorption == tables::nAbsorption);

namespace {

// These values are SetType's return codes and so part of the public contract; SetElement counts
// only kSetExactly as success.
constexpr int kSetExactly = 1;
constexpr int kSetLeniently = 2;
constexpr int kNotSet = 3;

// Type strings are ASCII; the C locale's classification would accept more in other locales.
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The loop stops at the first terminator, so the final test is true only when both strings end
// together: "Fe" does not equal "F".
bool EqualNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        if (Lower(*a) != Lower(*b)) return false;
    }
    return *a == *b;
}

// Reads an unsigned decimal number of at most 32 bits at p and moves p past its digits.
// Returns false when there are no digits; overflow is set when the value does not fit.
bool ReadNumber(const char*& p, std::uint32_t& value, bool& overflow) {
    // On overflow p still moves past all the digits and the result is still true, so callers must
    // test overflow as well as the return value.
    value = 0;
    overflow = false;
    if (!IsDigit(*p)) return false;
    std::uint64_t v = 0;
    for (; IsDigit(*p); ++p) {
        if (!overflow) {
            // The 64-bit sum cannot wrap: v is at most 4294967295 before each step, and
            // accumulation stops once it exceeds that. "4294967296" therefore sets overflow at its
            // last digit.
            v = v * 10 + static_cast<std::uint64_t>(*p - '0');
            if (v > UINT32_MAX) overflow = true;
        }
    }
    value = overflow ? 0 : static_cast<std::uint32_t>(v);
    return true;
}

const char* SkipDigits(const char* s) {
    while (IsDigit(*s)) ++s;
    return s;
}

// The first row whose label (field selected by `label`) equals text, any case; -1 if none.
template <typename Record, std::size_t N, typename Label>
int FindRow(const Record (&table)[N], const std::string& text, Label label) {
    // Table order matters when labels repeat or differ only in case, because the first match wins.
    for (std::size_t i = 0; i < N; ++i) {
        if (EqualNoCase(label(table[i]), text.c_str())) return static_cast<int>(i);
    }
    return -1;
}

int FindElement(const std::string& symbolOrName) {
    // A type with no letters, such as "2" or "", ends here and makes SetType fail.
    if (symbolOrName.empty()) return -1;
    for (int i = 0; i < tables::nElements; ++i) {
        const tables::ElementRecord& e = tables::ElementTable[i];
        if (EqualNoCase(e.Symbol, symbolOrName.c_str()) || EqualNoCase(e.Name, symbolOrName.c_str())) return i;
    }
    return -1;
}

bool InRange(int index, int size) { return index >= 0 && index < size; }

std::vector<std::u16string> ToUtf16(const std::vector<std::string>& in) {
    std::vector<std::u16string> out;
    out.reserve(in.size());
    for (const std::string& s : in) out.push_back(Utf8ToUtf16(s));
    return out;
}

}  // namespace

// All indices must be -1 before SetType runs, because a failing SetType leaves the members as they
// are.
CAtomInfo::CAtomInfo()
    : m_AbsorptionIndex(-1),
      m_AnomSFIndex(-1),
      m_SLengthIndex(-1),
      m_IonicIndex(-1),
      m_ElementIndex(-1),
      m_SFactorIndex(-1) {
    SetType("O", 1);
}

// The result is ignored on purpose of the contract: delegation has already set oxygen, and a
// rejected type leaves it in place.
CAtomInfo::CAtomInfo(const char* type) : CAtomInfo() { SetType(type, 0); }

CAtomInfo::CAtomInfo(const char16_t* type) : CAtomInfo() { SetTypeW(type, 0); }

CAtomInfo::CAtomInfo(const CAtomInfo& other) = default;

CAtomInfo& CAtomInfo::operator=(const CAtomInfo& other) = default;

CAtomInfo::~CAtomInfo() = default;

// Parsing and lookup use only local variables, and the members are written once everything has
// been accepted. For "2H" the parts are isotope "2", symbol "H" and no charge.
int CAtomInfo::SetType(const char* type, int strict) {
    const char* p = type ? type : "";

    // Mass number; an overflow rejects the type in either mode.
    std::string isotope;
    std::uint32_t number = 0;
    bool overflow = false;
    if (ReadNumber(p, number, overflow)) {
        if (overflow) return kNotSet;
        // Rebuilding the text from the number drops leading zeros, so "002H" looks up "2H"; a mass
        // number of 0 counts as none.
        if (number != 0) isotope = std::to_string(number);
    }

    std::string symbol;
    while (IsLetter(*p)) symbol += *p++;

    // Charge: a number, then '+', '-' or the end (which means '+'). 0 or no number: none.
    std::string charge;
    // The charge is normalised to number then sign, the form used for the table lookups: "Fe3" and
    // "Fe3+" both give "3+".
    if (!symbol.empty() && ReadNumber(p, number, overflow)) {
        if (overflow) {
            if (strict) return kNotSet;
        } else if (number != 0) {
            if (*p == '+' || *p == '-' || *p == '\0')
                charge = std::to_string(number) + (*p == '-' ? '-' : '+');
            else if (strict)
                return kNotSet;
        }
    }

    const int element = FindElement(symbol);
    if (element < 0) return kNotSet;
    // The other tables are keyed by symbol, so a name has to be replaced before the lookups:
    // "iron2+" continues as "Fe" with "2+". A symbol in another case can stay, since FindRow
    // ignores case.
    if (!EqualNoCase(tables::ElementTable[element].Symbol, symbol.c_str()))
        symbol = tables::ElementTable[element].Symbol;  // given by name

    // A missing absorption or anomalous-dispersion row does not reject the type; the index is
    // stored as -1 and the getter that uses it reports no value.
    const int absorption = FindRow(tables::AbsorptionTable, symbol, [](const auto& r) { return r.Symbol; });
    const int anomSF = FindRow(tables::AnomSFTable, symbol, [](const auto& r) { return r.Symbol; });
    const int ionic = charge.empty()
                          ? -1
                          : FindRow(tables::IonicTable, symbol + charge, [](const auto& r) { return r.Label; });
    // With an empty charge or isotope these two look up the bare symbol, which selects the neutral
    // X-ray row and the natural-element neutron row.
    const int sFactor = FindRow(tables::SFactorTable, symbol + charge, [](const auto& r) { return r.Label; });
    const int sLength = FindRow(tables::SLengthTable, isotope + symbol, [](const auto& r) { return r.Label; });

    // A charge counts as found only when both the ionic and the X-ray table list it; one of the
    // two is not enough.
    const bool chargeFound = ionic >= 0 && sFactor >= 0;
    const bool isotopeFound = sLength >= 0;
    // Parts that were not given cannot fail, so a plain element is accepted even without an X-ray
    // or neutron row.
    if ((charge.empty() || chargeFound) && (isotope.empty() || isotopeFound)) {
        m_AbsorptionIndex = absorption;
        m_AnomSFIndex = anomSF;
        m_SLengthIndex = sLength;
        m_IonicIndex = ionic;
        m_ElementIndex = element;
        m_SFactorIndex = sFactor;
        return kSetExactly;
    }
    if (strict) return kNotSet;

    // Keep what was found and try again; the rebuilt type resolves completely.
    const std::string rebuilt = (isotopeFound ? isotope : std::string()) + symbol +
                                (chargeFound ? charge : std::string());
    // The rebuilt string holds only parts already found, so the second pass takes the exact branch
    // and the recursion goes one level deep. If "99Fe" has no neutron row, "99Fe2+" is retried as
    // "Fe2+" and the caller gets 2.
    return SetType(rebuilt.c_str(), 0) == kNotSet ? kNotSet : kSetLeniently;
}

int CAtomInfo::SetTypeW(const char16_t* type, int strict) { return SetType(Utf16ToUtf8(type).c_str(), strict); }

// The argument may be a full type, charge and isotope included. On success all six indices are
// replaced, so an earlier ion or isotope choice is lost.
int CAtomInfo::SetElement(const char* symbolOrName) { return SetType(symbolOrName, 1) == kSetExactly ? 1 : 0; }

int CAtomInfo::SetElementW(const char16_t* symbolOrName) { return SetElement(Utf16ToUtf8(symbolOrName).c_str()); }

// Goes through the symbol, so the result is the neutral, natural element; an unknown Z returns 0
// before anything changes.
int CAtomInfo::SetElement(int Z) {
    const std::string symbol = ElementFromZ(Z);
    return symbol.empty() ? 0 : SetElement(symbol.c_str());
}

int CAtomInfo::SetSpecies(const char* label) {
    // The element set earlier decides which labels are acceptable, so this can refine the current
    // element but not switch to another.
    if (!label || !InRange(m_ElementIndex, m_NElements)) return 0;
    const int row = FindRow(tables::SFactorTable, label, [](const auto& r) { return r.Label; });
    if (row < 0) return 0;
    const char* symbol = tables::ElementTable[m_ElementIndex].Symbol;
    const char* rowLabel = tables::SFactorTable[row].Label;
    const std::size_t n = std::strlen(symbol);
    if (std::strncmp(rowLabel, symbol, n) != 0) return 0;
    // A matching prefix is not enough: for carbon, "Ca2+" starts with "C", but the next character
    // is a letter, so the row is refused.
    if (rowLabel[n] != '\0' && !IsDigit(rowLabel[n])) return 0;
    // Only the X-ray row changes; the ionic row read by GetBondType and GetBondRadius stays as
    // SetType left it.
    m_SFactorIndex = row;
    return 1;
}

int CAtomInfo::SetSpeciesW(const char16_t* label) { return SetSpecies(Utf16ToUtf8(label).c_str()); }

int CAtomInfo::SetIsotope(const char* label) {
    if (!label || !InRange(m_ElementIndex, m_NElements)) return 0;
    const int row = FindRow(tables::SLengthTable, label, [](const auto& r) { return r.Label; });
    if (row < 0) return 0;
    // Removing the mass number leaves the symbol to compare: "2H" becomes "H", which matches
    // hydrogen only.
    if (!EqualNoCase(SkipDigits(tables::SLengthTable[row].Label), tables::ElementTable[m_ElementIndex].Symbol))
        return 0;
    m_SLengthIndex = row;
    return 1;
}

int CAtomInfo::SetIsotopeW(const char16_t* label) { return SetIsotope(Utf16ToUtf8(label).c_str()); }

// The result is again a type string that SetType can read, which ShowDialog relies on to carry the
// choice back.
std::string CAtomInfo::GetType() const {
    std::string type;
    if (InRange(m_SFactorIndex, m_NSFactors))
        type = tables::SFactorTable[m_SFactorIndex].Label;
    else if (InRange(m_ElementIndex, m_NElements))
        type = tables::ElementTable[m_ElementIndex].Symbol;
    const int isotope = GetIsotope();
    // Both 0 (natural element) and -1 (no neutron row) add no prefix.
    if (isotope > 0) type = std::to_string(static_cast<unsigned>(isotope)) + type;
    return type;
}

std::u16string CAtomInfo::GetTypeW() const { return Utf8ToUtf16(GetType()); }

std::string CAtomInfo::GetSpecies() const {
    return InRange(m_SFactorIndex, m_NSFactors) ? tables::SFactorTable[m_SFactorIndex].Label : "";
}

std::u16string CAtomInfo::GetSpeciesW() const { return Utf8ToUtf16(GetSpecies()); }

std::string CAtomInfo::GetElementSymbol() const {
    return InRange(m_ElementIndex, m_NElements) ? tables::ElementTable[m_ElementIndex].Symbol : "";
}

std::u16string CAtomInfo::GetElementSymbolW() const { return Utf8ToUtf16(GetElementSymbol()); }

std::string CAtomInfo::GetElementName() const {
    return InRange(m_ElementIndex, m_NElements) ? tables::ElementTable[m_ElementIndex].Name : "";
}

std::u16string CAtomInfo::GetElementNameW() const { return Utf8ToUtf16(GetElementName()); }

int CAtomInfo::GetAtomicNumber() const {
    return InRange(m_ElementIndex, m_NElements) ? tables::ElementTable[m_ElementIndex].Z : -1;
}

double CAtomInfo::GetAtomicMass() const {
    return InRange(m_ElementIndex, m_NElements) ? tables::ElementTable[m_ElementIndex].Mass : -1.0;
}

int CAtomInfo::GetIsotope() const {
    if (!InRange(m_SLengthIndex, m_NSLengths)) return -1;
    int mass = 0;
    // The mass number is read from the label's leading digits: "2H" gives 2, while "H" has none
    // and leaves 0.
    for (const char* p = tables::SLengthTable[m_SLengthIndex].Label; IsDigit(*p); ++p) mass = mass * 10 + (*p - '0');
    return mass;
}

unsigned long CAtomInfo::GetDisplayColour() const {
    if (!InRange(m_ElementIndex, m_NElements)) return 0;
    const int* rgb = tables::ElementTable[m_ElementIndex].Colour;
    // Red goes in the lowest byte, and the masks keep each component within its own byte: 255,
    // 128, 0 gives 0x000080FF.
    return (static_cast<unsigned long>(rgb[0]) & 0xFF) | ((static_cast<unsigned long>(rgb[1]) & 0xFF) << 8) |
           ((static_cast<unsigned long>(rgb[2]) & 0xFF) << 16);
}

void CAtomInfo::GetXRaySFactorCoeffs(double coeffs[9]) const {
    const bool set = InRange(m_SFactorIndex, m_NSFactors);
    for (int i = 0; i < 9; ++i) coeffs[i] = set ? tables::SFactorTable[m_SFactorIndex].Coeff[i] : 0.0;
}

namespace {
// A wavelength this close to a tabulated one takes its pair (the radiation's Ka1 values differ
// from the table's rounded ones in the fifth decimal).
constexpr double kDispersionMatch = 0.001;
}  // namespace

void CAtomInfo::GetAnomalousDispersionRange(double& lambdaMin, double& lambdaMax) {
    // Both bounds start from the first entry and the whole list is scanned, so the wavelengths
    // need not be sorted.
    lambdaMin = tables::AnomSFWavelengths[0];
    lambdaMax = tables::AnomSFWavelengths[0];
    for (double w : tables::AnomSFWavelengths) {
        lambdaMin = std::min(lambdaMin, w);
        lambdaMax = std::max(lambdaMax, w);
    }
}

int CAtomInfo::GetAnomalousDispersion(double lambda, double& f1, double& f2) const {
    f1 = 0.0;
    f2 = 0.0;
    // The outputs are already zero here, so every failing return leaves zeros. A NaN must be
    // stopped now, because it would pass the range test below, where both comparisons are false,
    // and be interpolated.
    if (!InRange(m_AnomSFIndex, m_NAnomSF) || !std::isfinite(lambda)) return 0;
    const double* values = tables::AnomSFTable[m_AnomSFIndex].Value;
    const double* w = tables::AnomSFWavelengths;
    for (int i = 0; i < tables::nAnomSFWavelengths; ++i) {
        // Tried before interpolation, so a wavelength just outside the table's range but within
        // the tolerance still gets a value. Each row stores its pairs in sequence, f1 at 2i and f2
        // at 2i + 1.
        if (std::fabs(w[i] - lambda) <= kDispersionMatch) {
            f1 = values[2 * i];
            f2 = values[2 * i + 1];
            return 1;
        }
    }
    // Any order of the wavelengths: find the enclosing pair of neighbours.
    for (int i = 0; i + 1 < tables::nAnomSFWavelengths; ++i) {
        const double lo = std::min(w[i], w[i + 1]);
        const double hi = std::max(w[i], w[i + 1]);
        // Skipping equal neighbours also keeps the division below from having a zero divisor.
        if (lambda < lo || lambda > hi || hi <= lo) continue;
        // t is the fraction of the way from entry i to entry i + 1 and works in either direction.
        // At 1.25 between 1.0 and 2.0 it is 0.25, so f1 values 10 and 14 give 11; with the entries
        // reversed t is 0.75 and the result is the same.
        const double t = (lambda - w[i]) / (w[i + 1] - w[i]);
        f1 = values[2 * i] + t * (values[2 * i + 2] - values[2 * i]);
        f2 = values[2 * i + 1] + t * (values[2 * i + 3] - values[2 * i + 1]);
        return 1;
    }
    return 0;
}

void CAtomInfo::GetNeutronSFactor(double& re, double& im) const {
    const std::complex<double> b = GetNeutronSFactor();
    re = b.real();
    im = b.imag();
}

std::complex<double> CAtomInfo::GetNeutronSFactor() const {
    if (!InRange(m_SLengthIndex, m_NSLengths)) return {0.0, 0.0};
    const tables::SLengthRecord& r = tables::SLengthTable[m_SLengthIndex];
    return {r.Re, r.Im};
}

void CAtomInfo::GetBondRadii(double radii[4]) const {
    const bool set = InRange(m_ElementIndex, m_NElements);
    for (int i = 0; i < 4; ++i) radii[i] = set ? tables::ElementTable[m_ElementIndex].Radius[i] : 0.0;
}

char CAtomInfo::GetBondType() const {
    // An ionic row takes precedence over the element's own code.
    if (InRange(m_IonicIndex, m_NIonic)) return 'i';
    return InRange(m_ElementIndex, m_NElements) ? tables::ElementTable[m_ElementIndex].BondType : 'd';
}

double CAtomInfo::GetBondRadius(char kind) const {
    if (!InRange(m_ElementIndex, m_NElements)) return 0.0;
    const tables::ElementRecord& e = tables::ElementTable[m_ElementIndex];
    // The element's own code is used even for an ion, so 'd' does not select the ionic radius the
    // way passing GetBondType's result does.
    if (kind == 'd') kind = e.BondType;
    switch (kind) {
        case 'v': return e.Radius[0];
        case 'c': return e.Radius[2];
        case 'm': return e.Radius[3];
        case 'i': return InRange(m_IonicIndex, m_NIonic) ? tables::IonicTable[m_IonicIndex].Radius : 0.0;
        default: return 0.0;
    }
}

void CAtomInfo::GetValidIsotopes(std::vector<std::string>& labels) const {
    labels.clear();
    if (!InRange(m_ElementIndex, m_NElements)) return;
    const char* symbol = tables::ElementTable[m_ElementIndex].Symbol;
    for (const tables::SLengthRecord& r : tables::SLengthTable) {
        // Uses the same comparison as SetIsotope, so the labels listed are ones it accepts for
        // this element.
        if (EqualNoCase(SkipDigits(r.Label), symbol)) labels.emplace_back(r.Label);
    }
}

void CAtomInfo::GetValidIsotopesW(std::vector<std::u16string>& labels) const {
    std::vector<std::string> narrow;
    GetValidIsotopes(narrow);
    labels = ToUtf16(narrow);
}

void CAtomInfo::GetValidIons(std::vector<std::string>& labels) const {
    labels.clear();
    if (!InRange(m_ElementIndex, m_NElements)) return;
    const char* symbol = tables::ElementTable[m_ElementIndex].Symbol;
    const std::size_t n = std::strlen(symbol);
    for (const tables::SFactorRecord& r : tables::SFactorTable) {
        // Same test as in SetSpecies: the symbol in exact case, then the end or a digit, which
        // keeps "Ca2+" out of carbon's list.
        if (std::strncmp(r.Label, symbol, n) == 0 && (r.Label[n] == '\0' || IsDigit(r.Label[n])))
            labels.emplace_back(r.Label);
    }
}

void CAtomInfo::GetValidIonsW(std::vector<std::u16string>& labels) const {
    std::vector<std::string> narrow;
    GetValidIons(narrow);
    labels = ToUtf16(narrow);
}

// Checks form only, so "Xx2+" passes although no such element need exist. "Fe3" passes too, but
// "Fe" and "Fe0+" fail because a non-zero charge number is required.
int CAtomInfo::IsTypeValid(const char* type) {
    if (!type) return 0;
    const char* p = type;
    std::uint32_t number = 0;
    bool overflow = false;
    if (ReadNumber(p, number, overflow) && overflow) return 0;
    if (!IsLetter(*p)) return 0;
    while (IsLetter(*p)) ++p;
    if (!ReadNumber(p, number, overflow) || overflow || number == 0) return 0;
    if (*p == '+' || *p == '-') ++p;
    return *p == '\0' ? 1 : 0;
}

// The null test comes before the conversion, so a null type gives 0 without being converted.
int CAtomInfo::IsTypeValidW(const char16_t* type) { return type ? IsTypeValid(Utf16ToUtf8(type).c_str()) : 0; }

std::string CAtomInfo::ElementFromZ(int Z) {
    for (const tables::ElementRecord& e : tables::ElementTable) {
        if (e.Z == Z) return e.Symbol;
    }
    return "";
}

std::u16string CAtomInfo::ElementFromZW(int Z) { return Utf8ToUtf16(ElementFromZ(Z)); }

int CAtomInfo::ZFromElement(const char* symbol) {
    if (!symbol) return 0;
    // Only symbols are compared, so a full name that SetElement would accept gives 0 here.
    for (const tables::ElementRecord& e : tables::ElementTable) {
        if (EqualNoCase(e.Symbol, symbol)) return e.Z;
    }
    return 0;
}

int CAtomInfo::ZFromElementW(const char16_t* symbol) { return symbol ? ZFromElement(Utf16ToUtf8(symbol).c_str()) : 0; }

int CAtomInfo::ShowDialog() {
    const kerbos::EditDialogHooks hooks = kerbos::GetEditDialogHooks();
    if (!hooks.atomType) return static_cast<int>(kerbos::kDialogNotShown);
    // The dialog edits a copy, so Cancel or any result other than OK leaves this object untouched.
    CAtomInfo working(*this);
    const long result = hooks.atomType(working);
    // Leniently: an isotope or charge the element lacks is dropped rather than refusing all.
    if (result == kerbos::kDialogOk) SetType(working.GetType().c_str(), 0);
    // The dialog's result is returned as it came; it does not tell whether SetType had to drop
    // anything.
    return static_cast<int>(result);
}
