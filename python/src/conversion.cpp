/*
 * Turns Python objects into VARIANTs and VARIANTs into Python objects. Going in, ToVariant tests
 * the type step by step, sends integers through a range check and hands arrays to a dtype switch
 * that ends in a block copy into a new SAFEARRAY. Coming back, FromVariant strips by-reference
 * layers, then switches on the type tag, copying arrays into new NumPy arrays and wrapping
 * interface pointers in a DispatchObject. Both directions create or inspect Python objects, so the
 * caller must hold the interpreter lock.
 */
#include "conversion.h"

#include <pybind11/numpy.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "dispatchobject.h"
#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"

namespace py = pybind11;
using platform::com::ComPtr;
using platform::com::Variant;

namespace kerbos::python {
namespace {

// Casts the source to a contiguous column-ordered array of Element, then copies it in one block.
// The VARTYPE must describe elements of exactly the size and layout of Element, because the copy
// checks neither. The caller has already limited the array to one or two dimensions, which is what
// bounds has room for.
template <class Element>
Variant MakeArray(VARTYPE type, const py::array& source) {
    // Column order: the runtime's two-dimensional arrays vary their first index fastest.
    const auto data = py::array_t<Element, py::array::f_style | py::array::forcecast>::ensure(source);
    if (!data) throw py::error_already_set();
    std::uint32_t dims = static_cast<std::uint32_t>(data.ndim());
    SAFEARRAYBOUND bounds[2] = {};
    for (std::uint32_t d = 0; d < dims; ++d) {
        if (data.shape(d) > std::numeric_limits<std::uint32_t>::max())
            throw py::value_error("an array of more than 2^32 - 1 elements per dimension cannot be passed");
        bounds[d] = SAFEARRAYBOUND{static_cast<std::uint32_t>(data.shape(d)), 0};
    }
    SAFEARRAY* array = SafeArrayCreate(type, dims, bounds);
    if (!array && dims > 1) {
        // Tell a runtime that holds fewer dimensions from a failed allocation.
        SAFEARRAY* probe = SafeArrayCreate(type, 1, bounds);
        SafeArrayDestroy(probe);
        if (probe)
            throw py::value_error("the component runtime does not hold arrays of " + std::to_string(dims) +
                                  " dimensions");
    }
    if (!array) throw std::bad_alloc();
    // A dimension of length 0 leaves nothing to copy, but the result is still an array with its
    // bounds, not an empty variant.
    if (data.size() > 0) {
        void* target = nullptr;
        SafeArrayAccessData(array, &target);
        std::memcpy(target, data.data(), static_cast<std::size_t>(data.size()) * sizeof(Element));
        SafeArrayUnaccessData(array);
    }
    Variant v;
    v.vt = VT_ARRAY | type;
    v.parray = array;
    return v;
}

Variant ArrayToVariant(const py::array& source) {
    if (source.ndim() < 1 || source.ndim() > 2)
        throw py::type_error("only one- and two-dimensional arrays convert to variant arrays, not " +
                             std::to_string(source.ndim()) + "-dimensional ones");
    const py::dtype type = source.dtype();
    switch (type.kind()) {
        // Other floating widths are cast to double on the way, so a float32 array also arrives as
        // VT_R8.
        case 'f': return MakeArray<double>(VT_R8, source);
        case 'b': {
            // VARIANT_BOOL elements: -1 for true.
            const auto flags = py::array_t<bool, py::array::c_style | py::array::forcecast>::ensure(source);
            py::array_t<VARIANT_BOOL> converted(std::vector<py::ssize_t>(flags.shape(), flags.shape() + flags.ndim()));
            // Both arrays are in row order, so one flat index walks them together; MakeArray
            // changes to column order afterwards.
            for (py::ssize_t k = 0; k < flags.size(); ++k)
                converted.mutable_data()[k] = flags.data()[k] ? VARIANT_TRUE : VARIANT_FALSE;
            return MakeArray<VARIANT_BOOL>(VT_BOOL, converted);
        }
        case 'i':
        case 'u': {
            // int16 and uint32 have element types that hold their whole range, so they skip the
            // range check below.
            if (type.kind() == 'i' && type.itemsize() == 2) return MakeArray<std::int16_t>(VT_I2, source);
            if (type.kind() == 'u' && type.itemsize() == 4) return MakeArray<std::uint32_t>(VT_UI4, source);
            const auto wide = py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>::ensure(source);
            for (py::ssize_t k = 0; k < wide.size(); ++k)
                if (wide.data()[k] < std::numeric_limits<std::int32_t>::min() ||
                    wide.data()[k] > std::numeric_limits<std::int32_t>::max())
                    throw py::value_error("the integer " + std::to_string(wide.data()[k]) +
                                          " of an array does not fit a 32-bit element");
            return MakeArray<std::int32_t>(VT_I4, source);
        }
        default:
            throw py::type_error("only arrays of numbers or booleans convert to variant arrays, not dtype " +
                                 py::repr(type).cast<std::string>());
    }
}

// Tries signed 32 bits first, then unsigned: 2147483647 becomes an int32, 2147483648 to 4294967295
// become uint32, and -2147483649 or 4294967296 are refused.
Variant IntegerToVariant(py::handle value) {
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    // -1 is a legal value as well as the error mark, so the pending exception decides. An int
    // beyond 64 bits sets overflow without raising and ends at the throw below.
    if (n == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (overflow == 0 && n >= std::numeric_limits<std::int32_t>::min() && n <= std::numeric_limits<std::int32_t>::max())
        return Variant(static_cast<std::int32_t>(n));
    if (overflow == 0 && n > 0 && n <= std::numeric_limits<std::uint32_t>::max())
        return Variant(static_cast<std::uint32_t>(n));
    throw py::value_error("the integer " + py::repr(value).cast<std::string>() +
                          " is out of the range of automation integers (32 bits)");
}

// Copies the elements into a new NumPy array, which therefore does not depend on the SAFEARRAY
// afterwards. Element must match the array's VARTYPE; ArrayFromVariant picks it.
template <class Element>
py::array ReadArray(SAFEARRAY* array) {
    const std::uint32_t dims = SafeArrayGetDim(array);
    std::vector<py::ssize_t> shape;
    for (std::uint32_t d = 1; d <= dims; ++d) {
        std::int32_t lower = 0, upper = -1;
        SafeArrayGetLBound(array, d, &lower);
        SafeArrayGetUBound(array, d, &upper);
        // Both bounds are inclusive: 1 to 5 gives 5 elements, 0 to -1 gives none. The 64-bit
        // arithmetic keeps the extent of very wide bounds from overflowing.
        shape.push_back(static_cast<py::ssize_t>(std::int64_t{upper} - lower + 1));
    }
    py::array_t<Element, py::array::f_style> result(shape);
    if (result.size() > 0) {
        void* source = nullptr;
        if (FAILED(SafeArrayAccessData(array, &source))) throw py::value_error("cannot read a variant array");
        std::memcpy(result.mutable_data(), source, static_cast<std::size_t>(result.size()) * sizeof(Element));
        SafeArrayUnaccessData(array);
    }
    return result;
}

py::object ArrayFromVariant(SAFEARRAY* array) {
    if (!array) return py::none();
    VARTYPE type = VT_EMPTY;
    SafeArrayGetVartype(array, &type);
    switch (type) {
        case VT_R8: return ReadArray<double>(array);
        case VT_I4: return ReadArray<std::int32_t>(array);
        case VT_I2: return ReadArray<std::int16_t>(array);
        case VT_UI4: return ReadArray<std::uint32_t>(array);
        case VT_BOOL: {
            // The elements are 16-bit integers with -1 for true; comparing them with 0 gives a
            // NumPy array of real booleans.
            const py::array_t<VARIANT_BOOL> raw = ReadArray<VARIANT_BOOL>(array);
            return raw.attr("__ne__")(0);
        }
        default:
            throw py::type_error("a variant array of element type " + std::to_string(type) + " has no Python form");
    }
}

}  // namespace

Variant ToVariant(py::handle value) {
    if (value.is_none()) return Variant();
    // Python's bool is a subclass of int, so this test has to come before the integer one, or True
    // would travel as the number 1.
    if (PyBool_Check(value.ptr())) return Variant(value.ptr() == Py_True);
    if (PyLong_Check(value.ptr())) return IntegerToVariant(value);
    if (PyFloat_Check(value.ptr())) return Variant(PyFloat_AsDouble(value.ptr()));
    if (PyUnicode_Check(value.ptr())) return Variant(value.cast<std::string>());
    if (py::isinstance<DispatchObject>(value)) {
        const DispatchObject& object = value.cast<const DispatchObject&>();
        Variant v;
        // Dispatch() and Unknown() only lend their pointers, so the variant is given a reference
        // of its own.
        if (IDispatch* dispatch = object.Dispatch()) {
            v.vt = VT_DISPATCH, v.pdispVal = dispatch;
            dispatch->AddRef();
        } else {
            v.vt = VT_UNKNOWN, v.punkVal = object.Unknown();
            v.punkVal->AddRef();
        }
        return v;
    }
    if (py::isinstance<py::array>(value)) {
        const py::array array = py::reinterpret_borrow<py::array>(value);
        // A zero-dimensional array is a scalar; item() yields the plain Python value, which then
        // takes the scalar branches above.
        if (array.ndim() == 0) return ToVariant(array.attr("item")());
        return ArrayToVariant(array);
    }
    if (PyList_Check(value.ptr()) || PyTuple_Check(value.ptr())) {
        // NumPy settles on one dtype for the whole sequence: [1, 2.5] becomes float64 and so
        // VT_R8, while a list of strings is refused by the dtype switch.
        const py::array array = py::array::ensure(value);
        if (!array) throw py::error_already_set();
        return ArrayToVariant(array);
    }
    // NumPy scalars and other numbers.
    if (py::isinstance(value, py::module_::import("numpy").attr("bool_"))) return Variant(value.cast<bool>());
    // Integer scalars such as numpy.int64 are not Python ints but offer __index__, so they get the
    // same range check instead of turning into doubles.
    if (PyIndex_Check(value.ptr()))
        return IntegerToVariant(py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr())));
    if (PyNumber_Check(value.ptr()) && !PyComplex_Check(value.ptr())) {
        // Numbers such as numpy.float32 or Decimal are read through __float__. As above, -1.0 may
        // be a value or an error.
        const double d = PyFloat_AsDouble(value.ptr());
        if (d == -1.0 && PyErr_Occurred()) throw py::error_already_set();
        return Variant(d);
    }
    throw py::type_error("a value of type " + py::str(value.get_type().attr("__name__")).cast<std::string>() +
                         " does not convert to an automation value");
}

py::object FromVariant(const VARIANT& value) {
    // Invoke passes Out arguments in this form. The variant behind the pointer can hold an array
    // or another reference, so it goes through the whole function again.
    if (value.vt == (VT_BYREF | VT_VARIANT)) return value.pvarVal ? FromVariant(*value.pvarVal) : py::none();
    Variant direct;
    // Copies the value and resolves the remaining by-reference types, so the cases below need to
    // handle plain values only.
    if (FAILED(VariantCopyInd(&direct, &value))) throw py::type_error("an automation value of unknown type");
    if (direct.vt & VT_ARRAY) return ArrayFromVariant(direct.parray);
    switch (direct.vt) {
        case VT_EMPTY:
        case VT_NULL: return py::none();
        case VT_I2: return py::int_(direct.iVal);
        case VT_I4: return py::int_(direct.lVal);
        case VT_UI4: return py::int_(direct.ulVal);
        case VT_ERROR: return py::int_(direct.scode);
        case VT_R8: return py::float_(direct.dblVal);
        case VT_BOOL: return py::bool_(direct.boolVal != VARIANT_FALSE);
        case VT_BSTR: return py::str(platform::com::Utf8FromBstr(direct.bstrVal));
        case VT_UNKNOWN:
        case VT_DISPATCH:
            if (!direct.punkVal) return py::none();
            // The two pointers share storage in the union and IDispatch derives from IUnknown, so
            // punkVal serves both types; DispatchObject asks for IDispatch itself.
            return py::cast(std::make_shared<DispatchObject>(ComPtr<IUnknown>(direct.punkVal)));
        default:
            throw py::type_error("an automation value of type " + std::to_string(direct.vt) + " has no Python form");
    }
}

}  // namespace kerbos::python
