/*
 * Exposes a CSymmetry space group to COM callers, through the vtable and through late binding.
 * Members that can alter the group run through Change, which raises SymmetryChanged after the work
 * is done; the others run through Read, which raises nothing. Out pointers are checked by
 * kErrors.Results before either of them starts. Records are filled by the members whose names end
 * in 2, and the VARIANT members and the dispatch map turn such records into arrays of doubles.
 * DescribeSymmetry and Map describe the same members twice, so their ids and argument positions
 * must be changed together.
 */
#include "kerbos/component/symmetryclass.h"
#include "kerbos/component/describe.h"
#include "kerbos/component/symmetryarguments.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kerbos/core/sgtypes.h"

namespace kerbos::component {
namespace {

// The records cross the component boundary as raw memory: their layout is part of ISymmetry.
static_assert(sizeof(SymmetryTranslation) == 24);
// Nine doubles of rotation take 72 bytes, so the translation starts at 72 and its three doubles
// bring the record to 96.
static_assert(sizeof(SymmetryOperator) == 96 && offsetof(SymmetryOperator, t) == 72);
// The count takes 4 bytes and each column 48 entries of 4 bytes, or 192: H starts at 4, K at 4 +
// 192 = 196, L at 196 + 192 = 388, and the record ends at 388 + 192 = 580. Any padding or
// reordering breaks the build here instead of corrupting a caller's memory.
static_assert(sizeof(SymmetryReflection) == 580 && offsetof(SymmetryReflection, H) == 4 &&
              offsetof(SymmetryReflection, K) == 196 && offsetof(SymmetryReflection, L) == 388);
static_assert(sizeof(SymmetryCellMask) == 24);

constexpr ErrorOrigin kErrors{ISymmetry::kIid, "ISymmetry", "Kerbos.Symmetry"};
// Entries of a SymmetryReflection: the listed equivalents and as many Friedel mates.
constexpr int kReflectionEntries = 48;

// A record as the array of its fields in declaration order, the form it takes through late
// binding (the type library has no record types).
template <class Record>
HRESULT PutRecordFields(VARIANT* out, const Record& record);

// Gives the whole rotation first, in values[0] to values[8], and then the translation in values[9]
// to values[11]. This is the field order of the record and differs from PutSeitzRows, which places
// each translation component at the end of its row.
template <>
HRESULT PutRecordFields(VARIANT* out, const SymmetryOperator& op) {
    double values[12];
    std::copy(std::begin(op.r), std::end(op.r), values);
    std::copy(std::begin(op.t.t), std::end(op.t.t), values + 9);
    return PutArray(kErrors, out, values);
}

template <>
HRESULT PutRecordFields(VARIANT* out, const SymmetryTranslation& translation) {
    return PutArray(kErrors, out, translation.t);
}

// The mask entries are integers in the record; copying them into doubles gives this array the same
// element type as the other records.
template <>
HRESULT PutRecordFields(VARIANT* out, const SymmetryCellMask& mask) {
    double values[6];
    std::copy(std::begin(mask.mask), std::end(mask.mask), values);
    return PutArray(kErrors, out, values);
}

// The result has a fixed length of 1 + 3 * 48 = 145 numbers: the count, then the full H, K and L
// columns one after the other. Entries beyond the count are included, so H[i] is at 1 + i, K[i] at
// 49 + i and L[i] at 97 + i whatever the reflection.
template <>
HRESULT PutRecordFields(VARIANT* out, const SymmetryReflection& reflections) {
    std::vector<double> values;
    values.reserve(1 + 3 * kReflectionEntries);
    values.push_back(reflections.nReflections);
    for (const auto* column : {reflections.H, reflections.K, reflections.L})
        values.insert(values.end(), column, column + kReflectionEntries);
    return PutArray(kErrors, out, values);
}

// Packs the model's separate arrays into one record, with the rotation flattened row by row:
// r[1][2] goes to op.r[5]. The translation comes first in the parameter list, as in the model's
// own operator getters.
SymmetryOperator ToRecord(const double t[3], const double r[3][3]) {
    SymmetryOperator op{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) op.r[3 * i + j] = r[i][j];
        op.t.t[i] = t[i];
    }
    return op;
}

// The rows of the Seitz matrix [R | t] of an operator record.
HRESULT PutSeitzRows(VARIANT* out, const SymmetryOperator& op) {
    // Row i takes four places, three of rotation and one of translation. For i = 1, op.r[3] to
    // op.r[5] go to rows[4] to rows[6] and op.t.t[1] goes to rows[7]. ReadSeitzRows expects its 12
    // numbers in this same order.
    double rows[12];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) rows[4 * i + j] = op.r[3 * i + j];
        rows[4 * i + 3] = op.t.t[i];
    }
    return PutArray(kErrors, out, rows);
}

// The number of equivalents a record lists, kept within its storage.
int ListedReflections(const SymmetryReflection& reflections) {
    // Half of the 48 entries is 24, so a caller may read up to twice the returned number without
    // leaving the columns. A negative count becomes 0.
    return std::clamp(reflections.nReflections, 0, kReflectionEntries / 2);
}

// What a change of the group can touch, to tell whether a member changed it.
std::vector<std::intptr_t> Fingerprint(const CSymmetry& symmetry) {
    // The result is a flat list of numbers, and Change compares two of them with one vector
    // comparison. LatticeInfo and TabSgName enter as addresses, so what counts is which entry they
    // point to, not its contents. The list is never empty, because the fixed fields are there even
    // for an empty group; Change relies on this to recognise a fingerprint that was not taken.
    const T_SgInfo& info = symmetry.GetSgInfo();
    std::vector<std::intptr_t> print = {info.Centric,
                                        info.InversionOffOrigin,
                                        reinterpret_cast<std::intptr_t>(info.LatticeInfo),
                                        info.StatusLatticeTr,
                                        info.nList,
                                        info.XtalSystem,
                                        info.ExtraInfo,
                                        info.PointGroup,
                                        info.nGenerator,
                                        reinterpret_cast<std::intptr_t>(info.TabSgName)};
    print.insert(print.end(), std::begin(info.Generator_iList), std::end(info.Generator_iList));
    // A missing operator list counts as no operators, and nList is kept within MaxList so that the
    // loop stays inside the allocated list.
    const int listed = info.ListSeitzMx ? std::clamp(info.nList, 0, info.MaxList) : 0;
    for (int i = 0; i < listed; ++i) {
        const T_RTMx& op = info.ListSeitzMx[i];
        print.insert(print.end(), std::begin(op.R), std::end(op.R));
        print.insert(print.end(), std::begin(op.T), std::end(op.T));
    }
    // Only the characters before the terminator count. Remains of a longer, earlier symbol behind
    // it would otherwise make equal groups look different.
    for (const char c : info.HallSymbol) {
        if (c == '\0') break;
        print.push_back(c);
    }
    int mask[6];
    symmetry.GetCellMask(mask);
    print.insert(print.end(), std::begin(mask), std::end(mask));
    return print;
}

MethodInfo Method(DISPID id, const char* name, std::vector<ParamInfo> params) {
    return {id, name, InvokeKind::Method, std::move(params)};
}

// The table that describes ISymmetry to late-bound callers. The position of a parameter in its
// list is the index under which Map fetches it, and a Ret parameter takes the last position. A
// member added or reordered here needs the same change in Map.
InterfaceInfo DescribeSymmetry() {
    InterfaceInfo info{ISymmetry::kIid, "ISymmetry", true, "IDispatch", {}};
    auto& m = info.methods;
    // Puts the three reflection indices in front of the given tail, so the tail starts at position
    // 3. For Multiplicity2 this places pReflections at 3 and multiplicity at 4, the positions
    // MultiplicityRecord uses in Map.
    const auto hkl = [](std::vector<ParamInfo> tail) {
        std::vector<ParamInfo> p = {In("H", VT_I4), In("K", VT_I4), In("L", VT_I4)};
        p.insert(p.end(), tail.begin(), tail.end());
        return p;
    };
    // A record parameter is described by the array of its fields (see isymmetry.h).
    constexpr VARTYPE kRecord = VT_ARRAY | VT_R8;
    m.push_back(Method(1, "Empty", {}));
    m.push_back(Method(2, "ShowDialog", {Ret("result", VT_I4)}));
    m.push_back(Method(3, "ShowInfoDialog", {Ret("result", VT_I4)}));
    m.push_back(Method(4, "SetSpaceGroup", {In("szHallorHMSymbol", VT_BSTR), Ret("ok", VT_I4)}));
    m.push_back(Method(5, "SetHMSymbol", {In("szHMSymbol", VT_BSTR), Ret("ok", VT_I4)}));
    m.push_back(Method(6, "SetHMNumber", {In("HMNumber", VT_I2), Ret("ok", VT_I4)}));
    m.push_back(Method(7, "SetHallSymbol", {In("szHallSymbol", VT_BSTR), Ret("ok", VT_I4)}));
    m.push_back(Method(8, "GetHMSymbol", {In("bLongForm", VT_I4), Ret("symbol", VT_BSTR)}));
    m.push_back(Method(9, "GetHMNumber", {Ret("number", VT_I2)}));
    m.push_back(Method(10, "GetHallSymbol", {Ret("symbol", VT_BSTR)}));
    m.push_back(Method(11, "GetCrystalSystem", {Ret("text", VT_BSTR)}));
    m.push_back(Method(12, "GetLaueClass", {Ret("text", VT_BSTR)}));
    m.push_back(Method(13, "GetPointGroup", {Ret("text", VT_BSTR)}));
    m.push_back(Method(14, "GetLatticeType", {Ret("text", VT_BSTR)}));
    m.push_back(Method(15, "GetCentrosymmetric", {Ret("flag", VT_I4)}));
    m.push_back(Method(16, "GetInversionOffOrigin", {Ret("flag", VT_I4)}));
    m.push_back(Method(17, "GetExtraInfo", {Ret("text", VT_BSTR)}));
    m.push_back(Method(18, "GetSettingInfo", {Ret("text", VT_BSTR)}));
    m.push_back(Method(19, "GetNGenerators", {Ret("count", VT_I4)}));
    m.push_back(Method(20, "GetNCentringTranslations", {Ret("count", VT_I4)}));
    m.push_back(Method(21, "GetNGeneralPositions", {Ret("count", VT_I4)}));
    m.push_back(Method(22, "GetGeneratorString", {In("index", VT_I4), Ret("text", VT_BSTR)}));
    m.push_back(Method(23, "GetGeneratorOperator2", {In("index", VT_I4), Out("pOperator", kRecord)}));
    m.push_back(Method(24, "GetCentringTranslationString", {In("index", VT_I4), Ret("text", VT_BSTR)}));
    m.push_back(Method(25, "GetCentringTranslationOperator2", {In("index", VT_I4), Out("pCentring", kRecord)}));
    m.push_back(Method(26, "GetGeneralPositionString", {In("index", VT_I4), Ret("text", VT_BSTR)}));
    m.push_back(Method(27, "GetGeneralPositionOperator2", {In("index", VT_I4), Out("pOperator", kRecord)}));
    m.push_back(Method(28, "GetCellMask2", {Out("pCellMask", kRecord)}));
    m.push_back(Method(29, "SpecialPosition", {In("x", VT_R8), In("y", VT_R8), In("z", VT_R8), Ret("result", VT_I4)}));
    m.push_back(Method(30, "Multiplicity", hkl({Ret("multiplicity", VT_I4)})));
    m.push_back(Method(31, "EquivReflections",
                       {In("h1", VT_I4), In("k1", VT_I4), In("l1", VT_I4), In("h2", VT_I4), In("k2", VT_I4),
                        In("l2", VT_I4), Ret("result", VT_I4)}));
    m.push_back(Method(32, "GetEquivReflections2", hkl({Out("pReflections", kRecord)})));
    m.push_back(Method(33, "ReflectionAllowed", hkl({Ret("allowed", VT_I4)})));
    m.push_back(Method(34, "AddGenerator", {In("szGenerator", VT_BSTR), In("bComplete", VT_I4), Ret("ok", VT_I4)}));
    m.push_back(Method(35, "DeleteAllGenerators", {}));
    m.push_back(Method(36, "CompleteSymmetry", {Ret("ok", VT_I4)}));
    m.push_back(Method(37, "IsGenerator", {In("index", VT_I4), Ret("flag", VT_I4)}));
    m.push_back(Method(38, "GetCellMask", {Ret("mask", VT_VARIANT)}));
    m.push_back(Method(39, "GetGeneratorOperator", {In("index", VT_I4), Ret("operator", VT_VARIANT)}));
    m.push_back(Method(40, "GetCentringTranslationOperator", {In("index", VT_I4), Ret("translation", VT_VARIANT)}));
    m.push_back(Method(41, "GetGeneralPositionOperator", {In("index", VT_I4), Ret("operator", VT_VARIANT)}));
    m.push_back(Method(42, "GetEquivReflections", hkl({Ret("reflections", VT_VARIANT)})));
    m.push_back(Method(43, "SetLatticeType", {In("iType", VT_I4), In("bComplete", VT_I4), Ret("ok", VT_I4)}));
    m.push_back(Method(44, "AddGeneratorSeitz", {In("seitz", VT_VARIANT), In("bComplete", VT_I4), Ret("ok", VT_I4)}));
    m.push_back(Method(45, "Multiplicity2", hkl({Out("pReflections", kRecord), Ret("multiplicity", VT_I4)})));
    return info;
}

InterfaceInfo DescribeEvents() {
    return {IID_ISymmetryEvents,
            "_ISymmetryEvents",
            false,
            "IDispatch",
            {Method(DISPID_SYMMETRY_CHANGED, "SymmetryChanged", {In("pSymmetry", VT_UNKNOWN)})}};
}

}  // namespace

// The order matters: Map takes the front entry as the description of ISymmetry, so the events
// interface has to stay behind it.
const std::vector<InterfaceInfo>& SymmetryInterfaces() {
    static const std::vector<InterfaceInfo> interfaces{DescribeSymmetry(), DescribeEvents()};
    return interfaces;
}

HRESULT CreateSymmetry(IUnknown* outer, REFIID iid, void** object) {
    return com::CreateObject<Symmetry>(outer, iid, object);
}

Symmetry::Symmetry(IUnknown* outer) : ComObject(outer, &Module()), m_Events(AddEvents(IID_ISymmetryEvents)) {}

// Called from the destructor's body, while the object's own members still exist.
Symmetry::~Symmetry() { UnadviseAll(); }

// Copies the given group and raises the event without comparing, so listeners are told even when
// the new group equals the old one. It does not go through Change, which would take fingerprints
// for nothing.
void Symmetry::ReplaceSymmetryModel(const CSymmetry& symmetry) {
    m_Symmetry = symmetry;
    RaiseChanged();
}

// For members that leave the group as it is: the body runs under Guard, with no fingerprint and no
// event.
template <class Body>
HRESULT Symmetry::Read(Body&& body) {
    return kErrors.Guard(std::forward<Body>(body));
}

// Runs a member that may alter the group and raises SymmetryChanged at most once, after the body
// has finished. The body sets its argument to true when it knows that the group was set; otherwise
// the fingerprints decide. An event can therefore go out although the member reports failure, for
// example when an exception ends a half-done change.
template <class Body>
HRESULT Symmetry::Change(Body&& body) {
    // A refused setter restores the previous group, but a failed completion leaves a partial
    // one: comparing before and after tells the two apart.
    bool reported = false;
    // Declared outside the guarded body so that it is still there after an exception. If taking
    // the first fingerprint throws, the vector stays empty and the body never runs.
    std::vector<std::intptr_t> before;
    const HRESULT hr = kErrors.Guard([&]() -> HRESULT {
        before = Fingerprint(m_Symmetry);
        return body(reported);
    });
    // When the body has reported a change, the second fingerprint is not needed. This also means
    // that setting the same group again raises the event.
    bool changed = reported;
    if (!changed) {
        // The comparison allocates memory and stands outside Guard, so it needs its own
        // protection. If it throws, changed stays false and no event is raised, while hr still
        // gives the outcome of the body.
        com::CallWithoutExceptions([&]() -> HRESULT {
            changed = !before.empty() && Fingerprint(m_Symmetry) != before;
            return S_OK;
        });
    }
    // The model is in its final state by now, so a handler that reads the object back sees the new
    // group. The event has no influence on the returned hr.
    if (changed) RaiseChanged();
    return hr;
}

// Sends the controlling unknown as pSymmetry, so that in an aggregate the handler receives the
// outer object's identity and not that of the inner one.
void Symmetry::RaiseChanged() { FireChange(m_Events, DISPID_SYMMETRY_CHANGED, GetControllingUnknown()); }

// Indices count from 0, so with 3 generators 0 to 2 pass, and 5 is refused with "There is no
// generator 5: the group has 3 generators". The plural s is left out for a count of 1. Building
// the text allocates memory, which is why the callers make this check inside Read.
HRESULT Symmetry::CheckIndex(LONG index, long count, const char* what) {
    if (index >= 0 && index < count) return S_OK;
    return kErrors.Refuse("There is no " + std::string(what) + " " + std::to_string(index) + ": the group has " +
                          std::to_string(count) + " " + what + (count == 1 ? "" : "s"));
}

// --- Setting the group ------------------------------------------------------------------------

HRESULT Symmetry::Empty() {
    // Always reports a change, so the event goes out even if the group was already empty.
    return Change([&](bool& reported) -> HRESULT {
        m_Symmetry.Empty();
        reported = true;
        return S_OK;
    });
}

HRESULT Symmetry::ShowDialog(LONG* result) {
    // This check comes before Change, here and in the setters below, so a call refused for its out
    // pointer neither touches the group nor raises an event.
    if (const HRESULT hr = kErrors.Results("ShowDialog", result); FAILED(hr)) return hr;
    return Change([&](bool& reported) -> HRESULT {
        *result = static_cast<LONG>(m_Symmetry.ShowDialog(nullptr));
        // Closing with OK counts as a change even if the user altered nothing. With any other
        // result Change compares the fingerprints, so an edit that remains in the group is still
        // announced.
        reported = *result == kDialogOk;
        return S_OK;
    });
}

HRESULT Symmetry::ShowInfoDialog(LONG* result) {
    if (const HRESULT hr = kErrors.Results("ShowInfoDialog", result); FAILED(hr)) return hr;
    // The information dialog runs through Change as well, under the same rule as ShowDialog: OK
    // reports a change, and any other result leaves it to the comparison.
    return Change([&](bool& reported) -> HRESULT {
        *result = static_cast<LONG>(m_Symmetry.ShowInfoDialog());
        reported = *result == kDialogOk;
        return S_OK;
    });
}

HRESULT Symmetry::SetSpaceGroup(BSTR symbol, LONG* ok) {
    if (const HRESULT hr = kErrors.Results("SetSpaceGroup", ok); FAILED(hr)) return hr;
    // A symbol the model does not accept is not a COM failure: the member returns S_OK and the
    // caller has to look at ok, which is 0. A null BSTR is replaced before the call, so the model
    // is not handed a null pointer. The other setters that take text work the same way.
    return Change([&](bool& reported) -> HRESULT {
        *ok = m_Symmetry.SetSpaceGroupW(symbol ? symbol : u"");
        reported = *ok != 0;
        return S_OK;
    });
}

HRESULT Symmetry::SetHMSymbol(BSTR symbol, LONG* ok) {
    if (const HRESULT hr = kErrors.Results("SetHMSymbol", ok); FAILED(hr)) return hr;
    return Change([&](bool& reported) -> HRESULT {
        *ok = m_Symmetry.SetHMSymbolW(symbol ? symbol : u"");
        reported = *ok != 0;
        return S_OK;
    });
}

HRESULT Symmetry::SetHMNumber(short number, LONG* ok) {
    if (const HRESULT hr = kErrors.Results("SetHMNumber", ok); FAILED(hr)) return hr;
    // The number goes to the model without a range check here; the model's answer comes back in
    // ok, and 0 leaves the decision about the event to the fingerprints.
    return Change([&](bool& reported) -> HRESULT {
        *ok = m_Symmetry.SetHMNumber(number);
        reported = *ok != 0;
        return S_OK;
    });
}

HRESULT Symmetry::SetHallSymbol(BSTR symbol, LONG* ok) {
    if (const HRESULT hr = kErrors.Results("SetHallSymbol", ok); FAILED(hr)) return hr;
    return Change([&](bool& reported) -> HRESULT {
        *ok = m_Symmetry.SetHallSymbolW(symbol ? symbol : u"");
        reported = *ok != 0;
        return S_OK;
    });
}

HRESULT Symmetry::AddGenerator(BSTR generator, LONG complete, LONG* ok) {
    if (const HRESULT hr = kErrors.Results("AddGenerator", ok); FAILED(hr)) return hr;
    // Any nonzero complete is passed on as 1, so the VARIANT_TRUE of script callers, which is -1,
    // works too. If the model returns 0 after it has already altered the operator list, the
    // comparison in Change finds the difference and listeners are still told.
    return Change([&](bool& reported) -> HRESULT {
        *ok = m_Symmetry.AddGeneratorW(generator ? generator : u"", complete ? 1 : 0);
        reported = *ok != 0;
        return S_OK;
    });
}

HRESULT Symmetry::DeleteAllGenerators() {
    // Reports a change unconditionally, like Empty, because the model call gives no result to
    // judge by.
    return Change([&](bool& reported) -> HRESULT {
        m_Symmetry.DeleteAllGenerators();
        reported = true;
        return S_OK;
    });
}

HRESULT Symmetry::CompleteSymmetry(LONG* ok) {
    if (const HRESULT hr = kErrors.Results("CompleteSymmetry", ok); FAILED(hr)) return hr;
    // Success raises the event even when the group was already complete. On 0 the event depends on
    // whether the attempt left a different group behind, which the fingerprints show.
    return Change([&](bool& reported) -> HRESULT {
        *ok = m_Symmetry.CompleteSymmetry();
        reported = *ok != 0;
        return S_OK;
    });
}

HRESULT Symmetry::SetLatticeType(LONG type, LONG complete, LONG* ok) {
    if (const HRESULT hr = kErrors.Results("SetLatticeType", ok); FAILED(hr)) return hr;
    return Change([&](bool& reported) -> HRESULT {
        // A type outside the QzLatticeType range gives the zero character. The model is then not
        // called, ok is 0 with S_OK, and as the group is unchanged no event follows.
        const char letter = LatticeLetter(type);
        *ok = letter ? m_Symmetry.SetLatticeType(letter, complete ? 1 : 0) : 0;
        reported = *ok != 0;
        return S_OK;
    });
}

HRESULT Symmetry::AddGeneratorSeitz(VARIANT seitz, LONG complete, LONG* ok) {
    if (const HRESULT hr = kErrors.Results("AddGeneratorSeitz", ok); FAILED(hr)) return hr;
    return Change([&](bool& reported) -> HRESULT {
        double r[3][3];
        double t[3];
        // A malformed matrix ends the member with an error, unlike a well-formed one that the
        // model turns down, which gives S_OK with ok at 0. The arrays r and t have no initial
        // values and are filled only when ReadSeitzRows succeeds, so the return here must come
        // before the model call.
        if (const HRESULT hr = ReadSeitzRows(kErrors, seitz, r, t); FAILED(hr)) return hr;
        *ok = m_Symmetry.AddGenerator(r, t, complete ? 1 : 0);
        reported = *ok != 0;
        return S_OK;
    });
}

// --- Symbols and classification -----------------------------------------------------------------

HRESULT Symmetry::GetHMSymbol(LONG longForm, BSTR* symbol) {
    if (const HRESULT hr = kErrors.Results("GetHMSymbol", symbol); FAILED(hr)) return hr;
    // The text getters share this pattern: the model produces the string inside Read, and PutText
    // hands it to the caller's BSTR. longForm is reduced to 0 or 1, so any nonzero value asks for
    // the long form.
    return Read([&]() -> HRESULT {
        PutText(symbol, m_Symmetry.GetHMSymbolW(longForm ? 1 : 0));
        return S_OK;
    });
}

HRESULT Symmetry::GetHMNumber(short* number) {
    if (const HRESULT hr = kErrors.Results("GetHMNumber", number); FAILED(hr)) return hr;
    return Read([&]() -> HRESULT {
        *number = m_Symmetry.GetHMNumber();
        return S_OK;
    });
}

HRESULT Symmetry::GetHallSymbol(BSTR* symbol) {
    if (const HRESULT hr = kErrors.Results("GetHallSymbol", symbol); FAILED(hr)) return hr;
    return Read([&]() -> HRESULT {
        PutText(symbol, m_Symmetry.GetHallSymbolW());
        return S_OK;
    });
}

HRESULT Symmetry::GetCrystalSystem(BSTR* text) {
    if (const HRESULT hr = kErrors.Results("GetCrystalSystem", text); FAILED(hr)) return hr;
    return Read([&]() -> HRESULT {
        PutText(text, m_Symmetry.GetCrystalSystemW());
        return S_OK;
    });
}

HRESULT Symmetry::GetLaueClass(BSTR* text) {
    if (const HRESULT hr = kErrors.Results("GetLaueClass", text); FAILED(hr)) return hr;
    return Read([&]() -> HRESULT {
        PutText(text, m_Symmetry.GetLaueClassW());
        return S_OK;
    });
}

HRESULT Symmetry::GetPointGroup(BSTR* text) {
    if (const HRESULT hr = kErrors.Results("GetPointGroup", text); FAILED(hr)) return hr;
    return Read([&]() -> HRESULT {
        PutText(text, m_Symmetry.GetPointGroupW());
        return S_OK;
    });
}

HRESULT Symmetry::GetLatticeType(BSTR* text) {
    if (const HRESULT hr = kErrors.Results("GetLatticeType", text); FAILED(hr)) return hr;
    return Read([&]() -> HRESULT {
        PutText(text, m_Symmetry.GetLatticeTypeW());
        return S_OK;
    });
}

HRESULT Symmetry::GetCentrosymmetric(LONG* flag) {
    if (const HRESULT hr = kErrors.Results("GetCentrosymmetric", flag); FAILED(hr)) return hr;
    // The model's value is passed on unchanged rather than reduced to 0 or 1.
    return Read([&]() -> HRESULT {
        *flag = m_Symmetry.GetCentrosymmetric();
        return S_OK;
    });
}

HRESULT Symmetry::GetInversionOffOrigin(LONG* flag) {
    if (const HRESULT hr = kErrors.Results("GetInversionOffOrigin", flag); FAILED(hr)) return hr;
    return Read([&]() -> HRESULT {
        *flag = m_Symmetry.GetInversionOffOrigin();
        return S_OK;
    });
}

HRESULT Symmetry::GetExtraInfo(BSTR* text) {
    if (const HRESULT hr = kErrors.Results("GetExtraInfo", text); FAILED(hr)) return hr;
    return Read([&]() -> HRESULT {
        PutText(text, m_Symmetry.GetExtraInfoW());
        return S_OK;
    });
}

HRESULT Symmetry::GetSettingInfo(BSTR* text) {
    if (const HRESULT hr = kErrors.Results("GetSettingInfo", text); FAILED(hr)) return hr;
    return Read([&]() -> HRESULT {
        PutText(text, m_Symmetry.GetSettingInfoW());
        return S_OK;
    });
}

// --- Operators ----------------------------------------------------------------------------------

HRESULT Symmetry::GetNGenerators(LONG* count) {
    if (const HRESULT hr = kErrors.Results("GetNGenerators", count); FAILED(hr)) return hr;
    // This count is the upper bound that CheckIndex applies to generator indices: a caller loops
    // from 0 to count - 1. It has to be asked for again after a change of the group. The counts of
    // centring translations and general positions bound their own members in the same way.
    return Read([&]() -> HRESULT {
        *count = static_cast<LONG>(m_Symmetry.GetNGenerators());
        return S_OK;
    });
}

HRESULT Symmetry::GetNCentringTranslations(LONG* count) {
    if (const HRESULT hr = kErrors.Results("GetNCentringTranslations", count); FAILED(hr)) return hr;
    return Read([&]() -> HRESULT {
        *count = static_cast<LONG>(m_Symmetry.GetNCentringTranslations());
        return S_OK;
    });
}

HRESULT Symmetry::GetNGeneralPositions(LONG* count) {
    if (const HRESULT hr = kErrors.Results("GetNGeneralPositions", count); FAILED(hr)) return hr;
    return Read([&]() -> HRESULT {
        *count = static_cast<LONG>(m_Symmetry.GetNGeneralPositions());
        return S_OK;
    });
}

HRESULT Symmetry::GetGeneratorString(LONG index, BSTR* text) {
    if (const HRESULT hr = kErrors.Results("GetGeneratorString", text); FAILED(hr)) return hr;
    return Read([&]() -> HRESULT {
        // The bound is read from the model at each call, so an index that was valid before the
        // group changed is refused afterwards instead of reaching the model.
        if (const HRESULT hr = CheckIndex(index, m_Symmetry.GetNGenerators(), "generator"); FAILED(hr)) return hr;
        PutText(text, m_Symmetry.GetGeneratorStringW(index));
        return S_OK;
    });
}

HRESULT Symmetry::GetGeneratorOperator2(LONG index, SymmetryOperator* op) {
    if (const HRESULT hr = kErrors.Results("GetGeneratorOperator2", op); FAILED(hr)) return hr;
    return Read([&]() -> HRESULT {
        if (const HRESULT hr = CheckIndex(index, m_Symmetry.GetNGenerators(), "generator"); FAILED(hr)) return hr;
        // The model fills separate arrays, and the caller's record is written in one assignment at
        // the end. On a refused index this body leaves the record alone.
        double t[3];
        double r[3][3];
        m_Symmetry.GetGeneratorOperator(index, t, r);
        *op = ToRecord(t, r);
        return S_OK;
    });
}

HRESULT Symmetry::GetCentringTranslationString(LONG index, BSTR* text) {
    if (const HRESULT hr = kErrors.Results("GetCentringTranslationString", text); FAILED(hr)) return hr;
    return Read([&]() -> HRESULT {
        if (const HRESULT hr = CheckIndex(index, m_Symmetry.GetNCentringTranslations(), "centring translation");
            FAILED(hr))
            return hr;
        PutText(text, m_Symmetry.GetCentringTranslationStringW(index));
        return S_OK;
    });
}

HRESULT Symmetry::GetCentringTranslationOperator2(LONG index, SymmetryTranslation* translation) {
    if (const HRESULT hr = kErrors.Results("GetCentringTranslationOperator2", translation); FAILED(hr)) return hr;
    return Read([&]() -> HRESULT {
        if (const HRESULT hr = CheckIndex(index, m_Symmetry.GetNCentringTranslations(), "centring translation");
            FAILED(hr))
            return hr;
        // The model writes into a local record first, so the caller's memory receives either a
        // complete translation or nothing from this body.
        SymmetryTranslation result{};
        m_Symmetry.GetCentringTranslationOperator(index, result.t);
        *translation = result;
        return S_OK;
    });
}

HRESULT Symmetry::GetGeneralPositionString(LONG index, BSTR* text) {
    if (const HRESULT hr = kErrors.Results("GetGeneralPositionString", text); FAILED(hr)) return hr;
    return Read([&]() -> HRESULT {
        if (const HRESULT hr = CheckIndex(index, m_Symmetry.GetNGeneralPositions(), "general position"); FAILED(hr))
            return hr;
        PutText(text, m_Symmetry.GetGeneralPositionStringW(index));
        return S_OK;
    });
}

HRESULT Symmetry::GetGeneralPositionOperator2(LONG index, SymmetryOperator* op) {
    if (const HRESULT hr = kErrors.Results("GetGeneralPositionOperator2", op); FAILED(hr)) return hr;
    return Read([&]() -> HRESULT {
        // General positions have a count of their own; an index that is valid here may be too
        // large for the generators or the centring translations.
        if (const HRESULT hr = CheckIndex(index, m_Symmetry.GetNGeneralPositions(), "general position"); FAILED(hr))
            return hr;
        double t[3];
        double r[3][3];
        m_Symmetry.GetGeneralPositionOperator(index, t, r);
        *op = ToRecord(t, r);
        return S_OK;
    });
}

HRESULT Symmetry::GetCellMask2(SymmetryCellMask* mask) {
    if (const HRESULT hr = kErrors.Results("GetCellMask2", mask); FAILED(hr)) return hr;
    return Read([&]() -> HRESULT {
        SymmetryCellMask result{};
        m_Symmetry.GetCellMask(result.mask);
        *mask = result;
        return S_OK;
    });
}

HRESULT Symmetry::IsGenerator(LONG index, LONG* flag) {
    if (const HRESULT hr = kErrors.Results("IsGenerator", flag); FAILED(hr)) return hr;
    // The index goes to the model as given, without the refusal that CheckIndex produces for the
    // operator getters.
    return Read([&]() -> HRESULT {
        *flag = m_Symmetry.IsGenerator(index);
        return S_OK;
    });
}

// The VARIANT form of GetCellMask2: it fills the same record and hands it out as an array of 6
// doubles.
HRESULT Symmetry::GetCellMask(VARIANT* mask) {
    if (const HRESULT hr = kErrors.Results("GetCellMask", mask); FAILED(hr)) return hr;
    return Read([&]() -> HRESULT {
        SymmetryCellMask record{};
        m_Symmetry.GetCellMask(record.mask);
        return PutRecordFields(mask, record);
    });
}

// Goes through GetGeneratorOperator2 for the index check and the values, so both forms refuse the
// same indices. The result is three rows of four numbers, not the field order that a late-bound
// call of GetGeneratorOperator2 returns.
HRESULT Symmetry::GetGeneratorOperator(LONG index, VARIANT* op) {
    if (const HRESULT hr = kErrors.Results("GetGeneratorOperator", op); FAILED(hr)) return hr;
    return Read([&]() -> HRESULT {
        SymmetryOperator record{};
        if (const HRESULT hr = GetGeneratorOperator2(index, &record); FAILED(hr)) return hr;
        return PutSeitzRows(op, record);
    });
}

// A centring translation has no rotation part, so the array holds just its three components and
// needs no Seitz rows.
HRESULT Symmetry::GetCentringTranslationOperator(LONG index, VARIANT* translation) {
    if (const HRESULT hr = kErrors.Results("GetCentringTranslationOperator", translation); FAILED(hr)) return hr;
    return Read([&]() -> HRESULT {
        SymmetryTranslation record{};
        if (const HRESULT hr = GetCentringTranslationOperator2(index, &record); FAILED(hr)) return hr;
        return PutRecordFields(translation, record);
    });
}

// Built like GetGeneratorOperator, on top of the record member, and returns the 12 numbers in the
// same row order.
HRESULT Symmetry::GetGeneralPositionOperator(LONG index, VARIANT* op) {
    if (const HRESULT hr = kErrors.Results("GetGeneralPositionOperator", op); FAILED(hr)) return hr;
    return Read([&]() -> HRESULT {
        SymmetryOperator record{};
        if (const HRESULT hr = GetGeneralPositionOperator2(index, &record); FAILED(hr)) return hr;
        return PutSeitzRows(op, record);
    });
}

// --- Reflections --------------------------------------------------------------------------------

HRESULT Symmetry::SpecialPosition(double x, double y, double z, LONG* result) {
    if (const HRESULT hr = kErrors.Results("SpecialPosition", result); FAILED(hr)) return hr;
    return Read([&]() -> HRESULT {
        *result = m_Symmetry.SpecialPosition(x, y, z);
        return S_OK;
    });
}

HRESULT Symmetry::Multiplicity(LONG h, LONG k, LONG l, LONG* multiplicity) {
    if (const HRESULT hr = kErrors.Results("Multiplicity", multiplicity); FAILED(hr)) return hr;
    // Uses the model's three-index form; Multiplicity2 calls the four-argument form, which takes a
    // record as well.
    return Read([&]() -> HRESULT {
        *multiplicity = m_Symmetry.Multiplicity(h, k, l);
        return S_OK;
    });
}

HRESULT Symmetry::EquivReflections(LONG h1, LONG k1, LONG l1, LONG h2, LONG k2, LONG l2, LONG* result) {
    if (const HRESULT hr = kErrors.Results("EquivReflections", result); FAILED(hr)) return hr;
    return Read([&]() -> HRESULT {
        *result = m_Symmetry.EquivReflections(h1, k1, l1, h2, k2, l2);
        return S_OK;
    });
}

HRESULT Symmetry::GetEquivReflections2(LONG h, LONG k, LONG l, SymmetryReflection* reflections) {
    if (const HRESULT hr = kErrors.Results("GetEquivReflections2", reflections); FAILED(hr)) return hr;
    // The model writes straight into the caller's record, without a local copy in between.
    // Late-bound calls pass a zeroed record from Map.
    return Read([&]() -> HRESULT {
        m_Symmetry.GetEquivReflections(h, k, l, reflections);
        return S_OK;
    });
}

HRESULT Symmetry::ReflectionAllowed(LONG h, LONG k, LONG l, LONG* allowed) {
    if (const HRESULT hr = kErrors.Results("ReflectionAllowed", allowed); FAILED(hr)) return hr;
    return Read([&]() -> HRESULT {
        *allowed = m_Symmetry.IsReflectionAllowed(h, k, l);
        return S_OK;
    });
}

// Returns triples h, k, l in sequence, unlike the late-bound GetEquivReflections2, which gives the
// count and whole columns. Only entries in use are listed, so the length varies and the caller can
// derive the number of reflections from it.
HRESULT Symmetry::GetEquivReflections(LONG h, LONG k, LONG l, VARIANT* reflections) {
    if (const HRESULT hr = kErrors.Results("GetEquivReflections", reflections); FAILED(hr)) return hr;
    return Read([&]() -> HRESULT {
        SymmetryReflection record{};
        m_Symmetry.GetEquivReflections(h, k, l, &record);
        // With 3 listed equivalents, 2 * 3 = 6 entries are read and 6 * 3 = 18 numbers returned.
        // The limit of 24 keeps i below 48, the length of the columns. A count of 0 gives an empty
        // list of triples.
        const int n = ListedReflections(record);
        std::vector<double> triples;
        triples.reserve(static_cast<std::size_t>(6 * n));
        // Multiplying by 1.0 makes the integers doubles, since a braced list of doubles does not
        // accept int variables without a conversion.
        for (int i = 0; i < 2 * n; ++i)
            triples.insert(triples.end(), {1.0 * record.H[i], 1.0 * record.K[i], 1.0 * record.L[i]});
        return PutArray(kErrors, reflections, triples);
    });
}

HRESULT Symmetry::Multiplicity2(LONG h, LONG k, LONG l, SymmetryReflection* reflections, LONG* multiplicity) {
    // Both out pointers must pass, because the model fills the record and returns the multiplicity
    // in a single call.
    if (const HRESULT hr = kErrors.Results("Multiplicity2", reflections, multiplicity); FAILED(hr)) return hr;
    return Read([&]() -> HRESULT {
        *multiplicity = m_Symmetry.Multiplicity(h, k, l, reflections);
        return S_OK;
    });
}

// --- IDispatch --------------------------------------------------------------------------------

const DispatchMap<Symmetry>& Symmetry::Map() {
    using Self = Symmetry;
    using A = DispatchArgs;
    constexpr auto M = InvokeKind::Method;
    // A record member called late: the record is filled through the vtable method and handed
    // out as the array of its fields.
    const auto record = [](auto call) {
        // The adapter reads two things from call: its Record type, which selects the matching
        // PutRecordFields, and out, the position of the array argument. Keeping these in small
        // structs lets one adapter serve the six record members.
        return [call](Self& s, A& a) -> HRESULT {
            using Record = typename decltype(call)::Record;
            // Starts zeroed, so fields that the member does not write reach the caller as 0 and
            // not as stray memory.
            Record r{};
            // A refusal, such as a bad index, is returned before the out VARIANT is touched.
            if (const HRESULT hr = call(s, a, r); FAILED(hr)) return hr;
            return PutRecordFields(a.VariantOut(call.out), r);
        };
    };
    // The index is argument 0, so the record goes to argument 1. Centring2 and Position2 have the
    // same layout.
    struct Generator2 {
        using Record = SymmetryOperator;
        std::size_t out = 1;
        HRESULT operator()(Self& s, A& a, Record& r) const { return s.GetGeneratorOperator2(a.I4(0), &r); }
    };
    struct Centring2 {
        using Record = SymmetryTranslation;
        std::size_t out = 1;
        HRESULT operator()(Self& s, A& a, Record& r) const { return s.GetCentringTranslationOperator2(a.I4(0), &r); }
    };
    struct Position2 {
        using Record = SymmetryOperator;
        std::size_t out = 1;
        HRESULT operator()(Self& s, A& a, Record& r) const { return s.GetGeneralPositionOperator2(a.I4(0), &r); }
    };
    // There are no input arguments, so the record is argument 0.
    struct Mask2 {
        using Record = SymmetryCellMask;
        std::size_t out = 0;
        HRESULT operator()(Self& s, A&, Record& r) const { return s.GetCellMask2(&r); }
    };
    // Arguments 0 to 2 are the reflection indices, so the record is argument 3.
    struct Equiv2 {
        using Record = SymmetryReflection;
        std::size_t out = 3;
        HRESULT operator()(Self& s, A& a, Record& r) const {
            return s.GetEquivReflections2(a.I4(0), a.I4(1), a.I4(2), &r);
        }
    };
    // Two results leave by different ways: the member writes the multiplicity directly to argument
    // 4, while the record returns through r and is turned into the array for argument 3. The
    // multiplicity is therefore already set when the array is made.
    struct MultiplicityRecord {
        using Record = SymmetryReflection;
        std::size_t out = 3;
        HRESULT operator()(Self& s, A& a, Record& r) const {
            return s.Multiplicity2(a.I4(0), a.I4(1), a.I4(2), &r, a.I4Out(4));
        }
    };
    // Built once, on the first call, and shared by all Symmetry objects; the entries receive the
    // object as a parameter. The ids and the argument indices have to match DescribeSymmetry,
    // because nothing here checks at compile time that, say, a.I4Out(3) is really the fourth
    // parameter.
    static const DispatchMap<Symmetry> map(
        SymmetryInterfaces().front(),
        {
            {1, M, [](Self& s, A&) { return s.Empty(); }},
            {2, M, [](Self& s, A& a) { return s.ShowDialog(a.I4Out(0)); }},
            {3, M, [](Self& s, A& a) { return s.ShowInfoDialog(a.I4Out(0)); }},
            {4, M, [](Self& s, A& a) { return s.SetSpaceGroup(a.Bstr(0), a.I4Out(1)); }},
            {5, M, [](Self& s, A& a) { return s.SetHMSymbol(a.Bstr(0), a.I4Out(1)); }},
            {6, M, [](Self& s, A& a) { return s.SetHMNumber(a.I2(0), a.I4Out(1)); }},
            {7, M, [](Self& s, A& a) { return s.SetHallSymbol(a.Bstr(0), a.I4Out(1)); }},
            {8, M, [](Self& s, A& a) { return s.GetHMSymbol(a.I4(0), a.BstrOut(1)); }},
            {9, M, [](Self& s, A& a) { return s.GetHMNumber(a.I2Out(0)); }},
            {10, M, [](Self& s, A& a) { return s.GetHallSymbol(a.BstrOut(0)); }},
            {11, M, [](Self& s, A& a) { return s.GetCrystalSystem(a.BstrOut(0)); }},
            {12, M, [](Self& s, A& a) { return s.GetLaueClass(a.BstrOut(0)); }},
            {13, M, [](Self& s, A& a) { return s.GetPointGroup(a.BstrOut(0)); }},
            {14, M, [](Self& s, A& a) { return s.GetLatticeType(a.BstrOut(0)); }},
            {15, M, [](Self& s, A& a) { return s.GetCentrosymmetric(a.I4Out(0)); }},
            {16, M, [](Self& s, A& a) { return s.GetInversionOffOrigin(a.I4Out(0)); }},
            {17, M, [](Self& s, A& a) { return s.GetExtraInfo(a.BstrOut(0)); }},
            {18, M, [](Self& s, A& a) { return s.GetSettingInfo(a.BstrOut(0)); }},
            {19, M, [](Self& s, A& a) { return s.GetNGenerators(a.I4Out(0)); }},
            {20, M, [](Self& s, A& a) { return s.GetNCentringTranslations(a.I4Out(0)); }},
            {21, M, [](Self& s, A& a) { return s.GetNGeneralPositions(a.I4Out(0)); }},
            {22, M, [](Self& s, A& a) { return s.GetGeneratorString(a.I4(0), a.BstrOut(1)); }},
            {23, M, record(Generator2{})},
            {24, M, [](Self& s, A& a) { return s.GetCentringTranslationString(a.I4(0), a.BstrOut(1)); }},
            {25, M, record(Centring2{})},
            {26, M, [](Self& s, A& a) { return s.GetGeneralPositionString(a.I4(0), a.BstrOut(1)); }},
            {27, M, record(Position2{})},
            {28, M, record(Mask2{})},
            {29, M, [](Self& s, A& a) { return s.SpecialPosition(a.R8(0), a.R8(1), a.R8(2), a.I4Out(3)); }},
            {30, M, [](Self& s, A& a) { return s.Multiplicity(a.I4(0), a.I4(1), a.I4(2), a.I4Out(3)); }},
            {31, M,
             [](Self& s, A& a) {
                 // Two index triples fill positions 0 to 5, which leaves 6 for the result.
                 return s.EquivReflections(a.I4(0), a.I4(1), a.I4(2), a.I4(3), a.I4(4), a.I4(5), a.I4Out(6));
             }},
            {32, M, record(Equiv2{})},
            {33, M, [](Self& s, A& a) { return s.ReflectionAllowed(a.I4(0), a.I4(1), a.I4(2), a.I4Out(3)); }},
            {34, M, [](Self& s, A& a) { return s.AddGenerator(a.Bstr(0), a.I4(1), a.I4Out(2)); }},
            {35, M, [](Self& s, A&) { return s.DeleteAllGenerators(); }},
            {36, M, [](Self& s, A& a) { return s.CompleteSymmetry(a.I4Out(0)); }},
            {37, M, [](Self& s, A& a) { return s.IsGenerator(a.I4(0), a.I4Out(1)); }},
            {38, M, [](Self& s, A& a) { return s.GetCellMask(a.VariantOut(0)); }},
            {39, M, [](Self& s, A& a) { return s.GetGeneratorOperator(a.I4(0), a.VariantOut(1)); }},
            {40, M, [](Self& s, A& a) { return s.GetCentringTranslationOperator(a.I4(0), a.VariantOut(1)); }},
            {41, M, [](Self& s, A& a) { return s.GetGeneralPositionOperator(a.I4(0), a.VariantOut(1)); }},
            {42, M, [](Self& s, A& a) { return s.GetEquivReflections(a.I4(0), a.I4(1), a.I4(2), a.VariantOut(3)); }},
            {43, M, [](Self& s, A& a) { return s.SetLatticeType(a.I4(0), a.I4(1), a.I4Out(2)); }},
            {44, M, [](Self& s, A& a) { return s.AddGeneratorSeitz(a.Variant(0), a.I4(1), a.I4Out(2)); }},
            {45, M, record(MultiplicityRecord{})},
        });
    return map;
}

}  // namespace kerbos::component
