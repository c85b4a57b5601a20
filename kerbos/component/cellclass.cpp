/*
 * Turns COM calls on a unit cell object into operations on its CCell, adding argument checks,
 * error reports and change events. A call arrives directly on the interface or through Map, which
 * unpacks the dispatch arguments and lands on the same method. Methods with results check their
 * output pointers first, then run their body inside Call; bodies that alter the model set
 * m_Changed, and Call raises CellChanged afterwards. Forms ending in 2 use arrays where their
 * plain twins use separate numbers, and both reach the same model operation. The interface
 * description and Map share member ids and parameter positions, so they must change together.
 */
#include "kerbos/component/cellclass.h"
#include "kerbos/component/describe.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "kerbos/core/symmetry.h"
#include "kerbos/structure/crystal.h"
#include "kerbos/structure/crystalhooks.h"

namespace kerbos::component {
namespace {

// Passed to every helper that checks, reads, writes or refuses, so that each error reported from
// here names the same interface and class.
constexpr ErrorOrigin kErrors{ICell::kIid, "ICell", "Kerbos.Cell"};

// Flattens the matrix row after row into nine numbers: m[0][2] lands at index 2, m[1][0] at index
// 3 and m[2][1] at index 7. A client has to index the result as 3 * row + column.
HRESULT PutMatrix(VARIANT* out, const double m[3][3]) {
    const double flat[9] = {m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]};
    // No count is passed: the length follows from the array type, so callers of PutArray must hand
    // over a real array and not a pointer.
    return PutArray(kErrors, out, flat);
}

// Formats a value for error texts only. %g keeps six significant digits, so 90 prints as "90" and
// 5.4321098 as "5.43211"; even a negative value with a three-digit exponent fits well inside the
// 32 characters.
std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// Joins the six cell values for a refusal message, with a separator before each entry but the
// first, as in "5, 5, 5, 90, 90, 120".
std::string Six(const double p[6]) {
    std::string text;
    for (int i = 0; i < 6; ++i) text += (i ? ", " : "") + Number(p[i]);
    return text;
}

MethodInfo Method(DISPID id, const char* name, std::vector<ParamInfo> params) {
    return {id, name, InvokeKind::Method, std::move(params)};
}

// Builds the description that Map dispatches from. The members stand in interface order with ids 1
// to 29, and each id must have its handler in Map. A parameter's place in its list, counted from
// zero with outputs included, is the index the handler uses to fetch it.
InterfaceInfo DescribeCell() {
    InterfaceInfo info{ICell::kIid, "ICell", true, "IDispatch", {}};
    auto& m = info.methods;
    // Makes six VT_R8 parameters of one direction and appends the tail. For SetCell this puts a to
    // gamma at positions 0 to 5 and bDegrees at 6; for GetDistance the return value takes position
    // 6.
    const auto six = [](ParamDirection direction, std::vector<const char*> names, std::vector<ParamInfo> tail) {
        std::vector<ParamInfo> p;
        for (const char* name : names) p.push_back({name, VT_R8, direction});
        p.insert(p.end(), tail.begin(), tail.end());
        return p;
    };
    const std::vector<const char*> cell = {"a", "b", "c", "alpha", "beta", "gamma"};
    const std::vector<const char*> pair = {"x1", "y1", "z1", "x2", "y2", "z2"};
    const std::vector<const char*> planes = {"h1", "k1", "l1", "h2", "k2", "l2"};
    m.push_back(Method(1, "SetCell", six(ParamDirection::In, cell, {In("bDegrees", VT_I4)})));
    m.push_back(Method(2, "SetCell2", {In("array", VT_VARIANT), In("bDegrees", VT_I4)}));
    m.push_back(Method(3, "GetCell", six(ParamDirection::Out, cell, {In("bDegrees", VT_I4)})));
    // The return value has to stand last, so bDegrees is at position 0 here, whereas GetCell has
    // it at 6, behind its six outputs.
    m.push_back(Method(4, "GetCell2", {In("bDegrees", VT_I4), Ret("array", VT_VARIANT)}));
    m.push_back(Method(5, "SetRCell", six(ParamDirection::In, cell, {In("bDegrees", VT_I4)})));
    m.push_back(Method(6, "SetRCell2", {In("array", VT_VARIANT), In("bDegrees", VT_I4)}));
    m.push_back(Method(7, "GetRCell", six(ParamDirection::Out, cell, {In("bDegrees", VT_I4)})));
    m.push_back(Method(8, "GetRCell2", {In("bDegrees", VT_I4), Ret("array", VT_VARIANT)}));
    m.push_back(Method(9, "SetCellMask", {In("mask", VT_VARIANT)}));
    m.push_back(Method(10, "GetCellMask", {Ret("mask", VT_VARIANT)}));
    m.push_back(Method(11, "GetCellVolume", {Ret("volume", VT_R8)}));
    m.push_back(Method(12, "GetRCellVolume", {Ret("volume", VT_R8)}));
    // The indices are VT_I4, so only whole reflections can be asked for; GetAnglePlanes declares
    // its indices as VT_R8 and also takes fractions.
    m.push_back(Method(13, "GetDSpacing", {In("H", VT_I4), In("K", VT_I4), In("L", VT_I4), Ret("d", VT_R8)}));
    m.push_back(Method(14, "GetModulus", {In("x", VT_R8), In("y", VT_R8), In("z", VT_R8), Ret("length", VT_R8)}));
    m.push_back(Method(15, "GetModulus2", {In("array", VT_VARIANT), Ret("length", VT_R8)}));
    m.push_back(Method(16, "GetRModulus", {In("x", VT_R8), In("y", VT_R8), In("z", VT_R8), Ret("length", VT_R8)}));
    m.push_back(Method(17, "GetRModulus2", {In("array", VT_VARIANT), Ret("length", VT_R8)}));
    m.push_back(Method(18, "GetDistance", six(ParamDirection::In, pair, {Ret("distance", VT_R8)})));
    m.push_back(Method(19, "GetDistance2", {In("p1", VT_VARIANT), In("p2", VT_VARIANT), Ret("distance", VT_R8)}));
    m.push_back(Method(20, "GetAngleDirections", six(ParamDirection::In, pair, {Ret("angle", VT_R8)})));
    m.push_back(Method(21, "GetAngleDirections2", {In("u1", VT_VARIANT), In("u2", VT_VARIANT), Ret("angle", VT_R8)}));
    m.push_back(Method(22, "GetAnglePlanes", six(ParamDirection::In, planes, {Ret("angle", VT_R8)})));
    m.push_back(Method(23, "GetAnglePlanes2", {In("u1", VT_VARIANT), In("u2", VT_VARIANT), Ret("angle", VT_R8)}));
    m.push_back(Method(24, "OrthogonalToFractional", {In("orthogonal", VT_VARIANT), Ret("fractional", VT_VARIANT)}));
    m.push_back(Method(25, "FractionalToOrthogonal", {In("fractional", VT_VARIANT), Ret("orthogonal", VT_VARIANT)}));
    m.push_back(Method(26, "GetOrthogonalMatrix", {Ret("matrix", VT_VARIANT)}));
    m.push_back(Method(27, "ShowDialog", {Ret("result", VT_I4)}));
    m.push_back(Method(28, "SetCellConstraintsFromSymmetry", {In("szSymmetry", VT_BSTR), Ret("ok", VT_I4)}));
    m.push_back(Method(29, "GetFractionalMatrix", {Ret("matrix", VT_VARIANT)}));
    return info;
}

// The single event hands listeners the sending object as IUnknown. Its id must be the one
// RaiseChanged fires.
InterfaceInfo DescribeEvents() {
    return {IID_ICellEvents,
            "_ICellEvents",
            false,
            "IDispatch",
            {Method(DISPID_CELL_CHANGED, "CellChanged", {In("pCell", VT_UNKNOWN)})}};
}

}  // namespace

// ICell has to stay first, because Map takes front() as the description it serves. The list is
// built on the first call and lives until the program ends, so references to it and its entries
// stay valid.
const std::vector<InterfaceInfo>& CellInterfaces() {
    static const std::vector<InterfaceInfo> interfaces{DescribeCell(), DescribeEvents()};
    return interfaces;
}

// A null outer gives a stand-alone object. With an outer, the new cell becomes part of an
// aggregate, and COM's rules then want the first interface asked for to be IUnknown.
HRESULT CreateCell(IUnknown* outer, REFIID iid, void** object) { return com::CreateObject<Cell>(outer, iid, object); }

// m_Events is a reference and must be bound here; keeping the connection point that AddEvents
// returns spares RaiseChanged a lookup for each event.
Cell::Cell(IUnknown* outer) : ComObject(outer, &Module()), m_Events(AddEvents(IID_ICellEvents)) {}

// The destructor body runs before the members and bases are destroyed, so the connection point
// still exists while the listeners are dropped.
Cell::~Cell() { UnadviseAll(); }

// Does not pass through Call, so it raises the event itself. It fires on every replacement, even
// when the new cell equals the old one.
void Cell::ReplaceCellModel(const CCell& cell) {
    m_Cell = cell;
    RaiseChanged();
}

// The event is sent after the body has returned, so a listener that reads the cell back sees the
// finished change. The flag is cleared at the start, so that each call reports only its own
// change, and again before the event, because a listener may call back into this object and run a
// nested Call. The result is already held in hr, which nested calls cannot touch. A body that
// refuses its input before setting m_Changed raises no event.
template <class Body>
HRESULT Cell::Call(Body&& body) {
    m_Changed = false;
    const HRESULT hr = kErrors.Guard(std::forward<Body>(body));
    if (m_Changed) {
        m_Changed = false;
        RaiseChanged();
    }
    return hr;
}

// Sends the controlling unknown rather than this, so that inside an aggregate listeners receive
// the identity of the whole object, the one clients compare and query.
void Cell::RaiseChanged() { FireChange(m_Events, DISPID_CELL_CHANGED, GetControllingUnknown()); }

// Shared end of SetCell and SetCell2; member is the name shown in the refusal. Whether the cell is
// acceptable is left to the model, since the mask can alter the values before they are judged.
HRESULT Cell::SetDirect(const double p[6], LONG bDegrees, const char* member) {
    // Folds any nonzero flag to 1, so that an Automation True, which is -1, counts as degrees just
    // as 1 does.
    if (!m_Cell.SetCell(p, bDegrees ? 1 : 0))
        return kErrors.Refuse(
            std::string(member) + " refused the cell " + Six(p) + (bDegrees ? " (degrees)" : " (radians)") +
            ": the edges must be positive and the angles must give a positive volume once the cell mask "
            "is applied");
    // Set only once the model has accepted the values; a refused cell returns earlier and
    // listeners hear nothing.
    m_Changed = true;
    return S_OK;
}

// Shared end of SetRCell and SetRCell2. It tries the values on a throwaway CCellParams first and
// touches m_Cell only when they form a cell.
HRESULT Cell::SetReciprocal(const double p[6], LONG bDegrees, const char* member) {
    // The model takes any reciprocal cell and keeps its previous one when the new is not a
    // cell; the check here makes that refusal visible.
    CCellParams candidate;
    // The trial takes its angles in radians, so degrees are scaled here: 90 becomes about 1.5708,
    // while radians pass through with a factor of 1. The edges are not scaled.
    const double k = bDegrees ? DegreeToRadian(1.0) : 1.0;
    if (!candidate.SetCellParams(p[0], p[1], p[2], p[3] * k, p[4] * k, p[5] * k))
        return kErrors.Refuse(std::string(member) + " refused the reciprocal cell " + Six(p) +
                              (bDegrees ? " (degrees)" : " (radians)") +
                              ": the edges must be positive and the angles must give a positive volume");
    // The model receives the caller's own numbers together with the unit flag, not the scaled
    // angles; passing those with the flag set would convert them twice.
    m_Cell.SetRCell(p, bDegrees ? 1 : 0);
    m_Changed = true;
    return S_OK;
}

// --- Direct and reciprocal cell -----------------------------------------------------------------

HRESULT Cell::SetCell(double a, double b, double c, double alpha, double beta, double gamma, LONG bDegrees) {
    return Call([&]() -> HRESULT {
        const double p[6] = {a, b, c, alpha, beta, gamma};
        return SetDirect(p, bDegrees, "SetCell");
    });
}

// The array form reads its six numbers before anything is changed, so an unusable array leaves the
// cell as it was and raises no event.
HRESULT Cell::SetCell2(VARIANT cell, LONG bDegrees) {
    return Call([&]() -> HRESULT {
        std::vector<double> p;
        if (const HRESULT hr = ReadExactly(kErrors, cell, 6, "SetCell2", "a, b, c, alpha, beta, gamma", p); FAILED(hr))
            return hr;
        // p.data() may be read as six values only because ReadExactly succeeded with a count of 6.
        return SetDirect(p.data(), bDegrees, "SetCell2");
    });
}

HRESULT Cell::GetCell(double* a, double* b, double* c, double* alpha, double* beta, double* gamma, LONG bDegrees) {
    // Checked ahead of Call because the body writes through all six pointers without testing them.
    // A new output parameter has to be added to this check as well.
    if (const HRESULT hr = kErrors.Results("GetCell", a, b, c, alpha, beta, gamma); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        double p[6];
        m_Cell.GetCell(p, bDegrees ? 1 : 0);
        *a = p[0], *b = p[1], *c = p[2], *alpha = p[3], *beta = p[4], *gamma = p[5];
        return S_OK;
    });
}

HRESULT Cell::GetCell2(LONG bDegrees, VARIANT* cell) {
    if (const HRESULT hr = kErrors.Results("GetCell2", cell); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        double p[6];
        m_Cell.GetCell(p, bDegrees ? 1 : 0);
        // The array holds a, b, c, alpha, beta, gamma, the same order SetCell2 reads, so a result
        // can be passed straight back with the same bDegrees.
        return PutArray(kErrors, cell, p);
    });
}

HRESULT Cell::SetRCell(double as, double bs, double cs, double alphas, double betas, double gammas, LONG bDegrees) {
    // The values are reciprocal edges and angles in the same order as for SetCell, and bDegrees
    // applies to the angles alone.
    return Call([&]() -> HRESULT {
        const double p[6] = {as, bs, cs, alphas, betas, gammas};
        return SetReciprocal(p, bDegrees, "SetRCell");
    });
}

HRESULT Cell::SetRCell2(VARIANT cell, LONG bDegrees) {
    return Call([&]() -> HRESULT {
        std::vector<double> p;
        // The text lists the expected entries in order for the error report; the count of 6 is
        // what makes p.data() readable in SetReciprocal.
        if (const HRESULT hr = ReadExactly(kErrors, cell, 6, "SetRCell2", "a*, b*, c*, alpha*, beta*, gamma*", p);
            FAILED(hr))
            return hr;
        return SetReciprocal(p.data(), bDegrees, "SetRCell2");
    });
}

HRESULT Cell::GetRCell(double* as, double* bs, double* cs, double* alphas, double* betas, double* gammas,
                       LONG bDegrees) {
    if (const HRESULT hr = kErrors.Results("GetRCell", as, bs, cs, alphas, betas, gammas); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        double p[6];
        m_Cell.GetRCell(p, bDegrees ? 1 : 0);
        *as = p[0], *bs = p[1], *cs = p[2], *alphas = p[3], *betas = p[4], *gammas = p[5];
        return S_OK;
    });
}

HRESULT Cell::GetRCell2(LONG bDegrees, VARIANT* cell) {
    if (const HRESULT hr = kErrors.Results("GetRCell2", cell); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        double p[6];
        m_Cell.GetRCell(p, bDegrees ? 1 : 0);
        return PutArray(kErrors, cell, p);
    });
}

// --- Mask ---------------------------------------------------------------------------------------

HRESULT Cell::SetCellMask(VARIANT mask) {
    // All six entries are checked and converted before the model is touched, so one bad entry
    // leaves the whole mask as it was. Numbers arrive as doubles: 2 passes, while 2.5 and -2 are
    // refused.
    return Call([&]() -> HRESULT {
        std::vector<double> values;
        if (const HRESULT hr = ReadExactly(kErrors, mask, 6, "SetCellMask", "the codes for a, b, c, alpha, beta, gamma",
                                           values);
            FAILED(hr))
            return hr;
        int codes[6];
        for (int i = 0; i < 6; ++i) {
            // The range test below is written in the negative so that a NaN, for which every
            // comparison is false, is refused too. Its upper bound is the largest 32-bit int,
            // which keeps the later cast in range.
            const double v = values[static_cast<std::size_t>(i)];
            // Below -1 the model would fix an angle at a negative number of degrees.
            if (!(v >= -1 && v <= 2147483647.0) || v != std::floor(v))
                return kErrors.Refuse("SetCellMask needs whole numbers from -1 up; entry " + std::to_string(i) +
                                      " is " + Number(v));
            // The cast loses nothing, since v is by now known to be whole and within range.
            codes[i] = static_cast<int>(v);
        }
        m_Cell.SetCellMask(codes);
        // Set without comparing the old and new codes, so storing the same mask again also raises
        // the event.
        m_Changed = true;
        return S_OK;
    });
}

HRESULT Cell::GetCellMask(VARIANT* mask) {
    if (const HRESULT hr = kErrors.Results("GetCellMask", mask); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        int codes[6];
        m_Cell.GetCellMask(codes);
        // The codes go out as doubles, which hold every 32-bit int exactly, so SetCellMask can
        // read back what this returns.
        double values[6];
        for (int i = 0; i < 6; ++i) values[i] = codes[i];
        return PutArray(kErrors, mask, values);
    });
}

// Failure to derive a mask is reported in ok and not in the HRESULT: the call returns S_OK with ok
// at 0 and raises no event. A null BSTR means an empty string in COM and is passed on as one.
HRESULT Cell::SetCellConstraintsFromSymmetry(BSTR symbol, LONG* ok) {
    if (const HRESULT hr = kErrors.Results("SetCellConstraintsFromSymmetry", ok); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        *ok = m_Cell.SetCellMaskFromSymmetryW(symbol ? symbol : u"");
        // Assigned from the model's answer, unlike in the other setters, because this operation
        // can end normally without having changed the cell.
        m_Changed = *ok != 0;
        return S_OK;
    });
}

// Listeners hear of the edit once, after the dialog has closed with OK; changes made to the
// working copy while it is open raise nothing here.
HRESULT Cell::ShowDialog(LONG* result) {
    if (const HRESULT hr = kErrors.Results("ShowDialog", result); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        // The sheet edits a working copy; its pages see a crystal, which a lone cell has not:
        // they get an empty one holding the copy's cell.
        *result = 0;
        // The dialog is an optional hook. Without one the call still succeeds, with result left at
        // 0 and the cell unchanged.
        const auto hook = kerbos::GetCrystalHooks().cellDialog;
        if (!hook) return S_OK;
        CCrystal scratch;
        // Copying the cell lets the user abandon the edit: any answer but kDialogOk drops the copy
        // and leaves m_Cell alone.
        CCell working = m_Cell;
        *result = static_cast<LONG>(hook(scratch, working));
        if (*result == kerbos::kDialogOk) {
            // Only the cell is taken back; whatever the dialog did to the scratch crystal is lost
            // when the body ends.
            m_Cell = working;
            m_Changed = true;
        }
        return S_OK;
    });
}

// --- Geometry -----------------------------------------------------------------------------------

HRESULT Cell::GetCellVolume(double* volume) {
    // The volume getters and the other geometry members below only read the model, so they leave
    // m_Changed clear and raise no event. They still run in Call, for its exception guard.
    if (const HRESULT hr = kErrors.Results("GetCellVolume", volume); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        *volume = m_Cell.CellVolume();
        return S_OK;
    });
}

HRESULT Cell::GetRCellVolume(double* volume) {
    if (const HRESULT hr = kErrors.Results("GetRCellVolume", volume); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        *volume = m_Cell.RCellVolume();
        return S_OK;
    });
}

HRESULT Cell::GetDSpacing(LONG h, LONG k, LONG l, double* d) {
    if (const HRESULT hr = kErrors.Results("GetDSpacing", d); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        // The spacing is the reciprocal of the length of the vector h k l, which is zero for 0 0
        // 0. In the initial cubic cell with edge 5, 1 0 0 gives 5 and 1 1 0 gives about 3.54.
        if (h == 0 && k == 0 && l == 0) return kErrors.Refuse("GetDSpacing has no d-spacing for the reflection 0 0 0");
        *d = m_Cell.DSpacing(h, k, l);
        return S_OK;
    });
}

HRESULT Cell::GetModulus(double x, double y, double z, double* length) {
    if (const HRESULT hr = kErrors.Results("GetModulus", length); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        *length = m_Cell.Modulus(x, y, z);
        return S_OK;
    });
}

HRESULT Cell::GetModulus2(VARIANT vector, double* length) {
    if (const HRESULT hr = kErrors.Results("GetModulus2", length); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        std::vector<double> v;
        // The pointer form of Modulus gets no length, so the count of 3 must be ensured here; a
        // shorter or longer array ends the call with length unwritten.
        if (const HRESULT hr = ReadExactly(kErrors, vector, 3, "GetModulus2", "x, y, z", v); FAILED(hr)) return hr;
        *length = m_Cell.Modulus(v.data());
        return S_OK;
    });
}

HRESULT Cell::GetRModulus(double h, double k, double l, double* length) {
    if (const HRESULT hr = kErrors.Results("GetRModulus", length); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        *length = m_Cell.RModulus(h, k, l);
        return S_OK;
    });
}

HRESULT Cell::GetRModulus2(VARIANT vector, double* length) {
    if (const HRESULT hr = kErrors.Results("GetRModulus2", length); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        std::vector<double> v;
        // Same rule as in GetModulus2, with the components named h, k, l because they refer to the
        // reciprocal cell.
        if (const HRESULT hr = ReadExactly(kErrors, vector, 3, "GetRModulus2", "h, k, l", v); FAILED(hr)) return hr;
        *length = m_Cell.RModulus(v.data());
        return S_OK;
    });
}

HRESULT Cell::GetDistance(double x1, double y1, double z1, double x2, double y2, double z2, double* distance) {
    if (const HRESULT hr = kErrors.Results("GetDistance", distance); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        *distance = m_Cell.Distance(x1, y1, z1, x2, y2, z2);
        return S_OK;
    });
}

HRESULT Cell::GetDistance2(VARIANT p1, VARIANT p2, double* distance) {
    if (const HRESULT hr = kErrors.Results("GetDistance2", distance); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        // Each point has its own vector and its own error text, so the caller learns which
        // argument was unusable. The first is read first, and a failure there hides any problem in
        // the second.
        std::vector<double> p, q;
        if (const HRESULT hr = ReadExactly(kErrors, p1, 3, "GetDistance2", "x, y, z of the first point", p); FAILED(hr))
            return hr;
        if (const HRESULT hr = ReadExactly(kErrors, p2, 3, "GetDistance2", "x, y, z of the second point", q);
            FAILED(hr))
            return hr;
        *distance = m_Cell.Distance(p.data(), q.data());
        return S_OK;
    });
}

HRESULT Cell::GetAngleDirections(double x1, double y1, double z1, double x2, double y2, double z2, double* angle) {
    if (const HRESULT hr = kErrors.Results("GetAngleDirections", angle); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        *angle = m_Cell.AngleDirections(x1, y1, z1, x2, y2, z2);
        return S_OK;
    });
}

HRESULT Cell::GetAngleDirections2(VARIANT u1, VARIANT u2, double* angle) {
    if (const HRESULT hr = kErrors.Results("GetAngleDirections2", angle); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        // Both directions must be read in full before the angle is worked out; if either fails,
        // angle is not written.
        std::vector<double> u, v;
        if (const HRESULT hr = ReadExactly(kErrors, u1, 3, "GetAngleDirections2", "u, v, w of the first direction", u);
            FAILED(hr))
            return hr;
        if (const HRESULT hr = ReadExactly(kErrors, u2, 3, "GetAngleDirections2", "u, v, w of the second direction", v);
            FAILED(hr))
            return hr;
        *angle = m_Cell.AngleDirections(u.data(), v.data());
        return S_OK;
    });
}

HRESULT Cell::GetAnglePlanes(double h1, double k1, double l1, double h2, double k2, double l2, double* angle) {
    if (const HRESULT hr = kErrors.Results("GetAnglePlanes", angle); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        *angle = m_Cell.AnglePlanes(h1, k1, l1, h2, k2, l2);
        return S_OK;
    });
}

HRESULT Cell::GetAnglePlanes2(VARIANT u1, VARIANT u2, double* angle) {
    if (const HRESULT hr = kErrors.Results("GetAnglePlanes2", angle); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        // u1 and u2 hold plane indices here, not directions, and so go to AnglePlanes. In a cell
        // that is not orthogonal the two angles generally differ for the same numbers.
        std::vector<double> u, v;
        if (const HRESULT hr = ReadExactly(kErrors, u1, 3, "GetAnglePlanes2", "h, k, l of the first plane", u);
            FAILED(hr))
            return hr;
        if (const HRESULT hr = ReadExactly(kErrors, u2, 3, "GetAnglePlanes2", "h, k, l of the second plane", v);
            FAILED(hr))
            return hr;
        *angle = m_Cell.AnglePlanes(u.data(), v.data());
        return S_OK;
    });
}

HRESULT Cell::OrthogonalToFractional(VARIANT orthogonal, VARIANT* fractional) {
    if (const HRESULT hr = kErrors.Results("OrthogonalToFractional", fractional); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        std::vector<double> o;
        if (const HRESULT hr = ReadExactly(kErrors, orthogonal, 3, "OrthogonalToFractional", "X, Y, Z", o); FAILED(hr))
            return hr;
        // A fixed array of three gives PutArray its length; the result variant is filled only
        // after the conversion is done.
        double f[3];
        m_Cell.OrthogonalToFractional(o.data(), f);
        return PutArray(kErrors, fractional, f);
    });
}

HRESULT Cell::FractionalToOrthogonal(VARIANT fractional, VARIANT* orthogonal) {
    if (const HRESULT hr = kErrors.Results("FractionalToOrthogonal", orthogonal); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        std::vector<double> f;
        if (const HRESULT hr = ReadExactly(kErrors, fractional, 3, "FractionalToOrthogonal", "x, y, z", f); FAILED(hr))
            return hr;
        // Inverse of the conversion above, with the same layout: a result of one can be passed
        // directly to the other.
        double o[3];
        m_Cell.FractionalToOrthogonal(f.data(), o);
        return PutArray(kErrors, orthogonal, o);
    });
}

HRESULT Cell::GetOrthogonalMatrix(VARIANT* matrix) {
    if (const HRESULT hr = kErrors.Results("GetOrthogonalMatrix", matrix); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        // The model fills a 3 by 3 array, and PutMatrix sets the order in which the client sees
        // its entries.
        double m[3][3];
        m_Cell.GetOrthogMatrix(m);
        return PutMatrix(matrix, m);
    });
}

HRESULT Cell::GetFractionalMatrix(VARIANT* matrix) {
    if (const HRESULT hr = kErrors.Results("GetFractionalMatrix", matrix); FAILED(hr)) return hr;
    return Call([&]() -> HRESULT {
        double m[3][3];
        m_Cell.GetFractionalMatrix(m);
        return PutMatrix(matrix, m);
    });
}

// --- IDispatch --------------------------------------------------------------------------------

const DispatchMap<Cell>& Cell::Map() {
    using Self = Cell;
    using A = DispatchArgs;
    constexpr auto M = InvokeKind::Method;
    // Built once and shared by all Cell objects, so the handlers capture nothing and get their
    // object as s. Each entry ties an id from DescribeCell to a method, and the index given to a
    // is the parameter's position in that description: for id 13, 0 to 2 are H, K, L and 3 is the
    // returned d. The accessor must also suit the declared type, such as I4 for VT_I4.
    static const DispatchMap<Cell> map(
        CellInterfaces().front(),
        {
            {1, M,
             [](Self& s, A& a) { return s.SetCell(a.R8(0), a.R8(1), a.R8(2), a.R8(3), a.R8(4), a.R8(5), a.I4(6)); }},
            {2, M, [](Self& s, A& a) { return s.SetCell2(a.Variant(0), a.I4(1)); }},
            {3, M,
             [](Self& s, A& a) {
                 // The outputs fill positions 0 to 5 and the flag comes last, matching the tail
                 // appended in DescribeCell.
                 return s.GetCell(a.R8Out(0), a.R8Out(1), a.R8Out(2), a.R8Out(3), a.R8Out(4), a.R8Out(5), a.I4(6));
             }},
            {4, M, [](Self& s, A& a) { return s.GetCell2(a.I4(0), a.VariantOut(1)); }},
            {5, M,
             [](Self& s, A& a) { return s.SetRCell(a.R8(0), a.R8(1), a.R8(2), a.R8(3), a.R8(4), a.R8(5), a.I4(6)); }},
            {6, M, [](Self& s, A& a) { return s.SetRCell2(a.Variant(0), a.I4(1)); }},
            {7, M,
             [](Self& s, A& a) {
                 return s.GetRCell(a.R8Out(0), a.R8Out(1), a.R8Out(2), a.R8Out(3), a.R8Out(4), a.R8Out(5), a.I4(6));
             }},
            {8, M, [](Self& s, A& a) { return s.GetRCell2(a.I4(0), a.VariantOut(1)); }},
            {9, M, [](Self& s, A& a) { return s.SetCellMask(a.Variant(0)); }},
            {10, M, [](Self& s, A& a) { return s.GetCellMask(a.VariantOut(0)); }},
            {11, M, [](Self& s, A& a) { return s.GetCellVolume(a.R8Out(0)); }},
            {12, M, [](Self& s, A& a) { return s.GetRCellVolume(a.R8Out(0)); }},
            {13, M, [](Self& s, A& a) { return s.GetDSpacing(a.I4(0), a.I4(1), a.I4(2), a.R8Out(3)); }},
            {14, M, [](Self& s, A& a) { return s.GetModulus(a.R8(0), a.R8(1), a.R8(2), a.R8Out(3)); }},
            {15, M, [](Self& s, A& a) { return s.GetModulus2(a.Variant(0), a.R8Out(1)); }},
            {16, M, [](Self& s, A& a) { return s.GetRModulus(a.R8(0), a.R8(1), a.R8(2), a.R8Out(3)); }},
            {17, M, [](Self& s, A& a) { return s.GetRModulus2(a.Variant(0), a.R8Out(1)); }},
            {18, M,
             [](Self& s, A& a) {
                 // Position 6 is the return value here, not a flag as in SetCell; the angle
                 // members with six numbers share this layout.
                 return s.GetDistance(a.R8(0), a.R8(1), a.R8(2), a.R8(3), a.R8(4), a.R8(5), a.R8Out(6));
             }},
            {19, M, [](Self& s, A& a) { return s.GetDistance2(a.Variant(0), a.Variant(1), a.R8Out(2)); }},
            {20, M,
             [](Self& s, A& a) {
                 return s.GetAngleDirections(a.R8(0), a.R8(1), a.R8(2), a.R8(3), a.R8(4), a.R8(5), a.R8Out(6));
             }},
            {21, M, [](Self& s, A& a) { return s.GetAngleDirections2(a.Variant(0), a.Variant(1), a.R8Out(2)); }},
            {22, M,
             [](Self& s, A& a) {
                 return s.GetAnglePlanes(a.R8(0), a.R8(1), a.R8(2), a.R8(3), a.R8(4), a.R8(5), a.R8Out(6));
             }},
            {23, M, [](Self& s, A& a) { return s.GetAnglePlanes2(a.Variant(0), a.Variant(1), a.R8Out(2)); }},
            {24, M, [](Self& s, A& a) { return s.OrthogonalToFractional(a.Variant(0), a.VariantOut(1)); }},
            {25, M, [](Self& s, A& a) { return s.FractionalToOrthogonal(a.Variant(0), a.VariantOut(1)); }},
            {26, M, [](Self& s, A& a) { return s.GetOrthogonalMatrix(a.VariantOut(0)); }},
            {27, M, [](Self& s, A& a) { return s.ShowDialog(a.I4Out(0)); }},
            {28, M, [](Self& s, A& a) { return s.SetCellConstraintsFromSymmetry(a.Bstr(0), a.I4Out(1)); }},
            {29, M, [](Self& s, A& a) { return s.GetFractionalMatrix(a.VariantOut(0)); }},
        });
    return map;
}

}  // namespace kerbos::component
