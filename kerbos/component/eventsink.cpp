/*
 * Connects a handler to another COM object's outgoing events. Connect finds the source's
 * connection point for one event interface and advises a new Sink there. The source then calls
 * Sink::Invoke, which wraps the raw parameters in EventArguments and passes them to the handler
 * with the event's DISPID. Disconnect undoes this and also runs at the start of each Connect.
 */
#include "kerbos/component/eventsink.h"

#include <utility>

#include "kerbos/component/creators.h"

namespace kerbos::component {

std::optional<std::int32_t> EventArguments::Int(unsigned int i) const {
    if (i >= Count()) return std::nullopt;
    platform::com::Variant value;
    // With three arguments, argument 0 is rgvarg[2] and argument 2 is rgvarg[0]. Converting into a
    // local leaves the source's own argument unchanged.
    if (FAILED(VariantChangeType(&value, &m_params->rgvarg[Count() - 1 - i], 0, VT_I4))) return std::nullopt;
    return value.lVal;
}

// Answers IDispatch and the one event interface it was advised for; events reach the handler
// until Detach.
class EventConnection::Sink final : public platform::com::ComObject<platform::com::Implements<IDispatch>> {
public:
    Sink(IUnknown* outer, REFIID eventIid, Handler handler)
        : ComObject(outer, &Module()), m_eventIid(eventIid), m_handler(std::move(handler)) {}

    void Detach() { m_handler = nullptr; }

    HRESULT GetTypeInfoCount(unsigned int* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(unsigned int, LCID, ITypeInfo** info) override {
        if (info) *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, unsigned int count, LCID, DISPID* ids) override {
        for (unsigned int i = 0; ids && i < count; ++i) ids[i] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, std::uint16_t, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                   unsigned int*) override {
        if (result) VariantInit(result);
        // An exception from the handler must not cross the COM boundary into the source.
        return platform::com::CallWithoutExceptions([&]() -> HRESULT {
            // A copy: the handler may disconnect, which detaches this sink during the call.
            if (const Handler handler = m_handler) handler(id, EventArguments(params));
            return S_OK;
        });
    }

protected:
    HRESULT QueryOwnInterface(REFIID iid, void** object) override {
        // A source may ask for the event interface itself; a dispinterface is called through
        // IDispatch, so the same pointer answers.
        if (iid == m_eventIid) return *object = static_cast<IDispatch*>(this), S_OK;
        return ComObject::QueryOwnInterface(iid, object);
    }

private:
    IID m_eventIid;
    Handler m_handler;
};

HRESULT EventConnection::Connect(IUnknown* source, REFIID eventIid, Handler handler) {
    // The old connection is dropped even when the new one then fails, a null source included.
    Disconnect();
    if (!source) return E_POINTER;
    platform::com::ComPtr<IConnectionPointContainer> container;
    if (const HRESULT hr = source->QueryInterface(IID_IConnectionPointContainer, container.PutVoid()); FAILED(hr))
        return hr;
    platform::com::ComPtr<IConnectionPoint> point;
    if (const HRESULT hr = container->FindConnectionPoint(eventIid, point.Put()); FAILED(hr)) return hr;
    platform::com::ComPtr<IDispatch> sinkDispatch;
    if (const HRESULT hr = platform::com::CreateObject<Sink>(nullptr, IID_IDispatch, sinkDispatch.PutVoid(), eventIid,
                                                             std::move(handler));
        FAILED(hr))
        return hr;
    std::uint32_t cookie = 0;
    if (const HRESULT hr = point->Advise(sinkDispatch.Get(), &cookie); FAILED(hr)) {
        // Should the source keep a reference despite failing, a late event no longer reaches the
        // handler.
        static_cast<Sink*>(sinkDispatch.Get())->Detach();
        return hr;
    }
    // Stored only after Advise succeeds, so the earlier returns leave the connection empty.
    m_point = std::move(point);
    m_sink = static_cast<Sink*>(sinkDispatch.Get());
    m_sinkDispatch = std::move(sinkDispatch);
    m_cookie = cookie;
    return S_OK;
}

void EventConnection::Disconnect() {
    // m_sink is a bare pointer that m_sinkDispatch keeps alive, so it is used before that
    // reference is released. Detaching first also silences events raised during Unadvise.
    if (m_sink) m_sink->Detach();
    if (m_point) m_point->Unadvise(m_cookie);
    m_point.Reset();
    m_sinkDispatch.Reset();
    m_sink = nullptr;
    m_cookie = 0;
}

}  // namespace kerbos::component
