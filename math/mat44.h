// The 4x4 single-precision matrix in OpenGL's column-major order: entries[4 * column + row],
// loaded into OpenGL as it is.
#pragma once

#include "math/vectors.h"

class MAT44 {
public:
    MAT44() { SetIdentity(); }
    MAT44(float e0, float e1, float e2, float e3, float e4, float e5, float e6, float e7,
          float e8, float e9, float e10, float e11, float e12, float e13, float e14, float e15);

    void SetIdentity();
    void SetZero();
    // Indices past 15 are ignored on writing and read as 0.
    void SetEntry(unsigned int index, float value);
    float GetEntry(unsigned int index) const;

    // A x B applies B first.
    MAT44 operator*(const MAT44& other) const;
    MAT44 operator*(float scale) const;
    // Dividing by exactly 0 or 1 returns an unchanged copy.
    MAT44 operator/(float divisor) const;
    // For an affine matrix the vector's w is passed through.
    VEC4 operator*(const VEC4& vector) const;

    MAT44 Transposed() const;
    void Transpose();
    // The transpose of the inverse, or the identity when the determinant is exactly 0.
    MAT44 InverseTransposed() const;
    // The inverse, or the identity when the determinant is exactly 0.
    MAT44 Inverted() const;

    // A perspective projection; a far of exactly -1 puts the far plane at infinity. A zero
    // width, height or depth range leaves all entries 0.
    void MakeFrustum(float left, float right, float bottom, float top, float near, float far);
    void MakePerspective(float fovy, float aspect, float near, float far);

    // Bottom row exactly (0, 0, 0, 1).
    bool IsAffine() const {
        return entries[3] == 0.0f && entries[7] == 0.0f && entries[11] == 0.0f && entries[15] == 1.0f;
    }

    float entries[16];
};

static_assert(sizeof(MAT44) == 16 * sizeof(float), "MAT44 is sixteen floats");
