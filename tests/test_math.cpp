// Vectors, planes, matrices, projections and the orbit camera.
#include "tests/test_support.h"

#include "app/globals.h"
#include "math/transform.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

namespace {

// Stricter than ==, which takes -0 and +0 for equal; here they differ. A NaN, unequal to itself
// under ==, matches a NaN with the same bits.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The tolerance is absolute and applies to each component by itself, so it has to suit the size of
// the values compared.
void ExpectNear(const VEC3& actual, const VEC3& expected, float tolerance = 1e-6f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

void ExpectBits(const VEC3& actual, const VEC3& expected) {
    EXPECT_TRUE(SameBits(actual.x, expected.x)) << actual.x << " vs " << expected.x;
    EXPECT_TRUE(SameBits(actual.y, expected.y)) << actual.y << " vs " << expected.y;
    EXPECT_TRUE(SameBits(actual.z, expected.z)) << actual.z << " vs " << expected.z;
}

// Lets a matrix be written as it looks on paper, while the entries are stored column by column:
// row r, column c goes to entry 4 * c + r. The 2 at the end of turnAndShift's first row, for
// example, lands in entry 12.
MAT44 FromRows(const float (&rows)[4][4]) {
    MAT44 m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m.entries[4 * c + r] = rows[r][c];
    return m;
}

// The textbook product, in double: the oracle for the affine shortcuts.
MAT44 ReferenceProduct(const MAT44& a, const MAT44& b) {
    MAT44 m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // The product of two floats is exact in double, and the sum is rounded to float once,
            // at the end. Because it starts from +0, a sum of zero terms comes out as +0 whatever
            // their signs, and ExpectMatrixBits holds the operator under test to that sign too.
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += double(a.entries[4 * k + r]) * b.entries[4 * c + k];
            m.entries[4 * c + r] = static_cast<float>(sum);
        }
    return m;
}

// A tolerance of 0 asks for equal values but still lets -0 pass for +0, unlike ExpectMatrixBits.
void ExpectMatrixNear(const MAT44& actual, const MAT44& expected, float tolerance) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual.entries[i], expected.entries[i], tolerance) << "entry " << i;
}

void ExpectMatrixBits(const MAT44& actual, const MAT44& expected) {
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(SameBits(actual.entries[i], expected.entries[i]))
            << "entry " << i << ": " << actual.entries[i] << " vs " << expected.entries[i];
}

// Placements and projections of the kinds the program multiplies; exact in float.
const MAT44 turnAndShift = FromRows({{0, -1, 0, 2}, {1, 0, 0, 3}, {0, 0, 1, 4}, {0, 0, 0, 1}});
const MAT44 scaleAndShear = FromRows({{2, 1, 0, 1}, {0, 3, 0, -1}, {1, 0, 4, 5}, {0, 0, 0, 1}});
// The bottom row makes w depend on the other coordinates: (1, 1, 1, 1) gets w = 1 - 1 + 2 = 2. A
// product that assumed (0, 0, 0, 1) there would be wrong.
const MAT44 projective = FromRows({{1, 0, 2, 1}, {2, 1, 0, 1}, {0, 3, 1, 1}, {1, 0, -1, 2}});
const MAT44 otherProjective = FromRows({{0, 1, 1, 0}, {1, 2, 0, 3}, {-1, 0, 1, 1}, {0, 1, 0, -1}});
// Bottom row off (0, 0, 0, 1) by one part in a million: not affine.
const MAT44 nearlyAffine = FromRows({{1, 2, 0, 3}, {0, 1, 1, -2}, {2, 0, 1, 1}, {0, 0, 0, 1 + 0x1p-20f}});

}  // namespace

// ---- Vectors, colours and planes -------------------------------------------------------------

static_assert(SIDE_ON == 0 && SIDE_FRONT == 1 && SIDE_BACK == 2, "the classification values");

TEST(MathVectors, DefaultConstructionIsAllZero) {
    VEC3 v3;
    VEC4 v4;
    COLOR4 c;
    PLANE_EQ p;
    // The loop below steps through each object from its first float, so it relies on the members
    // lying next to each other in memory; for the plane the fourth float is the offset behind the
    // normal.
    const float* floats[] = {&v3.x, &v4.x, &c.r, &p.normal.x};
    const int counts[] = {3, 4, 4, 4};
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < counts[t]; ++i) EXPECT_EQ(floats[t][i], 0.0f) << "type " << t << " float " << i;
}

TEST(MathVectors, SumDifferenceAndCrossProduct) {
    ExpectBits(VEC3(1, 2, 3) + VEC3(0.5f, -4, 10), VEC3(1.5f, -2, 13));
    ExpectBits(VEC3(1, 2, 3) - VEC3(0.5f, -4, 10), VEC3(0.5f, 6, -7));
    // The fourth product by hand: 2 * 6 - 3 * 5 = -3, 3 * 4 - 1 * 6 = 6, 1 * 5 - 2 * 4 = -3. The
    // first two cases swap their operands, which negates the result, and parallel vectors give
    // zero.
    struct CASE { VEC3 a, b, product; } cases[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{1, 2, 3}, {4, 5, 6}, {-3, 6, -3}},
        {{2, 4, 6}, {1, 2, 3}, {0, 0, 0}},
    };
    for (const CASE& c : cases) ExpectBits(c.a.CrossProduct(c.b), c.product);
}

// The expected bits fix how the scaling is done: one reciprocal of the length, rounded to float,
// multiplies all three components. (3, 0, 4) has length 5 and becomes 3 * 0.2 and 4 * 0.2.
// Dividing each component by the length instead would change the last bit of some results.
TEST(MathVectors, NormalizeScalesByTheRoundedReciprocal) {
    struct CASE { VEC3 in, out; } cases[] = {
        {{0, 0, 0}, {0, 0, 0}},                 // no division by a zero length
        {{0, 1, 0}, {0, 1, 0}},
        {{3, 0, 4}, {0.6f, 0, 0.8f}},
        {{0, -2, 0}, {0, -1, 0}},
        {{41, 0, 0}, {0x1.fffffep-1f, 0, 0}},   // 41 * (1/41 in float), not 41 / 41
    };
    for (const CASE& c : cases) {
        VEC3 v = c.in;
        v.Normalize();
        ExpectBits(v, c.out);
    }
}

TEST(MathVectors, RotationsAboutYAndZ) {
    // About y, x becomes x cos + z sin and z becomes z cos - x sin: (1, 2, 3) by 30 degrees gives
    // 0.8660254 + 1.5 = 2.3660254 and 2.5980762 - 0.5 = 2.0980762. About z, x becomes x cos - y
    // sin and y becomes x sin + y cos. The comparison has a tolerance because 90 degrees in
    // radians is not exact, so its cosine is not quite 0.
    struct CASE { char axis; VEC3 in; double degrees; VEC3 out; } cases[] = {
        {'y', {1, 0, 0}, 90, {0, 0, -1}},
        {'y', {0, 0, 1}, 90, {1, 0, 0}},
        {'y', {1, 2, 3}, 30, {2.3660254f, 2, 2.0980762f}},
        {'y', {1, 2, 3}, -90, {-3, 2, 1}},
        {'z', {1, 0, 0}, 90, {0, 1, 0}},
        {'z', {0, 1, 0}, 90, {-1, 0, 0}},
        {'z', {1, 2, 3}, 30, {-0.1339746f, 2.2320508f, 3}},
        {'z', {1, 0, 5}, 360, {1, 0, 5}},
    };
    for (const CASE& c : cases) {
        VEC3 out = c.axis == 'y' ? c.in.RotatedAboutY(c.degrees) : c.in.RotatedAboutZ(c.degrees);
        ExpectNear(out, c.out);
    }
}

TEST(MathVectors, RotationByZeroIsAnExactCopy) {
    // A computed rotation by 0 turns -0 into +0 (-0 * 1 + 3 * 0); the copy keeps the sign.
    VEC3 y = VEC3(-0.0f, 1.5f, 3).RotatedAboutY(0);
    VEC3 z = VEC3(2, -0.0f, 3).RotatedAboutZ(0);
    // An ordinary comparison could not tell -0 from +0, so the sign bit itself is read.
    EXPECT_TRUE(std::signbit(y.x));
    EXPECT_TRUE(std::signbit(z.y));
    ExpectBits(y, VEC3(-0.0f, 1.5f, 3));
    ExpectBits(z, VEC3(2, -0.0f, 3));
}

TEST(MathVectors, HomogeneousDivide) {
    struct CASE { VEC4 in; VEC3 out; } cases[] = {
        {{2, 4, 6, 2}, {1, 2, 3}},
        {{2, 4, 6, 0}, {2, 4, 6}},   // a direction is not divided by 0
        {{2, 4, 6, 1}, {2, 4, 6}},
        {{3, 6, -9, -3}, {-1, -2, 3}},
        {{1, 2, 3, 0.5f}, {2, 4, 6}},
    };
    for (const CASE& c : cases) ExpectBits(c.in.ToVec3(), c.out);
}

TEST(MathVectors, ColourDivisionIncludesAlpha) {
    COLOR4 c = COLOR4(1, 1, 1, 1) / 1.5f;
    for (float component : {c.r, c.g, c.b, c.a}) EXPECT_FLOAT_EQ(component, 0.6666667f);
    COLOR4 d = COLOR4(0.2f, 0.4f, 0.6f, 1) / 5;
    EXPECT_FLOAT_EQ(d.r, 0.04f);
    EXPECT_FLOAT_EQ(d.g, 0.08f);
    EXPECT_FLOAT_EQ(d.b, 0.12f);
    EXPECT_FLOAT_EQ(d.a, 0.2f);
}

// The expected normal is the unit vector along (p1 - p0) x (p2 - p0), and the offset is minus its
// dot product with p0, so that normal . p + offset is 0 on the plane. In the first case (1, 0, 0)
// x (0, 1, 0) = (0, 0, 1), and the offset is -3. The second case swaps p1 and p2, which flips both
// signs.
TEST(MathPlanes, ThroughPointsIsCounterClockwiseFromTheFront) {
    const float r = 0.57735026f;  // 1 / sqrt(3)
    struct CASE { VEC3 p0, p1, p2, normal; float offset; } cases[] = {
        {{1, 2, 3}, {2, 2, 3}, {1, 3, 3}, {0, 0, 1}, -3},
        {{1, 2, 3}, {1, 3, 3}, {2, 2, 3}, {0, 0, -1}, 3},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {r, r, r}, -r},
        {{0, 5, 0}, {0, 5, 1}, {1, 5, 0}, {0, 1, 0}, -5},
        // Collinear and coincident points: the all-zero plane.
        {{1, 1, 1}, {2, 2, 2}, {4, 4, 4}, {0, 0, 0}, 0},
        {{3, 1, 2}, {3, 1, 2}, {3, 1, 2}, {0, 0, 0}, 0},
    };
    for (const CASE& c : cases) {
        PLANE_EQ plane;
        plane.offset = 7;  // overwritten, whatever it held
        plane.ThroughPoints(c.p0, c.p1, c.p2);
        ExpectNear(plane.normal, c.normal);
        EXPECT_NEAR(plane.offset, c.offset, 1e-6f);
    }
}

// The side follows from normal . point + offset. For z3 a point at z = 3.005 gives 0.005, within
// the tolerance, while 3.02 gives 0.02 and lies in front.
TEST(MathPlanes, SideOfPointHasAStrictToleranceOfOneHundredth) {
    PLANE_EQ z3;  // z = 3, front towards +z
    z3.normal = VEC3(0, 0, 1);
    z3.offset = -3;
    // With the offset left at 0 the distance is the point's own z, free of rounding from a
    // subtraction. That is what lets the cases below test the limit itself and the very next float
    // beyond it.
    PLANE_EQ z0;
    z0.normal = VEC3(0, 0, 1);
    // Collinear points give a zero normal and a zero offset, so the distance is 0 wherever the
    // point lies and the answer stays SIDE_ON.
    PLANE_EQ degenerate;
    degenerate.ThroughPoints(VEC3(1, 1, 1), VEC3(2, 2, 2), VEC3(3, 3, 3));
    struct CASE { const PLANE_EQ* plane; VEC3 point; int side; } cases[] = {
        {&z3, {0, 0, 3.005f}, SIDE_ON},
        {&z3, {0, 0, 3.02f}, SIDE_FRONT},
        {&z3, {0, 0, 2.98f}, SIDE_BACK},
        {&z3, {5, -7, 3}, SIDE_ON},
        {&z0, {0, 0, 0.01f}, SIDE_ON},   // exactly at the tolerance: still on
        {&z0, {0, 0, -0.01f}, SIDE_ON},
        {&z0, {0, 0, std::nextafter(0.01f, 1.0f)}, SIDE_FRONT},
        {&z0, {0, 0, std::nextafter(-0.01f, -1.0f)}, SIDE_BACK},
        {&degenerate, {100, -50, 3}, SIDE_ON},
        {&degenerate, {0, 0, 0}, SIDE_ON},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(c.plane->SideOfPoint(c.point), c.side) << c.point.x << " " << c.point.y << " " << c.point.z;
}

// ---- Matrices --------------------------------------------------------------------------------

TEST(MathMatrices, ConstructionAndEntryAccess) {
    MAT44 identity;
    // The diagonal of a 4 x 4 matrix sits at entries 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(identity.entries[i], i % 5 == 0 ? 1.0f : 0.0f);

    // The constructor takes its arguments in storage order, so the first four form the first
    // column, not the first row.
    MAT44 m(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    for (unsigned int i = 0; i < 16; ++i) EXPECT_EQ(m.GetEntry(i), float(i));
    // An index outside the matrix reads as 0. 16 is the first one past the end, and 0xFFFFFFFF is
    // what -1 turns into when passed as a 32-bit unsigned int.
    EXPECT_EQ(m.GetEntry(16), 0.0f);
    EXPECT_EQ(m.GetEntry(0xFFFFFFFFu), 0.0f);

    // A write past the end must not reach the memory behind the matrix.
    struct { MAT44 matrix; float behind; } guarded = {m, 42};
    guarded.matrix.SetEntry(16, -1);
    guarded.matrix.SetEntry(0xFFFFFFFFu, -1);
    guarded.matrix.SetEntry(7, -7);
    EXPECT_EQ(guarded.behind, 42);
    for (unsigned int i = 0; i < 16; ++i) EXPECT_EQ(guarded.matrix.entries[i], i == 7 ? -7.0f : float(i));

    m.SetZero();
    for (float e : m.entries) EXPECT_EQ(e, 0.0f);
    m.SetIdentity();
    ExpectMatrixBits(m, identity);
}

TEST(MathMatrices, EveryAffineShortcutGivesTheFullProduct) {
    // The pairs put an affine matrix on either side, on both and on neither. The nearly affine
    // ones guard the test for the shortcut: treating that bottom row as (0, 0, 0, 1) would lose
    // the 2^-20, and entry 15 of scaleAndShear * nearlyAffine would be 1 instead of 1 + 2^-20.
    struct CASE { const char* name; MAT44 a, b; } cases[] = {
        {"affine x affine", turnAndShift, scaleAndShear},
        {"affine x projective", turnAndShift, projective},
        {"projective x affine", projective, scaleAndShear},
        {"projective x projective", projective, otherProjective},
        {"affine x nearly affine", scaleAndShear, nearlyAffine},
        {"nearly affine x affine", nearlyAffine, turnAndShift},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectMatrixBits(c.a * c.b, ReferenceProduct(c.a, c.b));
    }
    // Entries 3, 7, 11 and 15 are the bottom row. Two affine factors must leave it at exactly (0,
    // 0, 0, 1), with positive zeros.
    MAT44 both = turnAndShift * scaleAndShear;
    EXPECT_TRUE(SameBits(both.entries[3], 0) && SameBits(both.entries[7], 0) &&
                SameBits(both.entries[11], 0) && SameBits(both.entries[15], 1));
}

TEST(MathMatrices, ProductAppliesTheRightOperandFirst) {
    // projective takes this vector to (8, 1, -2, 0), and turnAndShift takes that on to (-1, 8, -2,
    // 0); the combined matrix has to arrive at the same place in one step.
    const VEC4 v(1, -2, 3, 1);
    VEC4 viaProduct = (turnAndShift * projective) * v;
    VEC4 stepwise = turnAndShift * (projective * v);
    EXPECT_FLOAT_EQ(viaProduct.x, stepwise.x);
    EXPECT_FLOAT_EQ(viaProduct.y, stepwise.y);
    EXPECT_FLOAT_EQ(viaProduct.z, stepwise.z);
    EXPECT_FLOAT_EQ(viaProduct.w, stepwise.w);
    // Shows that the order of these two operands matters at all: the product one way shifts x by
    // 3, the other way by 8.
    MAT44 ab = turnAndShift * scaleAndShear, ba = scaleAndShear * turnAndShift;
    EXPECT_NE(std::memcmp(ab.entries, ba.entries, sizeof ab.entries), 0);
}

TEST(MathMatrices, VectorTransformation) {
    MAT44 translation;
    // Entries 12 to 14 are the top of the last column, the shift, which is multiplied by the
    // vector's w. With w = 0.5 the first case gives x = 2 + 1 * 0.5 = 2.5, y = 3 + 2 * 0.5 = 4 and
    // z = 4 + 3 * 0.5 = 5.5.
    translation.entries[12] = 1;
    translation.entries[13] = 2;
    translation.entries[14] = 3;
    struct CASE { MAT44 m; VEC4 in, out; } cases[] = {
        {translation, {2, 3, 4, 0.5f}, {2.5f, 4, 5.5f, 0.5f}},  // affine: w passes through
        {translation, {2, 3, 4, 0}, {2, 3, 4, 0}},              // directions are not moved
        {scaleAndShear, {1, 1, 1, 1}, {4, 2, 10, 1}},
        {projective, {1, 1, 1, 1}, {4, 4, 5, 2}},               // w from the bottom row
        {projective, {1, 0, 0, 0}, {1, 2, 0, 1}},
    };
    for (const CASE& c : cases) {
        VEC4 r = c.m * c.in;
        EXPECT_EQ(r.x, c.out.x);
        EXPECT_EQ(r.y, c.out.y);
        EXPECT_EQ(r.z, c.out.z);
        EXPECT_EQ(r.w, c.out.w);
    }
    // Copied, not computed: 0 times infinity in the bottom row would give NaN.
    EXPECT_EQ((translation * VEC4(INFINITY, 0, 0, 0.5f)).w, 0.5f);
}

TEST(MathMatrices, ScalingDivisionAndTransposition) {
    MAT44 m(5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, -15);
    // Division by 0 hands back the matrix unchanged instead of one full of infinities.
    ExpectMatrixBits(m / 0, m);
    ExpectMatrixBits(m / 1, m);
    MAT44 half = m / 2;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(half.entries[i], m.entries[i] * 0.5f);
    // Multiplied by the reciprocal rounded to float: 5 * (1/3) is not the float nearest 5/3.
    EXPECT_TRUE(SameBits((m / 3).entries[0], 0x1.aaaaacp+0f));
    MAT44 doubled = m * 2;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(doubled.entries[i], 2 * m.entries[i]);

    MAT44 t = m.Transposed();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(t.entries[4 * c + r], m.entries[4 * r + c]);
    // Transposing in place overwrites entries that are still needed for their mirror images, so it
    // is held to the copying version, which reads from an untouched source.
    MAT44 inPlace = m;
    inPlace.Transpose();
    ExpectMatrixBits(inPlace, t);
}

TEST(MathMatrices, InverseOfInvertibleMatrices) {
    MAT44 frustum;
    frustum.MakeFrustum(-1.5f, 2, -0.75f, 1.25f, 0.5f, 100);
    MAT44 rigid = FromRows({{0.6f, 0, 0.8f, 3}, {0, 1, 0, -2}, {-0.8f, 0, 0.6f, 7}, {0, 0, 0, 1}});
    MAT44 general = FromRows({{2, -1, 0.5f, 3}, {0.25f, 4, -2, 1}, {1, 1, 3, -0.5f}, {0.5f, -2, 1, 5}});
    // The inverse is multiplied from both sides, since a wrong one could pass on one side within
    // the tolerance. The third check pins down InverseTransposed as the inverse of the transpose,
    // which is also the transpose of the inverse.
    for (const MAT44& m : {frustum, rigid, general, projective, scaleAndShear}) {
        MAT44 inverse = m.Inverted();
        ExpectMatrixNear(m * inverse, MAT44(), 2e-5f);
        ExpectMatrixNear(inverse * m, MAT44(), 2e-5f);
        ExpectMatrixNear(m.Transposed() * m.InverseTransposed(), MAT44(), 2e-5f);
    }
    // Determinant exactly 1: the cofactors are used as they are, so the inverse is exact.
    MAT44 shear = FromRows({{1, 2, 0, 0}, {0, 1, 3, 0}, {0, 0, 1, 4}, {0, 0, 0, 1}});
    // The corner entries follow from the chain of shears: -2 * -3 = 6, then 6 * -4 = -24. The
    // comparison allows no difference in value but ignores the sign of a zero, which the cofactors
    // may leave negative.
    MAT44 exact = FromRows({{1, -2, 6, -24}, {0, 1, -3, 12}, {0, 0, 1, -4}, {0, 0, 0, 1}});
    ExpectMatrixNear(shear.Inverted(), exact, 0);
}

// A matrix without an inverse yields the identity, so the result alone does not tell it from the
// identity's own inverse. The four inputs are singular for different reasons: a zero column, two
// equal rows, nothing but zeros, and a zero row. Their small integers let the determinant be
// computed without rounding, as exactly 0.
TEST(MathMatrices, SingularMatricesInvertToTheIdentity) {
    MAT44 zeroColumn = projective;
    // Entries 8 to 11 are the third column.
    for (int r = 0; r < 4; ++r) zeroColumn.entries[8 + r] = 0;
    MAT44 repeatedRow = FromRows({{1, 2, 3, 4}, {2, 0, 1, 1}, {1, 2, 3, 4}, {0, 5, 1, 2}});
    MAT44 zero;
    zero.SetZero();
    MAT44 flat = FromRows({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}});
    for (const MAT44& m : {zeroColumn, repeatedRow, zero, flat}) {
        ExpectMatrixBits(m.Inverted(), MAT44());
        ExpectMatrixBits(m.InverseTransposed(), MAT44());
    }
}

// The first case by hand: e0 = 2 * 0.5 / 3.5, e5 = 2 * 0.5 / 2, e8 = 0.5 / 3.5 and e9 = 0.5 / 2.
// The depth terms are e10 = -(100 + 0.5) / (100 - 0.5) and e14 = -2 * 100 * 0.5 / 99.5. A far
// value of -1 stands for infinity and replaces these two by -0.999 and -1.998 * near, so near = 2
// gives -3.996.
TEST(MathProjection, FrustumEntries) {
    // {left, right, bottom, top, near, far}, then the entries that are not 0.
    struct CASE { float bounds[6]; float e0, e5, e8, e9, e10, e14; } cases[] = {
        {{-1.5f, 2, -0.75f, 1.25f, 0.5f, 100}, 0.2857143f, 0.5f, 0.1428571f, 0.25f, -1.0100503f, -1.0050251f},
        {{-1.5f, 2, -0.75f, 1.25f, 0.5f, -1}, 0.2857143f, 0.5f, 0.1428571f, 0.25f, -0.999f, -0.999f},
        {{-1, 1, -1, 1, 2, -1}, 2, 2, 0, 0, -0.999f, -3.996f},  // -1.998 near, not -1.999 near
        {{-2, 2, -1, 1, 1, 3}, 0.5f, 1, 0, 0, -2, -3},
    };
    for (const CASE& c : cases) {
        MAT44 m;
        m.MakeFrustum(c.bounds[0], c.bounds[1], c.bounds[2], c.bounds[3], c.bounds[4], c.bounds[5]);
        // Listed in storage order, a column to each group of four. The -1 in entry 11 belongs to
        // the bottom row and makes w the distance ahead of the eye, -z.
        const float expected[16] = {c.e0, 0, 0, 0, 0, c.e5, 0, 0, c.e8, c.e9, c.e10, -1, 0, 0, c.e14, 0};
        for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m.entries[i], expected[i]) << "far " << c.bounds[5] << " entry " << i;
    }
}

TEST(MathProjection, DegenerateFrustumIsAllZeros) {
    const float bounds[][6] = {
        {1, 1, -1, 1, 1, 10},   // no width
        {-1, 1, 2, 2, 1, 10},   // no height
        {-1, 1, -1, 1, 3, 3},   // no depth range
        {-1, 1, -1, 1, -1, -1}, // no depth range, even with the infinite far value
    };
    for (const auto& b : bounds) {
        // Filled with sevens so that an entry MakeFrustum leaves unwritten shows up as a failure.
        MAT44 m(7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7);
        m.MakeFrustum(b[0], b[1], b[2], b[3], b[4], b[5]);
        for (float e : m.entries) EXPECT_EQ(e, 0.0f);
    }
}

TEST(MathProjection, InfinitePerspectiveOfTheWindow) {
    MAT44 m;
    m.MakePerspective(45, 640 / 480.f, 1, -1);
    // The angle is the vertical one: entry 5 is 1 / tan(22.5 degrees) = 2.4142134, and entry 0 is
    // that divided by the aspect ratio 4 / 3.
    const float expected[16] = {1.8106601f, 0, 0, 0, 0, 2.4142134f, 0, 0, 0, 0, -0.999f, -1, 0, 0, -1.998f, 0};
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m.entries[i], expected[i]) << "entry " << i;

    // The near plane maps to depth -0.999; every direction ahead to 0.999, never beyond.
    VEC4 nearPoint = m * VEC4(0, 0, -1, 1);
    EXPECT_FLOAT_EQ(nearPoint.z / nearPoint.w, -0.999f);
    // A direction has w = 0, so the shift in entry 14 drops out: z = -1 gives 0.999 / 1, and z =
    // -1e6 gives 999000 / 1e6. Staying below 1 keeps points at infinity inside the far clipping
    // plane.
    for (VEC4 direction : {VEC4(0, 0, -1, 0), VEC4(0.3f, -0.2f, -1, 0), VEC4(0, 0, -1e6f, 0)}) {
        VEC4 clip = m * direction;
        EXPECT_FLOAT_EQ(clip.z / clip.w, 0.999f);
    }
}

// ---- Camera ----------------------------------------------------------------------------------

static_assert(std::is_polymorphic<INTERACTOR>::value && std::has_virtual_destructor<INTERACTOR>::value,
              "the camera is the program's one virtual class");

// The matrix stack's steps on the CPU against the driver's own stack, bit for bit: each case's
// steps from the identity on both, every entry compared after each step.
class MathTransform : public OffscreenTest {};

TEST_F(MathTransform, EveryStepHasTheStacksBits) {
    // For a rotation a is the angle in degrees and b, c, d the axis; a translation or scaling uses
    // a, b and c and leaves d at 0. A multiplication needs none of them.
    struct STEP {
        char kind;  // Translate, Rotate, Scale, Multiply (by the case's matrix)
        float a = 0, b = 0, c = 0, d = 0;
    };
    MAT44 frustum;
    frustum.MakePerspective(45, 640 / 480.f, 1, -1);
    // Negative zeros in the first three columns: a product that sums four terms makes them +0.
    const MAT44 signedZeros =
        FromRows({{-0.f, 0.6f, -0.8f, 1}, {1, -0.f, -0.f, -2}, {-0.f, 0.8f, 0.6f, 3}, {0, 0, 0, 1}});
    // The cases choose steps where a shortcut could part from the driver by a bit: axes along a
    // coordinate in either direction and of other lengths than 1, angles of 0, axes too short to
    // give a direction, negative zeros, mirroring, and a matrix whose bottom row is not (0, 0, 0,
    // 1).
    const struct {
        const char* name;
        MAT44 multiplied;
        std::vector<STEP> steps;
    } cases[] = {
        {"a view", MAT44(),
         {{'T', 0, 0, -12.5f}, {'R', 30.7f, 1, 0, 0}, {'R', -211.3f, 0, 1, 0}, {'T', -0.5f, 0.25f, 3}}},
        {"axes either way", MAT44(),
         {{'R', 90, 1, 0, 0}, {'R', 90, -1, 0, 0}, {'R', 33, 0, -2, 0}, {'R', -71, 0, 0, -0.5f},
          {'R', 180, 0, 0, 3}, {'R', 0, 0, 1, 0}, {'R', 1e-3f, 4, 0, 0}}},
        {"any axis", MAT44(),
         {{'R', 47.25f, 1, 2, -3}, {'R', -12, 0, 0.3f, 0.4f}, {'R', 299, -5, 0, 1}, {'T', 1.5f, -2, 0.1f},
          {'T', -0.37f, 2.9f, 1.3f}}},
        {"an axis too short", MAT44(), {{'R', 30, 1, 0, 0}, {'R', 50, 5e-5f, 5e-5f, 0}, {'R', 50, 0, 0, 0}}},
        {"mirrored", MAT44(), {{'S', -1, -1, -1}, {'T', -1, -1, -1}, {'R', 0, 0, 0, 1}, {'R', 30, 0, 0, 1}}},
        {"scaled", MAT44(), {{'S', 0.998f, 0.998f, 0.998f}, {'R', 15, 0, 1, 0}, {'S', -2, 0.5f, 3}, {'T', 1, 2, 3}}},
        {"placed on a view", signedZeros,
         {{'M'}, {'T', 2, -0.f, -1.75f}, {'R', 90, 1, 0, 0}, {'R', 0, 0, 0, 1}, {'R', -138.4f, 0, 0, 1}}},
        {"rigid, then a view", signedZeros,
         {{'R', 0, 0, 1, 0}, {'T', -0.f, 0, 1}, {'M'}, {'R', 0, 0, 1, 0}, {'T', 3, -1, 0.5f}}},
        {"on a projection", frustum,
         {{'M'}, {'T', 0, 0, -12}, {'R', 12.5f, 1, 0, 0}, {'R', 200, 0.2f, 1, 0}, {'S', 1, 2, 0.5f}}},
    };
    for (const auto& c : cases) {
        TRANSFORM transform;
        // Works on the current matrix stack, while the comparison reads the modelview one, so the
        // modelview mode must be current here, as it is in a new context.
        glLoadIdentity();
        for (size_t n = 0; n < c.steps.size(); ++n) {
            const STEP& step = c.steps[n];
            switch (step.kind) {
                // Both sides get the very same float arguments, so a difference can come from the
                // arithmetic alone.
                case 'T': transform.Translate(step.a, step.b, step.c), glTranslatef(step.a, step.b, step.c); break;
                case 'R':
                    transform.Rotate(step.a, step.b, step.c, step.d), glRotatef(step.a, step.b, step.c, step.d);
                    break;
                case 'S': transform.Scale(step.a, step.b, step.c), glScalef(step.a, step.b, step.c); break;
                default: transform.Multiply(c.multiplied), glMultMatrixf(c.multiplied.entries);
            }
            MAT44 stack;
            // OpenGL hands the matrix out column by column, the layout of entries, so it can be
            // written there directly. Comparing after each step names the step that first goes
            // wrong instead of an error carried to the end.
            glGetFloatv(GL_MODELVIEW_MATRIX, stack.entries);
            SCOPED_TRACE(std::string(c.name) + ", step " + std::to_string(n + 1));
            ExpectMatrixBits(transform.matrix, stack);
        }
    }
}

TEST(MathInteractor, GlobalCameraStartsWithTheConstructionDefaults) {
    // This reads the global scene, so it depends on nothing having set up that camera earlier in
    // the same process.
    ExpectMatrixBits(scene.camera.viewMatrix, MAT44());
    EXPECT_EQ(scene.camera.rotationSpeed, 0.5);
    EXPECT_EQ(scene.camera.zoomSpeed, 0.01);
    for (float f : {scene.camera.target.x, scene.camera.target.y, scene.camera.target.z, scene.camera.distance, scene.camera.minDistance,
                    scene.camera.maxDistance})
        EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(scene.camera.yaw, 0.0);
    EXPECT_EQ(scene.camera.pitch, 0.0);
}

TEST(MathInteractor, InitDerivesDistanceAndAnglesFromTheEye) {
    // The eye lies at the target plus distance * (-cos pitch * sin yaw, sin pitch, cos pitch * cos
    // yaw). An eye on the +x axis therefore has yaw -90. For (1, 1, -1) both sine and cosine of
    // the yaw are negative, and the expected value is 225, not -135; the pitch is the arcsine of 1
    // / 1.7320508.
    struct CASE { VEC3 eye, target; float distance; double yaw, pitch; } cases[] = {
        {{0, 0, 12}, {0, 0, 0}, 12, 0, 0},
        {{5, 0, 0}, {0, 0, 0}, 5, -90, 0},
        {{-5, 0, 0}, {0, 0, 0}, 5, 90, 0},
        {{0, 0, -5}, {0, 0, 0}, 5, 180, 0},
        {{1, 1, -1}, {0, 0, 0}, 1.7320508f, 225, 35.26439},
        {{3, 2, 1}, {2, 1, 2}, 1.7320508f, 225, 35.26439},   // the same, about another target
        {{-2, -2, 2}, {0, 0, 0}, 3.4641016f, 45, -35.26439},
        {{4, 0, 4}, {0, 0, 0}, 5.6568542f, -45, 0},
    };
    for (const CASE& c : cases) {
        INTERACTOR orbit;
        orbit.Init(c.eye, 3, 25, c.target);
        // Some of these distances, such as 1.7320508, are below the minimum of 3 and are still
        // kept: Init does not clamp.
        EXPECT_FLOAT_EQ(orbit.distance, c.distance);
        EXPECT_NEAR(orbit.yaw, c.yaw, 1e-4);
        EXPECT_NEAR(orbit.pitch, c.pitch, 1e-4);
        EXPECT_EQ(orbit.minDistance, 3);
        EXPECT_EQ(orbit.maxDistance, 25);
        ExpectBits(orbit.target, c.target);
        ExpectMatrixBits(orbit.viewMatrix, MAT44());  // Init builds no view
    }
}

TEST(MathInteractor, InitStraightAboveOrBelowKeepsTheYaw) {
    for (VEC3 eye : {VEC3(0, 7, 0), VEC3(0, -7, 0), VEC3(0, 0, 0)}) {
        INTERACTOR orbit;
        // Gives the camera a yaw of -90 first, so that there is something to keep. An eye with no
        // horizontal offset from its target has no direction to derive a yaw from.
        orbit.Init(VEC3(5, 0, 0), 3, 25, VEC3(0, 0, 0));
        orbit.Init(eye, 3, 25, VEC3(0, 0, 0));
        EXPECT_EQ(orbit.pitch, 90.0);
        EXPECT_EQ(orbit.yaw, -90.0);
        EXPECT_EQ(orbit.distance, std::fabs(eye.y));
    }
}

TEST(MathInteractor, LeftDragTurnsOnlyWhileHeld) {
    // A pixel of motion turns by the rotation speed of 0.5 degrees, across for yaw and down for
    // pitch: 20 and 10 pixels give 10 and 5 degrees.
    struct CASE { bool left; int dx, dy; double yaw, pitch; } cases[] = {
        {true, 20, 10, 10, 5},
        {true, -7, -300, -3.5, -150},  // neither angle is wrapped or clamped
        {false, 20, 10, 0, 0},
    };
    for (const CASE& c : cases) {
        INTERACTOR orbit;
        orbit.Init(VEC3(0, 0, 12), 3, 25, VEC3(0, 0, 0));
        // Update takes the buttons and the motion, the present mouse position minus the last one,
        // from the global window. That state outlives a test, so all the fields used are set for
        // every case.
        appWindow.leftButtonDown = c.left;
        appWindow.rightButtonDown = false;
        appWindow.lastMouseX = 100;
        appWindow.lastMouseY = 200;
        appWindow.mouseX = 100 + c.dx;
        appWindow.mouseY = 200 + c.dy;
        orbit.Update();
        EXPECT_DOUBLE_EQ(orbit.yaw, c.yaw);
        EXPECT_DOUBLE_EQ(orbit.pitch, c.pitch);
        EXPECT_EQ(orbit.distance, 12);
    }
}

TEST(MathInteractor, RightDragZoomsWithinTheLimitsInItsOwnDirection) {
    // A pixel down adds 0.01 to the distance: 50 pixels take 12 to 12.5, and 5000 would reach 62
    // but stop at 25. A drag outwards is checked against the far limit only and one inwards
    // against the near limit only, so from 1 a drag of 10 gives 1.1, while one of -10 would give
    // 0.9 and lands on 3.
    struct CASE { float start; int dy; float distance; } cases[] = {
        {12, 50, 12.5f},
        {12, -50, 11.5f},
        {12, 5000, 25},
        {12, -5000, 3},
        {12, 0, 12},
        {30, -10, 29.9f},  // placed beyond the far limit: a drag nearer is not clamped to it
        {30, 10, 25},
        {1, 10, 1.1f},     // placed inside the near limit: a drag away is not clamped to it
        {1, -10, 3},
    };
    for (const CASE& c : cases) {
        INTERACTOR orbit;
        orbit.Init(VEC3(0, 0, c.start), 3, 25, VEC3(0, 0, 0));
        appWindow.leftButtonDown = false;
        appWindow.rightButtonDown = true;
        appWindow.lastMouseX = appWindow.mouseX = 50;
        appWindow.lastMouseY = 400;
        appWindow.mouseY = 400 + c.dy;
        orbit.Update();
        EXPECT_FLOAT_EQ(orbit.distance, c.distance) << "from " << c.start << " by " << c.dy;
        EXPECT_EQ(orbit.yaw, 0.0);
        EXPECT_EQ(orbit.pitch, 0.0);
    }
}

TEST(MathInteractor, BothButtonsTurnAndZoomWithTheSameMotion) {
    INTERACTOR orbit;
    orbit.Init(VEC3(0, 0, 12), 3, 25, VEC3(0, 0, 0));
    appWindow.leftButtonDown = appWindow.rightButtonDown = true;
    appWindow.lastMouseX = 10;
    appWindow.lastMouseY = 10;
    appWindow.mouseX = 14;
    appWindow.mouseY = 110;
    orbit.Update();
    // The motion is 4 across and 100 down: yaw 4 * 0.5, pitch 100 * 0.5, and distance 12 + 100 *
    // 0.01. The vertical motion counts for both pitch and zoom.
    EXPECT_DOUBLE_EQ(orbit.yaw, 2);
    EXPECT_DOUBLE_EQ(orbit.pitch, 50);
    EXPECT_FLOAT_EQ(orbit.distance, 13);
}

// A suite of its own because GoogleTest does not allow TEST and TEST_F under one suite name.
class MathInteractorView : public OffscreenTest {};

TEST_F(MathInteractorView, StartingViewIsATranslation) {
    INTERACTOR orbit;
    orbit.Init(VEC3(0, 0, 12), 3, 25, VEC3(0, 0, 0));
    orbit.SetUpView();
    MAT44 expected;
    // The eye sits 12 along +z with no rotation, so the view just moves the world by -12 along z,
    // which is entry 14.
    expected.entries[14] = -12;
    ExpectMatrixNear(orbit.viewMatrix, expected, 1e-6f);
}

TEST_F(MathInteractorView, ViewTakesTheEyeToTheOriginAndLooksAtTheTarget) {
    struct CASE { VEC3 eye, target; int dx, dy, zoom; } cases[] = {
        {{0, 0, 12}, {0, 0, 0}, 0, 0, 0},
        {{0, 0, 12}, {0, 0, 0}, 37, -22, 0},
        {{1, 1, -1}, {0, 0, 0}, 0, 0, 0},
        {{4, -3, 2}, {1, 2, -0.5f}, 0, 0, 0},
        {{4, -3, 2}, {1, 2, -0.5f}, -200, 150, 300},  // over the pole and zoomed out
        {{0, 7, 0}, {0, 0, 0}, 11, 0, -40},
    };
    for (const CASE& c : cases) {
        INTERACTOR orbit;
        orbit.Init(c.eye, 3, 25, c.target);
        appWindow.leftButtonDown = true;
        appWindow.rightButtonDown = false;
        appWindow.lastMouseX = appWindow.lastMouseY = 0;
        appWindow.mouseX = c.dx;
        appWindow.mouseY = c.dy;
        orbit.Update();
        // The buttons change over between the two updates, so the second one zooms without turning
        // the camera further.
        appWindow.leftButtonDown = false;
        appWindow.rightButtonDown = true;
        appWindow.mouseY = c.zoom;
        orbit.Update();
        orbit.SetUpView();

        const double toRadians = 3.141592653589793 / 180;
        double yaw = orbit.yaw * toRadians, pitch = orbit.pitch * toRadians;
        // The eye is worked out again from the camera's own angles and distance, independently of
        // the matrix. This way the test judges SetUpView alone, whatever values the two updates
        // arrived at. With yaw -90, pitch 0 and distance 5 it lies at the target plus (5, 0, 0).
        VEC4 eye(float(c.target.x - orbit.distance * std::cos(pitch) * std::sin(yaw)),
                 float(c.target.y + orbit.distance * std::sin(pitch)),
                 float(c.target.z + orbit.distance * std::cos(pitch) * std::cos(yaw)), 1);
        VEC4 eyeInView = orbit.viewMatrix * eye;
        ExpectNear(eyeInView.ToVec3(), VEC3(0, 0, 0), 1e-4f);
        // The view looks along -z, so the target must appear straight ahead, at minus the distance
        // on that axis.
        VEC4 targetInView = orbit.viewMatrix * VEC4(c.target.x, c.target.y, c.target.z, 1);
        ExpectNear(targetInView.ToVec3(), VEC3(0, 0, -orbit.distance), 1e-4f);
    }
}

