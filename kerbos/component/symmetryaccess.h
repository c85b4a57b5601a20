// How the library's own classes reach the model behind a Symmetry object they are given as
// IUnknown (Crystal's put Symmetry takes one this way).
//
// ISymmetryModelAccess is private to the library: it is not in the type library and is
// answered only by the library's Symmetry class.
#ifndef KERBOS_COMPONENT_SYMMETRYACCESS_H
#define KERBOS_COMPONENT_SYMMETRYACCESS_H

#include "platform/com/com.h"

class CSymmetry;

namespace kerbos::component {

struct ISymmetryModelAccess : IUnknown {
    static constexpr IID kIid = platform::com::MakeGuid("{0E3A7C51-92D4-4B6F-A1C8-5D27E9F40B16}");

    // The model, owned by the symmetry object and alive as long as it is.
    virtual const CSymmetry& SymmetryModel() const = 0;
    // Replaces the object's group and raises its change event.
    virtual void ReplaceSymmetryModel(const CSymmetry& symmetry) = 0;

protected:
    ~ISymmetryModelAccess() = default;
};

}  // namespace kerbos::component

#endif
