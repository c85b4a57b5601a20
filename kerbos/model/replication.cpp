/*
 * Keeps a box in fractional coordinates as a low and a high bound per axis; the array setter puts
 * each pair in order, and the membership test and half-widths count on that order.
 */
#include "kerbos/model/replication.h"

#include <utility>

void CReplication::SetReplication(double minA, double maxA, double minB, double maxB, double minC, double maxC) {
    const double ranges[6] = {minA, maxA, minB, maxB, minC, maxC};
    SetReplication(ranges);
}

void CReplication::SetReplication(const double ranges[6]) {
    for (int axis = 0; axis < 3; ++axis) {
        double low = ranges[2 * axis];
        double high = ranges[2 * axis + 1];
        if (high < low) std::swap(low, high);
        m_Min[axis] = low;
        m_Max[axis] = high;
    }
}

void CReplication::GetReplication(double ranges[6]) const {
    for (int axis = 0; axis < 3; ++axis) {
        ranges[2 * axis] = m_Min[axis];
        ranges[2 * axis + 1] = m_Max[axis];
    }
}

bool CReplication::InVolume(double x, double y, double z) const {
    const double f[3] = {x, y, z};
    // The condition is negated as a whole so that a NaN coordinate, which fails the comparisons,
    // is outside. In 0..1 the value 1.000000005 still counts as inside.
    for (int axis = 0; axis < 3; ++axis)
        if (!(f[axis] >= m_Min[axis] - kVolumeTolerance && f[axis] <= m_Max[axis] + kVolumeTolerance)) return false;
    return true;
}

vector3D CReplication::GetCentre() const {
    return {(m_Min[0] + m_Max[0]) / 2.0, (m_Min[1] + m_Max[1]) / 2.0, (m_Min[2] + m_Max[2]) / 2.0};
}

vector3D CReplication::GetRadius() const {
    // Maximum less midpoint: -0.5..1.5 gives 1.5 - 0.5 = 1.
    const vector3D centre = GetCentre();
    return {m_Max[0] - centre.x, m_Max[1] - centre.y, m_Max[2] - centre.z};
}

// Bounds are compared exactly, without the tolerance of InVolume.
bool CReplication::operator==(const CReplication& other) const {
    for (int axis = 0; axis < 3; ++axis)
        if (m_Min[axis] != other.m_Min[axis] || m_Max[axis] != other.m_Max[axis]) return false;
    return true;
}
