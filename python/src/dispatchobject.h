// A component object seen from Python: members are called by name through IDispatch, with
// the object's type information telling which parameters go in and which come out.
//
//   object.Title                 a property without parameters is read at once
//   object.Title = "Quartz"      and written by assignment
//   object.GetCell2(1)           methods (and properties with parameters) are called
//   object.GetCoords("Si1")      -> (x, y, z): Out parameters are not passed; the results come
//                                back in declaration order, the Retval first. One result comes
//                                back alone, none as None.
// In arguments may also be given by parameter name (object.SetCell(a=4.9, ...)). Member
// names are matched without regard to case, as GetIDsOfNames matches them.
#ifndef PYTHON_SRC_DISPATCHOBJECT_H
#define PYTHON_SRC_DISPATCHOBJECT_H

#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/typelib.h"

namespace kerbos::python {

class DispatchObject {
public:
    explicit DispatchObject(platform::com::ComPtr<IUnknown> object, std::optional<CLSID> clsid = std::nullopt);

    IUnknown* Unknown() const { return m_unknown.Get(); }
    // Null when the object answers no IDispatch.
    IDispatch* Dispatch() const { return m_dispatch.Get(); }
    // The description of the interface IDispatch serves; null when the object gives none.
    const platform::com::InterfaceInfo* Info() const { return m_info; }
    // The class the object was created as, when it was created by class or programmatic identifier.
    const std::optional<CLSID>& Clsid() const { return m_clsid; }
    std::string InterfaceName() const;

    // A property's value or a callable member (AttributeError when there is no such member).
    pybind11::object GetAttribute(const std::string& name);
    void SetAttribute(const std::string& name, pybind11::handle value);
    pybind11::object Call(const std::string& name, const pybind11::args& args, const pybind11::kwargs& kwargs);
    std::vector<std::string> MemberNames() const;

private:
    const platform::com::MethodInfo* Find(const std::string& name, platform::com::InvokeKind kind) const;
    DISPID IdOfName(const std::string& name) const;
    pybind11::object Invoke(const std::string& name, DISPID id, std::uint16_t flags,
                            const platform::com::MethodInfo* member, const pybind11::args& args,
                            const pybind11::kwargs& kwargs);

    platform::com::ComPtr<IUnknown> m_unknown;
    platform::com::ComPtr<IDispatch> m_dispatch;
    platform::com::ComPtr<ITypeInfo> m_typeInfo;  // keeps the description (and its library) alive
    const platform::com::InterfaceInfo* m_info = nullptr;
    std::optional<CLSID> m_clsid;
};

// A member taken from an object, to be called: object.GetCell2 is a BoundMember.
class BoundMember {
public:
    BoundMember(pybind11::object owner, std::string name) : m_owner(std::move(owner)), m_name(std::move(name)) {}
    pybind11::object operator()(const pybind11::args& args, const pybind11::kwargs& kwargs);
    std::string Repr() const;

private:
    pybind11::object m_owner;
    std::string m_name;
};

}  // namespace kerbos::python

#endif
