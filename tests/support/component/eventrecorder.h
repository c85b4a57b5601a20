// A sink for the events of one events interface that records every call: its dispatch
// identifier and its arguments (how many, their types, the sender named by the first, the
// texts, the others that convert to 32-bit integers, in declaration order). An IUnknown that
// comes first is the sender; where the sender is required, an event without one is a test
// failure.
//
// The recorder lives on the test's stack and counts references without deleting itself; it
// unadvises when it goes and checks that no connection point still holds it. Listener advises
// one for as long as it lives.
#ifndef TESTS_SUPPORT_COMPONENT_EVENTRECORDER_H
#define TESTS_SUPPORT_COMPONENT_EVENTRECORDER_H

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/com/com.h"
#include "support/component/latebinding.h"

struct RecordedEvent {
    DISPID id = 0;
    unsigned int count = 0;             // arguments
    std::vector<VARTYPE> types;         // of the arguments, in declaration order
    IUnknown* source = nullptr;         // the first argument as it was passed (not held)
    IUnknown* sender = nullptr;         // the identity of that argument (not held)
    std::vector<std::string> texts;     // the arguments that are texts, in order
    std::vector<std::int32_t> numbers;  // the other arguments that convert to VT_I4, in order
};

enum class SenderArgument { IfPassed, Required };

class EventRecorder final : public IDispatch {
public:
    explicit EventRecorder(REFIID eventIid, SenderArgument sender = SenderArgument::IfPassed)
        : m_eventIid(eventIid), m_sender(sender) {}
    ~EventRecorder() {
        Unadvise();
        EXPECT_EQ(m_refs, 0u) << "a connection point still holds the recorder";
    }
    EventRecorder(const EventRecorder&) = delete;
    EventRecorder& operator=(const EventRecorder&) = delete;

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == m_eventIid) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override { return --m_refs; }
    HRESULT GetTypeInfoCount(unsigned int* count) override { return *count = 0, S_OK; }
    HRESULT GetTypeInfo(unsigned int, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, unsigned int, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID id, REFIID, LCID, std::uint16_t flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                   unsigned int*) override {
        EXPECT_EQ(flags, DISPATCH_METHOD);
        RecordedEvent event;
        event.id = id;
        event.count = params->cArgs;
        // Arguments arrive last first.
        for (unsigned int i = params->cArgs; i-- > 0;) {
            const VARIANT& argument = params->rgvarg[i];
            event.types.push_back(argument.vt);
            if (i == params->cArgs - 1) {
                if (m_sender == SenderArgument::Required) {
                    EXPECT_EQ(argument.vt, VT_UNKNOWN) << "event " << id << " does not name its sender first";
                }
                if (argument.vt == VT_UNKNOWN || argument.vt == VT_DISPATCH) {
                    event.source = argument.punkVal;
                    platform::com::ComPtr<IUnknown> identity;
                    if (argument.punkVal) argument.punkVal->QueryInterface(IID_IUnknown, identity.PutVoid());
                    event.sender = identity.Get();
                    continue;
                }
            }
            if (argument.vt == VT_BSTR) {
                event.texts.push_back(platform::com::Utf8FromBstr(argument.bstrVal));
                continue;
            }
            platform::com::Variant number;
            if (SUCCEEDED(VariantChangeType(&number, &argument, 0, VT_I4))) event.numbers.push_back(number.lVal);
        }
        events.push_back(event);
        if (onEvent) onEvent(event);
        return S_OK;
    }

    // Advises this recorder at source's connection point of the events interface.
    HRESULT Advise(IUnknown* source) {
        platform::com::ComPtr<IConnectionPointContainer> container;
        if (const HRESULT hr = source->QueryInterface(IID_IConnectionPointContainer, container.PutVoid()); FAILED(hr))
            return hr;
        if (const HRESULT hr = container->FindConnectionPoint(m_eventIid, m_point.Put()); FAILED(hr)) return hr;
        return m_point->Advise(static_cast<IDispatch*>(this), &m_cookie);
    }
    HRESULT Unadvise() {
        if (!m_point) return S_FALSE;
        const HRESULT hr = m_point->Unadvise(m_cookie);
        m_point.Reset();
        return hr;
    }

    // How many of the recorded events have dispatch identifier `id`.
    std::size_t CountOf(DISPID id) const {
        std::size_t n = 0;
        for (const RecordedEvent& e : events) n += e.id == id ? 1 : 0;
        return n;
    }

    std::vector<RecordedEvent> events;
    std::function<void(const RecordedEvent&)> onEvent;

private:
    IID m_eventIid;
    SenderArgument m_sender;
    ULONG m_refs = 0;
    platform::com::ComPtr<IConnectionPoint> m_point;
    std::uint32_t m_cookie = 0;
};

// A recorder advised on an object's connection point for `events` for as long as it lives, for
// events that name their sender first.
class Listener {
public:
    Listener(IUnknown& source, REFIID events) : m_recorder(events, SenderArgument::Required) {
        EXPECT_EQ(m_recorder.Advise(&source), S_OK);
    }

    const std::vector<RecordedEvent>& Events() const { return m_recorder.events; }
    void Clear() { m_recorder.events.clear(); }
    EventRecorder& Recorder() { return m_recorder; }

private:
    EventRecorder m_recorder;
};

// A call by name and how many events it raises.
struct CallEvents {
    const char* member;
    late_binding::Values in;
    std::size_t events;
};

enum class Calls { MaySucceedOrNot, Succeed };

// Calls each member of `object` by name and checks that the listener heard the given number of
// events `id`, each with the object's identity as its one argument.
inline void ExpectEventsOfCalls(IDispatch& object, Listener& listener, DISPID id, const std::vector<CallEvents>& calls,
                                Calls result) {
    platform::com::ComPtr<IUnknown> identity;
    ASSERT_EQ(object.QueryInterface(IID_IUnknown, identity.PutVoid()), S_OK);
    for (const CallEvents& c : calls) {
        SCOPED_TRACE(c.member);
        listener.Clear();
        const late_binding::Outcome outcome = late_binding::InvokeByName(object, c.member, late_binding::kMethod, c.in);
        if (result == Calls::Succeed) {
            EXPECT_EQ(outcome.hr, S_OK) << outcome.description;
        }
        ASSERT_EQ(listener.Events().size(), c.events);
        for (const RecordedEvent& e : listener.Events()) {
            EXPECT_EQ(e.id, id);
            EXPECT_EQ(e.count, 1u);
            EXPECT_EQ(e.source, identity.Get());
        }
    }
}

#endif
