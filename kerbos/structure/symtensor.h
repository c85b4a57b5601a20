// Symmetric 3x3 tensors stored as six components (U, betas) and the congruence that carries
// them through a change of axes.
//
// Conventions: six components ordered 11, 22, 33, 12, 13, 23; matrices row-major.
#ifndef KERBOS_STRUCTURE_SYMTENSOR_H
#define KERBOS_STRUCTURE_SYMTENSOR_H

namespace kerbos {

// Symmetric matrix of six components, and back.
inline void ToMatrix(const double v[6], double m[3][3]) {
    m[0][0] = v[0];
    m[1][1] = v[1];
    m[2][2] = v[2];
    m[0][1] = m[1][0] = v[3];
    m[0][2] = m[2][0] = v[4];
    m[1][2] = m[2][1] = v[5];
}

inline void FromMatrix(const double m[3][3], double v[6]) {
    v[0] = m[0][0];
    v[1] = m[1][1];
    v[2] = m[2][2];
    v[3] = m[0][1];
    v[4] = m[0][2];
    v[5] = m[1][2];
}

// out = a * m * a^T.
inline void Congruence(const double a[3][3], const double m[3][3], double out[3][3]) {
    double am[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) am[i][j] = a[i][0] * m[0][j] + a[i][1] * m[1][j] + a[i][2] * m[2][j];
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) out[i][j] = am[i][0] * a[j][0] + am[i][1] * a[j][1] + am[i][2] * a[j][2];
    }
}

// out = r * in * r^T on six components.
inline void RotateTensor(const double r[3][3], const double in[6], double out[6]) {
    double m[3][3];
    double rotated[3][3];
    ToMatrix(in, m);
    Congruence(r, m, rotated);
    FromMatrix(rotated, out);
}

}  // namespace kerbos

#endif
