// ICell: a unit cell of the kerbos library as a component (class Cell, ProgID "Kerbos.Cell"),
// with its events interface _ICellEvents.
//
// Conventions:
//  - Dual interface derived from IDispatch. Callers bind by vtable slot: the 29 methods follow
//    the seven IUnknown/IDispatch entries in exactly the order declared here, and their
//    dispatch identifiers run 1..29 in the same order.
//  - Cell edges in Angstrom (reciprocal edges in 1/Angstrom). bDegrees: the three angles in
//    degrees when non-zero, radians when 0. The angles between directions and between planes
//    are in radians. Six-value arrays are ordered a, b, c, alpha, beta, gamma.
//  - Arrays are one-dimensional SAFEARRAYs of VT_R8 in a VARIANT (lower bound 0); any numeric
//    element type is read on input. Vectors have three values (fractional coordinates,
//    orthogonal coordinates in Angstrom, or h k l); matrices nine, row-major (orthogonal =
//    M x fractional). Variants in belong to the caller; variants out are [out].
//  - The cell mask: six integers, -1 free, 0..5 equal to the parameter of that index, a larger
//    value up to 180 fixes an angle at that many degrees (values above 180 have no effect).
//  - The setters have no flag result: a cell the model refuses (a non-positive or NaN edge, or
//    angles that give no positive volume once masked) fails with E_INVALIDARG and an error
//    object naming it, and the cell stays as it was. The class answers ISupportErrorInfo for
//    ICell; arrays of the wrong size and masks that are not integers from -1 up fail alike.
//  - Every member that changes the cell raises _ICellEvents::CellChanged(cell) once after it.
//  - A null result pointer is refused with E_POINTER and an error object; the call changes nothing.
#ifndef KERBOS_ICELL_H
#define KERBOS_ICELL_H

#include "kerbos/ids.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

// Dispatch identifier of _ICellEvents::CellChanged(IUnknown* cell).
inline constexpr DISPID DISPID_CELL_CHANGED = 1;

struct ICell : IDispatch {
    static constexpr IID kIid = IID_ICell;

    // 1-2. Sets the direct cell (the mask applies); the reciprocal cell follows.
    virtual HRESULT SetCell(double a, double b, double c, double alpha, double beta, double gamma, LONG bDegrees) = 0;
    virtual HRESULT SetCell2(VARIANT cell, LONG bDegrees) = 0;
    // 3-4. The direct cell.
    virtual HRESULT GetCell(double* a, double* b, double* c, double* alpha, double* beta, double* gamma,
                            LONG bDegrees) = 0;
    virtual HRESULT GetCell2(LONG bDegrees, VARIANT* cell) = 0;
    // 5-6. Sets the reciprocal cell; the direct cell is computed from it, masked.
    virtual HRESULT SetRCell(double as, double bs, double cs, double alphas, double betas, double gammas,
                             LONG bDegrees) = 0;
    virtual HRESULT SetRCell2(VARIANT cell, LONG bDegrees) = 0;
    // 7-8. The reciprocal cell.
    virtual HRESULT GetRCell(double* as, double* bs, double* cs, double* alphas, double* betas, double* gammas,
                             LONG bDegrees) = 0;
    virtual HRESULT GetRCell2(LONG bDegrees, VARIANT* cell) = 0;
    // 9-10. The cell mask (six integers); setting it re-masks the cell at once.
    virtual HRESULT SetCellMask(VARIANT mask) = 0;
    virtual HRESULT GetCellMask(VARIANT* mask) = 0;
    // 11-12. Volumes of the direct and the reciprocal cell.
    virtual HRESULT GetCellVolume(double* volume) = 0;
    virtual HRESULT GetRCellVolume(double* volume) = 0;
    // 13. d-spacing of (h k l) in Angstrom.
    virtual HRESULT GetDSpacing(LONG h, LONG k, LONG l, double* d) = 0;
    // 14-17. Length of a direct-space vector (fractional components) and of a reciprocal one.
    virtual HRESULT GetModulus(double x, double y, double z, double* length) = 0;
    virtual HRESULT GetModulus2(VARIANT vector, double* length) = 0;
    virtual HRESULT GetRModulus(double h, double k, double l, double* length) = 0;
    virtual HRESULT GetRModulus2(VARIANT vector, double* length) = 0;
    // 18-19. Distance between two points in fractional coordinates.
    virtual HRESULT GetDistance(double x1, double y1, double z1, double x2, double y2, double z2, double* distance) = 0;
    virtual HRESULT GetDistance2(VARIANT p1, VARIANT p2, double* distance) = 0;
    // 20-21. Angle between the directions [u1] and [u2].
    virtual HRESULT GetAngleDirections(double x1, double y1, double z1, double x2, double y2, double z2,
                                       double* angle) = 0;
    virtual HRESULT GetAngleDirections2(VARIANT u1, VARIANT u2, double* angle) = 0;
    // 22-23. Angle between the normals of the planes (h1 k1 l1) and (h2 k2 l2).
    virtual HRESULT GetAnglePlanes(double h1, double k1, double l1, double h2, double k2, double l2, double* angle) = 0;
    virtual HRESULT GetAnglePlanes2(VARIANT u1, VARIANT u2, double* angle) = 0;
    // 24-25. Coordinate conversions (a singular cell gives zeros).
    virtual HRESULT OrthogonalToFractional(VARIANT orthogonal, VARIANT* fractional) = 0;
    virtual HRESULT FractionalToOrthogonal(VARIANT fractional, VARIANT* orthogonal) = 0;
    // 26. The orthogonalisation matrix M.
    virtual HRESULT GetOrthogonalMatrix(VARIANT* matrix) = 0;
    // 27. The cell property sheet on a copy, assigned back on OK; result 1 OK, 2 Cancel, 0 not
    //     shown (no dialogs module or no display).
    virtual HRESULT ShowDialog(LONG* result) = 0;
    // 28. Takes the mask of a space group given by any symbol; ok 0 (mask unchanged) for an
    //     unknown one.
    virtual HRESULT SetCellConstraintsFromSymmetry(BSTR symbol, LONG* ok) = 0;
    // 29. The inverse of M (zeros for a singular cell).
    virtual HRESULT GetFractionalMatrix(VARIANT* matrix) = 0;

protected:
    ~ICell() = default;
};

#endif
