#include "platform/com/types.h"

#include <cstdio>

namespace platform::com {

std::string HResultText(HRESULT hr) {
    struct Entry {
        HRESULT code;
        const char* text;
    };
    // Connection-point and self-registration codes share numbers; the connection-point
    // meaning is the one this platform returns.
    static constexpr Entry kTexts[] = {
        {S_OK, "The operation completed successfully"},
        {S_FALSE, "The operation completed with a negative answer"},
        {E_NOTIMPL, "Not implemented"},
        {E_NOINTERFACE, "No such interface supported"},
        {E_POINTER, "Invalid pointer"},
        {E_ABORT, "Operation aborted"},
        {E_FAIL, "Unspecified error"},
        {E_UNEXPECTED, "Catastrophic failure"},
        {E_ACCESSDENIED, "Access is denied"},
        {E_HANDLE, "The handle is invalid"},
        {E_OUTOFMEMORY, "Not enough memory"},
        {E_INVALIDARG, "The parameter is incorrect"},
        {CLASS_E_NOAGGREGATION, "Class does not support aggregation"},
        {CLASS_E_CLASSNOTAVAILABLE, "The class factory cannot supply the requested class"},
        {REGDB_E_READREGDB, "Could not read key from registry"},
        {REGDB_E_WRITEREGDB, "Could not write key to registry"},
        {REGDB_E_CLASSNOTREG, "Class not registered"},
        {CO_E_NOTINITIALIZED, "The component runtime has not been initialised"},
        {CO_E_CLASSSTRING, "Invalid class string"},
        {CO_E_DLLNOTFOUND, "The server library could not be loaded"},
        {CO_E_ERRORINDLL, "The server library has an error"},
        {CONNECT_E_NOCONNECTION, "There is no such connection"},
        {CONNECT_E_ADVISELIMIT, "The connection limit has been reached"},
        {CONNECT_E_CANNOTCONNECT, "The sink does not support the event interface"},
        {DISP_E_UNKNOWNINTERFACE, "Unknown interface"},
        {DISP_E_MEMBERNOTFOUND, "Member not found"},
        {DISP_E_PARAMNOTFOUND, "Parameter not found"},
        {DISP_E_TYPEMISMATCH, "Type mismatch"},
        {DISP_E_UNKNOWNNAME, "Unknown name"},
        {DISP_E_NONAMEDARGS, "No named arguments"},
        {DISP_E_BADVARTYPE, "Bad variable type"},
        {DISP_E_EXCEPTION, "Exception occurred"},
        {DISP_E_OVERFLOW, "Out of present range"},
        {DISP_E_BADINDEX, "Invalid index"},
        {DISP_E_ARRAYISLOCKED, "Memory is locked"},
        {DISP_E_BADPARAMCOUNT, "Invalid number of parameters"},
        {DISP_E_PARAMNOTOPTIONAL, "Parameter not optional"},
    };
    for (const Entry& e : kTexts)
        if (e.code == hr) return e.text;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "Error 0x%08X", static_cast<unsigned>(hr));
    return buffer;
}

}  // namespace platform::com
