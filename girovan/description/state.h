// The program state of the desktop program: the crystal description `TCryst` and the
// calculation settings, held together in one ProgramState so that the file reader, the reports
// and the optical engine can work on a state object handed to them. The program's one instance
// is TheState().
//
// Conventions:
//  - Units: cell edges and wavelength in Angstrom, cell angles in degrees, polarisabilities in
//    cubic Angstrom, volumes in cubic Angstrom.
//  - Per-atom arrays are 1-based (element 0 carries nothing) and bounds-checked (arrays.h).
//    A per-atom array of a count N has N + 1 elements along its atom index; coordinate and
//    tensor indices run 1..3, 1..4 where the occupancy is the fourth entry of AsymPos.
//  - Tensors are indexed [i][j][atom]. Of AsymPolar only the components 11, 22, 33, 23, 13 and
//    12 carry data; the file reader copies them to 32, 31 and 21 as well.
//  - Text fields hold UTF-8 text and are cut to their maximum length in characters, never
//    inside one (Title 80, labels 4, types 2 characters; arrays.h); SpaceGroup is UTF-16, as
//    the crystal component hands it over.
//  - At construction every number is zero, every text empty, every switch false and every
//    per-atom array empty (no element at all until SizeArrays).
//  - The component reference and the output windows of the program are not part of this state;
//    they belong to the shell.
#ifndef GIROVAN_DESCRIPTION_STATE_H
#define GIROVAN_DESCRIPTION_STATE_H

#include "girovan/description/arrays.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace girovan {

// The crystal description, fields in their documented order.
struct TCryst {
    ShortText<80> Title;
    double CellA = 0.0;  // Angstrom
    double CellB = 0.0;
    double CellC = 0.0;
    double CellAlpha = 0.0;  // degrees
    double CellBeta = 0.0;
    double CellGamma = 0.0;
    std::u16string SpaceGroup;  // as last given to or read from the crystal component
    // Lengths of the direct cell vectors (1..3) and of the reciprocal vectors (4..6).
    Array1D<double> AxisLengths{"AxisLengths", 7};
    double CellVolume = 0.0;  // from the orthogonal cell matrix of the lattice sums
    int NUnitCell = 0;
    int NAsym = 0;
    int CurCellAtom = 0;
    int CurAsymAtom = 0;
    Array1D<ShortText<4>> CellLabels{"CellLabels"};
    Array1D<ShortText<4>> AsymLabels{"AsymLabels"};  // also the element type given to the component
    Array1D<ShortText<2>> CellTypes{"CellTypes"};    // sized, never filled
    Array1D<ShortText<2>> AsymTypes{"AsymTypes"};
    double Density = 0.0;
    Array2D<double> CellPos{"CellPos", 0, 0, "atom"};  // [1..3][atom] fractional x, y, z
    Array2D<double> AsymPos{"AsymPos", 0, 0, "atom"};  // [1..3][atom] x, y, z; [4][atom] occupancy
    Array2D<double> CellVec{"CellVec", 0, 0, "atom"};  // [1..3][atom] working vector
    abdigits CellPolar{"CellPolar"};
    abdigits AsymPolar{"AsymPolar"};
    int DirU = 0;
    int DirV = 0;
    int DirW = 0;
    double DirOrthX = 0.0;  // [DirU DirV DirW] in orthogonal axes
    double DirOrthY = 0.0;
    double DirOrthZ = 0.0;
    double MeanIndex = 0.0;
    double Lambda = 0.0;  // Angstrom
};

// Volume of the cell of `cryst` from its six parameters,
// V = a b c 2 sqrt(sin s sin(s - alpha) sin(s - beta) sin(s - gamma)), s = (alpha + beta +
// gamma) / 2. Angles that admit no cell (the product under the root not positive) give 0.
double CellVolumeOf(const TCryst& cryst);

// The convergence parameter RS for a cell of volume V: V^(1/3) as exp(ln(V) / 3); 0 for a
// volume that is zero or negative.
double CubeRootOfVolume(double volume);

// The last fit of the polarisabilities to measured indices: the measured indices as text and
// the isotropic value given to each asymmetric-unit atom (1-based). The Summary says that the
// tensors are fitted while every one of those atoms still holds its fitted value. The project
// file does not keep it: there the fitted values are tensors like any others.
struct FitNote {
    std::string Measured;  // "no = 1.54425, ne = 1.55336"
    std::vector<std::pair<int, double>> Atoms;
};

// True when `note` describes a fit and every atom it names holds its fitted value, isotropic.
bool FitNoteHolds(const TCryst& cryst, const FitNote& note);

struct ProgramState {
    TCryst Cryst;

    bool OptRotation = false;    // "Optical Rotation included"
    bool EllipsoidsOut = false;  // "Ellipsoids Output"
    bool AlphaPrepared = false;  // set by the defaults, never cleared
    bool EllipsoidAxes = false;  // "Calculate Ellipsoid Axes"
    bool Renormalise = false;    // "Renormalise"
    bool CalcActive = false;     // true while Go or Scan runs
    bool CalcBonds = false;      // "Calculate bonds"
    double EwaldR = 0.0;         // "R"
    double EwaldRS = 0.0;        // "RS", the cube root of the cell volume when set by the program
    std::string ScanAtomLabel;
    FitNote LastFit;  // cleared by SetNewProjectDefaults
    // [1..3][1..3]: the orthogonalisation matrix of the cell and the inverse of the matrix of
    // unit edge vectors.
    Array2D<double> CellMatrix{"CellMatrix", 4, 4};
    Array2D<double> RecipMatrix{"RecipMatrix", 4, 4};
    std::uint32_t OutBackColor = 0;  // output windows, 0x00BBGGRR
    std::uint32_t OutTextColor = 0;
    std::string OutFontName;
    xkdigits ScanAlpha{"ScanAlpha"};  // one entry per scan step
    xkdigits ScanNx{"ScanNx"};
    xkdigits ScanNy{"ScanNy"};
    xkdigits ScanNz{"ScanNz"};
    xkdigits ScanRho{"ScanRho"};

    // Working storage of the optical calculation, per unit-cell atom [a][b][atom].
    abdigits AtomAlphaEff{"AtomAlphaEff"};
    abdigits AtomAlphaSym{"AtomAlphaSym"};
    abdigits AtomAlphaWork{"AtomAlphaWork"};
    abdigits AtomAlphaCryst{"AtomAlphaCryst"};
    adigits AComplex{"AComplex"};  // sized by the calculation that fills it

    // Sizes every per-atom array from Cryst.NUnitCell and Cryst.NAsym, keeping leading elements.
    void SizeArrays();
    // The part of a new project's defaults shared with the command state of the main window:
    // cell 4, 4, 4 Angstrom, 90, 90, 90 degrees; no unit-cell atoms; EwaldR sqrt(pi), EwaldRS the
    // cube root of the cell volume; OptRotation, EllipsoidsOut, AlphaPrepared and Renormalise
    // set; CalcActive cleared.
    void SetDefaults();
    // The whole default description of a new project, in the program's order of assignment
    // (Controls dialog values, SetDefaults, then New's own values): one silicon atom at the
    // origin with a unit polarisability tensor in "P 1", cubic 4 Angstrom cell, direction
    // [0 0 1], MeanIndex 1.5, Lambda 5000 Angstrom, CalcBonds set. EllipsoidAxes keeps its value.
    // The dialogs' fields and the crystal component are the caller's business.
    void SetNewProjectDefaults();
};

// The program's one state, created on first use and alive for the whole run.
ProgramState& TheState();

}  // namespace girovan

#endif
