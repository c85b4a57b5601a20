// Failures of the component runtime as Python exceptions.
//
// kerbos.Error carries the result code (`hresult`, a signed 32-bit HRESULT as the runtime
// returns it) and the message (`message`): the library's own description from the call's
// exception information or error object when it left one, otherwise the runtime's text of the
// code. str(error) is the message followed by the code in hexadecimal.
#ifndef PYTHON_SRC_ERROR_H
#define PYTHON_SRC_ERROR_H

#include <pybind11/pybind11.h>

#include <string>

#include "platform/com/types.h"

namespace kerbos::python {

// Defines kerbos.Error in the module (once, at import).
void DefineError(pybind11::module_& module);

// Throws kerbos.Error with this message and code (as pybind11::error_already_set).
[[noreturn]] void ThrowError(const std::string& message, HRESULT hr);

// An exception raised by a Python event handler cannot travel back through the object that
// fired the event; it is kept (the first one on this thread) and raised again when the call
// into the library that fired it returns. Both need the interpreter lock.
void KeepCallbackError(pybind11::error_already_set& error);
void RaiseCallbackError();

}  // namespace kerbos::python

#endif
