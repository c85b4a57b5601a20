// The replication volume: a box in fractional coordinates, one range per cell axis, that says
// which atoms and bonds a picture draws.
//
// Conventions: ranges are (min, max) with min <= max; a range given the wrong way round is
// stored swapped. Axis index 0, 1, 2 for a, b, c. At creation every range is 0..1.
#ifndef KERBOS_MODEL_REPLICATION_H
#define KERBOS_MODEL_REPLICATION_H

#include "kerbos/kerbos_export.h"
#include "kerbos/model/modeltypes.h"

class KERBOS_API CReplication {
public:
    // How far outside a range a coordinate still counts as inside.
    static constexpr double kVolumeTolerance = 1e-8;

    void SetReplication(double minA, double maxA, double minB, double maxB, double minC, double maxC);
    // Six values min_a, max_a, min_b, max_b, min_c, max_c.
    void SetReplication(const double ranges[6]);
    void GetReplication(double ranges[6]) const;
    double Min(int axis) const { return m_Min[axis]; }
    double Max(int axis) const { return m_Max[axis]; }

    // min - 1e-8 <= value <= max + 1e-8 on all three axes.
    bool InVolume(double x, double y, double z) const;
    bool InVolume(const vector3D& f) const { return InVolume(f.x, f.y, f.z); }
    // The three range midpoints; the three half-widths.
    vector3D GetCentre() const;
    vector3D GetRadius() const;

    bool operator==(const CReplication& other) const;
    bool operator!=(const CReplication& other) const { return !(*this == other); }

private:
    double m_Min[3] = {0.0, 0.0, 0.0};
    double m_Max[3] = {1.0, 1.0, 1.0};
};

#endif
