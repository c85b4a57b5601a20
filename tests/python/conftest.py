"""Fixtures of the Python client's tests.

The tests run against the library registered in KERBOS_REGISTRY_DIR (CTest registers the built
library into a temporary folder first) and read the shared CIF fixtures from
KERBOS_SHARED_CIF_DIR, skipping what needs them when they are absent.
"""

import os
import pathlib

import pytest

import kerbos


@pytest.fixture
def cif_dir():
    folder = pathlib.Path(os.environ.get("KERBOS_SHARED_CIF_DIR", ""))
    if not folder.is_dir():
        pytest.skip("the shared CIF fixtures are absent")
    return folder


@pytest.fixture
def quartz(cif_dir):
    """A Crystal imported from the shared alpha-quartz (P3121) fixture."""
    path = cif_dir / "quartz-P3121-cod1526860.cif"
    if not path.is_file():
        pytest.skip("the quartz fixture is absent")
    crystal = kerbos.Dispatch("Kerbos.Crystal.1")
    assert crystal.Import(str(path)) == 1
    return crystal


def creatable(progid):
    """Whether the class can be created in this build of the library."""
    try:
        kerbos.Dispatch(progid)
    except kerbos.Error as error:
        if error.hresult == kerbos.CLASS_E_CLASSNOTAVAILABLE:
            return False
        raise
    return True
