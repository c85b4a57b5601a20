"""A crystal driven by name: CIF import, cell, space group and atoms read back, out
parameters, NumPy arrays both ways, and failures as kerbos.Error."""

import math

import numpy as np
import pytest

import kerbos


def test_an_imported_crystal_reads_back_its_cell_group_and_atoms(quartz):
    a, b, c, alpha, beta, gamma = quartz.GetCell(1)
    assert (a, b, c) == pytest.approx((4.9019, 4.9019, 5.3988))
    assert (alpha, beta, gamma) == pytest.approx((90, 90, 120))
    radians = quartz.GetCell(bDegrees=0)
    assert radians[5] == pytest.approx(2 * math.pi / 3)

    cell = quartz.GetCell2(1)
    assert isinstance(cell, np.ndarray) and cell.dtype == np.float64
    np.testing.assert_allclose(cell, [4.9019, 4.9019, 5.3988, 90, 90, 120])

    assert quartz.GetHMNumber() == 152
    assert quartz.GetHMSymbol(0).replace(" ", "") == "P3121"

    assert quartz.GetNAsymmUnit() == 2
    labels = [quartz.GetAtomLabel(i) for i in range(quartz.GetNAsymmUnit())]
    assert sorted(labels) == ["O1", "Si1"]
    assert quartz.GetCoords("Si1") == pytest.approx((0.4673, 0.0, 0.3333))
    assert quartz.GetCoords("O1") == pytest.approx((0.413, 0.2711, 0.2172))
    assert quartz.GetOccupancy("O1") == pytest.approx(1.0)
    assert quartz.GetAtomType("Si1").startswith("Si")
    # 3 silicon and 6 oxygen sites fill the cell of P3121.
    assert quartz.GetNUnitCell() == 9
    coords = quartz.GetUnitCellAtomFractionalCoords(0)
    assert isinstance(coords, np.ndarray) and coords.shape == (3,)


def test_a_declared_double_array_takes_integers_and_comes_back_with_the_other_outs(quartz):
    xray, neutron_real, neutron_imaginary = quartz.GetAtomDiffractionProperties("Si1")
    assert xray.dtype == np.float64 and xray.shape == (9,)
    assert neutron_real == pytest.approx(4.1491)  # the Si neutron scattering length, fm
    # Integers go in as VT_ARRAY | VT_I4; the runtime converts them to the declared doubles.
    quartz.SetAtomDiffractionProperties("Si1", list(range(1, 10)), 4.0, 0.5)
    xray, neutron_real, neutron_imaginary = quartz.GetAtomDiffractionProperties("Si1")
    np.testing.assert_array_equal(xray, np.arange(1.0, 10.0))
    assert (neutron_real, neutron_imaginary) == (4.0, 0.5)
    fr, fi = quartz.StructureFactor(1, 0, 0, 1, 1.54056)
    assert isinstance(fr, float) and isinstance(fi, float)


def test_properties_are_read_and_written_by_name():
    crystal = kerbos.Dispatch("Kerbos.Crystal.1")
    crystal.Title = "Quartz \u03b1"
    assert crystal.Title == "Quartz \u03b1"
    crystal.z = 3
    assert crystal.z == 3
    # Names match without regard to case, as GetIDsOfNames matches them.
    assert crystal.title == "Quartz \u03b1"
    assert isinstance(crystal.GetVersion, kerbos.Member)
    assert isinstance(crystal.GetVersion(), str)


def test_numpy_arrays_and_lists_go_in_and_numpy_arrays_come_out():
    crystal = kerbos.Dispatch("Kerbos.Crystal.1")
    cases = [
        np.array([5.0, 6.0, 7.0, 90.0, 100.0, 90.0]),
        [5, 6, 7, 90, 100, 90],
        (5.0, 6.0, 7.0, 90, 100, 90),
        np.array([5, 6, 7, 90, 100, 90], dtype=np.int16),
        np.array([5, 6, 7, 90, 100, 90], dtype=np.uint32),
        np.array([5, 6, 7, 90, 100, 90], dtype=np.int64),
        np.array([5, 6, 7, 90, 100, 90], dtype=np.float32),
    ]
    for array in cases:
        assert crystal.SetCell2(array, 1) == 1, repr(array)
        np.testing.assert_allclose(crystal.GetCell2(1), [5, 6, 7, 90, 100, 90])

    # Fractional -> orthogonal -> fractional.
    fractional = np.array([0.25, 0.5, 0.75])
    orthogonal = crystal.FractionalToOrthogonal(fractional)
    assert orthogonal.shape == (3,)
    np.testing.assert_allclose(crystal.OrthogonalToFractional(orthogonal), fractional, atol=1e-12)
    # A NumPy scalar is a number.
    assert crystal.SetCell(np.float64(4.0), 4.0, np.int32(4), 90.0, 90.0, 90.0, True) == 1
    assert crystal.GetCell(1)[:3] == pytest.approx((4, 4, 4))


@pytest.mark.parametrize(
    "value, refusal, message",
    [
        (np.zeros((2, 3, 4)), TypeError, "not 3-dimensional ones"),
        (np.array(["a", "b"]), TypeError, "dtype"),
        (np.array([2**40, 1]), ValueError, "does not fit a 32-bit element"),
        ([1 + 2j], TypeError, "dtype"),
        (object(), TypeError, "a value of type object"),
        (2**40, ValueError, "out of the range"),
    ],
    ids=["three-dimensional", "strings", "too-large-element", "complex", "object", "too-large-number"],
)
def test_values_that_do_not_convert_are_refused_naming_the_argument(value, refusal, message):
    crystal = kerbos.Dispatch("Kerbos.Crystal.1")
    with pytest.raises(refusal) as error:
        crystal.SetCell2(value, 1)
    assert str(error.value).startswith("SetCell2(): argument array: ")
    assert message in str(error.value)


def test_failures_raise_kerbos_error_with_the_library_message():
    crystal = kerbos.Dispatch("Kerbos.Crystal.1")
    with pytest.raises(kerbos.Error) as error:
        crystal.GetUnitCellAtomFractionalCoords(5)
    assert error.value.hresult == kerbos.E_INVALIDARG
    assert error.value.message == "There is no unit-cell atom 5: the unit cell has 0 atoms"
    assert str(error.value) == error.value.message + " (0x80070057)"
    assert isinstance(error.value, Exception)
    with pytest.raises(kerbos.Error) as short:
        crystal.SetCell2([1.0, 2.0], 1)
    assert short.value.message.startswith("SetCell2 needs an array of 6 numbers")

    # A text where a number is declared: the runtime's conversion fails, naming the argument.
    with pytest.raises(kerbos.Error) as mismatch:
        crystal.SetCell("four", 4.0, 4.0, 90.0, 90.0, 90.0, 1)
    assert mismatch.value.hresult == kerbos.DISP_E_TYPEMISMATCH
    assert mismatch.value.message.startswith("ICrystal.SetCell: argument a: ")

    with pytest.raises(kerbos.Error) as overflow:
        crystal.SetHMNumber(70000)
    assert overflow.value.hresult == kerbos.DISP_E_OVERFLOW
    assert "HMNumber" in overflow.value.message


def test_calls_that_do_not_fit_the_signature_are_refused_before_the_call():
    crystal = kerbos.Dispatch("Kerbos.Crystal.1")
    with pytest.raises(AttributeError, match="ICrystal has no member NoSuchMember"):
        crystal.NoSuchMember
    with pytest.raises(AttributeError, match="cannot be assigned"):
        crystal.GetVersion = "1"
    with pytest.raises(TypeError, match=r"takes 1 argument\(s\) \(2 given\)"):
        crystal.GetCell2(1, 2)
    with pytest.raises(TypeError, match="missing its argument bDegrees"):
        crystal.GetCell2()
    with pytest.raises(TypeError, match="several values for argument bDegrees"):
        crystal.GetCell2(1, bDegrees=1)
    with pytest.raises(TypeError, match="does not have"):
        crystal.GetCell2(1, colour=2)
    assert not hasattr(crystal, "__array__")


def test_objects_travel_as_arguments_and_results(quartz):
    # A reflection list takes the crystal as IUnknown and hands out its own radiation object.
    try:
        reflections = kerbos.Dispatch("Kerbos.Reflections.1")
    except kerbos.Error as error:
        assert error.hresult == kerbos.CLASS_E_CLASSNOTAVAILABLE
        pytest.skip("Reflections is not creatable yet")
    reflections.ConnectToCrystal(quartz)
    radiation = reflections.Radiation
    assert isinstance(radiation, kerbos.Object)
    assert radiation.interface_name == "IRadiation"
    assert radiation == reflections.Radiation
    assert radiation.Wavelength > 0
