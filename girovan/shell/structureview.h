// The Structure View window (Crystal > Structure View): a document window of the main window's
// frame that shows the current crystal as balls and sticks from the crystal library's structure
// model and model view (structuresource.h), drawn by StructureCanvas. Its buttons open the
// library's own dialogs for the replication range ("Replication...": Drawing Properties) and
// the bond tolerance ("Bonds...": Bonding Properties), after which the picture is rebuilt (the
// picture's context menu has the same commands);
// "Ellipsoids" draws every atom's effective polarisability ellipsoid of the last Go; "Export
// PNG..." writes the picture.
//
// Conventions:
//  - Caption "Structure View - <crystal title>" ("Structure View" for a crystal without one).
//  - The direction of propagation is the program state's [DirU DirV DirW], a direction of the
//    lattice, drawn from the cell centre with the label "[U V W]".
//  - The "Ellipsoids" box is enabled only while ellipsoids of a Go are given for every atom the
//    view holds; otherwise it is cleared and its tool tip says that Go must be run with
//    Ellipsoids output.
//  - Closing the window by its close box destroys it (WA_DeleteOnClose).
#ifndef GIROVAN_SHELL_STRUCTUREVIEW_H
#define GIROVAN_SHELL_STRUCTUREVIEW_H

#include "girovan/description/state.h"
#include "girovan/shell/structureellipsoids.h"
#include "girovan/shell/structuresource.h"

#include <QMdiSubWindow>

#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QPushButton;

namespace girovan {

class StructureCanvas;

class TStructureView : public QMdiSubWindow {
    Q_OBJECT

public:
    // Creates the window in `area`, visible, on the crystal component `crystal`. Throws
    // ComponentError when the library's structure classes cannot be created.
    TStructureView(QMdiArea& area, IUnknown& crystal, const ProgramState& state);
    ~TStructureView() override;

    // Reads the crystal anew (the model and view attached again, range and tolerance kept),
    // with the caption, direction and ellipsoids.
    void Rebuild();
    // The ellipsoids of the last Go; nothing when there is none with per-atom tensors.
    void SetEllipsoids(std::optional<GoEllipsoids> ellipsoids);
    // The factor of the drawn ellipsoids, Angstrom per cubic Angstrom; 0 without ellipsoids.
    double EllipsoidFactor() const { return m_factor; }

    StructureCanvas* Canvas() const { return m_canvas; }
    StructureSource& Source() const { return *m_source; }

    // The commands of the buttons (they throw; the buttons guard them).
    void ReplicationClick();
    void BondsClick();
    void ExportPngClick();
    // The picture as a PNG file, through a temporary file; the error text, empty on success.
    std::string WritePng(const QString& path);

    QPushButton* ReplicationButton = nullptr;
    QPushButton* BondsButton = nullptr;
    QCheckBox* EllipsoidsBox = nullptr;
    QPushButton* ExportPngButton = nullptr;

private:
    void ShowScene();
    void UpdateLegend();

    const ProgramState& m_state;
    std::unique_ptr<StructureSource> m_source;
    StructureCanvas* m_canvas = nullptr;
    std::optional<GoEllipsoids> m_ellipsoids;
    double m_factor = 0.0;
};

}  // namespace girovan

#endif
