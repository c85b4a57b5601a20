/*
 * Turns a crystal's unit-cell atoms into placed, coloured atoms and finds the bonds between them.
 * Update does the work in a fixed order, title, cell, atoms, bonds; the cell and atom stages add
 * the mask bit of the stage that depends on them, so the blocks cannot be reordered. The crystal
 * is held by pointer and read again on later updates, so it must live until it is disconnected.
 * Changes are announced through the change gate, which ConnectToCrystal holds back during its
 * first update.
 */
#include "kerbos/model/structuremodel.h"

#include <utility>

#include "kerbos/structure/crystal.h"

// No entry is the negative of another: the bond from i to j under t is the bond from j to i under
// -t, so adding such an entry would list bonds twice.
const int kBondTranslations[kBondTranslationCount][3] = {
    {0, 1, 0},  {1, 0, 0},  {1, 1, 0},  {0, 0, 1},  {0, 1, 1},  {1, 0, 1},  {1, 1, 1},
    {1, -1, 0}, {1, 0, -1}, {0, 1, -1}, {1, 1, -1}, {1, -1, 1}, {-1, 1, 1},
};

modelAtom::modelAtom(std::string label0, const vector3D& position0, colour colour0, double displayRadius0,
                     double bondingRadius0, std::int32_t hydrogen0, const double* magnitudes0, const double* axes0)
    : label(std::move(label0)),
      position(position0),
      atomColour(colour0),
      displayRadius(displayRadius0),
      bondingRadius(bondingRadius0),
      hydrogen(hydrogen0) {
    if (magnitudes0)
        for (int i = 0; i < 3; ++i) magnitudes[i] = magnitudes0[i];
    if (axes0)
        for (int i = 0; i < 3; ++i) axes[i] = vector3D(axes0 + 3 * i);
}

GLAtom::GLAtom(const modelAtom& atom, std::int32_t option0) : modelAtom(atom), option(option0) { GenerateMatrix(); }

// The matrices are a snapshot of position, radius, axes and magnitudes; call this again after
// changing one of them, as Translate moves just the position.
void GLAtom::GenerateMatrix() {
    GLMatrix translation;
    translation.Translate(position);
    GLMatrix rotation;
    rotation.SetRotation(axes[0], axes[1], axes[2]);
    GLMatrix scaling;
    scaling.Scale(vector3D(magnitudes));
    ellipsoid = translation * rotation * scaling;
    // Scaling comes before the translation so that the radius does not scale the position: with
    // radius 0.5 and position (2, 0, 0) the point (1, 0, 0) goes to (2.5, 0, 0).
    sphere.LoadIdentity();
    sphere.Scale(displayRadius);
    sphere.Translate(position);
}

void modelBond::_init(const modelAtom& a, const modelAtom& b, const vector3D& p, const vector3D& q) {
    startAtom = a;
    endAtom = b;
    startPoint = p;
    endPoint = q;
    label = a.label + " - " + b.label;
}

void modelBond::Translate(const vector3D& v) {
    startPoint += v;
    endPoint += v;
}

int CStructureModel::ConnectToCrystal(const CCrystal& crystal) {
    if (m_Crystal) return 0;
    // The earlier state is restored at the end, not plain false, so a host that had already
    // suspended events stays suspended.
    const bool wasSuspended = m_Events.Suspended();
    m_Events.Suspend(true);
    m_Crystal = &crystal;
    Update(kModelUpdateAll);
    SuspendEvents(wasSuspended);
    return 1;
}

// Atoms, bonds, cell and title stay as they are and nothing is reported; Update returns 0 until a
// crystal is connected again.
int CStructureModel::DisconnectFromCrystal() {
    if (!m_Crystal) return 0;
    m_Crystal = nullptr;
    return 1;
}

std::uint32_t CStructureModel::Update(std::uint32_t mask) {
    if (!m_Crystal) return 0;
    const CCrystal& crystal = *m_Crystal;
    std::uint32_t reported = 0;
    // Compared whatever the mask says, so a text given through SetTitle is replaced by the
    // crystal's title at the next Update.
    if (crystal.GetTitle() != m_Title) {
        m_Title = crystal.GetTitle();
        reported |= ModelTitleChanged;
    }
    if (mask & (CrystalCellChanged | CrystalSymmetryChanged)) {
        if (mask & CrystalSymmetryChanged)
            m_Cell.SetCellMaskFromSymmetry(crystal.GetSymmetry().GetHallSymbol().c_str());
        double p[6];
        crystal.GetCell(p, 0);
        m_Cell.SetCell(p, 0);
        double m[3][3];
        m_Cell.GetOrthogMatrix(m);
        m_Orthogonalisation = matrix(m);
        m_a = m_Orthogonalisation * vector3D(1, 0, 0);
        m_b = m_Orthogonalisation * vector3D(0, 1, 0);
        m_c = m_Orthogonalisation * vector3D(0, 0, 1);
        // Positions are computed through the cell, so a new cell forces new atoms and, in the next
        // block, new bonds: mask 0x02 reports 2 + 4 + 8 = 14, plus 1 if the title differs.
        mask |= CrystalAtomsChanged;
        reported |= ModelCellChanged;
    }
    if (mask & CrystalAtomsChanged) {
        m_Atoms = AtomsFromCrystal(crystal);
        m_HasAtoms = true;
        mask |= ModelBondsRequested;
        reported |= ModelAtomChanged;
    }
    // A request for bonds alone (0x10) is passed over until atoms have been taken once.
    if ((mask & ModelBondsRequested) && m_HasAtoms) {
        RebuildBonds();
        reported |= ModelBondChanged;
    }
    m_Events.Raise(reported);
    return reported;
}

void CStructureModel::SetTitle(const std::string& title) {
    if (title == m_Title) return;
    m_Title = title;
    m_Events.Raise(ModelTitleChanged);
}

int CStructureModel::SetBondTolerance(double tolerance) {
    // Written as a negation so that NaN is refused along with negative values.
    if (!(tolerance >= 0.0)) return 0;
    m_BondTolerance = tolerance;
    if (m_Crystal) Update(CrystalAtomsChanged);
    return 1;
}

matrix CStructureModel::GetFractionalisationMatrix() const {
    double m[3][3];
    m_Cell.GetFractionalMatrix(m);
    return matrix(m);
}

vector3D CStructureModel::GetReplicationVector(const vector3D& f) const {
    double in[3];
    f.Get(in);
    double out[3];
    m_Cell.FractionalToOrthogonal(in, out);
    return vector3D(out);
}

void CStructureModel::GetUnitCellVertices(double vertices[24]) const {
    const drawUnitCell cell = GetUnitCell();
    for (int i = 0; i < 8; ++i) cell.corners[i].Get(vertices + 3 * i);
}

std::vector<modelAtom> CStructureModel::AtomsFromCrystal(const CCrystal& crystal) {
    std::vector<modelAtom> atoms;
    const CCell& cell = crystal.GetCellObject();
    const CAsymmUnit& unit = crystal.GetAsymmUnit();
    const std::vector<UnitCellAtom>& cellAtoms = crystal.GetUnitCell();
    atoms.reserve(cellAtoms.size());
    for (std::size_t i = 0; i < cellAtoms.size(); ++i) {
        const UnitCellAtom& source = cellAtoms[i];
        const double f[3] = {source.x, source.y, source.z};
        double o[3];
        cell.FractionalToOrthogonal(f, o);
        modelAtom atom;
        atom.label = source.label;
        atom.position = vector3D(o);
        // An atom whose label matches no site keeps the default colour and zero radii; two such
        // atoms have a bond limit of 0 and never bond.
        const int site = unit.FindSite(source.label.c_str());
        if (site >= 0) {
            const CAsymmSite& parent = unit.GetSite(site);
            atom.atomColour = colour(parent.GetDisplayColour());
            atom.displayRadius = parent.GetDisplayRadius();
            atom.bondingRadius = parent.GetBondRadius();
        }
        double rms[3];
        double axes[3][3];
        // The ellipsoid is asked for by index, so i must stay the atom's place in GetUnitCell().
        crystal.GetTDPEigenValues(static_cast<int>(i), rms, axes);
        for (int n = 0; n < 3; ++n) {
            atom.magnitudes[n] = rms[n];
            atom.axes[n] = vector3D(axes[n]);
        }
        atoms.push_back(std::move(atom));
    }
    return atoms;
}

bool CStructureModel::Bonded(const modelAtom& a, const modelAtom& b, const vector3D& T, double tolerance) {
    const vector3D d = a.position - (b.position + T);
    const double squared = d * d;
    // Squares are compared, which spares the root. Radii 0.77 and 0.77 with tolerance 1.05 give
    // 1.617, squared 2.615: atoms 1.54 apart (2.372) bond, atoms 1.7 apart (2.89) do not.
    const double limit = (a.bondingRadius + b.bondingRadius) * tolerance;
    return squared > kMinBondDistanceSquared && squared < limit * limit;
}

std::vector<modelBond> CStructureModel::FindBonds(const std::vector<modelAtom>& atoms, const matrix& orthogonalisation,
                                                  double tolerance) {
    std::vector<modelBond> bonds;
    const std::size_t n = atoms.size();
    const auto add = [&](const modelAtom& a, const modelAtom& b, const vector3D& T) {
        modelAtom moved = b;
        moved.Translate(T);
        bonds.emplace_back(a, moved, a.position, moved.position);
    };
    const vector3D zero;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            if (Bonded(atoms[i], atoms[j], zero, tolerance)) add(atoms[i], atoms[j], zero);
    for (const auto& t : kBondTranslations) {
        const vector3D T = orthogonalisation * vector3D(t[0], t[1], t[2]);
        // Here j starts at 0, because i to j and j to i under the same T are different bonds; i =
        // j finds an atom bonded to its own image in another cell.
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j)
                if (Bonded(atoms[i], atoms[j], T, tolerance)) add(atoms[i], atoms[j], T);
    }
    return bonds;
}

void CStructureModel::RebuildBonds() { m_Bonds = FindBonds(m_Atoms, m_Orthogonalisation, m_BondTolerance); }
