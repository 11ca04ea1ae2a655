// The matrix stack's arithmetic on the CPU.
//
// Every step is done in single precision, with the operations in the order that gives the GL
// driver's own bits (found by comparing the two, entry by entry, on Mesa's llvmpipe; the tests
// keep comparing them):
//
// - A rotation by 0 degrees leaves the matrix as it is: no product by the identity, which would
//   turn a -0 into +0.
// - A rotation turns its angle into radians in double precision, rounds that to a float and
//   takes sinf and cosf of it. So 90 degrees has a cosine of -4.4e-8, not 0: a quarter turn
//   is not exact, and the frame's pictures are drawn with that cosine.
// - About a coordinate axis the rotation's entries are the sine and cosine themselves, placed
//   by the axis's sign; about any other axis, the axis is normalised and the entries are
//   (1 - c) * (axis products) + c, or -/+ sine times a component, the textbook formula.
// - A translation adds m[0..3] x + m[4..7] y + m[8..11] z to the last column, summed in that
//   order; a scale multiplies the first three columns.
// - A product sums each entry's terms left to right. Until a whole matrix has been multiplied
//   in, the matrix is known to keep the bottom row (0, 0, 0, 1) and the product leaves out the
//   terms that row contributes; afterwards it sums all four. The two differ only where a sum
//   is zero: x + 0 * y turns a -0 into +0.
#include "math/transform.h"

#include <cmath>

namespace {

const double pi = 3.141592653589793;

inline float At(const MAT44& m, int row, int column) { return m.entries[4 * column + row]; }

// a x b, with all four terms per entry or, while the bottom row is known to be (0, 0, 0, 1),
// the three that the row leaves (and the last column's fourth, times its 1).
MAT44 Product(const MAT44& a, const MAT44& b, bool general) {
    MAT44 result;  // the identity: the known bottom row
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < (general ? 4 : 3); ++r) {
            float sum = At(a, r, 0) * At(b, 0, c) + At(a, r, 1) * At(b, 1, c) + At(a, r, 2) * At(b, 2, c);
            if (general)
                sum += At(a, r, 3) * At(b, 3, c);
            else if (c == 3)
                sum += At(a, r, 3);
            result.entries[4 * c + r] = sum;
        }
    return result;
}

// The rotation by angle (sine s, cosine c) about a coordinate axis; false, with rotation
// untouched, for any other axis.
bool AxisRotation(float x, float y, float z, float s, float c, MAT44& rotation) {
    int axis;
    float direction;
    if (y == 0.0f && z == 0.0f && x != 0.0f) {
        axis = 0, direction = x;
    } else if (x == 0.0f && z == 0.0f && y != 0.0f) {
        axis = 1, direction = y;
    } else if (x == 0.0f && y == 0.0f && z != 0.0f) {
        axis = 2, direction = z;
    } else {
        return false;
    }
    // The plane the rotation turns, from the axis's successor to the one after it.
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    float* m = rotation.entries;
    m[4 * u + u] = c;
    m[4 * v + v] = c;
    m[4 * u + v] = direction < 0.0f ? -s : s;
    m[4 * v + u] = direction < 0.0f ? s : -s;
    return true;
}

}  // namespace

void TRANSFORM::Translate(float x, float y, float z) {
    float* m = matrix.entries;
    for (int r = 0; r < 4; ++r) m[12 + r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r];
}

void TRANSFORM::Rotate(float degrees, float x, float y, float z) {
    if (degrees == 0.0f) return;
    const float radians = static_cast<float>(degrees * pi / 180.0);
    const float s = std::sin(radians), c = std::cos(radians);
    MAT44 rotation;
    if (!AxisRotation(x, y, z, s, c, rotation)) {
        const float length = std::sqrt(x * x + y * y + z * z);
        if (length <= 1.0e-4f) return;
        x /= length;
        y /= length;
        z /= length;
        const float xx = x * x, yy = y * y, zz = z * z, xy = x * y, yz = y * z, zx = z * x;
        const float xs = x * s, ys = y * s, zs = z * s, oneMinusC = 1.0f - c;
        float* m = rotation.entries;
        m[0] = (oneMinusC * xx) + c, m[4] = (oneMinusC * xy) - zs, m[8] = (oneMinusC * zx) + ys;
        m[1] = (oneMinusC * xy) + zs, m[5] = (oneMinusC * yy) + c, m[9] = (oneMinusC * yz) - xs;
        m[2] = (oneMinusC * zx) - ys, m[6] = (oneMinusC * yz) + xs, m[10] = (oneMinusC * zz) + c;
    }
    matrix = Product(matrix, rotation, general);
}

void TRANSFORM::Scale(float x, float y, float z) {
    float* m = matrix.entries;
    for (int r = 0; r < 4; ++r) {
        m[r] *= x;
        m[4 + r] *= y;
        m[8 + r] *= z;
    }
}

void TRANSFORM::Multiply(const MAT44& step) {
    general = true;
    matrix = Product(matrix, step, general);
}
