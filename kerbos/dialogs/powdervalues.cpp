/*
 * Carries powder and phase values between the model, the dialog fields and the stored settings.
 * From and FromPowderDefaults take a snapshot, Check returns the first problem as a message or an
 * empty string, and the WriteTo methods pass the values to the model's setters. WriteTo does no
 * checking itself, so callers run Check first.
 */
#include "kerbos/dialogs/powdervalues.h"

#include <string>

namespace kerbos::dialogs {

PatternValues PatternValues::From(const CPowder& powder) {
    PatternValues v;
    powder.GetRangeAndStep(v.min, v.max, v.step);
    v.zero = powder.GetZeroError();
    v.ka2 = powder.GetKa2();
    v.useBackground = powder.GetUseBackground();
    powder.GetBackground(v.background.data());
    return v;
}

// Returns only the result of setting the range; the other setters run whatever that result is.
int PatternValues::WriteTo(CPowder& powder) const {
    const int range = powder.SetRangeAndStep(min, max, step);
    powder.SetZeroError(zero);
    powder.SetKa2(ka2);
    powder.SetUseBackground(useBackground);
    powder.SetBackground(background.data());
    return range;
}

std::string PatternValues::Check() const {
    // Written as a negation so that NaN is refused too; `step <= 0.0` would let it through. It
    // comes first so that PointCount gets only a positive step.
    if (!(step > 0.0)) return "Step size must be positive";
    const long long points = powder::PointCount(min, max, step);
    if (points == 0) return "Range and step size are inconsistent";
    // The model samples at most MaxPoints points and refuses a range beyond them.
    if (points < 0) return "Range and step size give more than " + std::to_string(powder::MaxPoints) + " points";
    return std::string();
}

// ka2 is not copied, so the settings keep their own value for it.
void PatternValues::CopyInto(PowderSettings& settings) const {
    settings.twoThetaMin = min;
    settings.twoThetaMax = max;
    settings.twoThetaStep = step;
    settings.zeroShift = zero;
    settings.useBackground = useBackground;
    for (std::size_t i = 0; i < background.size(); ++i) settings.background[i] = background[i];
}

PhaseValues PhaseValues::From(const CPowderPhase& phase) {
    PhaseValues v;
    v.title = phase.GetTitle();
    v.scale = phase.GetScaleFactor();
    v.shape = phase.GetShapeFunction();
    v.param = phase.GetShapeParam();
    phase.GetUVW(v.U, v.V, v.W);
    return v;
}

PhaseValues PhaseValues::FromPowderDefaults(const CPowder& powder) {
    PhaseValues v;
    v.title = powder.GetTitle();
    v.scale = powder.GetScaleFactor();
    v.shape = powder.GetShapeFunction();
    v.param = powder.GetShapeParam();
    powder.GetUVW(v.U, v.V, v.W);
    return v;
}

// Returns only the scale factor's result; the remaining values are set in either case.
int PhaseValues::WriteTo(CPowderPhase& phase) const {
    phase.SetTitle(title.c_str());
    const int scaled = phase.SetScaleFactor(scale);
    phase.SetShapeFunction(shape);
    phase.SetShapeParam(param);
    phase.SetUVW(U, V, W);
    return scaled;
}

int PhaseValues::WriteToPowderDefaults(CPowder& powder) const {
    powder.SetTitle(title.c_str());
    const int scaled = powder.SetScaleFactor(scale);
    powder.SetShapeFunction(shape);
    powder.SetShapeParam(param);
    powder.SetUVW(U, V, W);
    return scaled;
}

std::string PhaseValues::Check() const {
    if (!(scale > 0.0)) return "Scale factor must be positive";
    // Both limits are allowed, and the parameter is tested only for the shapes that use it: 1.2 is
    // refused for PVOIGT, accepted for PEARSON7 and ignored for the rest.
    if (shape == PVOIGT && !(param >= 0.0 && param <= 1.0))
        return "Pseudo Voigt shape parameter must lie between 0 and 1";
    if (shape == PEARSON7 && !(param >= 1.0)) return "Pearson VII shape parameter must not be less than 1";
    return std::string();
}

// The title belongs to one phase and is left out of the defaults.
void PhaseValues::CopyInto(PowderSettings& settings) const {
    settings.scale = scale;
    settings.shapeFunction = shape;
    settings.shapeParam = param;
    settings.U = U;
    settings.V = V;
    settings.W = W;
}

// PhaseFields uses this both to enable "Param" and to decide whether to read it, so the two cannot
// disagree.
bool ShapeHasParameter(int shape) { return shape == PVOIGT || shape == PEARSON7; }

}  // namespace kerbos::dialogs
