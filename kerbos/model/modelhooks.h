// The editors and the file chooser of the structure model live in the library's dialogs
// module. It makes them known by installing these hooks; the model's component classes call
// them.
//
// Conventions:
//  - The dialog hooks return the dialog's result (1 for OK, 0 for Cancel or when nothing could
//    be shown). They change the object only as their dialog says (the bonding dialog's Apply
//    sets the tolerance at once; the drawing dialog writes its fields back on OK).
//  - vrmlSavePath asks for the file of a VRML export ("Save to VRML"); an empty result means
//    the person cancelled.
//  - An empty member means "not available": the caller then fails with a message.
#ifndef KERBOS_MODEL_MODELHOOKS_H
#define KERBOS_MODEL_MODELHOOKS_H

#include <functional>
#include <string>
#include <utility>

#include "kerbos/kerbos_export.h"

class CStructureModel;
class CModelView;

namespace kerbos {

struct ModelHooks {
    // "Bonding Properties". setTolerance applies a tolerance to the model the way its owner
    // does (with the owner's events), for Apply and OK.
    std::function<long(const CStructureModel& model, const std::function<void(double)>& setTolerance)> bondingDialog;
    // "Drawing Properties", on the view; apply(view) takes the edited copy over the way the
    // view's owner does (events held back, the collected bits raised once).
    std::function<long(const CModelView& view, const std::function<void(const CModelView&)>& apply)> drawingDialog;
    std::function<std::string()> vrmlSavePath;
};

// Installs the hooks and returns the previous ones.
KERBOS_API ModelHooks SetModelHooks(ModelHooks hooks);
KERBOS_API const ModelHooks& GetModelHooks();

}  // namespace kerbos

#endif
