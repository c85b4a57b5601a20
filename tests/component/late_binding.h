// For tests of the library's component classes: calling members by name through IDispatch,
// with the parameter lists taken from the object's own type information, comparing the
// outputs, and a sink that records the events of one events interface.
#ifndef KERBOS_TESTS_COMPONENT_LATE_BINDING_H
#define KERBOS_TESTS_COMPONENT_LATE_BINDING_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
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

// Drives a component the way a script host would and checks what comes back. RunSteps feeds a
// table of Step entries to InvokeByName one at a time, against the same object, so state left by
// one step is there for the next. Each Outcome is then compared by Same, with Show supplying the
// text of a mismatch. ExpectMembers checks the type information itself. For events, a Listener
// connects a Sink to the object, and the Sink appends to a list that the test reads through the
// Listener.
constexpr InvokeKind kMethod = InvokeKind::Method;
constexpr InvokeKind kGet = InvokeKind::PropertyGet;
constexpr InvokeKind kPut = InvokeKind::PropertyPut;

inline Variant Long(LONG v) { return Variant(static_cast<std::int32_t>(v)); }
inline Variant Short(short v) { return Variant(static_cast<std::int16_t>(v)); }
inline Variant Array(std::vector<double> v) { return Variant(std::span<const double>(v)); }

// Starts as a failure, so the early returns of InvokeByName, made before anything is called, also
// fail the S_OK check in RunSteps.
struct Outcome {
    HRESULT hr = E_FAIL;
    Values outputs;           // Out parameters and the result, in declaration order
    std::string description;  // of a failure (EXCEPINFO)
    SCODE scode = S_OK;
};

// Calls member `name` of the given kind by name: inputs for the In parameters, by-reference
// storage for the Out ones.
inline Outcome InvokeByName(IDispatch& dispatch, const std::string& name, InvokeKind kind, const Values& inputs) {
    Outcome outcome;
    std::u16string wide = com::Utf8ToUtf16(name);
    LPOLESTR names[] = {wide.data()};
    DISPID id = DISPID_UNKNOWN;
    EXPECT_EQ(dispatch.GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK) << name;
    ComPtr<ITypeInfo> typeInfo;
    const com::InterfaceInfo* info = nullptr;
    EXPECT_EQ(dispatch.GetTypeInfo(0, LOCALE_USER_DEFAULT, typeInfo.Put()), S_OK);
    if (typeInfo) {
        EXPECT_EQ(typeInfo->GetInterfaceInfo(&info), S_OK);
    }
    // If an earlier lookup failed, info is null or id is still DISPID_UNKNOWN. The EXPECTs above
    // do not leave the function, so this is where such a case is stopped.
    const com::MethodInfo* method = info ? info->Find(id, kind) : nullptr;
    if (!method) {
        ADD_FAILURE() << "no description of " << name;
        return outcome;
    }
    std::vector<VARIANT> declared;
    // One slot per parameter, sized before the loop because the arguments keep pointers into it;
    // growing it later would leave them dangling. Slots of In and Retval parameters stay unused.
    Values outs(method->params.size());
    std::size_t nextInput = 0;
    for (std::size_t i = 0; i < method->params.size(); ++i) {
        const com::ParamInfo& p = method->params[i];
        if (p.direction == com::ParamDirection::In) {
            if (nextInput >= inputs.size()) {
                ADD_FAILURE() << name << " takes more inputs than given";
                return outcome;
            }
            // A plain VARIANT has no destructor, so a string or array in it still belongs to
            // `inputs`, which outlives the call.
            declared.push_back(inputs[nextInput++]);
        } else if (p.direction == com::ParamDirection::Out) {
            VARIANT ref;
            VariantInit(&ref);
            ref.vt = VT_BYREF | VT_VARIANT;
            ref.pvarVal = &outs[i];
            declared.push_back(ref);
        }
    }
    EXPECT_EQ(nextInput, inputs.size()) << name;
    // DISPPARAMS holds arguments last first: declared parameters a, b, c are passed as c, b, a.
    std::vector<VARIANT> reversed(declared.rbegin(), declared.rend());
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), nullptr, static_cast<unsigned int>(reversed.size()), 0};
    std::uint16_t flags = DISPATCH_METHOD;
    if (kind == InvokeKind::PropertyGet) flags = DISPATCH_PROPERTYGET;
    // A property put must name its new value with DISPID_PROPERTYPUT. Named arguments come first
    // in the array, and after the reversal the first entry is the last declared parameter, which
    // is that value.
    if (kind == InvokeKind::PropertyPut) {
        flags = DISPATCH_PROPERTYPUT;
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }
    Variant result;
    EXCEPINFO exception{};
    unsigned int argErr = 0;
    outcome.hr = dispatch.Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &result, &exception, &argErr);
    outcome.scode = exception.scode;
    // The text has to be copied out before the exception record is cleared.
    outcome.description = com::Utf8FromBstr(exception.bstrDescription);
    com::ClearExcepInfo(&exception);
    // Walks the parameters again so that outputs follow the declaration: for In, Out, Retval the
    // list is the Out value, then the result. This happens on failure too, so check hr first.
    for (std::size_t i = 0; i < method->params.size(); ++i) {
        if (method->params[i].direction == com::ParamDirection::Out) outcome.outputs.push_back(std::move(outs[i]));
        if (method->params[i].direction == com::ParamDirection::Retval) outcome.outputs.push_back(std::move(result));
    }
    return outcome;
}

// Does not report whether the read succeeded; Same calls ReadDoubleArray itself because it needs
// to know.
inline std::vector<double> Numbers(const VARIANT& v) {
    std::vector<double> values;
    com::ReadDoubleArray(v, values);
    return values;
}

// Puts the type number before the value, since Same also fails on type alone: a VT_I4 of 5 shows
// as "<3> 5", a VT_I2 of 5 as "<2> 5".
inline std::string Show(const VARIANT& v) {
    if ((v.vt & VT_ARRAY) != 0) {
        std::string text = "array(";
        for (const double d : Numbers(v)) text += std::to_string(d) + " ";
        return text + ")";
    }
    Variant text;
    if (FAILED(VariantChangeType(&text, &v, 0, VT_BSTR))) return "<type " + std::to_string(v.vt) + ">";
    return "<" + std::to_string(v.vt) + "> " + com::Utf8FromBstr(text.bstrVal);
}

// The tolerance scales with b, the expected value, but never drops below 1e-9: for b = 1000 it is
// 1e-6, for b = 0.001 it is 1e-9. NaN is near nothing, itself included.
inline bool Near(double a, double b) { return a == b || std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b)); }

// Same type and value; arrays element by element, numbers within rounding.
inline bool Same(const VARIANT& actual, const VARIANT& expected) {
    // No conversion is made: Short(3) and Long(3) differ.
    if (actual.vt != expected.vt) return false;
    if ((actual.vt & VT_ARRAY) != 0) {
        std::vector<double> x, y;
        if (FAILED(com::ReadDoubleArray(actual, x)) || FAILED(com::ReadDoubleArray(expected, y))) return false;
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (!Near(x[i], y[i])) return false;
        return true;
    }
    switch (actual.vt) {
        case VT_I2: return actual.iVal == expected.iVal;
        case VT_I4: return actual.lVal == expected.lVal;
        case VT_R8: return Near(actual.dblVal, expected.dblVal);
        case VT_BSTR: return com::BstrView(actual.bstrVal) == com::BstrView(expected.bstrVal);
        // Types without a case never match, even two empty variants; expecting a new type means
        // adding it here.
        default: return false;
    }
}

// Keeps only the pointer to the member name, so pass a literal or a string that outlives the step.
// The shorter constructor leaves the kind at Method.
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
        // A failed ASSERT ends the whole run, as later steps may build on this one, but returns
        // only from RunSteps; the calling test goes on. Wrong values below are reported without
        // stopping.
        ASSERT_EQ(outcome.hr, S_OK) << outcome.description;
        ASSERT_EQ(outcome.outputs.size(), step.expected.size());
        for (std::size_t i = 0; i < step.expected.size(); ++i)
            EXPECT_TRUE(Same(outcome.outputs[i], step.expected[i]))
                << "output " << i << ": " << Show(outcome.outputs[i]) << ", expected " << Show(step.expected[i]);
    }
}

// A member of an interface as the type information lists it.
struct Member {
    DISPID id;
    const char* name;
    InvokeKind kind;
};

// The interface's description, member for member, against the expected list.
inline void ExpectMembers(const com::InterfaceInfo& info, const std::vector<Member>& members) {
    // Must be fatal, because the loop indexes both lists by the same position. Order therefore
    // counts as well as content.
    ASSERT_EQ(info.methods.size(), members.size()) << info.name;
    for (std::size_t i = 0; i < members.size(); ++i) {
        SCOPED_TRACE(members[i].name);
        EXPECT_EQ(info.methods[i].id, members[i].id);
        EXPECT_EQ(info.methods[i].name, members[i].name);
        EXPECT_EQ(info.methods[i].kind, members[i].kind);
    }
}

// One event as a sink received it.
struct Event {
    DISPID id = 0;
    IUnknown* source = nullptr;  // the first argument, identity only, not referenced
    unsigned int count = 0;      // arguments
};

// Offers no type information and resolves no names, so a source has to call it by DISPID.
class Sink final : public com::ComObject<com::Implements<IDispatch>> {
public:
    Sink(IUnknown* outer, IID eventsIid) : ComObject(outer), m_iid(eventsIid) {}

    HRESULT GetTypeInfoCount(unsigned int* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(unsigned int, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, unsigned int, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, std::uint16_t, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                   unsigned int*) override {
        Event event{id, nullptr, params->cArgs};
        // Arguments arrive last first.
        if (params->cArgs > 0) {
            // With three arguments, the first declared one is rgvarg[2].
            const VARIANT& first = params->rgvarg[params->cArgs - 1];
            // An event whose first argument is not a VT_UNKNOWN is refused and leaves no record;
            // one without arguments is recorded with a null source.
            if (first.vt != VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
            event.source = first.punkVal;
        }
        events.push_back(event);
        // Runs inside the source's call, after the event is stored, so the callback already finds
        // it in `events`. It gets the local copy, which stays valid if the callback clears the
        // list.
        if (onEvent) onEvent(event);
        return S_OK;
    }

    std::vector<Event> events;
    std::function<void(const Event&)> onEvent;

protected:
    HRESULT QueryOwnInterface(REFIID iid, void** object) override {
        // Answers for the events interface with the plain IDispatch pointer, so a source asking
        // for that specific IID gets this object's Invoke.
        if (iid == m_iid) return *object = static_cast<IDispatch*>(this), S_OK;
        return ComObject::QueryOwnInterface(iid, object);
    }

private:
    IID m_iid;
};

// A sink advised on an object's connection point for `events` for as long as it lives.
class Listener {
public:
    // Uses EXPECT throughout, as fatal assertions cannot be used in a constructor; the null checks
    // keep later steps from running on a missing pointer.
    Listener(IUnknown& source, REFIID events) {
        EXPECT_EQ(com::CreateObject<Sink>(nullptr, IID_IDispatch, m_dispatch.PutVoid(), events), S_OK);
        // Borrowed pointer to the same object, valid as long as m_dispatch holds its reference.
        m_sink = static_cast<Sink*>(m_dispatch.Get());
        ComPtr<IConnectionPointContainer> container;
        EXPECT_EQ(source.QueryInterface(IID_IConnectionPointContainer, container.PutVoid()), S_OK);
        if (container) {
            EXPECT_EQ(container->FindConnectionPoint(events, m_point.Put()), S_OK);
        }
        if (m_point) {
            EXPECT_EQ(m_point->Advise(m_dispatch.Get(), &m_cookie), S_OK);
        }
    }
    ~Listener() {
        if (m_point) m_point->Unadvise(m_cookie);
    }
    // A copy would end the same connection a second time with the same cookie.
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Refers to the live list, which grows as events arrive; copy it to keep a snapshot.
    const std::vector<Event>& Events() const { return m_sink->events; }
    void Clear() { m_sink->events.clear(); }
    // Gives access to onEvent, for tests that act while an event is being delivered.
    Sink& GetSink() { return *m_sink; }

private:
    ComPtr<IDispatch> m_dispatch;
    Sink* m_sink = nullptr;
    ComPtr<IConnectionPoint> m_point;
    std::uint32_t m_cookie = 0;
};

}  // namespace late_binding

#endif
