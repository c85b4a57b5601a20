// The structure model: the atoms of one unit cell of a crystal in orthogonal coordinates with
// their colours, radii and displacement ellipsoids, the bonds between them, the cell's edge
// vectors and corners.
//
// Conventions:
//  - Positions, lengths and radii in Angstrom on the orthogonal axes of kerbos/core/cell.h.
//  - Atom and bond indices are 0-based, in the order the model builds them.
//  - Change masks in: CrystalCellChanged 0x02, CrystalSymmetryChanged 0x04, CrystalAtomsChanged
//    0x08 (kerbos/structure/crystal.h), ModelBondsRequested 0x10, or kModelUpdateAll (-1) for
//    everything. Reports out: the Model...Changed bits below.
//  - The model reads its crystal only inside ConnectToCrystal and Update: the host passes on
//    the crystal's change words (the component class does it from the crystal's events).
//  - The operations that make or fill component objects from these values (CreateModelAtom,
//    FillModelAtom, CreateModelBond, FillModelBond) belong to the component layer, which owns
//    the object types; the values here are what they carry.
#ifndef KERBOS_MODEL_STRUCTUREMODEL_H
#define KERBOS_MODEL_STRUCTUREMODEL_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kerbos/core/cell.h"
#include "kerbos/kerbos_export.h"
#include "kerbos/model/changegate.h"
#include "kerbos/model/modeltypes.h"

class CCrystal;

// Reported model changes.
inline constexpr std::uint32_t ModelTitleChanged = 1;
inline constexpr std::uint32_t ModelCellChanged = 2;
inline constexpr std::uint32_t ModelAtomChanged = 4;
inline constexpr std::uint32_t ModelBondChanged = 8;
// The extended bit of an update mask that asks for the bonds anew.
inline constexpr std::uint32_t ModelBondsRequested = 0x10;
inline constexpr std::uint32_t kModelUpdateAll = 0xFFFFFFFFu;

// One atom of the model. Two atoms are equal when label and position are equal.
struct KERBOS_API modelAtom {
    modelAtom() = default;
    // The magnitude and axis arrays are copied only when given (axes: three vectors, 9 values).
    modelAtom(std::string label0, const vector3D& position0, colour colour0, double displayRadius0,
              double bondingRadius0, std::int32_t hydrogen0 = 0, const double* magnitudes0 = nullptr,
              const double* axes0 = nullptr);
    virtual ~modelAtom() = default;
    modelAtom(const modelAtom&) = default;
    modelAtom& operator=(const modelAtom&) = default;

    bool operator==(const modelAtom& other) const { return label == other.label && position == other.position; }
    void Translate(const vector3D& v) { position += v; }
    // 1 when the three magnitudes are exactly equal.
    bool IsSpherical() const { return magnitudes[0] == magnitudes[1] && magnitudes[1] == magnitudes[2]; }

    std::string label;
    vector3D position;
    colour atomColour;
    double displayRadius = 0.0;
    double bondingRadius = 0.0;
    std::int32_t hydrogen = 0;
    // Root-mean-square displacements (Angstrom) along the three axes (unit vectors).
    double magnitudes[3] = {0.0, 0.0, 0.0};
    vector3D axes[3];
};

// An atom with the matrices a renderer draws it with.
struct KERBOS_API GLAtom : modelAtom {
    explicit GLAtom(const modelAtom& atom, std::int32_t option0 = 0);
    GLAtom(const GLAtom&) = default;
    GLAtom& operator=(const GLAtom&) = default;

    // ellipsoid = T R S (T the translation to the position, R with the ellipsoid axes as rows,
    // S the scaling by the magnitudes); sphere maps p to displayRadius p + position.
    void GenerateMatrix();

    GLMatrix ellipsoid;
    GLMatrix sphere;
    std::int32_t option = 0;
};

// A bond: the two atoms (the end atom already moved by the translation that bonds it) and the
// two points, with the label "start - end".
struct KERBOS_API modelBond {
    modelBond() = default;
    modelBond(const modelAtom& a, const modelAtom& b, const vector3D& p, const vector3D& q) { _init(a, b, p, q); }
    virtual ~modelBond() = default;
    modelBond(const modelBond&) = default;
    modelBond& operator=(const modelBond&) = default;

    // Copies atoms and points; the label is the two atom labels joined by " - ".
    void _init(const modelAtom& a, const modelAtom& b, const vector3D& p, const vector3D& q);
    // The distance between the points.
    virtual double GetLength() const { return (endPoint - startPoint).Length(); }
    // Moves both points.
    void Translate(const vector3D& v);

    modelAtom startAtom;
    modelAtom endAtom;
    vector3D startPoint;
    vector3D endPoint;
    std::string label;
};

// The lattice translations the bond search tries beyond T = 0, in its order: the seven with
// non-negative components first (so that the numbering of their bonds stays), then the six with
// mixed signs that complete a half-space of the 26 neighbours, without which bonds across a
// cell edge or corner such as (1, -1, 0) are missed.
inline constexpr int kBondTranslationCount = 13;
extern const int kBondTranslations[kBondTranslationCount][3];

// The model of one crystal. Copies are independent; the crystal is not owned.
class KERBOS_API CStructureModel {
public:
    static constexpr double kDefaultBondTolerance = 1.05;
    // The squared distance (Angstrom^2) below which two atoms are one point and never bonded.
    static constexpr double kMinBondDistanceSquared = 0.001;

    using ChangeHandler = CChangeGate::Handler;

    CStructureModel() = default;

    // Works only when not connected: holds events back, keeps the crystal, updates with
    // everything, then raises what is pending. 1 on success, 0 when connected already.
    int ConnectToCrystal(const CCrystal& crystal);
    // 0 when not connected.
    int DisconnectFromCrystal();
    bool IsConnected() const { return m_Crystal != nullptr; }

    // Brings the model up to date for the change mask (see the header) and raises the reported
    // bits; the result is what was reported. Does nothing (0) when not connected.
    std::uint32_t Update(std::uint32_t mask);

    // Events: handler(bits) when enabled and something is to be said; while suspended the bits
    // are kept and said on resumption.
    void SetChangeHandler(ChangeHandler handler) { m_Events.SetHandler(std::move(handler)); }
    void SuspendEvents(bool suspend) { m_Events.Suspend(suspend); }
    bool EventsSuspended() const { return m_Events.Suspended(); }

    const std::string& GetTitle() const { return m_Title; }
    // A different text reports ModelTitleChanged.
    void SetTitle(const std::string& title);

    double GetBondTolerance() const { return m_BondTolerance; }
    // Only values >= 0 are taken (1, else 0); when connected the atoms and bonds are made anew.
    int SetBondTolerance(double tolerance);

    const CCell& GetCell() const { return m_Cell; }
    const vector3D& Get_a() const { return m_a; }
    const vector3D& Get_b() const { return m_b; }
    const vector3D& Get_c() const { return m_c; }
    // Orthogonal = orthogonalisation x fractional; the fractionalisation matrix is its inverse
    // (the metric of the atom and bond collections).
    const matrix& GetOrthogonalisationMatrix() const { return m_Orthogonalisation; }
    matrix GetFractionalisationMatrix() const;
    // The fractional vector f in orthogonal coordinates.
    vector3D GetReplicationVector(const vector3D& f) const;
    // Corners 0, a, b, c, a+c, a+b, a+b+c, b+c: 8 points x 3 values.
    void GetUnitCellVertices(double vertices[24]) const;
    drawUnitCell GetUnitCell() const { return drawUnitCell(m_a, m_b, m_c); }

    bool HasAtoms() const { return m_HasAtoms; }
    const std::vector<modelAtom>& GetAtoms() const { return m_Atoms; }
    const std::vector<modelBond>& GetBonds() const { return m_Bonds; }

    // The unit-cell atoms of a crystal as the model takes them: label, orthogonal position,
    // the colour, display radius and bond radius of the generating site, the displacement
    // ellipsoid, hydrogen flag 0.
    static std::vector<modelAtom> AtomsFromCrystal(const CCrystal& crystal);
    // 0.001 < |a - (b + T)|^2 < ((bonding radius a + bonding radius b) x tolerance)^2.
    static bool Bonded(const modelAtom& a, const modelAtom& b, const vector3D& T, double tolerance);
    // Every bond of the atoms of one cell: pairs i < j within the cell, then each translation of
    // kBondTranslations (orthogonal = orthogonalisation x t) over every ordered pair (i, j),
    // i = j included.
    static std::vector<modelBond> FindBonds(const std::vector<modelAtom>& atoms, const matrix& orthogonalisation,
                                            double tolerance);

private:
    void RebuildBonds();

    const CCrystal* m_Crystal = nullptr;
    CCell m_Cell;
    std::string m_Title;
    vector3D m_a;
    vector3D m_b;
    vector3D m_c;
    matrix m_Orthogonalisation;
    double m_BondTolerance = kDefaultBondTolerance;
    bool m_HasAtoms = false;
    std::vector<modelAtom> m_Atoms;
    std::vector<modelBond> m_Bonds;
    CChangeGate m_Events;
};

#endif
