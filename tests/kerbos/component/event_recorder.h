// A sink for the tests of classes with events: it answers IDispatch and one event interface,
// advises itself at the source's connection point for that interface, and records every event
// it receives (dispatch identifier and arguments in declaration order).
#ifndef KERBOS_TESTS_COMPONENT_EVENT_RECORDER_H
#define KERBOS_TESTS_COMPONENT_EVENT_RECORDER_H

#include <gtest/gtest.h>

#include <vector>

#include "platform/com/com.h"

class EventRecorder final : public platform::com::ComObject<platform::com::Implements<IDispatch>> {
public:
    struct Event {
        DISPID id;
        std::vector<platform::com::Variant> args;  // declaration order
    };

    EventRecorder(IUnknown* outer, const IID& eventIid) : ComObject(outer), m_eventIid(eventIid) {}

    // Creates a recorder advised at source's point for eventIid (a test failure when it cannot).
    static platform::com::ComPtr<EventRecorder> AdviseAt(IUnknown* source, const IID& eventIid) {
        platform::com::ComPtr<IDispatch> sink;
        EXPECT_EQ(platform::com::CreateObject<EventRecorder>(nullptr, IID_IDispatch, sink.PutVoid(), eventIid), S_OK);
        platform::com::ComPtr<EventRecorder> recorder(static_cast<EventRecorder*>(sink.Get()));
        platform::com::ComPtr<IConnectionPointContainer> container;
        EXPECT_EQ(source->QueryInterface(IID_IConnectionPointContainer, container.PutVoid()), S_OK);
        if (!container) return recorder;
        EXPECT_EQ(container->FindConnectionPoint(eventIid, recorder->m_point.Put()), S_OK);
        if (recorder->m_point) {
            EXPECT_EQ(recorder->m_point->Advise(sink.Get(), &recorder->m_cookie), S_OK);
        }
        return recorder;
    }

    void Unadvise() {
        if (m_point && m_cookie) m_point->Unadvise(m_cookie);
        m_cookie = 0;
        m_point.Reset();
    }

    std::size_t Count(DISPID id) const {
        std::size_t n = 0;
        for (const Event& e : m_events) n += e.id == id ? 1 : 0;
        return n;
    }
    const std::vector<Event>& Events() const { return m_events; }
    void Clear() { m_events.clear(); }

    HRESULT GetTypeInfoCount(unsigned int* count) override { return *count = 0, S_OK; }
    HRESULT GetTypeInfo(unsigned int, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, unsigned int, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, std::uint16_t, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                   unsigned int*) override {
        Event e{id, {}};
        for (unsigned int i = params ? params->cArgs : 0; i-- > 0;) e.args.emplace_back(params->rgvarg[i]);
        m_events.push_back(std::move(e));
        return S_OK;
    }

protected:
    HRESULT QueryOwnInterface(REFIID iid, void** object) override {
        if (ComObject::QueryOwnInterface(iid, object) == S_OK) return S_OK;
        if (iid == m_eventIid) return *object = static_cast<IDispatch*>(this), S_OK;
        return E_NOINTERFACE;
    }

private:
    IID m_eventIid;
    platform::com::ComPtr<IConnectionPoint> m_point;
    std::uint32_t m_cookie = 0;
    std::vector<Event> m_events;
};

#endif
