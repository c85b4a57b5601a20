/*
 * Writes a model view as one VRML 2.0 text. BuildVrmlScene joins the pieces so that a prototype or
 * DEF name stands before whatever refers to it: header, viewpoints, prototypes, the CRYSTAL
 * transform with cell, atoms and bonds, and for an interactive scene an axes glyph whose routes
 * turn CRYSTAL. The prototype text does not depend on the view and is built once; the per-view
 * functions write instances of it, so the field names they use must match the prototype
 * declarations. SegmentBetween places the cylinders and cones.
 */
#include "kerbos/model/vrmlscene.h"

#include <cmath>

#include "kerbos/model/cformat.h"
#include "kerbos/model/modelview.h"

namespace kerbos::model {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The Cutaway facets: 18 degrees of azimuth (20 columns), 15 degrees of elevation (12 bands).
constexpr int kColumns = 20;
// These counts are tied to the 18 and 15 degree steps in CutawayGeometry and to the column numbers
// 5, 10 and 15 used for the cuts. Columns must stay a multiple of 4 and bands even, or no vertices
// fall on the cut planes.
constexpr int kBands = 12;

// Vertex numbers of the faceted sphere: 0 the south pole, 1 the north pole, then rings 1..11
// from south to north with kColumns points each, then the centre.
int SphereVertex(int ring, int column) {
    if (ring == 0) return 0;
    if (ring == kBands) return 1;
    // The remainder makes column 20 the same point as column 0, which closes the ring. Ring 6,
    // column 15 is 2 + 5 * 20 + 15 = 117.
    return 2 + (ring - 1) * kColumns + column % kColumns;
}
// 2 + 11 * 20 = 222, the last index of the point list.
constexpr int kCentreVertex = 2 + (kBands - 1) * kColumns;

// The octants (x > 0, y < 0, z < 0) and (x < 0, y > 0, z > 0): columns 15..19 of the southern
// bands and columns 5..9 of the northern ones.
bool RemovedFacet(int band, int column) {
    // Columns 15 to 19 cover azimuth 270 to 360 degrees and columns 5 to 9 cover 90 to 180, so the
    // two openings lie opposite each other through the centre.
    const bool south = band < kBands / 2;
    return south ? column >= 15 : (column >= 5 && column < 10);
}

// Builds a unit sphere with two octants cut out as an indexed face set. The points must be written
// in the numbering of SphereVertex, since the faces refer to them by index alone: both poles,
// rings 1 to 11, the centre.
std::string CutawayGeometry() {
    std::string points = "0 0 -1, 0 0 1";
    // The poles, rings 0 and 12, are already in the list. Ring 1 lies at elevation -75 degrees,
    // ring 6 on the equator and ring 11 at 75.
    for (int ring = 1; ring < kBands; ++ring) {
        const double elevation = (-90.0 + 15.0 * ring) * kPi / 180.0;
        for (int column = 0; column < kColumns; ++column) {
            const double azimuth = 18.0 * column * kPi / 180.0;
            double x = std::cos(azimuth) * std::cos(elevation);
            double y = std::sin(azimuth) * std::cos(elevation);
            double z = std::sin(elevation);
            // Exact zeros on the cut planes, so that the closing discs are flat.
            if (std::fabs(x) < 1e-12) x = 0.0;
            if (std::fabs(y) < 1e-12) y = 0.0;
            if (std::fabs(z) < 1e-12) z = 0.0;
            points += CFormat(", %.6g %.6g %.6g", x, y, z);
        }
    }
    // Must come last, because kCentreVertex counts on it.
    points += ", 0 0 0";

    std::string faces;
    const auto face = [&faces](const std::vector<int>& corners) {
        // A face is its vertex indices followed by -1, which ends the polygon in coordIndex.
        for (int v : corners) faces += CFormat("%d ", v);
        faces += "-1,\n\t\t\t\t";
    };
    for (int band = 0; band < kBands; ++band)
        for (int column = 0; column < kColumns; ++column) {
            if (RemovedFacet(band, column)) continue;
            std::vector<int> corners;
            // The corners run anticlockwise seen from outside: east along the lower ring, then
            // back along the upper one.
            const int quad[4][2] = {{band, column}, {band, column + 1}, {band + 1, column + 1}, {band + 1, column}};
            for (const auto& corner : quad) {
                const int v = SphereVertex(corner[0], corner[1]);
                // At a pole two corners of the quad are the same vertex and one is dropped, which
                // leaves a triangle: band 0, column 0 gives 0, 0, 3, 2 and becomes 0, 3, 2.
                if (corners.empty() || (corners.back() != v && corners.front() != v)) corners.push_back(v);
            }
            face(corners);
        }
    // The cut faces: a quarter disc on each of the three planes that bound a removed octant.
    const auto equatorDisc = [&](int firstColumn) {
        std::vector<int> corners{kCentreVertex};
        // Six rim points over five columns, 90 degrees. From column 15 the last is column 20,
        // which wraps to column 0: 222, 117, 118, 119, 120, 121, 102.
        for (int column = firstColumn; column <= firstColumn + 5; ++column)
            corners.push_back(SphereVertex(kBands / 2, column));
        face(corners);
    };
    // A quarter disc standing on one meridian: seven rings from firstRing, so 0 runs from the
    // south pole to the equator and 6 from the equator to the north pole.
    const auto meridianDisc = [&](int column, int firstRing) {
        std::vector<int> corners{kCentreVertex};
        for (int ring = firstRing; ring <= firstRing + kBands / 2; ++ring)
            corners.push_back(SphereVertex(ring, column));
        face(corners);
    };
    // The first three discs close the southern opening, bounded by the equator and azimuths 0 and
    // 270 degrees; the last three close the northern one, bounded by the equator and azimuths 90
    // and 180.
    equatorDisc(15);
    meridianDisc(0, 0);
    meridianDisc(15, 0);
    equatorDisc(5);
    meridianDisc(5, kBands / 2);
    meridianDisc(10, kBands / 2);

    // With solid FALSE both sides of a face are drawn, so the winding of the cut discs does not
    // matter. The crease angle of 0.5 radian, about 29 degrees, smooths the 15 and 18 degree steps
    // between facets but keeps the rim of the cuts sharp.
    return "\t\t\tgeometry IndexedFaceSet {\n\t\t\t\tsolid FALSE\n\t\t\t\tcreaseAngle 0.5\n"
           "\t\t\t\tcoord Coordinate { point [" +
           points + "] }\n\t\t\t\tcoordIndex [\n\t\t\t\t" + faces + "]\n\t\t\t}\n";
}

// A script that flips a switch between shown (0) and hidden (-1) on each event.
constexpr const char* kFlipScript =
    "\tDEF FLIP Script {\n"
    "\t\teventIn SFTime time IS time\n"
    "\t\teventIn SFTime touched\n"
    "\t\tfield SFInt32 which IS initial_which\n"
    "\t\teventOut SFInt32 which_changed\n"
    "\t\turl \"javascript:\n"
    "\t\t\tfunction flip() { if (which == -1) which = 0; else which = -1; which_changed = which; }\n"
    "\t\t\tfunction time(value) { flip(); }\n"
    "\t\t\tfunction touched(value) { flip(); }\n"
    "\t\t\"\n"
    "\t}\n"
    "\tROUTE TOUCH.touchTime TO FLIP.touched\n"
    "\tROUTE FLIP.which_changed TO SWITCH.set_whichChoice\n";

// Cutaway has to be declared before Atom, whose body contains an instance of it. The parts that
// can be hidden share kFlipScript, and DEF names such as SWITCH and TOUCH may recur because each
// prototype has its own name scope.
std::string BuildPrototypes() {
    std::string text = "\n# Prototypes of the scene's parts\n";
    text +=
        "PROTO CellCorner [\n"
        "\tfield SFVec3f position 0 0 0\n"
        "\tfield SFInt32 initial_which 0\n"
        "\teventIn SFTime time\n"
        "] {\n"
        "\tDEF SWITCH Switch { whichChoice IS initial_which choice [\n"
        "\t\tAnchor { description \"Unit cell\" children [\n"
        "\t\t\tTransform { translation IS position children Shape {\n"
        "\t\t\t\tappearance Appearance { material Material { diffuseColor 0.5 0.5 0.5 } }\n"
        "\t\t\t\tgeometry Sphere { radius 0.1 }\n"
        "\t\t\t} }\n"
        "\t\t\tDEF TOUCH TouchSensor {}\n"
        "\t\t] }\n"
        "\t] }\n";
    // The script text relies on its surroundings: the prototype must declare initial_which and the
    // event time, and contain nodes named SWITCH and TOUCH. A touch hides the part; with its
    // geometry gone there is nothing left to touch, so an event sent to time brings it back.
    text += kFlipScript;
    text += "}\n\n";
    // The cylinder is open at both ends and lies along its own y axis, centred on position, which
    // is the placement SegmentBetween computes.
    text +=
        "PROTO CellEdge [\n"
        "\tfield SFVec3f position 0 0 0\n"
        "\tfield SFRotation orientation 0 0 1 0\n"
        "\tfield SFFloat length 1\n"
        "\tfield SFInt32 initial_which 0\n"
        "\teventIn SFTime time\n"
        "] {\n"
        "\tDEF SWITCH Switch { whichChoice IS initial_which choice [\n"
        "\t\tAnchor { description \"Unit cell\" children [\n"
        "\t\t\tTransform { translation IS position rotation IS orientation children Shape {\n"
        "\t\t\t\tappearance Appearance { material Material { diffuseColor 0.5 0.5 0.5 } }\n"
        "\t\t\t\tgeometry Cylinder { radius 0.1 height IS length top FALSE bottom FALSE }\n"
        "\t\t\t} }\n"
        "\t\t\tDEF TOUCH TouchSensor {}\n"
        "\t\t] }\n"
        "\t] }\n";
    text += kFlipScript;
    text += "}\n\n";
    // The geometry has radius 1, so scaleFactors are the half-axes of the ellipsoid drawn. A VRML
    // Transform scales before it rotates, so they apply along the ellipsoid's own axes.
    text +=
        "PROTO Cutaway [\n"
        "\texposedField SFVec3f position 0 0 0\n"
        "\texposedField SFVec3f scaleFactors 1 1 1\n"
        "\texposedField SFRotation orientation 0 0 1 0\n"
        "\texposedField SFColor colour 0.5 0.5 0.5\n"
        "] {\n"
        "\tTransform { translation IS position rotation IS orientation scale IS scaleFactors children Shape {\n"
        "\t\t\tappearance Appearance { material Material { diffuseColor IS colour shininess 0.9 } }\n";
    text += CutawayGeometry();
    text += "\t} }\n}\n\n";
    // The switch holds the plain ball as choice 0 and the cutaway ellipsoid as choice 1, and
    // toggle computes 1 - which, so initial_which has to be 0 or 1. Resizing sends one factor to
    // both shapes, so a size survives a toggle: two inflations give 1.1 * 1.1 = 1.21, and one
    // deflation returns to 1.1. The script acts on true events and ignores false ones, so a
    // button's release does nothing.
    text +=
        "PROTO Atom [\n"
        "\tfield SFVec3f position 0 0 0\n"
        "\tfield SFFloat drawRadius 1\n"
        "\tfield SFColor colour 0.5 0.5 0.5\n"
        "\tfield SFRotation orientation 0 0 1 0\n"
        "\tfield SFVec3f scaleFactors 1 1 1\n"
        "\tfield SFInt32 initial_which 0\n"
        "\tfield SFString label \"Atom\"\n"
        "\teventIn SFBool toggle\n"
        "\teventIn SFBool defaultRadius\n"
        "\teventIn SFBool inflateRadius\n"
        "\teventIn SFBool deflateRadius\n"
        "] {\n"
        "\tTransform { translation IS position children Anchor { description IS label children [\n"
        "\t\tDEF SWITCH Switch { whichChoice IS initial_which choice [\n"
        "\t\t\tDEF BALL Transform { children Shape {\n"
        "\t\t\t\tappearance Appearance { material Material { diffuseColor IS colour shininess 0.9 } }\n"
        "\t\t\t\tgeometry Sphere { radius IS drawRadius }\n"
        "\t\t\t} }\n"
        "\t\t\tDEF ELLIPSOID Transform { children Cutaway {\n"
        "\t\t\t\torientation IS orientation scaleFactors IS scaleFactors colour IS colour\n"
        "\t\t\t} }\n"
        "\t\t] }\n"
        "\t] } }\n"
        "\tDEF SIZE Script {\n"
        "\t\teventIn SFBool toggle IS toggle\n"
        "\t\teventIn SFBool defaultRadius IS defaultRadius\n"
        "\t\teventIn SFBool inflateRadius IS inflateRadius\n"
        "\t\teventIn SFBool deflateRadius IS deflateRadius\n"
        "\t\tfield SFInt32 which IS initial_which\n"
        "\t\tfield SFFloat factor 1\n"
        "\t\teventOut SFInt32 which_changed\n"
        "\t\teventOut SFVec3f scale_changed\n"
        "\t\turl \"javascript:\n"
        "\t\t\tfunction toggle(value) { if (value) { which = 1 - which; which_changed = which; } }\n"
        "\t\t\tfunction resize() { scale_changed = new SFVec3f(factor, factor, factor); }\n"
        "\t\t\tfunction defaultRadius(value) { if (value) { factor = 1; resize(); } }\n"
        "\t\t\tfunction inflateRadius(value) { if (value) { factor = factor * 1.1; resize(); } }\n"
        "\t\t\tfunction deflateRadius(value) { if (value) { factor = factor / 1.1; resize(); } }\n"
        "\t\t\"\n"
        "\t}\n"
        "\tROUTE SIZE.which_changed TO SWITCH.set_whichChoice\n"
        "\tROUTE SIZE.scale_changed TO BALL.set_scale\n"
        "\tROUTE SIZE.scale_changed TO ELLIPSOID.set_scale\n"
        "}\n\n";
    // The radius is fixed at 0.1 in the prototype and is not a field, so an instance cannot set
    // it. Length, colour and title come from BondLines.
    text +=
        "PROTO Bond [\n"
        "\tfield SFVec3f position 0 0 0\n"
        "\tfield SFRotation orientation 0 0 1 0\n"
        "\tfield SFFloat length 1\n"
        "\tfield SFColor colour 0.5 0.5 0.5\n"
        "\tfield SFInt32 initial_which 0\n"
        "\tfield SFString bondTitle \"Bond\"\n"
        "\teventIn SFTime time\n"
        "] {\n"
        "\tTransform { translation IS position rotation IS orientation children Anchor {\n"
        "\t\tdescription IS bondTitle children [\n"
        "\t\t\tDEF SWITCH Switch { whichChoice IS initial_which choice [\n"
        "\t\t\t\tShape {\n"
        "\t\t\t\t\tappearance Appearance { material Material { diffuseColor IS colour shininess 0.9 } }\n"
        "\t\t\t\t\tgeometry Cylinder { radius 0.1 height IS length top FALSE bottom FALSE }\n"
        "\t\t\t\t}\n"
        "\t\t\t] }\n"
        "\t\t\tDEF TOUCH TouchSensor {}\n"
        "\t\t]\n"
        "\t} }\n";
    text += kFlipScript;
    text += "}\n\n";
    return text;
}

// Midpoint, orientation (axis not normalised, angle) and length of a cylinder from p to q
// along the cylinder's own y axis.
struct Segment {
    vector3D position;
    vector3D axis;
    double angle = 0.0;
    double length = 0.0;
};

// VRML cylinders and cones are centred on their origin, hence the midpoint as translation and the
// turn from +y to the direction q - p. From (0, 0, 0) to (0, 0, 4) the position is (0, 0, 2), the
// length 4 and the turn a quarter circle. A cone placed this way has its tip at q, so the order of
// p and q matters there.
Segment SegmentBetween(const vector3D& p, const vector3D& q) {
    Segment s;
    s.position = 0.5 * (p + q);
    GetRotation(vector3D(0, 1, 0), q - p, s.axis, s.angle);
    s.length = (q - p).Length();
    return s;
}

// Writes four cameras that look at the middle of the replication volume: one along z and one down
// each cell edge. Home is written first because a VRML browser starts at the first viewpoint it
// meets.
std::string Viewpoints(const CModelView& view) {
    vector3D centre;
    double distance = 12.0;
    vector3D directions[4] = {vector3D(0, 0, 1)};
    if (const CStructureModel* model = view.GetModel()) {
        centre = model->GetReplicationVector(view.GetReplication().GetCentre());
        // The half-widths of the volume are added to a fixed 12 so that larger volumes are seen
        // from further off. For a cubic cell of edge 10 and ranges 0..1 the vector (5, 5, 5) has
        // length 8.66 and the distance is 20.66.
        distance = 12.0 + model->GetReplicationVector(view.GetReplication().GetRadius()).Length();
        directions[1] = model->Get_a();
        directions[2] = model->Get_b();
        directions[3] = model->Get_c();
    }
    const char* names[4] = {"Home_VP", "A_VP", "B_VP", "C_VP"};
    const char* descriptions[4] = {"Home", "View down a", "View down b", "View down c"};
    std::string text;
    for (int n = 0; n < 4; ++n) {
        vector3D u = directions[n];
        // Works on u in place; the edge vectors carry their cell lengths, and distance * u needs a
        // unit direction.
        ~u;
        // The viewpoints stand outside the CRYSTAL transform, which is itself shifted, so the
        // offset has to be added to the eye here.
        const vector3D position = centre + distance * u + kCrystalOffset;
        vector3D axis;
        double angle = 0.0;
        // An unrotated VRML camera looks along -z. Turning +z onto u makes it look along -u, from
        // the eye back to the centre.
        GetRotation(vector3D(0, 0, 1), u, axis, angle);
        text += CFormat(
            "DEF %s Viewpoint {\n\tposition %7.4f %7.4f %7.4f\n\torientation %6.4f %6.4f %6.4f %6.4f\n"
            "\tdescription \"%s\"\n}\n",
            names[n], position.x, position.y, position.z, axis.x, axis.y, axis.z, angle, descriptions[n]);
    }
    return text;
}

std::string CellGroup(const CStructureModel& model) {
    // Pairs of indices into the corner order 0, a, b, c, a+c, a+b, a+b+c, b+c. The pair {1, 5}
    // runs from a to a+b and is therefore a b edge; reordering the corners in drawUnitCell would
    // break this table.
    static constexpr int kEdges[12][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 5}, {1, 4}, {3, 4},
                                          {3, 7}, {4, 6}, {5, 6}, {2, 7}, {2, 5}, {6, 7}};
    const drawUnitCell cell = model.GetUnitCell();
    std::string text = "        Group { children [\n";
    // One cell at the origin is drawn, whatever the replication volume. The DEF names count from
    // 1, unlike those of atoms and bonds, which count from 0.
    for (int n = 0; n < 8; ++n) {
        const vector3D& p = cell.corners[n];
        text += CFormat("\t\t  DEF CORNER%d CellCorner { position %6.3f %6.3f %6.3f}\n", n + 1, p.x, p.y, p.z);
    }
    for (int n = 0; n < 12; ++n) {
        const Segment s = SegmentBetween(cell.corners[kEdges[n][0]], cell.corners[kEdges[n][1]]);
        text += CFormat(
            "\t\t  DEF E%d  CellEdge { position %6.3f %6.3f %6.3f orientation %7.4f %7.4f %7.4f %7.4f length "
            "%6.3f}\n",
            n + 1, s.position.x, s.position.y, s.position.z, s.axis.x, s.axis.y, s.axis.z, s.angle, s.length);
    }
    text += "        ]}\n";
    return text;
}

std::string AtomLines(const CModelView& view) {
    std::string text;
    int n = 0;
    for (const modelAtom& atom : view.GetAtoms()) {
        const vector3D& p = atom.position;
        const colour& c = atom.atomColour;
        // Widths such as %6.3f just pad; the spaces in the format keep the numbers apart when a
        // value is wider. The label is escaped because it goes inside a quoted string, which a
        // quote in the label would otherwise end. No initial_which is given, so atoms start as
        // balls.
        text += CFormat(
            "\t\tDEF ATOM%d Atom { position %6.3f %6.3f %6.3f drawRadius %6.3f \n"
            "\t\t               colour %6.3f %6.3f %6.3f orientation %6.3f %6.3f %6.3f %6.3f\n"
            "\t\t\t\t\t   scaleFactors %6.3f %6.3f %6.3f label \"%s\"\n\t\t\t\t\t } \n",
            n++, p.x, p.y, p.z, atom.displayRadius, c.NormalisedRed(), c.NormalisedGreen(), c.NormalisedBlue(), 0.0,
            0.0, 1.0, 0.0, 1.0, 1.0, 1.0, VrmlEscaped(atom.label).c_str());
    }
    return text;
}

std::string BondLines(const CModelView& view) {
    std::string text;
    const colour c = view.GetBondColour();
    int n = 0;
    for (const modelBond& bond : view.GetBonds()) {
        const Segment s = SegmentBetween(bond.startPoint, bond.endPoint);
        // The title is put together first and escaped once as a whole below. A bond labelled C1 -
        // O1 of length 1.23 reads C1 - O1 [1.23].
        const std::string title = CFormat("%s [%g]", bond.label.c_str(), bond.GetLength());
        text += CFormat(
            "\t\tDEF BOND%d  Bond { position %g %g %g \n\t\t\t\t\torientation %g %g %g %g\n"
            "\t\t\t\t\tlength %g colour %6.3f %6.3f %6.3f\n\t\t\t\t\tbondTitle \"%s\"\n\t\t\t\t\t }\n",
            n++, s.position.x, s.position.y, s.position.z, s.axis.x, s.axis.y, s.axis.z, s.angle, s.length,
            c.NormalisedRed(), c.NormalisedGreen(), c.NormalisedBlue(), VrmlEscaped(title).c_str());
    }
    return text;
}

std::string AxesGlyph(const CModelView& view) {
    const CStructureModel* model = view.GetModel();
    const vector3D axes[3] = {model ? model->Get_a() : vector3D(), model ? model->Get_b() : vector3D(),
                              model ? model->Get_c() : vector3D()};
    const CReplication& r = view.GetReplication();
    // The low corner of the replication volume in orthogonal coordinates, moved out by 2 along
    // each axis so that the glyph stands clear of that corner.
    const vector3D origin = r.Min(0) * axes[0] + r.Min(1) * axes[1] + r.Min(2) * axes[2] - vector3D(2, 2, 2);
    std::string text = CFormat(
        "\n#The Following represents the axes glyph\nTransform {\n\ttranslation %g %g %g\n\tchildren Shape {\n"
        "\t\tgeometry Sphere {radius 0.1}\n\t\tappearance Appearance { material Material { diffuseColor 1 1 1}}\n"
        "\t}\n}\n",
        origin.x, origin.y, origin.z);
    const char* names[3] = {"A_Axis", "B_Axis", "C_Axis"};
    const char* letters[3] = {"a", "b", "c"};
    const colour colours[3] = {colour(255, 0, 0), colour(0, 255, 0), colour(0, 0, 255)};
    for (int n = 0; n < 3; ++n) {
        // Each arrow is a quarter of its cell edge, so an edge of 10 gives an arrow of 2.5 and the
        // three keep the proportions of the cell. The shaft ends at split, where the head begins.
        const vector3D end = origin + 0.25 * axes[n];
        const vector3D split = vector3DLinePt(origin, end, 0.75);
        const Segment shaftSegment = SegmentBetween(origin, split);
        const Segment headSegment = SegmentBetween(split, end);
        const colour& c = colours[n];
        // Defines the appearance that the head refers to with USE, so the shaft has to be written
        // before the head.
        const std::string shaft = CFormat(
            "Transform {\n\t\t\t\trotation %g %g %g %g\n\t\t\t\ttranslation %g %g %g\n\t\t\t\tchildren Shape {\n"
            "\t\t\t\t\tgeometry Cylinder {radius 0.1 bottom FALSE top FALSE side TRUE height %g}\n"
            "\t\t\t\t\tappearance DEF A%s Appearance { material Material { diffuseColor %6.3f %6.3f %6.3f}}\n"
            "\t\t\t\t}\n\t\t\t}",
            shaftSegment.axis.x, shaftSegment.axis.y, shaftSegment.axis.z, shaftSegment.angle, shaftSegment.position.x,
            shaftSegment.position.y, shaftSegment.position.z, shaftSegment.length, names[n], c.NormalisedRed(),
            c.NormalisedGreen(), c.NormalisedBlue());
        const std::string head = CFormat(
            "Transform {\n\t\t\t\trotation %g %g %g %g\n\t\t\t\ttranslation %g %g %g\n\t\t\t\tchildren Shape {\n"
            "\t\t\t\t\tgeometry Cone {bottomRadius 0.2 bottom TRUE side TRUE height %g}\n"
            "\t\t\t\t\tappearance USE A%s\n\t\t\t\t}\n\t\t\t}",
            headSegment.axis.x, headSegment.axis.y, headSegment.axis.z, headSegment.angle, headSegment.position.x,
            headSegment.position.y, headSegment.position.z, headSegment.length, names[n]);
        const std::string description = CFormat("%s direction (%g) Click here to rotate once", letters[n],
                                                axes[n].Length());
        vector3D unit = axes[n];
        ~unit;
        // The same axis text serves the six key values below. Their angles go up in fifths of a
        // turn (1.256 is about 2 pi / 5), because the interpolator takes the shorter way between
        // two keys: with just 0 and 6.28 the crystal would not turn.
        const std::string u = CFormat("%g %g %g", unit.x, unit.y, unit.z);
        const char* name = names[n];
        const char* v = u.c_str();
        // A click starts the timer, whose fraction drives the interpolator, whose rotation goes to
        // CRYSTAL: one full turn in 3 seconds, as the timer does not loop. The arguments follow
        // the %s marks strictly: description, shaft, head, the name, six times the axis, then
        // seven times the name.
        text += CFormat(
            "Group {children Anchor { description \"%s\" children [\n\tTransform {\n\t\tchildren [\n\t\t\t%s\n"
            "\t\t\t%s\n\t\t]\n\t}\n\tDEF %s_OI OrientationInterpolator {\n\t\tkey [ 0.0, 0.2, 0.4, 0.6, 0.8, 1.0]\n"
            "\t\tkeyValue [%s 0, %s 1.256, %s 2.513, %s 3.77,\n\t\t\t\t  %s 5.027, %s 6.28]\n\t}\n"
            "\tDEF %s_TOS TouchSensor{}\n\tDEF %s_TS TimeSensor{cycleInterval 3.0}\n]}}\n"
            "ROUTE %s_OI.value_changed TO CRYSTAL.rotation\nROUTE %s_TOS.touchTime TO %s_TS.startTime\n"
            "ROUTE %s_TS.fraction_changed TO %s_OI.set_fraction\n",
            VrmlEscaped(description).c_str(), shaft.c_str(), head.c_str(), name, v, v, v, v, v, v, name, name, name,
            name, name, name, name);
    }
    return text;
}

}  // namespace

const std::string& VrmlPrototypes() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::string text = BuildPrototypes();
    return text;
}

std::string BuildVrmlScene(const CModelView& view, bool interactive) {
    // The #VRML line has to be the very first of the file, since readers recognise the format by
    // it.
    std::string text = CFormat(
        "#VRML V2.0 utf8 quarzel generated wrl\n\nWorldInfo {    # Title and documentation for this file\n"
        "  title \"%s\"\n  info [ \"Created using Quarzel\"]\n}\n",
        VrmlEscaped(view.GetTitle()).c_str());
    text += Viewpoints(view);
    // Must come before the CRYSTAL group, which contains instances of these prototypes.
    text += VrmlPrototypes();
    text += "DEF CRYSTAL Transform {\n\t# Transformation applied to all nodes\n\ttranslation 0 0 -2\n\n\tchildren[\n";
    // The cell needs the model's edge vectors, so a view without a model draws none even when the
    // option is on.
    if (view.GetDrawCell() && view.GetModel()) text += CellGroup(*view.GetModel());
    text += AtomLines(view);
    text += BondLines(view);
    // No line break follows the brace: the glyph text begins with one, and otherwise the next
    // piece begins with a # comment, which may stand directly after it.
    text += "\t]\n}";
    // Placed after the group because its routes name CRYSTAL, and outside it so that the arrows
    // stay still while the crystal turns.
    if (interactive) text += AxesGlyph(view);
    // The getter returns by value; binding to a const reference keeps that value alive to the end
    // of the function.
    const colour& b = view.GetBackgroundColour();
    text += CFormat(
        "# Finally global properties\nBackground { skyColor %6.3f %6.3f %6.3f}\t\t# Background colour\n"
        "NavigationInfo {type [\"EXAMINE\", \"WALK\", \"ANY\"]}\t\t# Examine is best for exploring the crystal",
        b.NormalisedRed(), b.NormalisedGreen(), b.NormalisedBlue());
    return text;
}

}  // namespace kerbos::model
