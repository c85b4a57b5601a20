"""The README's examples, run as written there: the Python blocks of its section "Python",
in one namespace, in a temporary folder, with quartz.cif the shared alpha-quartz fixture.
A block whose classes the library cannot create yet is skipped (and so are those after it)."""

import os
import pathlib
import re
import shutil

import numpy as np
import pytest

from conftest import creatable

README = pathlib.Path(__file__).resolve().parents[2] / "README.md"


def readme_blocks():
    text = README.read_text(encoding="utf-8")
    section = text.split("\n## Python\n", 1)[1].split("\n## ", 1)[0]
    return re.findall(r"```python\n(.*?)```", section, flags=re.S)


@pytest.fixture
def namespace(cif_dir, tmp_path):
    source = cif_dir / "quartz-P3121-cod1526860.cif"
    if not source.is_file():
        pytest.skip("the quartz fixture is absent")
    shutil.copy(source, tmp_path / "quartz.cif")
    here = os.getcwd()
    os.chdir(tmp_path)
    yield {}
    os.chdir(here)


def run_block(index, namespace):
    blocks = readme_blocks()
    assert len(blocks) == 3
    for progid in re.findall(r'kerbos\.Dispatch\("([^"]+)"\)', blocks[index]):
        if not creatable(progid):
            pytest.skip(progid + " is not creatable yet")
    exec(compile(blocks[index], "README.md (block %d)" % (index + 1), "exec"), namespace)


def test_the_crystal_example_imports_reads_back_and_hears_its_change(namespace):
    run_block(0, namespace)
    assert (namespace["a"], namespace["c"], namespace["gamma"]) == pytest.approx((4.9019, 5.3988, 120))
    assert namespace["group"].replace(" ", "") == "P3121"
    assert sorted(s[0] for s in namespace["sites"]) == ["O1", "Si1"]
    assert namespace["crystal"].Title == "alpha-quartz"
    assert len(namespace["masks"]) == 1 and namespace["masks"][0] & 0x02


def test_the_powder_example_lists_reflections_and_writes_a_pattern(namespace):
    run_block(0, namespace)
    run_block(1, namespace)
    assert len(namespace["peaks"]) > 10
    for name in ("profile_two_theta", "profile_intensity"):
        assert isinstance(namespace[name], np.ndarray) and namespace[name].dtype == np.float64
    # The strongest line of alpha-quartz with Cu K-alpha: (1 0 1) near 26.6 degrees.
    strongest = namespace["profile_two_theta"][np.argmax(namespace["profile_intensity"])]
    assert strongest == pytest.approx(26.6, abs=0.2)
    pattern = np.loadtxt("quartz-powder.xy")
    assert pattern.shape[1] == 2 and pattern[0, 0] == pytest.approx(10.0)
    assert pattern[:, 1].max() > 0


def test_the_model_example_writes_a_vrml_scene(namespace):
    run_block(0, namespace)
    run_block(2, namespace)
    assert pathlib.Path("quartz.wrl").read_text().startswith("#VRML")
