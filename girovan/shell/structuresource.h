// The structure view's source: the crystal library's structure model (CrystalModel) attached to
// the program's crystal component, and its model view (ModelView), both created by class
// identifier through the component runtime; the program links nothing of the library. The view
// reads from them what it draws: the replicated atoms and bonds of the ModelView, the model's
// cell, and the replication range and bond tolerance that the library's own dialogs edit.
//
// Conventions:
//  - The crystal component raises no change events, so the model follows the crystal only when
//    told: Refresh attaches both objects anew to the crystal as it stands, keeping the
//    replication range and the bond tolerance.
//  - A failing call of either object throws ComponentError naming the interface and method
//    ("IModelView::GetReplication failed: <description>").
#ifndef GIROVAN_SHELL_STRUCTURESOURCE_H
#define GIROVAN_SHELL_STRUCTURESOURCE_H

#include "girovan/shell/structurescene.h"
#include "kerbos/icrystalmodel.h"
#include "kerbos/imodelview.h"
#include "platform/com/comptr.h"

#include <array>

namespace girovan {

class StructureSource {
public:
    // Creates CrystalModel and ModelView and attaches them to `crystal`. Throws ComponentError
    // when either cannot be created or attached.
    explicit StructureSource(IUnknown& crystal);
    StructureSource(const StructureSource&) = delete;
    StructureSource& operator=(const StructureSource&) = delete;
    ~StructureSource();

    // Attaches the model and the view anew, to the crystal as it is now.
    void Refresh();

    // The atoms and bonds of the view (the replication volume), the cell and whether it is
    // drawn. The direction is the caller's.
    StructureScene ReadScene() const;
    // The model's edge vectors a, b, c as columns.
    SceneMatrix Edges() const;
    // The counts of the view's atom and bond collections.
    int AtomCount() const;
    int BondCount() const;

    // The library's dialogs: "Drawing Properties" (title, colours, the replication range) and
    // "Bonding Properties" (the bond tolerance). The dialog's result: 1 for OK.
    int ShowDrawingDialog();
    int ShowBondingDialog();

    std::array<double, 6> Replication() const;  // min a, max a, min b, max b, min c, max c
    double BondTolerance() const;

    ICrystalModel& Model() const { return *m_model; }
    IModelView& View() const { return *m_view; }

private:
    void Attach();
    void Detach() noexcept;

    platform::com::ComPtr<IUnknown> m_crystal;
    platform::com::ComPtr<ICrystalModel> m_model;
    platform::com::ComPtr<IModelView> m_view;
    bool m_attached = false;
};

}  // namespace girovan

#endif
