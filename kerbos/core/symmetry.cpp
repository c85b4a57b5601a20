#include "kerbos/core/symmetry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

#include "kerbos/core/librarymessage.h"
#include "kerbos/core/sgengine.h"
#include "kerbos/core/sgtable.h"
#include "kerbos/core/svd.h"
#include "kerbos/core/textconv.h"

namespace {

constexpr const char* kCaption = "Symmetry";
constexpr const char* kDefaultHallSymbol = " P 1";
// Operator texts: rotation base 1, twelfths, fractions, rotation part first, lower case.
constexpr int kXyzBufferSize = 80;

int Mod12(int v) {
    const int r = v % STBF;
    return r < 0 ? r + STBF : r;
}

std::string OperatorText(const T_RTMx& op) {
    char buffer[kXyzBufferSize];
    const char* text = RTMx2XYZ(op, CRBF, STBF, 0, 0, 1, ", ", buffer, kXyzBufferSize);
    if (text == nullptr) {
        ClearSgError();
        return std::string();
    }
    return text;
}

// Copies the first n entries of a list into storage of MaxListSeitzMx entries and clears the
// rest; nothing to do when the source is that storage.
template <typename T>
void CopyList(T* storage, const T* source, int n) {
    if (source == storage) return;
    if (source == nullptr) n = 0;
    if (n > 0) std::memmove(storage, source, n * sizeof(T));
    std::memset(static_cast<void*>(storage + n), 0, (MaxListSeitzMx - n) * sizeof(T));
}

void ToDoubles(const T_RTMx& op, double t[3], double r[3][3]) {
    for (int i = 0; i < 3; ++i) {
        t[i] = static_cast<double>(op.T[i]) / STBF;
        for (int j = 0; j < 3; ++j) r[i][j] = op.R[i * 3 + j];
    }
}

void ZeroOperator(double t[3], double r[3][3]) {
    for (int i = 0; i < 3; ++i) {
        t[i] = 0.0;
        for (int j = 0; j < 3; ++j) r[i][j] = 0.0;
    }
}

// ---- Cell mask -------------------------------------------------------------------------------
//
// The metric tensor G of the lattice must satisfy R^T G R = G for every rotation part R of the
// group. The null space of G -> R^T G R - G on (g11, g12, g13, g22, g23, g33) tells which
// parameters one generator leaves free, forces equal or fixes.

enum Parameter { kA = 0, kB, kC, kAlpha, kBeta, kGamma };
// Unknowns: g11 = a^2, g12 = ab cos(gamma), g13 = ac cos(beta), g22 = b^2, g23 = bc cos(alpha), g33.
enum Unknown { kAA = 0, kAB, kAC, kBB, kBC, kCC };
constexpr int kUnknownPairs[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
// The parameter an unknown alone stands for.
constexpr int kParameterOfUnknown[6] = {kA, kGamma, kBeta, kB, kAlpha, kC};

constexpr double kZeroComponent = 1e-6;
// Singular values below this fraction of the largest belong to the null space.
constexpr double kNullSingularValue = 1e-6;
constexpr double kPi = 3.14159265358979323846;

bool NonZero(double x) { return std::fabs(x) > kZeroComponent; }

bool Near(double x, double y) {
    return std::fabs(x - y) < (std::max(std::fabs(x), std::fabs(y)) + 1.0) * kZeroComponent;
}

// The angle, in whole degrees, whose cosine is x / y (0 when that is not a cosine).
int AngleEstimate(double x, double y) {
    if (std::fabs(y) > kZeroComponent && std::fabs(x) < std::fabs(y))
        return static_cast<int>(std::floor(std::acos(x / y) * 180.0 / kPi + 0.5));
    return 0;
}

// Codes of one null-space vector p, merged into codes (lengths: 1 free, 2 equal to another;
// angles: 1 free, 2 equal to another, larger: fixed at that many degrees; 0 no code yet).
void ApplyNullVector(const double p[6], int codes[6]) {
    int nonZero = 0;
    int single = -1;
    for (int i = 0; i < 6; ++i) {
        if (NonZero(p[i])) {
            ++nonZero;
            single = i;
        }
    }
    if (nonZero == 0) return;
    if (nonZero == 1) {
        int& code = codes[kParameterOfUnknown[single]];
        if (code == 0) code = 1;
        return;
    }
    const double aa = p[kAA], ab = p[kAB], ac = p[kAC], bb = p[kBB], bc = p[kBC], cc = p[kCC];

    if (NonZero(aa) && Near(aa, bb)) codes[kA] = codes[kB] = 2;
    if (NonZero(bb) && Near(bb, cc)) codes[kB] = codes[kC] = 2;
    if (NonZero(cc) && Near(cc, aa)) codes[kA] = codes[kC] = 2;

    if (NonZero(ab)) {
        if (Near(ab, ac)) codes[kBeta] = codes[kGamma] = 2;
        if (Near(ab, bc)) codes[kAlpha] = codes[kGamma] = 2;
        if (Near(aa, bb) && NonZero(bb)) {
            const int e = AngleEstimate(ab, bb);
            if (codes[kGamma] != 0) {
                if (e != codes[kGamma]) codes[kAlpha] = 0;
            } else {
                codes[kGamma] = e;
            }
        }
    } else {
        codes[kGamma] = 90;
    }

    if (NonZero(ac)) {
        if (Near(ac, bc)) codes[kAlpha] = codes[kBeta] = 2;
        if (Near(ac, ab)) codes[kGamma] = codes[kAlpha] = 2;
        if (Near(cc, aa) && NonZero(aa)) {
            const int e = AngleEstimate(ac, aa);
            if (codes[kBeta] != 0) {
                if (e != codes[kBeta]) codes[kBeta] = 0;
            } else {
                codes[kBeta] = e;
            }
        }
    } else {
        codes[kBeta] = 90;
    }

    if (NonZero(bc)) {
        if (Near(bc, ab)) codes[kBeta] = codes[kAlpha] = 2;
        if (Near(bc, ac)) codes[kGamma] = codes[kAlpha] = 2;
        if (Near(bb, cc) && NonZero(cc)) {
            const int e = AngleEstimate(bc, cc);
            if (codes[kAlpha] != 0) {
                if (e != codes[kAlpha]) codes[kGamma] = 0;
            } else {
                codes[kAlpha] = e;
            }
        }
    } else {
        codes[kAlpha] = 90;
    }
}

// The singular vectors of a repeated zero singular value are any orthonormal basis of the null
// space, and the codes depend on the basis and on the order of its vectors. Gauss-Jordan
// elimination brings the basis into reduced row echelon form (leading entries 1, ordered by
// unknown), which depends on the null space alone. Returns the number of independent vectors.
int ReducedEchelonForm(double basis[6][6], int n) {
    constexpr double kPivot = 1e-9;
    int rank = 0;
    for (int col = 0; col < 6 && rank < n; ++col) {
        int pivot = rank;
        for (int i = rank + 1; i < n; ++i) {
            if (std::fabs(basis[i][col]) > std::fabs(basis[pivot][col])) pivot = i;
        }
        if (std::fabs(basis[pivot][col]) <= kPivot) continue;
        std::swap(basis[pivot], basis[rank]);
        const double scale = 1.0 / basis[rank][col];
        for (double& x : basis[rank]) x *= scale;
        for (int i = 0; i < n; ++i) {
            if (i == rank) continue;
            const double f = basis[i][col];
            for (int c = 0; c < 6; ++c) basis[i][c] -= f * basis[rank][c];
        }
        ++rank;
    }
    for (int i = 0; i < rank; ++i) {
        for (double& x : basis[i]) {
            if (std::fabs(x) < kPivot) x = 0.0;
        }
    }
    return rank;
}

void GeneratorCodes(const int R[9], int codes[6]) {
    // Row (i, j), column (k, l) of the map G -> R^T G R - G.
    double m[36];
    for (int row = 0; row < 6; ++row) {
        const int i = kUnknownPairs[row][0], j = kUnknownPairs[row][1];
        for (int col = 0; col < 6; ++col) {
            const int k = kUnknownPairs[col][0], l = kUnknownPairs[col][1];
            int x = R[k * 3 + i] * R[l * 3 + j];
            if (k != l) x += R[l * 3 + i] * R[k * 3 + j];
            m[row * 6 + col] = x - (row == col ? 1 : 0);
        }
    }
    const kerbos::numeric::SvdResult svd = kerbos::numeric::SingularValueDecomposition(m, 6, 6);
    std::fill(codes, codes + 6, 0);
    if (svd.s.size() != 6) return;
    const double largest = *std::max_element(svd.s.begin(), svd.s.end());
    double basis[6][6];
    int nNull = 0;
    for (int col = 0; col < 6; ++col) {
        if (svd.s[col] > kNullSingularValue * largest) continue;
        for (int r = 0; r < 6; ++r) basis[nNull][r] = svd.v[r * 6 + col];
        ++nNull;
    }
    const int nVectors = ReducedEchelonForm(basis, nNull);
    for (int i = 0; i < nVectors; ++i) ApplyNullVector(basis[i], codes);
    for (int a = kAlpha; a <= kGamma; ++a) {
        if (codes[a] == 0) codes[a] = 90;
    }
}

}  // namespace

// ---- Construction -----------------------------------------------------------------------------

struct CSymmetry::Snapshot {
    T_SgInfo info;
    int nSaved;
    T_RTMx list[MaxListSeitzMx];
    T_RotMxInfo rotInfo[MaxListSeitzMx];
    int mask[6];
};

CSymmetry::CSymmetry() { Init(kDefaultHallSymbol); }

CSymmetry::CSymmetry(const char* hallSymbol) { Init(hallSymbol); }

CSymmetry::CSymmetry(const char16_t* hallSymbol) { InitW(hallSymbol); }

CSymmetry::CSymmetry(const CSymmetry& other) {
    // Everything is copied from the other object, so its symbol need not be parsed again.
    ClearStorage();
    SetSgInfo(other.m_SgInfo, other.m_CellMask);
}

CSymmetry& CSymmetry::operator=(const CSymmetry& other) {
    if (this != &other) SetSgInfo(other.m_SgInfo, other.m_CellMask);
    return *this;
}

CSymmetry::~CSymmetry() = default;

void CSymmetry::ClearStorage() {
    std::memset(&m_SgInfo, 0, sizeof m_SgInfo);
    std::memset(m_ListSeitzMx, 0, sizeof m_ListSeitzMx);
    std::memset(m_ListRotMxInfo, 0, sizeof m_ListRotMxInfo);
    m_SgInfo.MaxList = MaxListSeitzMx;
    m_SgInfo.ListSeitzMx = m_ListSeitzMx;
    m_SgInfo.ListRotMxInfo = m_ListRotMxInfo;
    m_SgInfo.LatticeInfo = &LI_P;
    m_SgInfo.n_si_Vector = -1;
    for (int& m : m_CellMask) m = -1;
}

void CSymmetry::SetSgInfo(const T_SgInfo& sgInfo, const int mask[6]) {
    if (&sgInfo != &m_SgInfo) {
        const int n = std::clamp(sgInfo.MaxList, 0, MaxListSeitzMx);
        CopyList(m_ListSeitzMx, sgInfo.ListSeitzMx, n);
        CopyList(m_ListRotMxInfo, sgInfo.ListRotMxInfo, n);
        m_SgInfo = sgInfo;
        m_SgInfo.MaxList = MaxListSeitzMx;
        m_SgInfo.ListSeitzMx = m_ListSeitzMx;
        m_SgInfo.ListRotMxInfo = m_ListRotMxInfo;
        m_SgInfo.nList = std::clamp(m_SgInfo.nList, 0, n);
        if (m_SgInfo.LatticeInfo == nullptr) m_SgInfo.LatticeInfo = &LI_P;
    }
    if (mask != nullptr && mask != m_CellMask) std::copy(mask, mask + 6, m_CellMask);
}

int CSymmetry::Init(const char* hallSymbol) {
    ClearStorage();
    if (SetHallSymbol(hallSymbol)) return 1;
    SetHallSymbol(kDefaultHallSymbol);
    return 0;
}

int CSymmetry::InitW(const char16_t* hallSymbol) {
    if (hallSymbol == nullptr) return Init(nullptr);
    return Init(Utf16ToUtf8(hallSymbol).c_str());
}

void CSymmetry::Empty() { SetHallSymbol(kDefaultHallSymbol); }

void CSymmetry::DeleteAllGenerators() { SetHallSymbol(kDefaultHallSymbol); }

void CSymmetry::Save(Snapshot& snapshot) const {
    snapshot.info = m_SgInfo;
    snapshot.nSaved = std::clamp(m_SgInfo.nList, 0, MaxListSeitzMx);
    std::copy(m_ListSeitzMx, m_ListSeitzMx + snapshot.nSaved, snapshot.list);
    std::copy(m_ListRotMxInfo, m_ListRotMxInfo + snapshot.nSaved, snapshot.rotInfo);
    std::copy(m_CellMask, m_CellMask + 6, snapshot.mask);
}

void CSymmetry::Restore(const Snapshot& snapshot) {
    m_SgInfo = snapshot.info;
    m_SgInfo.ListSeitzMx = m_ListSeitzMx;
    m_SgInfo.ListRotMxInfo = m_ListRotMxInfo;
    std::copy(snapshot.list, snapshot.list + snapshot.nSaved, m_ListSeitzMx);
    std::copy(snapshot.rotInfo, snapshot.rotInfo + snapshot.nSaved, m_ListRotMxInfo);
    std::copy(snapshot.mask, snapshot.mask + 6, m_CellMask);
}

// ---- Setting the group ------------------------------------------------------------------------

int CSymmetry::SetHallSymbol(const char* hallSymbol) {
    // The previous group is restored as a whole record rather than by parsing its Hall symbol
    // again: that also brings back a group built from generators exactly, and an object whose
    // symbol is empty (after a failed completion) cannot start an endless chain of restores.
    // A symbol that parses but does not complete is refused the same way, so a failed call
    // never leaves a half-built group behind.
    ClearSgError();
    Snapshot saved;
    Save(saved);
    ResetGroup(m_SgInfo);
    if (hallSymbol == nullptr) return 0;
    ParseHallSymbol(hallSymbol, m_SgInfo);
    if (GetSgError() != nullptr || CompleteSgInfo(m_SgInfo) != 0) {
        ClearSgError();
        Restore(saved);
        return 0;
    }
    CalculateCellMask();
    return 1;
}

int CSymmetry::SetHallSymbolW(const char16_t* hallSymbol) {
    if (hallSymbol == nullptr) return SetHallSymbol(nullptr);
    return SetHallSymbol(Utf16ToUtf8(hallSymbol).c_str());
}

int CSymmetry::SetHMSymbol(const char* symbol) {
    if (symbol == nullptr) return 0;
    ClearSgError();
    const T_TabSgName* row = FindSettingEntry(symbol, 'A');
    ClearSgError();
    if (row == nullptr) return 0;
    return SetHallSymbol(row->HallSymbol);
}

int CSymmetry::SetHMSymbolW(const char16_t* symbol) {
    if (symbol == nullptr) return 0;
    return SetHMSymbol(Utf16ToUtf8(symbol).c_str());
}

int CSymmetry::SetHMNumber(short n) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(n));
    return SetHMSymbol(text);
}

int CSymmetry::SetSpaceGroup(const char* symbol) {
    if (SetHMSymbol(symbol)) return 1;
    return SetHallSymbol(symbol);
}

int CSymmetry::SetSpaceGroupW(const char16_t* symbol) {
    if (symbol == nullptr) return SetSpaceGroup(nullptr);
    return SetSpaceGroup(Utf16ToUtf8(symbol).c_str());
}

int CSymmetry::AddGenerator(const char* xyz, int complete) {
    T_RTMx op;
    if (xyz == nullptr || ParseXyzOperator(xyz, op, STBF) != 0) {
        ClearSgError();
        ::kerbos::LibraryMessage(kCaption, "Invalid generator string.", platform::NotifyIcon::Warning);
        return 0;
    }
    return AddGenerator(op, complete);
}

int CSymmetry::AddGeneratorW(const char16_t* xyz, int complete) {
    if (xyz == nullptr) return AddGenerator(static_cast<const char*>(nullptr), complete);
    return AddGenerator(Utf16ToUtf8(xyz).c_str(), complete);
}

int CSymmetry::AddGenerator(const T_RTMx& seitz, int complete) {
    ClearSgError();
    // A closure that fails half-way has appended part of its products: put the group back.
    Snapshot saved;
    Save(saved);
    // A completed centrosymmetric group stores only its proper half. The inversion is put back
    // first so that the closure with an improper generator yields the whole group, which
    // completion then reduces again (without it, -P 3 plus a mirror would stay "-P -6").
    T_RTMx inversion{};
    for (int i = 0; i < 3; ++i) inversion.R[i * 4] = -1;
    if ((m_SgInfo.Centric == -1 && AddOperator(m_SgInfo, inversion) < 0) || AddOperator(m_SgInfo, seitz) < 0) {
        ClearSgError();
        Restore(saved);
        return 0;
    }
    return complete ? CompleteSymmetry() : 1;
}

int CSymmetry::AddGenerator(const double r[3][3], const double t[3], int complete) {
    // Values far outside any crystallographic operation cannot be converted to int safely.
    constexpr double kLimit = 1e6;
    T_RTMx op;
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(t[i]) || std::fabs(t[i]) > kLimit) return 0;
        op.T[i] = static_cast<int>(STBF * t[i] + 0.5);
        for (int j = 0; j < 3; ++j) {
            if (!std::isfinite(r[i][j]) || std::fabs(r[i][j]) > kLimit) return 0;
            op.R[i * 3 + j] = static_cast<int>(r[i][j]);
        }
    }
    return AddGenerator(op, complete);
}

int CSymmetry::SetLatticeType(char code, int complete) {
    if (code == '\0' || std::strchr("ABCFIPRST", code) == nullptr) return 0;
    const T_LatticeInfo* lattice = LatticeInfoFromCode(code);
    if (lattice == nullptr) return 0;
    m_SgInfo.LatticeInfo = lattice;
    m_SgInfo.StatusLatticeTr = -1;
    return complete ? CompleteSymmetry() : 1;
}

int CSymmetry::CompleteSymmetry() {
    m_SgInfo.StatusLatticeTr = -1;
    for (int& s : m_SgInfo.OriginShift) s = 0;
    m_SgInfo.GenOption = 0;
    m_SgInfo.OrderL = 0;
    m_SgInfo.OrderP = 0;
    m_SgInfo.XtalSystem = XS_Unknown;
    m_SgInfo.UniqueRefAxis = 0;
    m_SgInfo.UniqueDirCode = 0;
    m_SgInfo.ExtraInfo = EI_Unknown;
    m_SgInfo.PointGroup = 0;
    m_SgInfo.nGenerator = 0;
    for (int& g : m_SgInfo.Generator_iList) g = 0;
    m_SgInfo.HallSymbol[0] = '\0';
    m_SgInfo.TabSgName = nullptr;
    m_SgInfo.CCMx_LP = nullptr;
    ClearSgError();
    if (CompleteSgInfo(m_SgInfo) != 0) {
        ClearSgError();
        return 0;
    }
    CalculateCellMask();
    return 1;
}

// ---- Queries ----------------------------------------------------------------------------------

std::string CSymmetry::GetHallSymbol() const { return m_SgInfo.HallSymbol; }

std::u16string CSymmetry::GetHallSymbolW() const { return Utf8ToUtf16(GetHallSymbol()); }

std::string CSymmetry::GetHMSymbol(int longForm) const {
    const T_TabSgName* row = m_SgInfo.TabSgName;
    if (row == nullptr || row->SgLabels == nullptr) return std::string();
    const std::string labels = row->SgLabels;
    std::string label;
    if (longForm) {
        const size_t blank = labels.rfind(' ');
        label = blank == std::string::npos ? labels : labels.substr(blank + 1);
    } else {
        label = labels.substr(0, labels.find(' '));
    }
    std::replace(label.begin(), label.end(), '_', ' ');
    return label;
}

std::u16string CSymmetry::GetHMSymbolW(int longForm) const { return Utf8ToUtf16(GetHMSymbol(longForm)); }

short CSymmetry::GetHMNumber() const {
    return m_SgInfo.TabSgName ? static_cast<short>(m_SgInfo.TabSgName->SgNumber) : 0;
}

std::string CSymmetry::GetSettingInfo() const {
    const T_TabSgName* row = m_SgInfo.TabSgName;
    if (row == nullptr) return std::string();
    if (row->Extension == nullptr || row->Extension[0] == '\0') return "Standard";
    return row->Extension;
}

std::u16string CSymmetry::GetSettingInfoW() const { return Utf8ToUtf16(GetSettingInfo()); }

std::string CSymmetry::GetCrystalSystem() const {
    static const char* const names[] = {"Unknown",    "Triclinic", "Monoclinic", "Orthorhombic",
                                        "Tetragonal", "Trigonal",  "Hexagonal",  "Cubic"};
    const int system = m_SgInfo.XtalSystem;
    return system >= 0 && system <= 7 ? names[system] : "";
}

std::u16string CSymmetry::GetCrystalSystemW() const { return Utf8ToUtf16(GetCrystalSystem()); }

std::string CSymmetry::GetPointGroup() const {
    const int index = PG_Index(m_SgInfo.PointGroup);
    const char* name = index >= 0 && index < nPointGroups ? PointGroupName(index) : nullptr;
    return name ? name : "";
}

std::u16string CSymmetry::GetPointGroupW() const { return Utf8ToUtf16(GetPointGroup()); }

std::string CSymmetry::GetLaueClass() const {
    const int index = PG_Index(m_SgInfo.PointGroup);
    const char* name = index >= 0 && index < nPointGroups ? LaueClassName(index) : nullptr;
    return name ? name : "";
}

std::u16string CSymmetry::GetLaueClassW() const { return Utf8ToUtf16(GetLaueClass()); }

std::string CSymmetry::GetLatticeType() const {
    if (m_SgInfo.LatticeInfo == nullptr) return std::string();
    return std::string(1, static_cast<char>(m_SgInfo.LatticeInfo->Code));
}

std::u16string CSymmetry::GetLatticeTypeW() const { return Utf8ToUtf16(GetLatticeType()); }

int CSymmetry::GetCentrosymmetric() const { return m_SgInfo.Centric != 0 ? 1 : 0; }

int CSymmetry::GetInversionOffOrigin() const { return m_SgInfo.InversionOffOrigin != 0 ? 1 : 0; }

std::string CSymmetry::GetExtraInfo() const {
    static const char* const names[] = {"Unknown", "Enantiomorphic", "Obverse", "Reverse"};
    const int info = m_SgInfo.ExtraInfo;
    return info >= 0 && info <= 3 ? names[info] : "";
}

std::u16string CSymmetry::GetExtraInfoW() const { return Utf8ToUtf16(GetExtraInfo()); }

long CSymmetry::GetNGenerators() const { return m_SgInfo.nGenerator; }

long CSymmetry::GetNCentringTranslations() const { return m_SgInfo.LatticeInfo ? m_SgInfo.LatticeInfo->nTrVector : 0; }

long CSymmetry::GetNGeneralPositions() const { return m_SgInfo.Centric == -1 ? 2L * m_SgInfo.nList : m_SgInfo.nList; }

int CSymmetry::IsGenerator(int i) const {
    const int n = std::clamp(m_SgInfo.nGenerator, 0, 4);
    for (int g = 0; g < n; ++g) {
        if (m_SgInfo.Generator_iList[g] == i) return 1;
    }
    return 0;
}

const T_RTMx* CSymmetry::Generator(int i) const {
    if (i < 0 || i >= std::min(m_SgInfo.nGenerator, 4)) return nullptr;
    const int index = m_SgInfo.Generator_iList[i];
    if (index < 0 || index >= m_SgInfo.nList) return nullptr;
    return &m_ListSeitzMx[index];
}

bool CSymmetry::GeneralPosition(int i, T_RTMx& op) const {
    if (i < 0 || i >= GetNGeneralPositions()) return false;
    if (m_SgInfo.Centric != -1) {
        op = m_ListSeitzMx[i];
        return true;
    }
    op = m_ListSeitzMx[i / 2];
    if (i % 2 == 1) {
        for (int& x : op.R) x = -x;
        for (int& x : op.T) x = Mod12(-x);
    }
    return true;
}

void CSymmetry::GetGeneratorOperator(int i, double t[3], double r[3][3]) const {
    const T_RTMx* op = Generator(i);
    if (op == nullptr) {
        ZeroOperator(t, r);
        return;
    }
    ToDoubles(*op, t, r);
}

void CSymmetry::GetGeneralPositionOperator(int i, double t[3], double r[3][3]) const {
    ZeroOperator(t, r);
    T_RTMx op;
    if (GeneralPosition(i, op)) ToDoubles(op, t, r);
}

void CSymmetry::GetCentringTranslationOperator(int i, double t[3]) const {
    const T_LatticeInfo* lattice = m_SgInfo.LatticeInfo;
    for (int c = 0; c < 3; ++c) t[c] = 0.0;
    if (lattice == nullptr || i < 0 || i >= lattice->nTrVector) return;
    for (int c = 0; c < 3; ++c) t[c] = static_cast<double>(lattice->TrVector[i * 3 + c]) / STBF;
}

std::string CSymmetry::GetGeneratorString(int i) const {
    const T_RTMx* op = Generator(i);
    return op ? OperatorText(*op) : std::string();
}

std::u16string CSymmetry::GetGeneratorStringW(int i) const { return Utf8ToUtf16(GetGeneratorString(i)); }

std::string CSymmetry::GetGeneralPositionString(int i) const {
    T_RTMx op;
    return GeneralPosition(i, op) ? OperatorText(op) : std::string();
}

std::u16string CSymmetry::GetGeneralPositionStringW(int i) const { return Utf8ToUtf16(GetGeneralPositionString(i)); }

std::string CSymmetry::GetCentringTranslationString(int) const { return std::string(); }

std::u16string CSymmetry::GetCentringTranslationStringW(int) const { return std::u16string(); }

std::vector<std::string> CSymmetry::GetAllEquivalentPositionStrings() const {
    std::vector<std::string> texts;
    const T_LatticeInfo* lattice = m_SgInfo.LatticeInfo ? m_SgInfo.LatticeInfo : &LI_P;
    const long n = GetNGeneralPositions();
    texts.reserve(static_cast<size_t>(n) * lattice->nTrVector);
    for (int i = 0; i < n; ++i) {
        T_RTMx position;
        GeneralPosition(i, position);
        for (int c = 0; c < lattice->nTrVector; ++c) {
            T_RTMx op = position;
            for (int k = 0; k < 3; ++k) op.T[k] = Mod12(op.T[k] + lattice->TrVector[c * 3 + k]);
            texts.push_back(OperatorText(op));
        }
    }
    return texts;
}

std::vector<std::u16string> CSymmetry::GetAllEquivalentPositionStringsW() const {
    std::vector<std::u16string> texts;
    for (const std::string& text : GetAllEquivalentPositionStrings()) texts.push_back(Utf8ToUtf16(text));
    return texts;
}

void CSymmetry::GetEquivReflections(int h, int k, int l, SymmetryReflection* out) const {
    if (out != nullptr) Multiplicity(h, k, l, out);
}

int CSymmetry::Multiplicity(int h, int k, int l, SymmetryReflection* out) const {
    T_Eq_hkl eq;
    ClearSgError();
    const int multiplicity = EquivalentReflections(m_SgInfo, eq, h, k, l);
    if (multiplicity == 0 || GetSgError() != nullptr) {
        ClearSgError();
        return 0;
    }
    if (out != nullptr) {
        const int n = std::clamp(eq.N, 0, MaxEqHKL);
        out->nReflections = n;
        for (int i = 0; i < n; ++i) {
            out->H[i] = eq.h[i];
            out->K[i] = eq.k[i];
            out->L[i] = eq.l[i];
            out->H[n + i] = -eq.h[i];
            out->K[n + i] = -eq.k[i];
            out->L[n + i] = -eq.l[i];
        }
    }
    return multiplicity;
}

int CSymmetry::IsReflectionAllowed(int h, int k, int l) const {
    ClearSgError();
    const int absent = IsSystematicallyAbsent(m_SgInfo, h, k, l, nullptr);
    ClearSgError();
    return absent ? 0 : 1;
}

int CSymmetry::SpecialPosition(double, double, double) const { return 0; }

int CSymmetry::EquivReflections(int, int, int, int, int, int) const { return 0; }

// ---- Cell mask --------------------------------------------------------------------------------

void CSymmetry::CalculateCellMask() {
    int codes[6] = {0, 0, 0, 0, 0, 0};
    const int nGenerators = std::clamp(m_SgInfo.nGenerator, 0, 4);
    for (int g = 0; g < nGenerators; ++g) {
        const T_RTMx* op = Generator(g);
        if (op == nullptr) continue;
        int generatorCodes[6];
        GeneratorCodes(op->R, generatorCodes);
        for (int i = 0; i < 6; ++i) codes[i] = std::max(codes[i], generatorCodes[i]);
    }

    for (int& m : m_CellMask) m = -1;
    for (int i = kA; i <= kC; ++i) {
        if (codes[i] < 1)
            ::kerbos::LibraryMessage(kCaption, "Symmetry leads to zero length lattice parameter!",
                                     platform::NotifyIcon::Warning);
    }
    if (codes[kA] == 2) {
        if (codes[kB] == 2) m_CellMask[kB] = kA;
        if (codes[kC] == 2) m_CellMask[kC] = kA;
    } else if (codes[kB] == 2) {
        m_CellMask[kC] = kB;
    }
    for (int i = kAlpha; i <= kGamma; ++i) {
        if (codes[i] == 0)
            m_CellMask[i] = 90;
        else if (codes[i] > 3)
            m_CellMask[i] = codes[i];
    }
    if (codes[kAlpha] == 2) {
        if (codes[kBeta] == 2) m_CellMask[kBeta] = kAlpha;
        if (codes[kGamma] == 2) m_CellMask[kGamma] = kAlpha;
    } else if (codes[kBeta] == 2 && codes[kGamma] == 2) {
        m_CellMask[kGamma] = kBeta;
    }
}

void CSymmetry::GetCellMask(int mask[6]) const { std::copy(m_CellMask, m_CellMask + 6, mask); }

// ---------------------------------------------------------------------------------------------
// Dialogs

namespace {

std::mutex& DialogHooksMutex() {
    static std::mutex mutex;
    return mutex;
}

kerbos::SymmetryDialogHooks& CurrentDialogHooks() {
    static kerbos::SymmetryDialogHooks hooks;
    return hooks;
}

}  // namespace

namespace kerbos {

SymmetryDialogHooks SetSymmetryDialogHooks(SymmetryDialogHooks hooks) {
    std::lock_guard<std::mutex> lock(DialogHooksMutex());
    return std::exchange(CurrentDialogHooks(), std::move(hooks));
}

SymmetryDialogHooks GetSymmetryDialogHooks() {
    std::lock_guard<std::mutex> lock(DialogHooksMutex());
    return CurrentDialogHooks();
}

}  // namespace kerbos

long CSymmetry::ShowDialog(CCrystal* crystal) {
    const kerbos::SymmetryDialogHooks hooks = kerbos::GetSymmetryDialogHooks();
    if (!hooks.chooser) return kerbos::kDialogNotShown;
    CSymmetry working(*this);
    const long result = hooks.chooser(working, crystal);
    if (result == kerbos::kDialogOk) *this = working;
    return result;
}

long CSymmetry::ShowInfoDialog() {
    const kerbos::SymmetryDialogHooks hooks = kerbos::GetSymmetryDialogHooks();
    if (!hooks.info) return kerbos::kDialogNotShown;
    CSymmetry working(*this);
    const long result = hooks.info(working);
    if (result == kerbos::kDialogOk) *this = working;
    return result;
}
