// The extension module kerbos._kerbos: late binding to the kerbos component library through
// the component runtime (platform/com), as any host that links nothing of the library does.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdio>
#include <optional>
#include <string>

#include "conversion.h"
#include "dispatchobject.h"
#include "error.h"
#include "eventconnection.h"
#include "kerbos/ids.h"
#include "platform/com/com.h"
#include "platform/registry/registry.h"

namespace py = pybind11;
using namespace kerbos::python;
using platform::com::ComPtr;

namespace {

// Where the classes are looked up, for the message that asks for registration.
std::string RegistryHint() {
    return "; register the library with `kerbos register` (registry: " +
           platform::registry::HivePath(platform::registry::Hive::Machine) + ")";
}

// A class identifier in braces, or a programmatic identifier.
CLSID ClassOf(const std::string& identifier) {
    // A leading brace settles how the text is read. "{...}" has to parse as an identifier and
    // otherwise raises here, without a second try as a programmatic identifier; text such as
    // "Kerbos.Crystal.1" goes on to the registry lookup below.
    if (!identifier.empty() && identifier.front() == '{') {
        if (const std::optional<GUID> guid = platform::com::ParseGuid(identifier)) return *guid;
        ThrowError("Malformed class identifier " + identifier, CO_E_CLASSSTRING);
    }
    CLSID clsid{};
    if (const HRESULT hr = platform::com::ClsidFromProgId(identifier, clsid); FAILED(hr)) {
        // The loader's own explanation is preferred. The plain sentence stands in when there is
        // none, so that the registration hint always follows some reason.
        std::string reason = platform::com::LastLoaderError();
        if (reason.empty()) reason = "The programmatic identifier " + identifier + " is not registered";
        ThrowError(reason + RegistryHint(), hr);
    }
    return clsid;
}

// Resolves the identifier, creates the object in this process and wraps it for Python. Both
// failure paths rely on ThrowError leaving by an exception, since the lines after them take
// success for granted.
std::shared_ptr<DispatchObject> Create(const std::string& identifier) {
    const CLSID clsid = ClassOf(identifier);
    ComPtr<IUnknown> object;
    // IUnknown is requested because every component object has it, so creation does not depend on
    // which other interfaces the class serves.
    const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.PutVoid());
    if (FAILED(hr)) {
        std::string reason = platform::com::LastLoaderError();
        if (reason.empty()) reason = platform::com::TakeErrorDescription(hr);
        // The hint is added for an unregistered class only; for other failures, such as a library
        // that does not load, registering would be the wrong advice.
        if (hr == REGDB_E_CLASSNOTREG) reason += RegistryHint();
        ThrowError(identifier + ": " + reason, hr);
    }
    // The class identifier stays with the object because the events interface of a class is found
    // by it (eventconnection.h).
    return std::make_shared<DispatchObject>(std::move(object), clsid);
}

// Compares the IUnknown pointers, so two wrappers of one component object are equal although they
// are different Python objects. A value of another type compares unequal instead of raising.
bool SameObject(const DispatchObject& a, py::handle b) {
    return py::isinstance<DispatchObject>(b) && a.Unknown() == b.cast<const DispatchObject&>().Unknown();
}

}  // namespace

PYBIND11_MODULE(_kerbos, m) {
    m.doc() = "Late binding to the kerbos component library through the component runtime";
    DefineError(m);

    // The holder has to be the shared_ptr that Create returns. Python calls __getattr__ only after
    // ordinary lookup has failed, so interface_name hides a component member of the same name,
    // while __setattr__ receives every assignment. No constructor is bound here or for the two
    // classes below, so scripts get instances only from the module's own functions and members.
    py::class_<DispatchObject, std::shared_ptr<DispatchObject>>(m, "Object",
                                                                "A component object; members are called by name")
        .def("__getattr__", &DispatchObject::GetAttribute, py::arg("name"))
        .def("__setattr__", &DispatchObject::SetAttribute, py::arg("name"), py::arg("value"))
        .def("__dir__", &DispatchObject::MemberNames)
        .def("__eq__", &SameObject)
        .def("__hash__",
             [](const DispatchObject& self) {
                 // Hashes the same pointer that __eq__ compares; equal wrappers must have equal
                 // hashes to work as dictionary keys.
                 return std::hash<const void*>()(static_cast<const void*>(self.Unknown()));
             })
        .def("__repr__",
             [](const DispatchObject& self) {
                 // Large enough for a 64-bit address: "0x", 16 digits and the terminator take 19
                 // characters.
                 char address[32];
                 std::snprintf(address, sizeof address, "%p", static_cast<const void*>(self.Unknown()));
                 return "<kerbos.Object " + self.InterfaceName() + " at " + address + ">";
             })
        .def_property_readonly("interface_name", &DispatchObject::InterfaceName,
                               "The type-library name of the interface that IDispatch serves");

    py::class_<BoundMember>(m, "Member", "A member of an object, to be called")
        .def("__call__", &BoundMember::operator())
        .def("__repr__", &BoundMember::Repr);

    // __enter__ hands back the very Python object it was called on, not a copy. __exit__ returns
    // None, so an exception raised inside the with block still propagates after the handler is
    // disconnected.
    py::class_<EventConnection>(m, "Connection", "An event handler connected to an object")
        .def("disconnect", &EventConnection::Disconnect, "Stops the events; a second call does nothing")
        .def_property_readonly("connected", &EventConnection::Connected)
        .def("__enter__", [](py::object self) { return self; })
        .def("__exit__", [](EventConnection& self, py::args) { self.Disconnect(); })
        .def("__repr__", &EventConnection::Repr);

    m.def("Dispatch", &Create, py::arg("identifier"),
          "Creates an object by programmatic identifier (\"Kerbos.Crystal.1\") or class identifier "
          "(\"{...}\")");
    // A script may drop the returned Connection: its class has no destructor that unadvises, so
    // the handler stays connected.
    m.def("connect", &Connect, py::arg("obj"), py::arg("event"), py::arg("handler"),
          "Calls handler with the arguments of each event of that name the object raises");

    // For the tests of the conversions: a value to a VARIANT (changed to vartype when given)
    // and back.
    m.def(
        "_round_trip",
        [](py::handle value, std::optional<VARTYPE> vartype) {
            // Without a vartype the value keeps the type that ToVariant chose, and a failed change
            // raises before anything is converted back.
            platform::com::Variant v = ToVariant(value);
            if (vartype)
                if (const HRESULT hr = v.ChangeType(*vartype); FAILED(hr))
                    ThrowError("Cannot change the value to type " + std::to_string(*vartype) + ": " +
                                   platform::com::HResultText(hr),
                               hr);
            return FromVariant(v);
        },
        py::arg("value"), py::arg("vartype") = py::none());

    // The class table of the library, as hosts know it from the interface headers.
    py::list classes;
    // The third entry is built in the form that registration writes, so the name "Crystal" gives
    // "Kerbos.Crystal.1".
    for (const kerbos::ClassIdentity& c : kerbos::kClassTable)
        classes.append(py::make_tuple(c.name, platform::com::GuidToString(c.clsid),
                                      std::string("Kerbos.") + c.name + ".1", c.defaultInterface, c.eventInterface));
    m.attr("_class_table") = classes;

    // Result codes a script may want to compare with Error.hresult.
    const std::pair<const char*, HRESULT> codes[] = {
        {"E_FAIL", E_FAIL},
        {"E_INVALIDARG", E_INVALIDARG},
        {"E_NOINTERFACE", E_NOINTERFACE},
        {"E_NOTIMPL", E_NOTIMPL},
        {"CLASS_E_CLASSNOTAVAILABLE", CLASS_E_CLASSNOTAVAILABLE},
        {"REGDB_E_CLASSNOTREG", REGDB_E_CLASSNOTREG},
        {"CO_E_CLASSSTRING", CO_E_CLASSSTRING},
        {"DISP_E_EXCEPTION", DISP_E_EXCEPTION},
        {"DISP_E_TYPEMISMATCH", DISP_E_TYPEMISMATCH},
        {"DISP_E_BADPARAMCOUNT", DISP_E_BADPARAMCOUNT},
        {"DISP_E_UNKNOWNNAME", DISP_E_UNKNOWNNAME},
        {"DISP_E_OVERFLOW", DISP_E_OVERFLOW},
    };
    for (const auto& [name, code] : codes) m.attr(name) = code;
}
