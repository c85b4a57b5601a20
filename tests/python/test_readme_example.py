"""The README's example, run as written there (with the fixture's path and a temporary
output file)."""

import numpy as np
import pytest

import kerbos


def test_the_readme_example_imports_a_cif_and_reads_cell_and_atoms(cif_dir):
    path = str(cif_dir / "quartz-P3121-cod1526860.cif")

    crystal = kerbos.Dispatch("Kerbos.Crystal.1")
    crystal.Import(path)
    a, b, c, alpha, beta, gamma = crystal.GetCell(1)  # Out parameters come back as a tuple
    group = crystal.GetHMSymbol(0)
    sites = []
    for i in range(crystal.GetNAsymmUnit()):
        label = crystal.GetAtomLabel(i)
        sites.append((label, crystal.GetAtomType(label), crystal.GetCoords(label)))

    assert (a, c, gamma) == pytest.approx((4.9019, 5.3988, 120))
    assert group.replace(" ", "") == "P3121"
    assert [s[0] for s in sorted(sites)] == ["O1", "Si1"]


def test_the_readme_example_lists_reflections_and_writes_a_powder_pattern(cif_dir, tmp_path):
    from conftest import creatable

    for progid in ("Kerbos.Reflections.1", "Kerbos.Powder.1"):
        if not creatable(progid):
            pytest.skip(progid + " is not creatable yet")
    path = str(cif_dir / "quartz-P3121-cod1526860.cif")
    pattern = tmp_path / "quartz-powder.xy"

    crystal = kerbos.Dispatch("Kerbos.Crystal.1")
    crystal.Import(path)
    reflections = kerbos.Dispatch("Kerbos.Reflections.1")
    reflections.ExcludeAbsent = 1
    reflections.ExcludeEquiv = 1
    reflections.SetTwoThetaLimits(10.0, 90.0, 1)
    reflections.ConnectToCrystal(crystal)
    peaks = []
    for i in range(reflections.GetCount()):
        h, k, l, fr, fi, fm, d, two_theta, multiplicity, allowed = reflections.GetReflection(i)
        if allowed:
            peaks.append((two_theta, multiplicity * fm**2))
    powder = kerbos.Dispatch("Kerbos.Powder.1")
    powder.ConnectToRadiation(reflections.Radiation)
    powder.SetRange(10.0, 90.0, 0.02)
    two_theta, intensity = np.array(peaks).T
    powder.AddPhase("quartz", 0, two_theta, intensity)
    x, y = powder.GetProfile()
    np.savetxt(pattern, np.column_stack([x, y]))

    assert len(peaks) > 10
    assert x.shape == y.shape and x[0] == pytest.approx(10.0)
    assert y.max() > 0
    assert np.loadtxt(pattern).shape == (len(x), 2)
