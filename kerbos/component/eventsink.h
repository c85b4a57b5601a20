// The receiving end of another object's events, for the library's classes that follow a
// crystal or a radiation object they are connected to.
//
// An EventConnection advises a small sink object at the source's connection point of one event
// interface and hands every event to a handler; Disconnect (or destruction) unadvises it. The
// sink refers to its owner only through the handler, which Disconnect clears, so a sink that
// the source still holds for a moment (a call in progress) never reaches an owner that is gone,
// and owner and sink hold no references on each other.
#ifndef KERBOS_COMPONENT_EVENTSINK_H
#define KERBOS_COMPONENT_EVENTSINK_H

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/com/com.h"

namespace kerbos::component {

// The arguments of one event, in declaration order (DISPPARAMS holds them reversed).
class EventArguments {
public:
    explicit EventArguments(const DISPPARAMS* params) : m_params(params) {}
    unsigned int Count() const { return m_params ? m_params->cArgs : 0; }
    // Argument i as a 32-bit integer, or nothing when it is missing or does not convert.
    std::optional<std::int32_t> Int(unsigned int i) const;

private:
    const DISPPARAMS* m_params;
};

class EventConnection {
public:
    using Handler = std::function<void(DISPID id, const EventArguments& arguments)>;

    EventConnection() = default;
    EventConnection(const EventConnection&) = delete;
    EventConnection& operator=(const EventConnection&) = delete;
    ~EventConnection() { Disconnect(); }

    // Disconnects first, then advises a sink for eventIid at source. CONNECT_E_NOCONNECTION
    // when source has no connection point for it (E_NOINTERFACE when it has none at all); the
    // connection is then left empty.
    HRESULT Connect(IUnknown* source, REFIID eventIid, Handler handler);
    void Disconnect();
    bool IsConnected() const { return m_point.Get() != nullptr; }

private:
    class Sink;
    platform::com::ComPtr<IConnectionPoint> m_point;
    platform::com::ComPtr<IDispatch> m_sinkDispatch;
    Sink* m_sink = nullptr;  // the object behind m_sinkDispatch
    std::uint32_t m_cookie = 0;
};

}  // namespace kerbos::component

#endif
