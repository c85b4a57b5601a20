/*
 * Lets Python read, assign and call the members of a component object by name through IDispatch.
 * The constructor fetches the object's interfaces and, where offered, its type information.
 * GetAttribute, SetAttribute and Call each resolve the name to a DISPID, look up the matching
 * member description and pass both to Invoke. Invoke binds the Python arguments to parameters,
 * makes the call and gathers the results, or raises the failure as a Python exception. With no
 * description it falls back to positional arguments and a single result.
 */
#include "dispatchobject.h"

#include <utility>

#include "conversion.h"
#include "error.h"
#include "names.h"
#include "platform/com/bstr.h"
#include "platform/com/errorinfo.h"
#include "platform/com/variant.h"

namespace py = pybind11;
using platform::com::ComPtr;
using platform::com::InvokeKind;
using platform::com::MethodInfo;
using platform::com::ParamDirection;
using platform::com::ParamInfo;
using platform::com::Variant;

namespace kerbos::python {
namespace {

// Out and Retval parameters are not supplied by the caller, so this is the number of arguments
// Python may pass.
std::size_t CountIn(const MethodInfo& member) {
    std::size_t n = 0;
    for (const ParamInfo& p : member.params) n += p.direction == ParamDirection::In;
    return n;
}

// The message of a failed Invoke: the member's own description for DISP_E_EXCEPTION, the
// argument at fault for a conversion failure.
[[noreturn]] void ThrowInvokeFailure(HRESULT hr, EXCEPINFO& exception, unsigned int argErr, const std::string& name,
                                     const std::vector<std::string>& passedNames) {
    if (hr == DISP_E_EXCEPTION) {
        // A zero code would read as success in the exception, so E_FAIL takes its place.
        const HRESULT code = exception.scode != 0 ? exception.scode : E_FAIL;
        // The text has to be copied out before the structure that holds it is cleared.
        std::string message = platform::com::Utf8FromBstr(exception.bstrDescription);
        platform::com::ClearExcepInfo(&exception);
        if (message.empty()) message = platform::com::HResultText(code);
        ThrowError(message, code);
    }
    platform::com::ClearExcepInfo(&exception);
    std::string message = platform::com::TakeErrorDescription(hr);
    // With arguments a, b and c, argErr 0 means c and argErr 2 means a (3 - 1 - 2 = 0). An index
    // outside the list gets the message without a parameter name.
    if ((hr == DISP_E_TYPEMISMATCH || hr == DISP_E_OVERFLOW) && argErr < passedNames.size()) {
        // argErr counts from the end (the arguments travel reversed).
        const std::string& parameter = passedNames[passedNames.size() - 1 - argErr];
        message = name + ": argument " + parameter + ": " + message;
    } else {
        message = name + ": " + message;
    }
    ThrowError(message, hr);
}

}  // namespace

DispatchObject::DispatchObject(ComPtr<IUnknown> object, std::optional<CLSID> clsid)
    : m_unknown(std::move(object)), m_clsid(clsid) {
    // COM requires one object to answer IID_IUnknown with the same pointer each time, so keeping
    // that pointer gives the object a stable identity. If the query fails, the pointer passed in
    // stays.
    ComPtr<IUnknown> identity;
    if (m_unknown && SUCCEEDED(m_unknown->QueryInterface(IID_IUnknown, identity.PutVoid())) && identity)
        m_unknown = identity;
    // An object without IDispatch is still usable as a value to pass on; its m_info stays null and
    // IdOfName finds no members.
    if (!m_unknown || FAILED(m_unknown->QueryInterface(IID_IDispatch, m_dispatch.PutVoid()))) return;
    unsigned int count = 0;
    if (SUCCEEDED(m_dispatch->GetTypeInfoCount(&count)) && count > 0 &&
        SUCCEEDED(m_dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, m_typeInfo.Put())) && m_typeInfo) {
        if (FAILED(m_typeInfo->GetInterfaceInfo(&m_info))) m_info = nullptr;
    }
}

std::string DispatchObject::InterfaceName() const {
    if (m_info) return m_info->name;
    return m_dispatch ? "IDispatch" : "IUnknown";
}

// The kind is part of the match because reading and assigning a property are separate entries that
// share a name. The result points into m_info and must not outlive it.
const MethodInfo* DispatchObject::Find(const std::string& name, InvokeKind kind) const {
    if (!m_info) return nullptr;
    for (const MethodInfo& m : m_info->methods)
        if (m.kind == kind && EqualNoCase(m.name, name)) return &m;
    return nullptr;
}

DISPID DispatchObject::IdOfName(const std::string& name) const {
    if (!m_dispatch) return DISPID_UNKNOWN;
    // GetIDsOfNames takes pointers to writable text, so the converted name is kept in a local that
    // lasts through the call.
    std::u16string wide = platform::com::Utf8ToUtf16(name);
    LPOLESTR names[] = {wide.data()};
    DISPID id = DISPID_UNKNOWN;
    if (FAILED(m_dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) return DISPID_UNKNOWN;
    return id;
}

std::vector<std::string> DispatchObject::MemberNames() const {
    std::vector<std::string> names;
    if (!m_info) return names;
    for (const MethodInfo& m : m_info->methods)
        if (names.empty() || names.back() != m.name) names.push_back(m.name);
    return names;
}

py::object DispatchObject::GetAttribute(const std::string& name) {
    const DISPID id = IdOfName(name);
    if (id == DISPID_UNKNOWN) throw py::attribute_error(InterfaceName() + " has no member " + name);
    const MethodInfo* getter = Find(name, InvokeKind::PropertyGet);
    // Reads at once only if the getter needs no argument and no method shares the name; otherwise
    // the caller gets something to call, and Call decides what it means.
    if (getter && CountIn(*getter) == 0 && !Find(name, InvokeKind::Method))
        return Invoke(getter->name, id, DISPATCH_PROPERTYGET, getter, py::args(), py::kwargs());
    // The bound member holds the Python object that wraps this one, so the owner stays alive even
    // if the script keeps just the member.
    return py::cast(BoundMember(py::cast(this), name));
}

void DispatchObject::SetAttribute(const std::string& name, py::handle value) {
    const DISPID id = IdOfName(name);
    if (id == DISPID_UNKNOWN) throw py::attribute_error(InterfaceName() + " has no member " + name);
    const MethodInfo* setter = Find(name, InvokeKind::PropertyPut);
    // Without type information there is nothing to check against, so the object itself accepts or
    // refuses the assignment.
    if (m_info && !setter) throw py::attribute_error(InterfaceName() + "." + name + " cannot be assigned");
    py::tuple arguments = py::make_tuple(value);
    // A single value is passed, so a setter that has a further In parameter ends in the
    // missing-argument error of Invoke.
    Invoke(setter ? setter->name : name, id, DISPATCH_PROPERTYPUT, setter, py::args(arguments), py::kwargs());
}

py::object DispatchObject::Call(const std::string& name, const py::args& args, const py::kwargs& kwargs) {
    const DISPID id = IdOfName(name);
    if (id == DISPID_UNKNOWN) throw py::attribute_error(InterfaceName() + " has no member " + name);
    // A method takes precedence over a getter of the same name, in line with the test in
    // GetAttribute.
    if (const MethodInfo* method = Find(name, InvokeKind::Method))
        return Invoke(method->name, id, DISPATCH_METHOD, method, args, kwargs);
    if (const MethodInfo* getter = Find(name, InvokeKind::PropertyGet))
        return Invoke(getter->name, id, DISPATCH_PROPERTYGET, getter, args, kwargs);
    // Without type information every argument goes in and the result is all that comes out.
    return Invoke(name, id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, nullptr, args, kwargs);
}

// Works in three stages: bind arguments to slots, lay the slots out for IDispatch, then collect
// the results. m_dispatch must not be null; the callers ensure this, since IdOfName reports
// DISPID_UNKNOWN without it and they raise before coming here.
py::object DispatchObject::Invoke(const std::string& name, DISPID id, std::uint16_t flags, const MethodInfo* member,
                                  const py::args& args, const py::kwargs& kwargs) {
    // One slot per parameter that travels in DISPPARAMS, in declaration order.
    struct Slot {
        std::string name;
        bool out = false;
        Variant value;  // the In value, or the storage an Out value is written to
    };
    std::vector<Slot> slots;
    bool hasRetval = false;
    if (member) {
        std::size_t nextPositional = 0;
        std::size_t usedKeywords = 0;
        const std::size_t inCount = CountIn(*member);
        if (args.size() > inCount)
            throw py::type_error(name + "() takes " + std::to_string(inCount) + " argument(s) (" +
                                 std::to_string(args.size()) + " given)");
        for (const ParamInfo& p : member->params) {
            // The Retval does not travel among the arguments; it comes back through the result
            // pointer of the call.
            if (p.direction == ParamDirection::Retval) {
                hasRetval = true;
                continue;
            }
            Slot slot{p.name, p.direction == ParamDirection::Out, Variant()};
            if (!slot.out) {
                py::handle given;
                if (nextPositional < args.size()) given = args[nextPositional++];
                for (const auto& [key, value] : kwargs) {
                    if (!EqualNoCase(py::str(key).cast<std::string>(), p.name)) continue;
                    // Reached when a positional argument already filled the parameter, or when two
                    // keywords differ only in case, such as a=1 and A=2.
                    if (given) throw py::type_error(name + "() got several values for argument " + p.name);
                    given = value;
                    ++usedKeywords;
                }
                if (!given) throw py::type_error(name + "() is missing its argument " + p.name);
                // A conversion failure names the member and the parameter.
                const std::string where = name + "(): argument " + p.name + ": ";
                // ToVariant can fail with pybind11's own exception types or with an error raised
                // by Python. Type and value errors keep their kind and gain the prefix; anything
                // else passes through unchanged.
                try {
                    slot.value = ToVariant(given);
                } catch (const py::type_error& e) {
                    throw py::type_error(where + e.what());
                } catch (const py::value_error& e) {
                    throw py::value_error(where + e.what());
                } catch (py::error_already_set& e) {
                    if (e.matches(PyExc_TypeError))
                        throw py::type_error(where + py::str(e.value()).cast<std::string>());
                    if (e.matches(PyExc_ValueError))
                        throw py::value_error(where + py::str(e.value()).cast<std::string>());
                    throw;
                }
            }
            slots.push_back(std::move(slot));
        }
        // Each keyword that met an In parameter was counted, so a shortfall means an unknown name.
        // The name of an Out parameter counts as unknown too.
        if (usedKeywords != kwargs.size()) throw py::type_error(name + "() got an argument of a name it does not have");
    } else {
        if (!kwargs.empty()) throw py::type_error(name + "(): arguments by name need type information");
        // There are no parameter names here, so the first argument is called #1 in error messages.
        for (std::size_t k = 0; k < args.size(); ++k)
            slots.push_back(Slot{"#" + std::to_string(k + 1), false, ToVariant(args[k])});
        // An assignment yields no value; other untyped calls ask for a result.
        hasRetval = !(flags & DISPATCH_PROPERTYPUT);
    }

    // DISPPARAMS holds the arguments last first; the VARIANTs there are views, owned by slots.
    std::vector<VARIANT> passed(slots.size());
    std::vector<std::string> passedNames;
    // With slots a, b and c, a lands at index 2 and c at index 0. passedNames stays in declaration
    // order, which ThrowInvokeFailure relies on.
    for (std::size_t k = 0; k < slots.size(); ++k) {
        VARIANT& target = passed[slots.size() - 1 - k];
        if (slots[k].out) {
            VariantInit(&target);
            target.vt = VT_BYREF | VT_VARIANT;
            // The object writes through this address, so slots must not grow or shrink before the
            // outputs are read.
            target.pvarVal = &slots[k].value;
        } else {
            target = slots[k].value;
        }
        passedNames.push_back(slots[k].name);
    }
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{passed.empty() ? nullptr : passed.data(), nullptr, static_cast<unsigned int>(passed.size()), 0};
    // IDispatch expects the new value of a property to be marked with this named DISPID. Named
    // arguments come first in the array, and the reversal has put the last parameter, the value,
    // there.
    if (flags & DISPATCH_PROPERTYPUT) params.rgdispidNamedArgs = &putId, params.cNamedArgs = 1;
    Variant result;
    EXCEPINFO exception{};
    unsigned int argErr = 0;
    const HRESULT hr = m_dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                          hasRetval ? result.Receive() : nullptr, &exception, &argErr);
    // Comes before the check of hr: a failing event handler can make the call itself fail, and the
    // handler's own exception says more than the resulting code. It is raised even if the call
    // succeeded.
    RaiseCallbackError();
    if (FAILED(hr)) ThrowInvokeFailure(hr, exception, argErr, InterfaceName() + "." + name, passedNames);
    platform::com::ClearExcepInfo(&exception);

    std::vector<py::object> outputs;
    if (hasRetval) outputs.push_back(FromVariant(result));
    // Slots are still in declaration order here, so the Out values follow the Retval in that
    // order.
    for (Slot& slot : slots)
        if (slot.out) outputs.push_back(FromVariant(slot.value));
    if (outputs.empty()) return py::none();
    if (outputs.size() == 1) return outputs.front();
    py::tuple tuple(outputs.size());
    for (std::size_t k = 0; k < outputs.size(); ++k) tuple[k] = outputs[k];
    return tuple;
}

py::object BoundMember::operator()(const py::args& args, const py::kwargs& kwargs) {
    // Just the name was stored, so the member is looked up again at each call.
    return m_owner.cast<DispatchObject&>().Call(m_name, args, kwargs);
}

std::string BoundMember::Repr() const {
    return "<kerbos member " + m_owner.cast<const DispatchObject&>().InterfaceName() + "." + m_name + ">";
}

}  // namespace kerbos::python
