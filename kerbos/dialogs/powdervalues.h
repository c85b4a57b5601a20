// What the powder dialogs edit, apart from the widgets: the pattern-wide values of a CPowder
// (range, step, zero error, K-alpha2, background) and the phase-wide values of one phase (title,
// scale, peak shape, U V W), read from and written back to the model, checked before they are
// written and turned into the "Powder" settings.
//
// Conventions: angles in degrees of 2-theta. A check gives the message of the first value that
// is wrong, in the order the dialogs promise (step, range against step, number of points, scale,
// pseudo-Voigt parameter, Pearson VII parameter), or an empty text when all are right; values
// that pass are accepted by the model's setters.
#ifndef KERBOS_DIALOGS_POWDERVALUES_H
#define KERBOS_DIALOGS_POWDERVALUES_H

#include <array>
#include <string>

#include "kerbos/diffraction/powder.h"

namespace kerbos::dialogs {

struct PatternValues {
    double min = 0.0, max = 90.0, step = 0.02;
    double zero = 0.0;
    int ka2 = 1;
    int useBackground = 0;
    std::array<double, 6> background{};

    static PatternValues From(const CPowder& powder);
    // The model's range setter can refuse (it bounds the number of points); 1 when all was taken.
    int WriteTo(CPowder& powder) const;
    // Step, then range against step, then the number of points.
    std::string Check() const;
    void CopyInto(PowderSettings& settings) const;
};

struct PhaseValues {
    std::string title;
    double scale = 1.0;
    int shape = PVOIGT;
    double param = 0.5;
    double U = 0.0, V = 0.0, W = 0.008;

    static PhaseValues From(const CPowderPhase& phase);
    // The powder's own title and its phase-wide values for phases still to be added.
    static PhaseValues FromPowderDefaults(const CPowder& powder);
    // The shape before its parameter, so that the parameter is clamped against the new shape.
    int WriteTo(CPowderPhase& phase) const;
    int WriteToPowderDefaults(CPowder& powder) const;
    // Scale, then the pseudo-Voigt parameter, then the Pearson VII parameter.
    std::string Check() const;
    void CopyInto(PowderSettings& settings) const;
};

// Whether the shape has a parameter ("Param" is enabled only then).
bool ShapeHasParameter(int shape);

}  // namespace kerbos::dialogs

#endif
