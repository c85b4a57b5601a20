// The atoms of the unit cell: the asymmetric unit expanded by the space group's operations.
//
// Conventions:
//  - Coordinates are fractional, normalised into [0, 1).
//  - U in Angstrom^2, betas dimensionless (beta_ij = 2 pi^2 a*_i a*_j U_ij); six-component
//    tensors are ordered 11, 22, 33, 12, 13, 23.
//  - Indices are 0-based. The indexed getters return 1, or 0 for an index outside 0..n-1 (the
//    array getters then write zeros, GetCoords leaves its arguments); GetLabel gives empty text
//    and GetParent -1 for such an index.
//  - Expansion: every site (in asymmetric-unit order) is taken through every general position
//    and, for each, every centring translation. An image within 0.001 (fractional, in each
//    coordinate, across cell faces too) of an earlier image of the same site is the same atom
//    and is dropped; images of different sites are never merged, even where they coincide.
//    An atom that absorbed such images sits at their average (taken across cell faces), the
//    point the site's own symmetry fixes, so the cell does not depend on the order of the
//    operations; an atom without merged images keeps its image exactly.
//    The kept image carries U and the betas rotated by its operation's matrix (R T R^T).
#ifndef KERBOS_STRUCTURE_UNITCELL_H
#define KERBOS_STRUCTURE_UNITCELL_H

#include <cstdint>
#include <string>
#include <vector>

#include "kerbos/kerbos_export.h"

class CAsymmUnit;
class CCell;
class CSymmetry;

// One atom of the expanded unit cell.
struct UnitCellAtom {
    std::int32_t parent = -1;  // index of the generating site in the asymmetric unit
    std::string label;         // the generating site's label
    double x = 0.0;            // normalised into [0, 1)
    double y = 0.0;
    double z = 0.0;
    double betas[6] = {};  // rotated by the generating operation
    double u[6] = {};      // rotated by the generating operation
};

// The unit-cell atoms of the last expansion. Empty until the first.
class KERBOS_API CUnitCell {
public:
    // Replaces the atoms by the expansion of unit under symmetry and sets every site's
    // multiplicity to the number of its atoms; the betas use the reciprocal lengths of cell.
    void Expand(const CSymmetry& symmetry, const CCell& cell, CAsymmUnit& unit);

    int GetNAtoms() const { return static_cast<int>(m_Atoms.size()); }
    const std::vector<UnitCellAtom>& GetAtoms() const { return m_Atoms; }
    int IsAtomIndexValid(int i) const;
    int GetCoords(int i, double& x, double& y, double& z) const;
    std::string GetLabel(int i) const;
    int GetParent(int i) const;
    int GetBetas(int i, double betas[6]) const;
    int GetUAniso(int i, double u[6]) const;

private:
    std::vector<UnitCellAtom> m_Atoms;
};

#endif
