// Late binding as a scripting host does it, for the tests of the library's component classes
// and of the hosts that reach them through the component runtime only: members called by name
// through IDispatch (GetIDsOfNames, then Invoke with the arguments last first), with the
// argument list given by the caller or built from the object's own type information; outputs
// compared with what was expected; an interface's description checked member for member.
//
// Uses the platform's component runtime and nothing of the library, so that a host that links
// nothing of kerbos can use it.
#ifndef TESTS_SUPPORT_COMPONENT_LATEBINDING_H
#define TESTS_SUPPORT_COMPONENT_LATEBINDING_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/com.h"

namespace late_binding {

namespace com = platform::com;
using com::ComPtr;
using com::InvokeKind;
using com::Variant;
using Values = std::vector<Variant>;

constexpr InvokeKind kMethod = InvokeKind::Method;
constexpr InvokeKind kGet = InvokeKind::PropertyGet;
constexpr InvokeKind kPut = InvokeKind::PropertyPut;

// Arguments. A Variant converts to a VARIANT that borrows its value: a list of VARIANTs built
// from temporaries is good for the call in which it is built.
inline Variant Long(LONG v) { return Variant(static_cast<std::int32_t>(v)); }
inline Variant Short(short v) { return Variant(static_cast<std::int16_t>(v)); }
inline Variant Real(double v) { return Variant(v); }
inline Variant Array(const std::vector<double>& v) { return Variant(std::span<const double>(v)); }
inline Variant Unknown(IUnknown* unknown) { return Variant(unknown); }

// A by-reference variant for an Out parameter, written into `target`.
inline VARIANT RefTo(VARIANT& target) {
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BYREF | VT_VARIANT;
    ref.pvarVal = &target;
    return ref;
}

// The numbers of an array variant; a test failure when it is none.
inline std::vector<double> Numbers(const VARIANT& v) {
    std::vector<double> values;
    EXPECT_EQ(com::ReadDoubleArray(v, values), S_OK) << "not an array of numbers (type " << v.vt << ")";
    return values;
}

// A result as a 32-bit integer; a test failure when it does not convert.
inline std::int32_t Number(Variant v) {
    EXPECT_EQ(v.ChangeType(VT_I4), S_OK) << "not a number (type " << v.vt << ")";
    return v.lVal;
}

// The description of this thread's error object, empty when there is none.
inline std::string ErrorText() {
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.Put()) != S_OK || !info) return {};
    com::Bstr text;
    info->GetDescription(text.Receive());
    return text.Utf8();
}

struct Outcome {
    HRESULT hr = E_FAIL;
    Variant value;              // what Invoke returned
    Values outputs;             // InvokeByName: the Out parameters and the result, in declaration order
    std::string description;    // of a failure of the member (DISP_E_EXCEPTION)
    SCODE scode = S_OK;         // the member's own failure code
    unsigned int argument = 0;  // the argument Invoke found wrong
};

inline std::uint16_t FlagsOf(InvokeKind kind) {
    switch (kind) {
        case InvokeKind::PropertyGet: return DISPATCH_PROPERTYGET;
        case InvokeKind::PropertyPut: return DISPATCH_PROPERTYPUT;
        default: return DISPATCH_METHOD;
    }
}

// The dispatch identifier of member `name`; DISPID_UNKNOWN with a test failure when the object
// does not know it.
inline DISPID IdOf(IDispatch& object, const std::string& name, HRESULT* hr = nullptr) {
    std::u16string wide = com::Utf8ToUtf16(name);
    LPOLESTR names[] = {wide.data()};
    DISPID id = DISPID_UNKNOWN;
    const HRESULT found = object.GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (hr) *hr = found;
    if (FAILED(found)) {
        ADD_FAILURE() << "no member " << name;
        return DISPID_UNKNOWN;
    }
    return id;
}

// Invokes `id` with flags (DISPATCH_METHOD, DISPATCH_PROPERTYGET or DISPATCH_PROPERTYPUT) and
// the arguments in declaration order.
inline Outcome InvokeId(IDispatch& object, DISPID id, std::uint16_t flags, const std::vector<VARIANT>& arguments) {
    Outcome outcome;
    std::vector<VARIANT> reversed(arguments.rbegin(), arguments.rend());
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<unsigned int>(reversed.size()),
                      0};
    if (flags == DISPATCH_PROPERTYPUT) params.rgdispidNamedArgs = &putId, params.cNamedArgs = 1;
    EXCEPINFO exception{};
    outcome.hr = object.Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &outcome.value, &exception,
                               &outcome.argument);
    outcome.description = com::Utf8FromBstr(exception.bstrDescription);
    outcome.scode = exception.scode;
    com::ClearExcepInfo(&exception);
    return outcome;
}

// Calls member `name` with the arguments exactly as given, in declaration order: Out
// parameters are references to the caller's variants (RefTo). No type information is needed.
inline Outcome CallByName(IDispatch& object, const std::string& name, std::uint16_t flags,
                          const std::vector<VARIANT>& arguments = {}) {
    HRESULT found = E_FAIL;
    const DISPID id = IdOf(object, name, &found);
    if (FAILED(found)) {
        Outcome outcome;
        outcome.hr = found;
        return outcome;
    }
    return InvokeId(object, id, flags, arguments);
}

// CallByName for a call that must succeed; its result.
inline Variant Call(IDispatch* object, const char* name, const std::vector<VARIANT>& arguments = {},
                    std::uint16_t flags = DISPATCH_METHOD) {
    Outcome outcome = CallByName(*object, name, flags, arguments);
    EXPECT_EQ(outcome.hr, S_OK) << name << ": " << outcome.description;
    return std::move(outcome.value);
}

// Calls member `name` of the given kind, its parameter list taken from the object's own type
// information: `inputs` for the In parameters, by-reference storage for the Out ones, which
// come back in `outputs` with the result.
inline Outcome InvokeByName(IDispatch& dispatch, const std::string& name, InvokeKind kind, const Values& inputs) {
    Outcome outcome;
    const DISPID id = IdOf(dispatch, name);
    ComPtr<ITypeInfo> typeInfo;
    const com::InterfaceInfo* info = nullptr;
    EXPECT_EQ(dispatch.GetTypeInfo(0, LOCALE_USER_DEFAULT, typeInfo.Put()), S_OK);
    if (typeInfo) {
        EXPECT_EQ(typeInfo->GetInterfaceInfo(&info), S_OK);
    }
    const com::MethodInfo* method = info ? info->Find(id, kind) : nullptr;
    if (!method) {
        ADD_FAILURE() << "no description of " << name;
        return outcome;
    }
    std::vector<VARIANT> declared;
    Values outs(method->params.size());
    std::size_t nextInput = 0;
    for (std::size_t i = 0; i < method->params.size(); ++i) {
        const com::ParamDirection direction = method->params[i].direction;
        if (direction == com::ParamDirection::In) {
            if (nextInput >= inputs.size()) {
                ADD_FAILURE() << name << " takes more inputs than given";
                return outcome;
            }
            declared.push_back(inputs[nextInput++]);
        } else if (direction == com::ParamDirection::Out) {
            declared.push_back(RefTo(outs[i]));
        }
    }
    EXPECT_EQ(nextInput, inputs.size()) << name;
    outcome = InvokeId(dispatch, id, FlagsOf(kind), declared);
    for (std::size_t i = 0; i < method->params.size(); ++i) {
        if (method->params[i].direction == com::ParamDirection::Out) outcome.outputs.push_back(std::move(outs[i]));
        if (method->params[i].direction == com::ParamDirection::Retval)
            outcome.outputs.push_back(std::move(outcome.value));
    }
    return outcome;
}

inline std::string Show(const VARIANT& v) {
    if ((v.vt & VT_ARRAY) != 0) {
        if (!v.parray) return "array(null)";
        std::vector<double> values;
        com::ReadDoubleArray(v, values);
        std::string text = "array(";
        for (const double d : values) text += std::to_string(d) + " ";
        return text + ")";
    }
    Variant text;
    if (FAILED(VariantChangeType(&text, &v, 0, VT_BSTR))) return "<type " + std::to_string(v.vt) + ">";
    return "<" + std::to_string(v.vt) + "> " + com::Utf8FromBstr(text.bstrVal);
}

// How closely numbers must agree: within rounding, relative to the size of the expected value;
// or strictly, within 1e-9 whatever their size and arrays element for element exactly.
enum class Agreement { WithinRounding, Strict };

inline bool Near(double a, double b) { return a == b || std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b)); }

// Same type and value.
inline bool Same(const VARIANT& actual, const VARIANT& expected, Agreement agreement = Agreement::WithinRounding) {
    if (actual.vt != expected.vt) return false;
    const bool strict = agreement == Agreement::Strict;
    if ((actual.vt & VT_ARRAY) != 0) {
        if (!actual.parray || !expected.parray) return actual.parray == expected.parray;
        std::vector<double> x, y;
        if (FAILED(com::ReadDoubleArray(actual, x)) || FAILED(com::ReadDoubleArray(expected, y))) return false;
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (strict ? x[i] != y[i] : !Near(x[i], y[i])) return false;
        return true;
    }
    switch (actual.vt) {
        case VT_I2: return actual.iVal == expected.iVal;
        case VT_I4: return actual.lVal == expected.lVal;
        case VT_BOOL: return actual.boolVal == expected.boolVal;
        case VT_R8:
            return strict ? actual.dblVal == expected.dblVal || std::fabs(actual.dblVal - expected.dblVal) < 1e-9
                          : Near(actual.dblVal, expected.dblVal);
        case VT_BSTR: return com::BstrView(actual.bstrVal) == com::BstrView(expected.bstrVal);
        default: return false;
    }
}

// One call of a member by name and the outputs it must give.
struct Step {
    Step(const char* m, Values i, Values e) : member(m), in(std::move(i)), expected(std::move(e)) {}
    Step(const char* m, InvokeKind k, Values i, Values e)
        : member(m), kind(k), in(std::move(i)), expected(std::move(e)) {}
    const char* member;
    InvokeKind kind = InvokeKind::Method;
    Values in;
    Values expected;
};

inline void RunSteps(IDispatch& dispatch, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        SCOPED_TRACE(step.member);
        const Outcome outcome = InvokeByName(dispatch, step.member, step.kind, step.in);
        ASSERT_EQ(outcome.hr, S_OK) << outcome.description;
        ASSERT_EQ(outcome.outputs.size(), step.expected.size());
        for (std::size_t i = 0; i < step.expected.size(); ++i)
            EXPECT_TRUE(Same(outcome.outputs[i], step.expected[i]))
                << "output " << i << ": " << Show(outcome.outputs[i]) << ", expected " << Show(step.expected[i]);
    }
}

// A call by name that the object refuses: the member's own failure code and the description it
// gives, through Invoke's exception.
struct Refusal {
    Refusal(const char* m, Values i, std::string text) : member(m), in(std::move(i)), message(std::move(text)) {}
    Refusal(const char* m, InvokeKind k, Values i, SCODE code, std::string text)
        : member(m), kind(k), in(std::move(i)), scode(code), message(std::move(text)) {}
    const char* member;
    InvokeKind kind = InvokeKind::Method;
    Values in;
    SCODE scode = E_INVALIDARG;
    std::string message;
};

inline void ExpectRefusals(IDispatch& dispatch, const std::vector<Refusal>& refusals) {
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.member);
        const Outcome outcome = InvokeByName(dispatch, r.member, r.kind, r.in);
        EXPECT_EQ(outcome.hr, DISP_E_EXCEPTION);
        EXPECT_EQ(outcome.scode, r.scode);
        EXPECT_EQ(outcome.description, r.message);
    }
}

// The object gives error objects for the calls of interface I, and says so, and not for `other`.
template <class I>
void ExpectErrorInfoFor(IUnknown& object, REFIID other) {
    ComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(object.QueryInterface(IID_ISupportErrorInfo, support.PutVoid()), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(I::kIid), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(other), S_FALSE);
}

// A member of an interface as the type information lists it.
struct Member {
    DISPID id;
    const char* name;
    InvokeKind kind;
};

// The interface's description, member for member, against the expected list.
inline void ExpectMembers(const com::InterfaceInfo& info, const std::vector<Member>& members) {
    ASSERT_EQ(info.methods.size(), members.size()) << info.name;
    for (std::size_t i = 0; i < members.size(); ++i) {
        SCOPED_TRACE(members[i].name);
        EXPECT_EQ(info.methods[i].id, members[i].id);
        EXPECT_EQ(info.methods[i].name, members[i].name);
        EXPECT_EQ(info.methods[i].kind, members[i].kind);
    }
}

}  // namespace late_binding

#endif
