// Events of a component object delivered to a Python callable.
//
// Connect finds the event by name in the object's events interface: the source interface of
// its class in the registered type library when the object was created by identifier,
// otherwise whichever of the object's connection points has an interface (described in a
// registered type library) with a member of that name. It advises a sink there that calls
// the callable with the event's arguments converted (conversion.h), in declaration order, for
// that event only. The connection holds until disconnect() or until the object goes away.
// An exception raised by the callable is raised again from the call that fired the event.
#ifndef PYTHON_SRC_EVENTCONNECTION_H
#define PYTHON_SRC_EVENTCONNECTION_H

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>

#include "dispatchobject.h"
#include "platform/com/comptr.h"
#include "platform/com/connectionpoint.h"

namespace kerbos::python {

class EventConnection {
public:
    EventConnection(platform::com::ComPtr<IConnectionPoint> point, std::uint32_t cookie, std::string description)
        : m_point(std::move(point)), m_cookie(cookie), m_description(std::move(description)) {}

    bool Connected() const { return static_cast<bool>(m_point); }
    // Unadvises the sink; a second call does nothing.
    void Disconnect();
    std::string Repr() const;

private:
    platform::com::ComPtr<IConnectionPoint> m_point;
    std::uint32_t m_cookie;
    std::string m_description;  // "_ICrystalEvents.CrystalChanged"
};

EventConnection Connect(const DispatchObject& source, const std::string& event, pybind11::object callback);

}  // namespace kerbos::python

#endif
