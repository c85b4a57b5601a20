#include "error.h"

#include <pybind11/eval.h>

namespace py = pybind11;

namespace kerbos::python {
namespace {

// Set at import; the module (and so the class) lives as long as the interpreter.
PyObject* g_errorType = nullptr;

// The kept exception of an event handler; raw references, so that nothing runs at thread exit.
struct CallbackError {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
};
thread_local CallbackError t_callbackError;

}  // namespace

void DefineError(py::module_& module) {
    // A Python class, so that it behaves like any exception class (pickling, subclassing,
    // attributes) without hand-written type slots.
    py::exec(R"py(
class Error(Exception):
    """A failed call into the kerbos library: `hresult` is the result code, `message` the
    library's description of the failure."""

    def __init__(self, message, hresult):
        super().__init__(message, hresult)
        self.message = message
        self.hresult = hresult

    def __str__(self):
        return "%s (0x%08X)" % (self.message, self.hresult & 0xFFFFFFFF)

Error.__module__ = "kerbos"
)py",
             module.attr("__dict__"));
    g_errorType = module.attr("Error").ptr();
    Py_INCREF(g_errorType);
}

void ThrowError(const std::string& message, HRESULT hr) {
    PyObject* error = PyObject_CallFunction(g_errorType, "si", message.c_str(), static_cast<int>(hr));
    if (error) {
        PyErr_SetObject(g_errorType, error);
        Py_DECREF(error);
    }
    throw py::error_already_set();
}

void KeepCallbackError(py::error_already_set& error) {
    if (t_callbackError.type) return;
    error.restore();
    PyErr_Fetch(&t_callbackError.type, &t_callbackError.value, &t_callbackError.traceback);
}

void RaiseCallbackError() {
    if (!t_callbackError.type) return;
    PyErr_Restore(t_callbackError.type, t_callbackError.value, t_callbackError.traceback);
    t_callbackError = CallbackError{};
    throw py::error_already_set();
}

}  // namespace kerbos::python
