// Cell: the component class behind ICell, one unit cell (a CCell) with change events. Each
// member converts its arguments, calls the CCell operation it names and converts the results
// back (kerbos/icell.h states the interface's conventions).
//
// The object owns its CCell (5, 5, 5, 90, 90, 90, no mask, when created). After every member
// that changes the cell it raises CellChanged(self) through the _ICellEvents connection point.
// It can be aggregated, answers IUnknown, IDispatch (served from the ICell description), ICell,
// ISupportErrorInfo, IConnectionPointContainer and the library's own ICellModelAccess, and
// counts in the library's module count while it lives.
//
// A Cell object that Crystal's get Cell hands out holds a copy of the crystal's cell, mask
// included: changing it does not change the crystal until it is put back with put Cell.
#ifndef KERBOS_COMPONENT_CELLCLASS_H
#define KERBOS_COMPONENT_CELLCLASS_H

#include "kerbos/component/cellaccess.h"
#include "kerbos/component/classsupport.h"
#include "kerbos/component/creators.h"
#include "kerbos/core/cell.h"
#include "kerbos/icell.h"
#include "platform/com/com.h"

namespace kerbos::component {

class Cell final : public platform::com::ComObject<
                       platform::com::Implements<ICell, IDispatch>, platform::com::Implements<ErrorInfoFor<ICell>>,
                       platform::com::Implements<ConnectionPoints>, platform::com::Implements<ICellModelAccess>> {
public:
    explicit Cell(IUnknown* outer);
    ~Cell() override;

    PLATFORM_COM_IMPLEMENT_DISPATCH(Map())

    // ICell, in interface order.
    HRESULT SetCell(double a, double b, double c, double alpha, double beta, double gamma, LONG bDegrees) override;
    HRESULT SetCell2(VARIANT cell, LONG bDegrees) override;
    HRESULT GetCell(double* a, double* b, double* c, double* alpha, double* beta, double* gamma,
                    LONG bDegrees) override;
    HRESULT GetCell2(LONG bDegrees, VARIANT* cell) override;
    HRESULT SetRCell(double as, double bs, double cs, double alphas, double betas, double gammas,
                     LONG bDegrees) override;
    HRESULT SetRCell2(VARIANT cell, LONG bDegrees) override;
    HRESULT GetRCell(double* as, double* bs, double* cs, double* alphas, double* betas, double* gammas,
                     LONG bDegrees) override;
    HRESULT GetRCell2(LONG bDegrees, VARIANT* cell) override;
    HRESULT SetCellMask(VARIANT mask) override;
    HRESULT GetCellMask(VARIANT* mask) override;
    HRESULT GetCellVolume(double* volume) override;
    HRESULT GetRCellVolume(double* volume) override;
    HRESULT GetDSpacing(LONG h, LONG k, LONG l, double* d) override;
    HRESULT GetModulus(double x, double y, double z, double* length) override;
    HRESULT GetModulus2(VARIANT vector, double* length) override;
    HRESULT GetRModulus(double h, double k, double l, double* length) override;
    HRESULT GetRModulus2(VARIANT vector, double* length) override;
    HRESULT GetDistance(double x1, double y1, double z1, double x2, double y2, double z2, double* distance) override;
    HRESULT GetDistance2(VARIANT p1, VARIANT p2, double* distance) override;
    HRESULT GetAngleDirections(double x1, double y1, double z1, double x2, double y2, double z2,
                               double* angle) override;
    HRESULT GetAngleDirections2(VARIANT u1, VARIANT u2, double* angle) override;
    HRESULT GetAnglePlanes(double h1, double k1, double l1, double h2, double k2, double l2, double* angle) override;
    HRESULT GetAnglePlanes2(VARIANT u1, VARIANT u2, double* angle) override;
    HRESULT OrthogonalToFractional(VARIANT orthogonal, VARIANT* fractional) override;
    HRESULT FractionalToOrthogonal(VARIANT fractional, VARIANT* orthogonal) override;
    HRESULT GetOrthogonalMatrix(VARIANT* matrix) override;
    HRESULT ShowDialog(LONG* result) override;
    HRESULT SetCellConstraintsFromSymmetry(BSTR symbol, LONG* ok) override;
    HRESULT GetFractionalMatrix(VARIANT* matrix) override;

    // ICellModelAccess.
    const CCell& CellModel() const override { return m_Cell; }
    void ReplaceCellModel(const CCell& cell) override;

private:
    static const platform::com::DispatchMap<Cell>& Map();

    // Runs a member: no exception leaves the library; a member that changed the cell raises
    // CellChanged once its work is done.
    template <class Body>
    HRESULT Call(Body&& body);
    HRESULT SetDirect(const double p[6], LONG bDegrees, const char* member);
    HRESULT SetReciprocal(const double p[6], LONG bDegrees, const char* member);
    void RaiseChanged();

    CCell m_Cell;
    platform::com::ConnectionPoint& m_Events;  // _ICellEvents, the one connection point
    bool m_Changed = false;
};

}  // namespace kerbos::component

#endif
