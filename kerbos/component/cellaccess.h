// How the library's own classes reach the model behind a Cell object they are given as
// IUnknown (Crystal's put Cell takes one this way).
//
// ICellModelAccess is private to the library: it is not in the type library and is answered
// only by the library's Cell class.
#ifndef KERBOS_COMPONENT_CELLACCESS_H
#define KERBOS_COMPONENT_CELLACCESS_H

#include "platform/com/com.h"

class CCell;

namespace kerbos::component {

struct ICellModelAccess : IUnknown {
    static constexpr IID kIid = platform::com::MakeGuid("{7C94E2B8-3F15-4A60-B2D9-81E4C6A05D73}");

    // The model, owned by the cell object and alive as long as it is.
    virtual const CCell& CellModel() const = 0;
    // Replaces the object's cell (mask included) and raises its change event.
    virtual void ReplaceCellModel(const CCell& cell) = 0;

protected:
    ~ICellModelAccess() = default;
};

}  // namespace kerbos::component

#endif
