// The crystal description and the crystal component VexaCrystal: the one reference to the
// component, the push of the description into it, the pull of its derived view back, and the
// CIF commands that go through it.
//
// Conventions:
//  - The program reaches the component only through IVexaCrystal and the component runtime;
//    it links nothing of the library. The component is created by class identifier.
//  - Component indices are 0-based; index k - 1 of the component belongs to index k of the
//    description's 1-based arrays.
//  - Narrow text of the description is UTF-8 on this platform; it crosses as BSTR.
//  - Every method of IVexaCrystal that returns a failing result code raises ComponentError,
//    whose text names the method ("IVexaCrystal::GetTitle failed: <description>"); the
//    command stops there and the description keeps what was already assigned. Failures that
//    the component reports through flags or -1 indices are handled where they are named below.
//  - Notices of the synchronisation (not errors) go to a person through girovan::Notice
//    (girovan/description/notice.h): a message box on the desktop, a line on girovan-cli's
//    error stream.
#ifndef GIROVAN_DESCRIPTION_SYNC_H
#define GIROVAN_DESCRIPTION_SYNC_H

#include "girovan/description/state.h"
#include "kerbos/ivexacrystal.h"
#include "platform/com/comptr.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace girovan {

// A failing call of the crystal component, or a component that cannot be created.
class ComponentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An atom of the description that the component refused, so PushToCrystal left it out.
struct DroppedAtom {
    int index = 0;       // 1-based, in the description as it was before the push
    std::string label;   // without the blanks that pad it
    std::string reason;  // "its occupancy 1.0001 is above 1", "it has no label",
                         // "its label names no element"
};

// Throws ComponentError "IVexaCrystal::<method> failed: <description>" when hr is a failure;
// the description is the component's error object's, or the text of the result code.
void CheckComponentCall(HRESULT hr, const char* method);

// The program's one reference to the crystal component, held from start-up to the end of the
// run and released on destruction.
class CrystalComponent {
public:
    // Creates VexaCrystal by its class identifier and asks it for IVexaCrystal. Throws
    // ComponentError "Cannot create the crystal component VexaCrystal {<clsid>}: <reason>",
    // the reason being the loader's explanation (or the result code's text).
    CrystalComponent();
    CrystalComponent(const CrystalComponent&) = delete;
    CrystalComponent& operator=(const CrystalComponent&) = delete;
    ~CrystalComponent() = default;

    IVexaCrystal& operator*() const { return *m_crystal; }
    IVexaCrystal* operator->() const { return m_crystal.Get(); }
    IVexaCrystal* Get() const { return m_crystal.Get(); }

private:
    platform::com::ComPtr<IVexaCrystal> m_crystal;
};

// Rebuilds the component's structure from the description: Reset, title, space group, cell,
// then one AddAsymmUnitAtom2 per asymmetric-unit atom with its label as the type text; finally
// NUnitCell from the component and SizeArrays.
//  - A space-group symbol the component does not recognise leaves the structure in P 1 and
//    gives the notice "The space group \"<symbol>\" was not recognised; the structure is in
//    P 1.".
//  - An atom the component refuses (an occupancy outside 0..1, no label, a label that names no
//    element) is dropped from the description as well: the later atoms move up by one together
//    with their labels, positions and tensors, and NAsym is the count the component holds, so
//    every remaining atom keeps its own tensor. The dropped atoms are returned, in order; the
//    caller decides whether a person is told (Open does: OpenProject).
std::vector<DroppedAtom> PushToCrystal(IVexaCrystal& crystal, ProgramState& state);

// One notice text for atoms PushToCrystal dropped, a line each,
// "Atom 3 (Xx1) was left out: its label names no element."; after the first 20 atoms one line
// "... and <n> more atoms were left out." stands for the rest.
std::string DroppedAtomsNotice(const std::vector<DroppedAtom>& dropped);

// Refreshes the description from the component: title (cut to 80), space-group symbol as the
// component reports it, cell, atom counts (SizeArrays), every unit-cell atom's position and
// its parent's label (cut to 4) with an unrotated, symmetrised copy of the parent's AsymPolar
// in CellPolar, every asymmetric-unit atom's position, occupancy and type text (cut to 4 into
// AsymLabels, to 2 into AsymTypes), and the density. AsymPolar is never changed.
void PullFromCrystal(IVexaCrystal& crystal, ProgramState& state);

// The cell as the component holds it (GetCellParameters) into CellA .. CellGamma.
void FetchCell(IVexaCrystal& crystal, TCryst& cryst);

// The unit cell as the component holds it: NUnitCell (SizeArrays), and every atom's position
// and parent's label into CellPos and CellLabels. `eachAtom`, when given, runs after each atom
// is read with its index k and its parent's 1-based asymmetric-unit index.
void FetchUnitCellAtoms(IVexaCrystal& crystal, ProgramState& state,
                        const std::function<void(int k, int parent)>& eachAtom = {});

// Import Cif after the file dialog: the component reads the file; when it reports failure,
// returns false and the description is unchanged. Otherwise the description takes over the
// imported structure (PullFromCrystal) with the switches for a structure from a file
// (OptRotation, EllipsoidsOut, EllipsoidAxes set, Renormalise cleared), direction [0 0 1],
// Lambda 5080 Angstrom, MeanIndex 1.5, EwaldRS the cube root of the imported cell's volume,
// and an isotropic tensor of 4 for every atom of the asymmetric unit and of the unit cell;
// returns true. Enabling Go and rebuilding the Summary are the caller's.
bool ImportCif(IVexaCrystal& crystal, ProgramState& state, const std::string& path);

// Export Cif after the file dialog: the component writes the structure it holds (the last
// push; no push happens here). Returns the component's success flag.
bool ExportCif(IVexaCrystal& crystal, const std::string& path);

}  // namespace girovan

#endif
