// The drawing area of the structure view: the scene as balls and sticks under an orthographic
// camera, in painter's order (structurescene.h), with the cell edges, the direction of
// propagation as a labelled arrow from the cell centre, the atoms' ellipsoids when they are
// shown, and a legend. The left mouse button turns the structure, the wheel zooms, and the atom
// under the pointer (the nearest one in front) gives the tool tip its label.
//
// Conventions:
//  - Balls have the model's display radius; sticks are split at the bond's midpoint, each half
//    in its atom's colour.
//  - The fit of the camera follows the window's size; turning and zooming keep their state
//    across a new scene, so that a rebuilt view keeps looking the same way.
#ifndef GIROVAN_SHELL_STRUCTURECANVAS_H
#define GIROVAN_SHELL_STRUCTURECANVAS_H

#include "girovan/shell/structurescene.h"

#include <QPoint>
#include <QStringList>
#include <QWidget>

#include <vector>

namespace girovan {

// An ellipsoid's outline as drawn, with the index of its atom in the scene.
struct DrawnEllipse {
    int atom = 0;
    ScreenEllipse outline;
};

// What the last paint drew, for whoever checks the picture.
struct CanvasPaint {
    int atoms = 0;
    int bonds = 0;  // bonds whose two halves were drawn
    int cellEdges = 0;
    bool arrow = false;
    std::vector<DrawnEllipse> ellipses;  // by atom index
};

class StructureCanvas : public QWidget {
    Q_OBJECT

public:
    explicit StructureCanvas(QWidget* parent = nullptr);

    void SetScene(StructureScene scene);
    const StructureScene& Scene() const { return m_scene; }
    // Ellipsoids in place of the balls, for the atoms that have one.
    void SetEllipsoidsShown(bool shown);
    bool EllipsoidsShown() const { return m_showEllipsoids; }
    // The legend's lines, drawn in the top left corner.
    void SetLegend(const QStringList& lines);
    const QStringList& Legend() const { return m_legend; }

    // The camera of the widget as it now is (size, turn and zoom).
    SceneCamera Camera() const;
    void SetRotation(const SceneMatrix& rotation);
    const SceneMatrix& Rotation() const { return m_rotation; }
    double Zoom() const { return m_zoom; }
    // The atom under a widget position; -1 for none.
    int AtomAt(const QPoint& position) const;

    const CanvasPaint& LastPaint() const { return m_lastPaint; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void UpdateHover(const QPoint& position);

    StructureScene m_scene;
    SceneMatrix m_rotation{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    double m_zoom = 1.0;
    bool m_showEllipsoids = false;
    QStringList m_legend;
    bool m_dragging = false;
    QPoint m_dragFrom;
    int m_hoverAtom = -1;
    CanvasPaint m_lastPaint;
};

}  // namespace girovan

#endif
