"""Python client of the kerbos crystallographic component library.

Objects are created by programmatic or class identifier and driven by name through the
component runtime's late binding, exactly as any other host of the library drives them::

    import kerbos
    crystal = kerbos.Dispatch("Kerbos.Crystal.1")
    crystal.Import("quartz.cif")
    a, b, c, alpha, beta, gamma = crystal.GetCell(1)

The library must be registered (``kerbos register``) in the registry the runtime reads: the
folder named by KERBOS_REGISTRY_DIR, or the user's own.
"""

from collections import namedtuple

from ._kerbos import (  # noqa: F401  (the package's interface)
    CLASS_E_CLASSNOTAVAILABLE,
    CO_E_CLASSSTRING,
    DISP_E_BADPARAMCOUNT,
    DISP_E_EXCEPTION,
    DISP_E_OVERFLOW,
    DISP_E_TYPEMISMATCH,
    DISP_E_UNKNOWNNAME,
    E_FAIL,
    E_INVALIDARG,
    E_NOINTERFACE,
    E_NOTIMPL,
    REGDB_E_CLASSNOTREG,
    Connection,
    Dispatch,
    Error,
    Member,
    Object,
    connect,
)
from ._kerbos import _class_table

ClassInfo = namedtuple("ClassInfo", "name clsid progid default_interface event_interface")
ClassInfo.__doc__ = "One class of the library: its name, identifiers and type-library interfaces."

#: The seventeen classes of the library, in registration order.
CLASSES = tuple(ClassInfo(*row) for row in _class_table)

__all__ = [
    "CLASSES",
    "ClassInfo",
    "Connection",
    "Dispatch",
    "Error",
    "Member",
    "Object",
    "connect",
]
