// Automation values to and from Python.
//
//   Python                          VARIANT
//   None                            VT_EMPTY (and VT_NULL back to None)
//   bool                            VT_BOOL
//   int                             VT_I4, or VT_UI4 above 2^31 - 1 (VT_I2, VT_I4, VT_UI4 back)
//   float                           VT_R8
//   str                             VT_BSTR (UTF-8 <-> UTF-16)
//   kerbos.Object                   VT_DISPATCH, or VT_UNKNOWN for an object without IDispatch
//   NumPy array, list, tuple        VT_ARRAY | element type, one or two dimensions
//
// Arrays come back as NumPy arrays of the element type (float64, int32, int16, uint32, bool).
// Arrays going in take their element type from the NumPy dtype: floating point -> VT_R8, bool
// -> VT_BOOL, int16 -> VT_I2, uint32 -> VT_UI4, any other integer -> VT_I4 (values outside its
// range are refused). Lists and tuples are read as NumPy would read them. Element [i, j] of
// an m x n array is element (i, j) of a SAFEARRAY whose first dimension has m elements; lower
// bounds are 0 going in and dropped coming back.
//
// Values that do not convert raise TypeError (or OverflowError for numbers out of range).
#ifndef PYTHON_SRC_CONVERSION_H
#define PYTHON_SRC_CONVERSION_H

#include <pybind11/pybind11.h>

#include "platform/com/variant.h"

namespace kerbos::python {

platform::com::Variant ToVariant(pybind11::handle value);

// By-reference variants are read through.
pybind11::object FromVariant(const VARIANT& value);

}  // namespace kerbos::python

#endif
