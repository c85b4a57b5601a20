/*
 * Lets library code listen to a COM object's events through an ordinary function. Connect finds
 * the source's connection point and advises a ChangeSink, whose Invoke hands each event to the
 * handler; the handler can read arguments with EventArgumentI4. Disconnect silences the sink
 * before ending the connection, since the source may hold its own reference to it.
 */
#include "kerbos/component/changesink.h"

#include <utility>

#include "kerbos/component/creators.h"

namespace kerbos::component {

// Answers IDispatch and the event interface it was advised for; Invoke passes every event on.
class ChangeSink final : public platform::com::ComObject<platform::com::Implements<IDispatch>> {
public:
    ChangeSink(IUnknown* outer, const IID& eventIid, EventConnection::Handler handler)
        : ComObject(outer, &Module()), m_eventIid(eventIid), m_handler(std::move(handler)) {}

    // After this, Invoke still answers S_OK but calls nothing, however long others keep the sink
    // alive.
    void Detach() { m_handler = nullptr; }

    HRESULT GetTypeInfoCount(unsigned int* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(unsigned int, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, unsigned int, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, std::uint16_t, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                   unsigned int*) override {
        return platform::com::CallWithoutExceptions([&]() -> HRESULT {
            // A copy, so that a handler that disconnects does not destroy the function it runs in.
            const EventConnection::Handler handler = m_handler;
            // Absent parameters become an empty set, so the handler can rely on a valid reference.
            if (handler) handler(id, params ? *params : DISPPARAMS{nullptr, nullptr, 0, 0});
            return S_OK;
        });
    }

protected:
    HRESULT QueryOwnInterface(REFIID iid, void** object) override {
        if (ComObject::QueryOwnInterface(iid, object) == S_OK) return S_OK;
        // Events arrive through Invoke, so the IDispatch pointer serves for the event interface
        // too.
        if (iid == m_eventIid) return *object = static_cast<IDispatch*>(this), S_OK;
        return E_NOINTERFACE;
    }

private:
    IID m_eventIid;
    EventConnection::Handler m_handler;
};

EventConnection::~EventConnection() { Disconnect(); }

HRESULT EventConnection::Connect(IUnknown* source, REFIID eventIid, Handler handler) {
    Disconnect();
    if (!source) return E_POINTER;
    m_source = source;
    platform::com::ComPtr<IConnectionPointContainer> container;
    // A source without this event interface is no error: it stays held in m_source, with no sink.
    if (FAILED(source->QueryInterface(IID_IConnectionPointContainer, container.PutVoid())) || !container) return S_OK;
    platform::com::ComPtr<IConnectionPoint> point;
    if (FAILED(container->FindConnectionPoint(eventIid, point.Put())) || !point) return S_OK;
    platform::com::ComPtr<IDispatch> sink;
    const HRESULT created = platform::com::CreateObject<ChangeSink>(nullptr, IID_IDispatch, sink.PutVoid(), eventIid,
                                                                    std::move(handler));
    if (FAILED(created)) {
        m_source.Reset();
        return created;
    }
    ChangeSink* sinkObject = static_cast<ChangeSink*>(sink.Get());
    std::uint32_t cookie = 0;
    if (const HRESULT hr = point->Advise(sink.Get(), &cookie); FAILED(hr)) {
        // Detached first, in case the source kept a reference despite refusing.
        sinkObject->Detach();
        m_source.Reset();
        return hr;
    }
    m_point = point;
    m_sink = sink;
    m_sinkObject = sinkObject;
    m_cookie = cookie;
    return S_OK;
}

void EventConnection::Disconnect() {
    // The raw pointer is used and cleared while m_sink still keeps the object alive.
    if (m_sinkObject) m_sinkObject->Detach();
    m_sinkObject = nullptr;
    if (m_point && m_cookie != 0) m_point->Unadvise(m_cookie);
    m_cookie = 0;
    m_point.Reset();
    m_sink.Reset();
    m_source.Reset();
}

std::int32_t EventArgumentI4(const DISPPARAMS& params, unsigned int index) {
    // DISPPARAMS stores arguments last to first: of three, index 0 is rgvarg[2]. A missing or
    // unconvertible argument gives 0.
    if (!params.rgvarg || index >= params.cArgs) return 0;
    platform::com::Variant value;
    if (FAILED(VariantChangeType(&value, &params.rgvarg[params.cArgs - 1 - index], 0, VT_I4))) return 0;
    return value.lVal;
}

}  // namespace kerbos::component
