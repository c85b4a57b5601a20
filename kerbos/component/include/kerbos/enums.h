// Enumerations of the type library KERBOS. Those of IVexaCrystal cross the interface as 32-bit
// integers (LONG), LimitTypes as a 16-bit integer, ShapeFunctions as LONG; the values are part of the interface.
#ifndef KERBOS_ENUMS_H
#define KERBOS_ENUMS_H

#include <cstdint>

// Lattice (centring) type of a space group, from its lattice letter.
enum QzLatticeType : std::int32_t {
    QzLatticeTypeP = 0,
    QzLatticeTypeA = 1,
    QzLatticeTypeB = 2,
    QzLatticeTypeC = 3,
    QzLatticeTypeF = 4,
    QzLatticeTypeI = 5,
    QzLatticeTypeR = 6,
    QzLatticeTypeS = 7,
    QzLatticeTypeT = 8,
};

enum QzCrystalSystem : std::int32_t {
    QzCrystalSystemUnknown = 0,
    QzCrystalSystemTriclinic = 1,
    QzCrystalSystemMonoclinic = 2,
    QzCrystalSystemOrthorhombic = 3,
    QzCrystalSystemTetragonal = 4,
    QzCrystalSystemTrigonal = 5,
    QzCrystalSystemHexagonal = 6,
    QzCrystalSystemCubic = 7,
};

// Centrosymmetry: an inversion at the origin, an inversion elsewhere only, or none.
enum QzCentro : std::int32_t {
    QzCentroNon = 0,
    QzCentroOnOrigin = 1,
    QzCentroOffOrigin = 2,
};

// Displacement type of a site; the crystal model uses the same values.
enum QzUType : std::int32_t {
    QzUTypeNone = 0,
    QzUTypeUiso = 1,
    QzUTypeUaniso = 2,
};

// Positions of the six values of an anisotropic displacement array (Angstrom^2).
enum QzUanisoIndex : std::int32_t {
    QzUanisoIndexU11 = 0,
    QzUanisoIndexU22 = 1,
    QzUanisoIndexU33 = 2,
    QzUanisoIndexU12 = 3,
    QzUanisoIndexU13 = 4,
    QzUanisoIndexU23 = 5,
};

// File format of an export (only CIF exists; the facade does not examine it).
enum QzFormat : std::int32_t {
    QzFormatCif = 0,
};

// How a reflection list is bounded (IReflections::LimitType). Scoped, since the library's own
// reflection-list header declares the same names for the model (with the same values); a host
// writes LimitTypes::DLimit and passes static_cast<std::int16_t>(LimitTypes::DLimit).
enum class LimitTypes : std::int16_t {
    TwoThetaLimit = 0,
    DLimit = 1,
    HklLimit = 2,
};

// Peak shape functions of a powder pattern (IPowder::SetShapeFunction). Scoped, since the
// library's powder header declares the same names for the model (with the same values).
enum class ShapeFunctions : std::int32_t {
    STICK = 0,
    GAUSSIAN = 1,
    LORENTZIAN = 2,
    PVOIGT = 3,
    PEARSON7 = 4,
    N_SHAPE_FUNCTIONS = 5,
};

// The mask of _IReflectionsEvents::ReflectionsChanged: which of these caused the event.
enum ReflectionsChangeMask : std::int32_t {
    REFLECTIONS_CHANGED = 1,            // the list was rebuilt
    REFLECTIONS_RADIATION_CHANGED = 2,  // the radiation changed
};

// The mask of _ICrystalModelEvents::ModelChanged: what changed in the model. Scoped, since the
// library's structure-model headers declare the same names as constants of the model (with the
// same values); a host writes static_cast<std::int32_t>(ModelChangeMask::ModelCellChanged).
// A scoped enumerator hides nothing, but GCC's -Wshadow counts it as shadowing those constants
// in the library's own units that see both.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
enum class ModelChangeMask : std::int32_t {
    ModelTitleChanged = 1,
    ModelCellChanged = 2,
    ModelAtomChanged = 4,
    ModelBondChanged = 8,
};

// The mask of _IModelViewEvents::ViewChanged: what changed in the view. Scoped for the same
// reason.
enum class ViewChangeMask : std::int32_t {
    ViewTitleChanged = 1,
    ViewCellChanged = 2,
    ViewAtomChanged = 4,
    ViewBondChanged = 8,
    ViewBackgrndChanged = 16,
    ViewBondColourChanged = 32,
    ViewSelectedBondColourChanged = 64,
    ViewSelectedAtomColourChanged = 128,
    ViewDrawCellChanged = 256,
    ViewReplicationChanged = 512,
};
#pragma GCC diagnostic pop

#endif
