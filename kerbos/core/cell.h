// Unit-cell geometry: the six lattice parameters, the reciprocal cell, the metric tensor, the
// matrices between fractional and orthogonal coordinates and the cell mask.
//
// Conventions:
//  - Lengths are unit-free (the system uses Angstrom; reciprocal lengths are 1/Angstrom).
//  - Angles are in radians, except in operations named ...Degrees and in the array forms whose
//    flag argument is nonzero; those take or give the three angles in degrees.
//  - Six-element arrays are ordered a, b, c, alpha, beta, gamma (indices 0..5).
//  - Cell mask entries: -1 free; 0..5 equal to the (already masked) parameter of that index;
//    6..180 fixes an angle at that many degrees (ignored for lengths); above 180 no effect.
//    Index 0 (a) is never constrained.
//  - Orthogonal axes: Z along c, Y in the b-c plane, X = Y x Z (along a*); right-handed.
//    Matrices are row-major; orthogonal = M * fractional, so the columns of M are a, b and c.
//  - Setters return 1 when the cell is accepted and 0 when it is rejected (nothing changes).
#ifndef KERBOS_CORE_CELL_H
#define KERBOS_CORE_CELL_H

#include "kerbos/kerbos_export.h"

class CCrystal;

// Angle conversions with k = pi/180.
KERBOS_API double DegreeToRadian(double degrees);
KERBOS_API double RadianToDegree(double radians);

// One set of six cell parameters with everything derived from them. Always holds a valid cell
// unless a mask set afterwards forced it out of validity.
class KERBOS_API CCellParams {
public:
    static constexpr int nCellParameters = 6;

    // The cubic cell 5, 5, 5, 90, 90, 90 with no mask.
    CCellParams();
    CCellParams(const CCellParams& other);
    // Takes the other's mask, then its parameters through the validating setter.
    CCellParams& operator=(const CCellParams& other);
    virtual ~CCellParams();

    // Masks the candidate values, checks them and stores them; 0 (unchanged) if not valid.
    int SetCellParams(double a, double b, double c, double alpha, double beta, double gamma);
    void GetCellParams(double& a, double& b, double& c, double& alpha, double& beta, double& gamma) const;
    // Stores the mask and applies it to the stored parameters at once, without validation.
    void SetCellMask(const int mask[nCellParameters]);
    void GetCellMask(int mask[nCellParameters]) const;

    // 2abc * sqrt(P), or -1 when P < 0 (angles that close no cell).
    double CellVolume() const;
    // Sets the reciprocal of this cell into out through out's validating setter.
    void RecipCell(CCellParams& out) const;

    // Length of the vector with fractional components v; distance between two points.
    double Modulus(const double v[3]) const;
    double Distance(const double p[3], const double q[3]) const;

    void FractionalToOrthogonal(const double f[3], double o[3]) const;
    // 1, or 0 with f = (0, 0, 0) when M is singular.
    int OrthogonalToFractional(const double o[3], double f[3]) const;

    void GetOrthogMatrix(double m[3][3]) const;
    // M^-1, or all zeros when M is singular.
    void GetFractionalMatrix(double m[3][3]) const;
    void GetMetric(double g[3][3]) const;

private:
    bool IsValidCell(double a, double b, double c, double alpha, double beta, double gamma) const;
    void ApplyCellMask();
    void ApplyCellMask(double p[nCellParameters]) const;
    void ApplyCellMask(double& a, double& b, double& c, double& alpha, double& beta, double& gamma) const;
    void CalculateOrthogMatrix();
    void CalculateMetric();
    // Re-masks the stored parameters and recomputes M, G and the volume.
    void Maintain();

    double m_a;
    double m_b;
    double m_c;
    double m_alpha;
    double m_beta;
    double m_gamma;
    double m_volume;
    double m_orthog[3][3];
    double m_metric[3][3];
    int m_cellMask[nCellParameters];
};

// A direct cell and its reciprocal, kept consistent: each successful operation sets one and
// recomputes the other from it. Only the direct cell carries a mask.
class KERBOS_API CCell {
public:
    CCell();
    CCell(const CCell& other);
    CCell& operator=(const CCell& other);
    virtual ~CCell();

    int SetCell(double a, double b, double c, double alpha, double beta, double gamma);
    int SetCellDegrees(double a, double b, double c, double alpha, double beta, double gamma);
    int SetCell(const double p[6], int degrees);

    // Sets the reciprocal cell, then derives the direct cell from it through the direct cell's
    // validating setter, so the direct mask applies.
    void SetRCell(double as, double bs, double cs, double alphas, double betas, double gammas);
    void SetRCellDegrees(double as, double bs, double cs, double alphas, double betas, double gammas);
    void SetRCell(const double p[6], int degrees);

    void GetCell(double& a, double& b, double& c, double& alpha, double& beta, double& gamma) const;
    void GetCellDegrees(double& a, double& b, double& c, double& alpha, double& beta, double& gamma) const;
    void GetCell(double p[6], int degrees) const;
    void GetRCell(double& as, double& bs, double& cs, double& alphas, double& betas, double& gammas) const;
    void GetRCellDegrees(double& as, double& bs, double& cs, double& alphas, double& betas, double& gammas) const;
    void GetRCell(double p[6], int degrees) const;

    // Direct-cell mask; setting it re-masks the direct parameters.
    void SetCellMask(const int mask[6]);
    void GetCellMask(int mask[6]) const;
    // Takes the mask of a space-group symbol: 1, or 0 (cell unchanged) if the symbol is unknown.
    int SetCellMaskFromSymmetry(const char* symbol);
    int SetCellMaskFromSymmetryW(const char16_t* symbol);

    // Interplanar spacing of (h k l).
    double DSpacing(int h, int k, int l) const;

    void FractionalToOrthogonal(const double f[3], double o[3]) const;
    void FractionalToOrthogonal(double x, double y, double z, double& X, double& Y, double& Z) const;
    // A singular cell gives zeros.
    void OrthogonalToFractional(const double o[3], double f[3]) const;
    void OrthogonalToFractional(double X, double Y, double Z, double& x, double& y, double& z) const;
    void GetOrthogMatrix(double m[3][3]) const;
    void GetFractionalMatrix(double m[3][3]) const;

    // Direct-space lengths of fractional vectors; reciprocal-space lengths (1/d) of (h k l).
    double Modulus(const double v[3]) const;
    double Modulus(double x, double y, double z) const;
    double RModulus(const double h[3]) const;
    double RModulus(double h, double k, double l) const;
    double Distance(const double p[3], const double q[3]) const;
    double Distance(double x1, double y1, double z1, double x2, double y2, double z2) const;
    double RDistance(const double p[3], const double q[3]) const;
    double RDistance(double h1, double k1, double l1, double h2, double k2, double l2) const;

    // Angle in [0, pi] between the directions [u] and [v].
    double AngleDirections(const double u[3], const double v[3]) const;
    double AngleDirections(double u1, double u2, double u3, double v1, double v2, double v3) const;
    // Angle in [0, pi] between the normals of the planes (h1) and (h2).
    double AnglePlanes(const double h1[3], const double h2[3]) const;
    double AnglePlanes(double h1, double k1, double l1, double h2, double k2, double l2) const;

    double CellVolume() const;
    double RCellVolume() const;

    // No mask and the cubic cell 5, 5, 5, 90, 90, 90.
    void Empty();

    // The cell property sheet "Cell Parameters" on a copy of this cell (crystal may be null;
    // with one, Apply writes the copy into the crystal's cell). OK assigns the copy back.
    // Returns the sheet's result: 1 OK, 2 Cancel, 0 not shown (kerbos/core/editdialoghooks.h).
    int ShowDialog(CCrystal* crystal);

private:
    CCellParams m_Cell;
    CCellParams m_RCell;
};

#endif
