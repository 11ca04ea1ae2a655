// Products, inverse and projections of MAT44.
//
// The product and the vector transformation look at the bottom rows, which are exactly
// (0, 0, 0, 1) for the rigid placements and views the program multiplies every frame, and then
// skip the terms that those known zeros and ones contribute. The terms kept are summed in the
// same order as the full formula, so every shortcut gives the full formula's value.
//
// The inverse is Cramer's rule. The cofactors of the entries in columns 0 and 1 are built from
// the 2x2 determinants of columns 2 and 3, and those of columns 2 and 3 from the 2x2
// determinants of columns 0 and 1, so that twelve products serve all sixteen cofactors. Each
// cofactor is written at its own entry's index, which makes the cofactor matrix divided by the
// determinant the transpose of the inverse; Inverted transposes it back. There is no pivoting:
// only an exactly zero determinant is treated as singular.
//
// The frustum with the far plane at infinity is the limit of the ordinary one as far grows,
// pulled in by a factor 0.999 so that directions (w = 0) land at depth 0.999 rather than
// exactly on the far clipping plane: shadow volumes extruded to infinity are never clipped.
#include "math/mat44.h"

#include <cmath>

namespace {

inline float At(const MAT44& m, int row, int column) { return m.entries[4 * column + row]; }

}  // namespace

MAT44::MAT44(float e0, float e1, float e2, float e3, float e4, float e5, float e6, float e7,
             float e8, float e9, float e10, float e11, float e12, float e13, float e14, float e15)
    : entries{e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14, e15} {}

void MAT44::SetIdentity() {
    SetZero();
    entries[0] = entries[5] = entries[10] = entries[15] = 1.0f;
}

void MAT44::SetZero() {
    for (float& entry : entries) entry = 0.0f;
}

void MAT44::SetEntry(unsigned int index, float value) {
    if (index <= 15) entries[index] = value;
}

float MAT44::GetEntry(unsigned int index) const { return index <= 15 ? entries[index] : 0.0f; }

MAT44 MAT44::operator*(const MAT44& other) const {
    const MAT44& a = *this;
    const MAT44& b = other;
    const bool aAffine = a.IsAffine(), bAffine = b.IsAffine();
    MAT44 result;
    if (aAffine && bAffine) {
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 3; ++r) {
                float sum = At(a, r, 0) * At(b, 0, c) + At(a, r, 1) * At(b, 1, c) + At(a, r, 2) * At(b, 2, c);
                if (c == 3) sum += At(a, r, 3);
                result.entries[4 * c + r] = sum;
            }
        result.entries[3] = result.entries[7] = result.entries[11] = 0.0f;
        result.entries[15] = 1.0f;
    } else if (aAffine) {
        for (int c = 0; c < 4; ++c) {
            for (int r = 0; r < 3; ++r)
                result.entries[4 * c + r] = At(a, r, 0) * At(b, 0, c) + At(a, r, 1) * At(b, 1, c) +
                                            At(a, r, 2) * At(b, 2, c) + At(a, r, 3) * At(b, 3, c);
            result.entries[4 * c + 3] = At(b, 3, c);
        }
    } else if (bAffine) {
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) {
                float sum = At(a, r, 0) * At(b, 0, c) + At(a, r, 1) * At(b, 1, c) + At(a, r, 2) * At(b, 2, c);
                if (c == 3) sum += At(a, r, 3);
                result.entries[4 * c + r] = sum;
            }
    } else {
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                result.entries[4 * c + r] = At(a, r, 0) * At(b, 0, c) + At(a, r, 1) * At(b, 1, c) +
                                            At(a, r, 2) * At(b, 2, c) + At(a, r, 3) * At(b, 3, c);
    }
    return result;
}

MAT44 MAT44::operator*(float scale) const {
    MAT44 result = *this;
    for (float& entry : result.entries) entry *= scale;
    return result;
}

MAT44 MAT44::operator/(float divisor) const {
    if (divisor == 0.0f || divisor == 1.0f) return *this;
    return *this * (1.0f / divisor);
}

VEC4 MAT44::operator*(const VEC4& v) const {
    const float* e = entries;
    VEC4 result(e[0] * v.x + e[4] * v.y + e[8] * v.z + e[12] * v.w,
                e[1] * v.x + e[5] * v.y + e[9] * v.z + e[13] * v.w,
                e[2] * v.x + e[6] * v.y + e[10] * v.z + e[14] * v.w, v.w);
    if (!IsAffine()) result.w = e[3] * v.x + e[7] * v.y + e[11] * v.z + e[15] * v.w;
    return result;
}

MAT44 MAT44::Transposed() const {
    MAT44 result;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) result.entries[4 * c + r] = entries[4 * r + c];
    return result;
}

void MAT44::Transpose() { *this = Transposed(); }

MAT44 MAT44::InverseTransposed() const {
    const float* e = entries;
    // 2x2 determinants of rows (i, j) in columns 2 and 3, then in columns 0 and 1.
    float upper[4][4] = {}, lower[4][4] = {};
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) {
            float p = e[8 + i] * e[12 + j], q = e[8 + j] * e[12 + i];
            upper[i][j] = p - q;
            float s = e[i] * e[4 + j], t = e[j] * e[4 + i];
            lower[i][j] = s - t;
        }

    MAT44 cofactors;
    for (int c = 0; c < 4; ++c) {
        // The minor keeps the other column of c's pair; expand the minor along it.
        const int other = c ^ 1;
        const float(&pairs)[4][4] = c < 2 ? upper : lower;
        for (int r = 0; r < 4; ++r) {
            int rows[3], n = 0;
            for (int i = 0; i < 4; ++i)
                if (i != r) rows[n++] = i;
            float minor = At(*this, rows[0], other) * pairs[rows[1]][rows[2]] -
                          At(*this, rows[1], other) * pairs[rows[0]][rows[2]] +
                          At(*this, rows[2], other) * pairs[rows[0]][rows[1]];
            // The expansion column sits first in the minor for columns 0 and 1, last for 2 and 3;
            // both positions carry an even sign.
            cofactors.entries[4 * c + r] = (r + c) % 2 == 0 ? minor : -minor;
        }
    }

    float determinant = cofactors.entries[0] * e[0] + cofactors.entries[1] * e[1] +
                        cofactors.entries[2] * e[2] + cofactors.entries[3] * e[3];
    if (determinant == 0.0f) return MAT44();
    return cofactors / determinant;
}

MAT44 MAT44::Inverted() const {
    MAT44 result = InverseTransposed();
    result.Transpose();
    return result;
}

void MAT44::MakeFrustum(float left, float right, float bottom, float top, float near, float far) {
    SetZero();
    if (left == right || bottom == top || near == far) return;
    entries[0] = 2.0f * near / (right - left);
    entries[5] = 2.0f * near / (top - bottom);
    entries[8] = (right + left) / (right - left);
    entries[9] = (top + bottom) / (top - bottom);
    entries[11] = -1.0f;
    if (far == -1.0f) {
        entries[10] = -0.999f;
        entries[14] = near * -2.0f * 0.999f;
    } else {
        entries[10] = -(far + near) / (far - near);
        entries[14] = -2.0f * far * near / (far - near);
    }
}

void MAT44::MakePerspective(float fovy, float aspect, float near, float far) {
    float half = fovy * 0.017453292f;
    half *= 0.5f;
    float top = near * std::tan(half);
    float bottom = -top;
    MakeFrustum(aspect * bottom, top * aspect, bottom, top, near, far);
}
