// Following another object's events from inside the library: an EventConnection advises a
// small sink object at one connection point of a source object and hands every event the sink
// receives to a function of its owner.
//
// The owner holds the connection; the connection holds the source and the sink; the source's
// connection point holds the sink. The sink reaches its owner only through the function, which
// Disconnect (and the destructor) clears before unadvising, so no reference cycle keeps the
// owner alive and no event arrives after it has let go.
#ifndef KERBOS_COMPONENT_CHANGESINK_H
#define KERBOS_COMPONENT_CHANGESINK_H

#include <cstdint>
#include <functional>

#include "platform/com/com.h"

namespace kerbos::component {

class ChangeSink;

class EventConnection {
public:
    // The event's dispatch identifier and its arguments as Invoke receives them (reversed).
    using Handler = std::function<void(DISPID id, const DISPPARAMS& params)>;

    EventConnection() = default;
    ~EventConnection();
    EventConnection(const EventConnection&) = delete;
    EventConnection& operator=(const EventConnection&) = delete;

    // Holds source and, when it has a connection point for eventIid, advises a sink there that
    // calls handler. A source without that connection point is held without events (S_OK).
    HRESULT Connect(IUnknown* source, REFIID eventIid, Handler handler);
    // Unadvises and releases the source; nothing happens when not connected.
    void Disconnect();

    IUnknown* Source() const { return m_source.Get(); }
    bool IsConnected() const { return static_cast<bool>(m_source); }
    // Whether a sink is advised (the source raises events).
    bool HasEvents() const { return m_cookie != 0; }

private:
    platform::com::ComPtr<IUnknown> m_source;
    platform::com::ComPtr<IConnectionPoint> m_point;
    platform::com::ComPtr<IDispatch> m_sink;
    ChangeSink* m_sinkObject = nullptr;  // m_sink's object
    std::uint32_t m_cookie = 0;
};

// The i-th argument of an event in declaration order, converted to a 32-bit integer (0 when
// it is missing or cannot be converted).
std::int32_t EventArgumentI4(const DISPPARAMS& params, unsigned int index);

}  // namespace kerbos::component

#endif
