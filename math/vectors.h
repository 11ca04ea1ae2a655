// The small value types that carry geometry and colour through the program. Each is nothing
// but consecutive 32-bit floats, so a value or an array of values goes to OpenGL as float data.
#pragma once

class VEC3 {
public:
    VEC3() = default;
    VEC3(float x, float y, float z) : x(x), y(y), z(z) {}

    VEC3 operator+(const VEC3& other) const { return VEC3(x + other.x, y + other.y, z + other.z); }
    VEC3 operator-(const VEC3& other) const { return VEC3(x - other.x, y - other.y, z - other.z); }
    VEC3 CrossProduct(const VEC3& other) const;
    // Scales to unit length; a vector of length exactly 0 or 1 is left as it is.
    void Normalize();
    // Right-handed rotations by an angle in degrees; an angle of exactly 0 returns an exact copy.
    VEC3 RotatedAboutY(double degrees) const;
    VEC3 RotatedAboutZ(double degrees) const;

    float x = 0, y = 0, z = 0;
};

// A homogeneous point (w != 0) or direction (w = 0).
class VEC4 {
public:
    VEC4() = default;
    VEC4(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}

    // The homogeneous divide; a w of exactly 0 or 1 gives x, y, z as they are.
    VEC3 ToVec3() const;

    float x = 0, y = 0, z = 0, w = 0;
};

class COLOR4 {
public:
    COLOR4() = default;
    COLOR4(float r, float g, float b, float a) : r(r), g(g), b(b), a(a) {}

    // Alpha is divided like the other components; there is no guard against 0.
    COLOR4 operator/(float divisor) const;

    float r = 0, g = 0, b = 0, a = 0;
};

enum PLANE_SIDE { SIDE_ON = 0, SIDE_FRONT = 1, SIDE_BACK = 2 };

// The points p with normal . p + offset = 0; the normal points to the front.
class PLANE_EQ {
public:
    // The plane through three points that run counter-clockwise seen from its front. Collinear
    // or coincident points give the all-zero plane, on which every point lies.
    void ThroughPoints(const VEC3& p0, const VEC3& p1, const VEC3& p2);
    // SIDE_FRONT or SIDE_BACK beyond 0.01 of the plane, SIDE_ON within it (bounds included).
    int SideOfPoint(const VEC3& point) const;

    VEC3 normal;
    float offset = 0;
};

// Inline: the silhouette search classifies the light against every face of a mesh, for every
// object and frame.
inline int PLANE_EQ::SideOfPoint(const VEC3& point) const {
    float distance = normal.x * point.x + normal.y * point.y + normal.z * point.z + offset;
    if (distance > 0.01f) return SIDE_FRONT;
    if (distance < -0.01f) return SIDE_BACK;
    return SIDE_ON;
}

static_assert(sizeof(VEC3) == 3 * sizeof(float), "VEC3 is three floats");
static_assert(sizeof(VEC4) == 4 * sizeof(float), "VEC4 is four floats");
static_assert(sizeof(COLOR4) == 4 * sizeof(float), "COLOR4 is four floats");
static_assert(sizeof(PLANE_EQ) == 4 * sizeof(float), "PLANE_EQ is four floats");
