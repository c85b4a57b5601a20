/*
 * Connects a Python callable to one event of a component object. Connect finds the description of
 * the events interface, through the registry when the object's class is known and otherwise by
 * asking its connection points, then advises an EventSink for that interface. When the event
 * fires, the sink takes the interpreter lock, converts the arguments and calls the handler. A
 * handler's exception is kept for the call that fired the event to raise later. The returned
 * EventConnection holds the connection point and cookie that Disconnect needs.
 */
#include "eventconnection.h"

#include <atomic>
#include <optional>
#include <vector>

#include "conversion.h"
#include "error.h"
#include "names.h"
#include "platform/com/guid.h"
#include "platform/com/variant.h"
#include "platform/registry/registry.h"
#include "typelibrary.h"

namespace py = pybind11;
using platform::com::ComPtr;
using platform::com::InterfaceInfo;
using platform::com::MethodInfo;

namespace kerbos::python {
namespace {

// Returns the first match without regard to case, as a pointer into the given description, or
// null.
const MethodInfo* FindEvent(const InterfaceInfo& events, const std::string& name) {
    for (const MethodInfo& m : events.methods)
        if (EqualNoCase(m.name, name)) return &m;
    return nullptr;
}

// The sink: a dispatch interface that answers for one events interface and passes one of its
// events on. It lives on the heap, held by the connection point that it is advised to.
class EventSink final : public IDispatch {
public:
    EventSink(REFIID events, DISPID event, py::object callback)
        : m_events(events), m_event(event), m_callback(std::move(callback)) {}

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        // The source may ask for the events interface by its own identifier. Its events arrive
        // through IDispatch::Invoke, so the same pointer answers all three.
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == m_events) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
        // The count is kept in a local because the member is gone once the object has been
        // deleted.
        const ULONG left = --m_refs;
        if (left == 0) {
            // The callable is a Python object: it goes with the interpreter lock held.
            py::gil_scoped_acquire gil;
            delete this;
        }
        return left;
    }
    // The sink offers neither type information nor names; a source has to fire events by DISPID.
    HRESULT GetTypeInfoCount(unsigned int* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(unsigned int, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, unsigned int, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID id, REFIID, LCID, std::uint16_t, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                   unsigned int*) override {
        // The source sends each event of the interface here. The others are reported as handled,
        // before the interpreter lock is taken.
        if (id != m_event) return S_OK;
        py::gil_scoped_acquire gil;
        try {
            py::tuple arguments(params ? params->cArgs : 0);
            for (unsigned int k = 0; params && k < params->cArgs; ++k)
                arguments[k] = FromVariant(params->rgvarg[params->cArgs - 1 - k]);
            // The handler's return value is dropped, and nothing is written back to by-reference
            // arguments.
            m_callback(*arguments);
        } catch (py::error_already_set& e) {
            // No C++ exception may cross the COM boundary, so the error is stored and the source
            // sees a failure code. This clause has to precede the general one, since
            // error_already_set is itself a std::exception.
            KeepCallbackError(e);
            return E_FAIL;
        } catch (const std::exception& e) {
            // KeepCallbackError takes a Python error, so a C++ failure, such as an argument
            // FromVariant cannot convert, is first raised as RuntimeError and captured at once.
            py::error_already_set kept = [&] {
                PyErr_SetString(PyExc_RuntimeError, e.what());
                return py::error_already_set();
            }();
            KeepCallbackError(kept);
            return E_FAIL;
        }
        return S_OK;
    }

private:
    // Being private, the destructor leaves Release as the way to end a sink, which rules out
    // instances on the stack.
    ~EventSink() = default;

    // Starts at zero: the first ComPtr to hold the sink supplies the first reference.
    std::atomic<ULONG> m_refs{0};
    IID m_events;
    DISPID m_event;
    py::object m_callback;
};

// The events interface of the class, from the registered type library.
const InterfaceInfo* ClassEvents(REFCLSID clsid, std::string& error) {
    // Goes from the class to its type library in the registry, then from the library's entry for
    // the class to the interface named there as its event source.
    const std::string id = platform::com::GuidToString(clsid);
    std::string libid;
    namespace registry = platform::registry;
    if (registry::ReadText(registry::Root::ClassesRoot, "CLSID\\" + id + "\\TypeLib", "", libid) !=
        registry::kSuccess) {
        error = "The class " + id + " names no type library";
        return nullptr;
    }
    const std::optional<GUID> guid = platform::com::ParseGuid(libid);
    const platform::com::TypeLibraryInfo* library = guid ? LoadRegisteredTypeLibrary(*guid, error) : nullptr;
    if (!library) return nullptr;
    const platform::com::CoClassInfo* coclass = library->FindCoClass(clsid);
    if (!coclass || coclass->eventInterface.empty()) {
        error = "The class " + (coclass ? coclass->name : id) + " raises no events";
        return nullptr;
    }
    const InterfaceInfo* events = library->FindInterface(coclass->eventInterface);
    if (!events) error = "The type library " + library->name + " does not describe " + coclass->eventInterface;
    return events;
}

}  // namespace

void EventConnection::Disconnect() {
    // A connection that is already closed is left alone, so repeated calls do no harm.
    if (!m_point) return;
    const HRESULT hr = m_point->Unadvise(m_cookie);
    // Reset before the result is examined, so the connection counts as closed even when Unadvise
    // fails and the error is thrown.
    m_point.Reset();
    // CONNECT_E_NOCONNECTION means the source no longer knows the cookie, which is the state
    // wanted here.
    if (FAILED(hr) && hr != CONNECT_E_NOCONNECTION)
        ThrowError("Cannot disconnect " + m_description + ": " + platform::com::HResultText(hr), hr);
}

std::string EventConnection::Repr() const {
    return "<kerbos connection " + m_description + (m_point ? "" : " (disconnected)") + ">";
}

EventConnection Connect(const DispatchObject& source, const std::string& event, py::object callback) {
    if (!PyCallable_Check(callback.ptr())) throw py::type_error("the event handler must be callable");
    ComPtr<IConnectionPointContainer> container;
    if (FAILED(source.Unknown()->QueryInterface(IID_IConnectionPointContainer, container.PutVoid())))
        ThrowError(source.InterfaceName() + " raises no events (it has no connection points)", E_NOINTERFACE);

    const InterfaceInfo* events = nullptr;
    const MethodInfo* member = nullptr;
    std::string error;
    if (source.Clsid()) {
        events = ClassEvents(*source.Clsid(), error);
        member = events ? FindEvent(*events, event) : nullptr;
        if (events && !member) error = events->name + " has no event " + event;
    } else {
        // An object handed out by another: its connection points tell the interfaces.
        ComPtr<IEnumConnectionPoints> points;
        if (FAILED(container->EnumConnectionPoints(points.Put())) || !points)
            ThrowError(source.InterfaceName() + " does not list its connection points", E_FAIL);
        IConnectionPoint* raw = nullptr;
        ULONG fetched = 0;
        std::vector<std::string> seen;
        // Stops at the first interface that has an event of this name; later connection points are
        // not examined.
        while (!member && points->Next(1, &raw, &fetched) == S_OK && fetched == 1) {
            // Next hands over a pointer whose reference already belongs to the caller, so it is
            // attached and released at the end of each round.
            const ComPtr<IConnectionPoint> point = ComPtr<IConnectionPoint>::Attach(raw);
            IID iid{};
            if (FAILED(point->GetConnectionInterface(&iid))) continue;
            std::string why;
            if (const InterfaceInfo* info = FindRegisteredInterface(iid, why)) {
                seen.push_back(info->name);
                if (const MethodInfo* m = FindEvent(*info, event)) events = info, member = m;
            } else {
                // An interface that cannot be described contributes the reason instead of its
                // name, so the final message shows why it was passed over.
                seen.push_back(why);
            }
        }
        if (!member) {
            error = source.InterfaceName() + " has no event " + event;
            // Two entries A and B give " (its events: A, B)"; with none, the brackets are left
            // out.
            for (std::size_t k = 0; k < seen.size(); ++k) error += (k == 0 ? " (its events: " : ", ") + seen[k];
            if (!seen.empty()) error += ")";
        }
    }
    // ThrowError does not return, so events and member are both set from here on.
    if (!member) ThrowError(error, DISP_E_UNKNOWNNAME);

    ComPtr<IConnectionPoint> point;
    if (const HRESULT hr = container->FindConnectionPoint(events->iid, point.Put()); FAILED(hr))
        ThrowError(source.InterfaceName() + " has no connection point for " + events->name, hr);
    // This pointer holds the sink during Advise. A source that accepts it takes a reference of its
    // own, which keeps the sink and its callable alive after this function; if Advise fails, the
    // sink goes with this pointer.
    const ComPtr<IDispatch> sink(new EventSink(events->iid, member->id, std::move(callback)));
    std::uint32_t cookie = 0;
    if (const HRESULT hr = point->Advise(sink.Get(), &cookie); FAILED(hr))
        ThrowError("Cannot connect to " + events->name + "." + member->name + ": " + platform::com::HResultText(hr),
                   hr);
    return EventConnection(std::move(point), cookie, events->name + "." + member->name);
}

}  // namespace kerbos::python
