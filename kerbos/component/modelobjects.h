// The component-object operations of the structure model's value types (kerbos/model): a
// modelAtom made from, into and out of ModelAtom objects, a modelBond from, into and out of
// ModelBond objects, and vectors packed into variants.
//
// Conventions:
//  - Vectors cross as variants of 3 doubles (VT_ARRAY | VT_R8); reading takes the first three
//    values of any numeric array and fails (E_INVALIDARG) for fewer.
//  - Atoms and bonds are read through their public interfaces, so any IModelAtom and IModelBond
//    implementation serves. Reading an atom, a property that cannot be read gives 0.
//  - A COM error while a bond is read from an object is shown in a warning box titled
//    "Kerbos[modelBond]" (kerbos::LibraryMessage) and the bond comes back empty.
#ifndef KERBOS_COMPONENT_MODELOBJECTS_H
#define KERBOS_COMPONENT_MODELOBJECTS_H

#include <cstdint>
#include <string>

#include "kerbos/imodelatom.h"
#include "kerbos/imodelatoms.h"
#include "kerbos/imodelbond.h"
#include "kerbos/model/modeltypes.h"
#include "kerbos/model/structuremodel.h"
#include "platform/com/com.h"

namespace kerbos::component {

// The vector as a variant of 3 doubles ([out]: *out is overwritten).
HRESULT PackVector(const vector3D& v, VARIANT* out);
// The first three values of a numeric array; E_INVALIDARG when it has fewer or is none.
HRESULT VectorFromVariant(const VARIANT& v, vector3D& out);
// A matrix as 9 values row-major, and back (at least 9 values, else E_INVALIDARG).
HRESULT PackMatrix(const matrix& m, VARIANT* out);
HRESULT MatrixFromVariant(const VARIANT& v, matrix& out);

// The values of an IModelAtom object (each property read; one that cannot be read gives 0).
modelAtom ModelAtomFromObject(IModelAtom& object);
// A new ModelAtom object carrying the atom's values.
HRESULT CreateModelAtom(const modelAtom& atom, IModelAtom** out);
// Writes the atom's values into an existing object.
HRESULT FillModelAtom(const modelAtom& atom, IModelAtom& object);

// The values of an IModelBond object: its two atoms, its points and its label. False (the
// bond empty) after a COM error, which is shown under "Kerbos[modelBond]".
bool ModelBondFromObject(IModelBond& object, modelBond& bond);
// A new ModelBond object: the two atoms bonded with the tolerance, moved by the difference
// between the bond's start point and its start atom when that exceeds 1e-6 Angstrom, labelled.
HRESULT CreateModelBond(const modelBond& bond, double tolerance, IModelBond** out);
// The same into an existing object, with its own tolerance.
HRESULT FillModelBond(const modelBond& bond, IModelBond& object);

// The text of the thread's error object for a failed call, or the code's own text.
std::string ErrorText(HRESULT hr);

}  // namespace kerbos::component

#endif
