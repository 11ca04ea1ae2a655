/*
 * Out-of-line arithmetic for the vector, colour and plane types, each result computed from the
 * operands alone; building a plane chains the cross product and the normalisation.
 */
#include "math/vectors.h"

#include <cmath>

namespace {

const double pi = 3.141592653589793;

}  // namespace

// Swapping the operands negates the result, so the point order in ThroughPoints decides which side
// is the front.
VEC3 VEC3::CrossProduct(const VEC3& other) const {
    return VEC3(y * other.z - z * other.y, z * other.x - x * other.z, x * other.y - y * other.x);
}

void VEC3::Normalize() {
    float length = std::sqrt(x * x + y * y + z * z);
    // Exact guards: a zero vector stays zero, a unit vector stays bit for bit.
    if (length == 1.0f || length == 0.0f) return;
    float inverse = 1.0f / length;
    x *= inverse;
    y *= inverse;
    z *= inverse;
}

VEC3 VEC3::RotatedAboutY(double degrees) const {
    if (degrees == 0.0) return *this;
    double theta = degrees * pi / 180.0;
    float s = static_cast<float>(std::sin(theta));
    float c = static_cast<float>(std::cos(theta));
    // At 90 degrees (0, 0, 1) goes to (1, 0, 0), up to rounding.
    return VEC3(x * c + z * s, y, z * c - x * s);
}

VEC3 VEC3::RotatedAboutZ(double degrees) const {
    if (degrees == 0.0) return *this;
    double theta = degrees * pi / 180.0;
    float s = static_cast<float>(std::sin(theta));
    float c = static_cast<float>(std::cos(theta));
    return VEC3(x * c - y * s, x * s + y * c, z);
}

VEC3 VEC4::ToVec3() const {
    if (w == 0.0f || w == 1.0f) return VEC3(x, y, z);
    return VEC3(x / w, y / w, z / w);
}

COLOR4 COLOR4::operator/(float divisor) const {
    return COLOR4(r / divisor, g / divisor, b / divisor, a / divisor);
}

void PLANE_EQ::ThroughPoints(const VEC3& p0, const VEC3& p1, const VEC3& p2) {
    normal = (p1 - p0).CrossProduct(p2 - p0);
    normal.Normalize();
    // Taken after normalising, so that SideOfPoint's sum is a true distance: (0, 0, 5), (1, 0, 5),
    // (0, 1, 5) give normal (0, 0, 1) and offset -5.
    offset = -(normal.x * p0.x + normal.y * p0.y + normal.z * p0.z);
}

