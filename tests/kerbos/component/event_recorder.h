// A sink for the events of one event interface that records every call: its dispatch
// identifier and its arguments, in declaration order (as 32-bit integers where they convert,
// IUnknown arguments as their identity).
//
// It lives on the test's stack and counts references without deleting itself; declare it
// before the objects it is advised to, so that it outlives their connection points.
#ifndef TESTS_KERBOS_COMPONENT_EVENT_RECORDER_H
#define TESTS_KERBOS_COMPONENT_EVENT_RECORDER_H

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/com/com.h"

struct RecordedEvent {
    DISPID id = 0;
    std::vector<std::int32_t> numbers;  // the arguments that convert to VT_I4, in order
    IUnknown* sender = nullptr;         // identity of the first IUnknown argument (not held)
};

class EventRecorder final : public IDispatch {
public:
    explicit EventRecorder(REFIID eventIid) : m_eventIid(eventIid) {}
    ~EventRecorder() {
        Unadvise();
        EXPECT_EQ(m_refs, 0u) << "a connection point still holds the recorder";
    }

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
        for (unsigned int i = params->cArgs; i-- > 0;) {
            const VARIANT& argument = params->rgvarg[i];
            if (argument.vt == VT_UNKNOWN || argument.vt == VT_DISPATCH) {
                platform::com::ComPtr<IUnknown> identity;
                if (argument.punkVal) argument.punkVal->QueryInterface(IID_IUnknown, identity.PutVoid());
                event.sender = identity.Get();
                continue;
            }
            platform::com::Variant number;
            if (SUCCEEDED(VariantChangeType(&number, &argument, 0, VT_I4))) event.numbers.push_back(number.lVal);
        }
        events.push_back(event);
        if (onEvent) onEvent(event);
        return S_OK;
    }

    // Advises this recorder at source's connection point of the event interface.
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

    std::vector<RecordedEvent> events;
    std::function<void(const RecordedEvent&)> onEvent;

private:
    IID m_eventIid;
    ULONG m_refs = 0;
    platform::com::ComPtr<IConnectionPoint> m_point;
    std::uint32_t m_cookie = 0;
};

#endif
