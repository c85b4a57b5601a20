"""Every class of the library's class table, created through the component runtime.

The classes that the library cannot create yet must refuse with CLASS_E_CLASSNOTAVAILABLE
and nothing else; as classes arrive, their rows are checked in full.
"""

import subprocess
import sys

import numpy as np
import pytest

import kerbos

# The interface IDispatch serves where it is not the default one: ICIFFormat has no automation
# members, so the class is driven through its IFileFormat.
SERVED_INTERFACE = {"CIFFormat": "IFileFormat"}


def test_the_class_table_lists_the_seventeen_classes_with_their_identifiers():
    assert len(kerbos.CLASSES) == 17
    names = [c.name for c in kerbos.CLASSES]
    assert names[:4] == ["Symmetry", "Cell", "Radiation", "Crystal"]
    for c in kerbos.CLASSES:
        assert c.progid == "Kerbos.%s.1" % c.name
        assert c.clsid.startswith("{") and c.clsid.endswith("}") and len(c.clsid) == 38
        assert c.default_interface == "I" + c.name


@pytest.mark.parametrize("cls", kerbos.CLASSES, ids=lambda c: c.name)
def test_each_class_is_created_by_both_identifiers_or_refused_as_not_available(cls):
    identifiers = [cls.progid, "Kerbos." + cls.name, cls.clsid, cls.clsid.lower()]
    try:
        first = kerbos.Dispatch(cls.progid)
    except kerbos.Error as error:
        assert error.hresult == kerbos.CLASS_E_CLASSNOTAVAILABLE, str(error)
        assert cls.progid in error.message
        for identifier in identifiers[1:]:
            with pytest.raises(kerbos.Error) as refused:
                kerbos.Dispatch(identifier)
            assert refused.value.hresult == kerbos.CLASS_E_CLASSNOTAVAILABLE
        return

    objects = [first] + [kerbos.Dispatch(identifier) for identifier in identifiers[1:]]
    for obj in objects:
        assert isinstance(obj, kerbos.Object)
        assert obj.interface_name == SERVED_INTERFACE.get(cls.name, cls.default_interface)
        assert obj == obj
    # Each creation is a new object.
    assert len({id(o) for o in objects}) == len(objects)
    assert objects[0] != objects[1]
    members = dir(first)
    if cls.event_interface:
        # The events interface is found from the type library: an event it lacks is named as such.
        with pytest.raises(kerbos.Error) as missing:
            kerbos.connect(first, "NoSuchEvent", lambda *args: None)
        assert missing.value.hresult == kerbos.DISP_E_UNKNOWNNAME
        assert missing.value.message == cls.event_interface + " has no event NoSuchEvent"
    else:
        with pytest.raises(kerbos.Error):
            kerbos.connect(first, "AnyEvent", lambda *args: None)
    for name in members:
        assert name in dir(first)


def test_the_classes_creatable_today_are_driven_by_name():
    facade = kerbos.Dispatch("Kerbos.VexaCrystal.1")
    facade.SetTitle("Quartz")
    assert facade.GetTitle() == "Quartz"
    assert facade.GetNAsymmUnit() == 0
    assert kerbos.Dispatch("Kerbos.CIFFormat.1").interface_name == "IFileFormat"

    # Thirteen Out parameters of six types come back in declaration order.
    atoms = kerbos.Dispatch("Kerbos.Atoms.1")
    assert atoms.GetCount() == 0
    atoms.AddAtom(1, "Si1", "Si", [0.1, 0.2, 0.3], 0.5, np.zeros(6), np.arange(9.0), [0.1, 0.2], [4.1, 0.0],
                  1.1, 0.7, 0xFF00FF, 2)
    assert atoms.GetCount() == 1
    custom, label, element, position, occupancy, _, sfactor, dispersion, neutron, bond, display, colour, bond_type = (
        atoms.GetAtom(0))
    assert (custom, label, element, occupancy, bond, display, colour, bond_type) == (
        1, "Si1", "Si", 0.5, 1.1, 0.7, 0xFF00FF, 2)
    np.testing.assert_array_equal(position, [0.1, 0.2, 0.3])
    np.testing.assert_array_equal(sfactor, np.arange(9.0))
    np.testing.assert_array_equal(dispersion, [0.1, 0.2])
    np.testing.assert_array_equal(neutron, [4.1, 0.0])
    with pytest.raises(kerbos.Error) as error:
        atoms.GetAtom(5)
    assert error.value.message == "Atom index 5 is out of range (1 atoms)"


@pytest.mark.parametrize(
    "identifier, code",
    [
        ("Kerbos.NoSuchClass.1", kerbos.CO_E_CLASSSTRING),
        ("{00000000-1111-2222-3333-444444444444}", kerbos.REGDB_E_CLASSNOTREG),
        ("{not a class identifier}", kerbos.CO_E_CLASSSTRING),
    ],
)
def test_an_unknown_class_raises_naming_it(identifier, code):
    with pytest.raises(kerbos.Error) as error:
        kerbos.Dispatch(identifier)
    assert error.value.hresult == code
    assert identifier.strip("{}").upper() in error.value.message.upper()


def test_an_unregistered_library_asks_for_kerbos_register(tmp_path):
    script = (
        "import kerbos\n"
        "try:\n"
        "    kerbos.Dispatch('Kerbos.Crystal.1')\n"
        "except kerbos.Error as e:\n"
        "    print(e.hresult == kerbos.CO_E_CLASSSTRING)\n"
        "    print(e.message)\n"
    )
    import os

    env = dict(os.environ, KERBOS_REGISTRY_DIR=str(tmp_path))
    out = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, text=True, check=True)
    lines = out.stdout.splitlines()
    assert lines[0] == "True"
    assert "Kerbos.Crystal.1 is not registered" in lines[1]
    assert "`kerbos register`" in lines[1]
    assert str(tmp_path) in lines[1]
