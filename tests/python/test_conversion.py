"""Automation values both ways, through the extension's round trip (Python -> VARIANT ->
Python, optionally through the runtime's VariantChangeType)."""

import numpy as np
import pytest

import kerbos
from kerbos._kerbos import _round_trip

VT_I2, VT_I4, VT_R8, VT_BSTR, VT_BOOL, VT_UI4, VT_ARRAY = 2, 3, 5, 8, 11, 19, 0x2000


@pytest.mark.parametrize(
    "value, expected",
    [
        (None, None),
        (True, True),
        (False, False),
        (0, 0),
        (-(2**31), -(2**31)),
        (2**31 - 1, 2**31 - 1),
        (2**32 - 1, 2**32 - 1),  # VT_UI4
        (2.5, 2.5),
        ("", ""),
        ("Si\u2082O \u00c5 \U0001d6fc", "Si\u2082O \u00c5 \U0001d6fc"),  # beyond the BMP: surrogate pairs
        (np.float32(0.5), 0.5),
        (np.int64(-7), -7),
        (np.bool_(True), True),
    ],
)
def test_scalars_come_back_as_they_went_in(value, expected):
    result = _round_trip(value)
    assert result == expected
    assert type(result) is type(expected)


@pytest.mark.parametrize(
    "value, vartype, expected",
    [
        (3, VT_R8, 3.0),
        (2.5, VT_I4, 2),  # rounds half to even
        (3.5, VT_I2, 4),
        (True, VT_I4, -1),
        ("12", VT_I4, 12),
        (1.25, VT_BSTR, "1.25"),
        ("true", VT_BOOL, True),
    ],
)
def test_the_runtime_changes_types_of_values_from_python(value, vartype, expected):
    assert _round_trip(value, vartype) == expected


@pytest.mark.parametrize(
    "array, dtype",
    [
        (np.array([1.5, -2.0, 3.25]), np.float64),
        (np.array([1, -2, 3], dtype=np.int32), np.int32),
        (np.array([1, -2, 3], dtype=np.int16), np.int16),
        (np.array([1, 2, 2**32 - 1], dtype=np.uint32), np.uint32),
        (np.array([True, False, True]), np.bool_),
        (np.array([], dtype=np.float64), np.float64),
        (np.arange(6.0).reshape(2, 3), np.float64),
        (np.arange(12, dtype=np.int32).reshape(4, 3), np.int32),
        (np.arange(6.0).reshape(3, 2).T, np.float64),  # not contiguous
        (np.array([[True, False], [False, False]]), np.bool_),
    ],
    ids=["doubles", "int32", "int16", "uint32", "bool", "empty", "2x3", "4x3-int", "transposed", "2x2-bool"],
)
def test_arrays_of_one_and_two_dimensions_keep_shape_elements_and_type(array, dtype):
    result = _round_trip(array)
    assert isinstance(result, np.ndarray)
    assert result.dtype == dtype
    assert result.shape == array.shape
    np.testing.assert_array_equal(result, array)


def test_lists_become_arrays_and_the_runtime_converts_them_whole():
    np.testing.assert_array_equal(_round_trip([[1, 2, 3], [4, 5, 6]]), [[1, 2, 3], [4, 5, 6]])
    assert _round_trip([1, 2, 3]).dtype == np.int32
    assert _round_trip((1.0, 2)).dtype == np.float64
    doubles = _round_trip(np.array([[1, 2], [3, 4], [5, 6]], dtype=np.int16), VT_ARRAY | VT_R8)
    assert doubles.dtype == np.float64 and doubles.shape == (3, 2)
    np.testing.assert_array_equal(doubles, [[1, 2], [3, 4], [5, 6]])
    with pytest.raises(kerbos.Error) as overflow:
        _round_trip(np.array([1.0, 70000.0]), VT_ARRAY | VT_I2)
    assert overflow.value.hresult == kerbos.DISP_E_OVERFLOW


def test_objects_come_back_as_the_same_object():
    crystal = kerbos.Dispatch("Kerbos.Crystal.1")
    back = _round_trip(crystal)
    assert isinstance(back, kerbos.Object)
    assert back == crystal and hash(back) == hash(crystal)
    assert back.interface_name == "ICrystal"


def test_a_matrix_where_a_list_of_numbers_is_read_is_refused_not_read_in_part():
    crystal = kerbos.Dispatch("Kerbos.Crystal.1")
    with pytest.raises(kerbos.Error):
        crystal.SetCell2(np.array([[5.0, 5.0, 5.0], [90.0, 90.0, 90.0]]), 1)
