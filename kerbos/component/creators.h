// What the units of the component layer provide to the class table and the type library.
// Each class's unit defines its creator (the class factory calls it) and contributes the
// description of its interfaces; module.cpp assembles the class table and the type library.
#ifndef KERBOS_COMPONENT_CREATORS_H
#define KERBOS_COMPONENT_CREATORS_H

#include <vector>

#include "platform/com/com.h"

namespace kerbos::component {

// The library's module lock count: incremented by every object's constructor, decremented by
// its destructor (and by IClassFactory::LockServer).
platform::com::ModuleCounter& Module();

// Creators with the IClassFactory::CreateInstance contract (outer may be null).
HRESULT CreateVexaCrystal(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateCrystal(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateCIFFormat(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateAtoms(IUnknown* outer, REFIID iid, void** object);
HRESULT CreatePowder(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateCrystalPowder(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateRadiation(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateReflections(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateSymmetry(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateCell(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateCrystalModel(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateModelAtom(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateModelAtoms(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateModelBond(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateModelBonds(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateReplication(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateModelView(IUnknown* outer, REFIID iid, void** object);

// Interface descriptions contributed by the units (dispatch ids, parameter kinds).
const std::vector<platform::com::InterfaceInfo>& VexaCrystalInterfaces();  // IVexaCrystal
const std::vector<platform::com::InterfaceInfo>& CrystalInterfaces();      // ICrystal, _ICrystalEvents, ICrystalObject
const std::vector<platform::com::InterfaceInfo>& FileFormatInterfaces();   // IFileFormat, ICIFFormat, IAtoms
const std::vector<platform::com::InterfaceInfo>& PowderInterfaces();       // IPowder, _IPowderEvents
// ICrystalPowder, _ICrystalPowderEvents
const std::vector<platform::com::InterfaceInfo>& CrystalPowderInterfaces();
const std::vector<platform::com::InterfaceInfo>& RadiationInterfaces();    // IRadiation, _IRadiationEvents
const std::vector<platform::com::InterfaceInfo>& ReflectionsInterfaces();  // IReflections, _IReflectionsEvents
const std::vector<platform::com::InterfaceInfo>& SymmetryInterfaces();     // ISymmetry, _ISymmetryEvents
const std::vector<platform::com::InterfaceInfo>& CellInterfaces();         // ICell, _ICellEvents
// ICrystalModel, _ICrystalModelEvents
const std::vector<platform::com::InterfaceInfo>& CrystalModelInterfaces();
const std::vector<platform::com::InterfaceInfo>& ModelAtomInterfaces();    // IModelAtom
const std::vector<platform::com::InterfaceInfo>& ModelAtomsInterfaces();   // IModelAtoms
const std::vector<platform::com::InterfaceInfo>& ModelBondInterfaces();    // IModelBond
const std::vector<platform::com::InterfaceInfo>& ModelBondsInterfaces();   // IModelBonds
const std::vector<platform::com::InterfaceInfo>& ReplicationInterfaces();  // IReplication
const std::vector<platform::com::InterfaceInfo>& ModelViewInterfaces();    // IModelView, _IModelViewEvents

// The whole type library KERBOS, assembled from the parts above and the class table.
const platform::com::TypeLibraryInfo& KerbosTypeLibrary();

}  // namespace kerbos::component

#endif
