// A ray-cast reference for the frame's shadows.
//
// The stencil pass counts shadow volumes; this file knows nothing of them. For every pixel it
// follows the ray through the pixel's centre, under the frame's own view and projection, to the
// first surface beyond the near plane: one of the room's six walls seen from inside (a wall seen
// from outside is culled, as in the frame), the light's small sphere, or a front face of one of
// the four tori, taken as the very triangles of their meshes in their placements. Then, for
// each light on its own: a point on a torus face that does not face the light (the
// silhouette's own test, with its 0.01, against the light in that torus's mesh space) is in its
// shadow; any other point is in its shadow when the segment from it to the light crosses a
// light-facing face of any torus. A face within 0.01 of
// facing the light may go either way, and so may the pixels that depend on it. A model in the
// tori's place need not be closed: there any face the segment crosses, whichever way it faces,
// shadows the point.
//
// The rays are exact up to double rounding: each torus is first tested against the sphere
// that holds it, then, in its mesh space, against a bounding-volume hierarchy of its triangles
// (boxes split at the median of the longest axis, four triangles a leaf), built once per cast
// for each of the two meshes. A frame is some 300 000 rays from the eye and as many towards the
// light; the rows are shared among a few threads.
//
// The comparison needs no colour model, and takes one light at a time. The frame is in a light's
// shadow where it is darker than the same frame drawn without that light's stencil pass (the
// other lights, drawn alike in both, cancel); where the ambient pass alone gives the floor's colour
// (surfaces turned away from the light) shadow cannot be seen and nothing is compared. Nor is
// anything within two pixels of an edge of the reference's shadows, of a torus's outline (where
// one surface gives way to another or a torus passes in front of itself) or of the light's
// sphere, nor within two of an edge of the frame's shadows that lies by one of those: there
// rasterisation and ray centres may differ. An edge of the frame's shadows far from any edge of
// the reference is no rasterisation difference but a pinhole or a crack, and it is counted.
#include "tools/shadow_reference.h"

#include "app/globals.h"
#include "shadow/caster.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

namespace {

struct D3 {
    double x = 0, y = 0, z = 0;
};

D3 Make(const VEC3& v) { return {v.x, v.y, v.z}; }
D3 operator+(const D3& a, const D3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
D3 operator-(const D3& a, const D3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 operator*(const D3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(const D3& a, const D3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 Cross(const D3& a, const D3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Component(const D3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

const double pi = 3.141592653589793;

// The part (t0, t1) of the line origin + t direction inside the sphere; false when it misses.
bool SphereMet(const D3& centre, double radius, const D3& origin, const D3& direction, double* t0, double* t1) {
    const D3 toCentre = centre - origin;
    const double a = Dot(direction, direction), b = Dot(toCentre, direction);
    const double c = Dot(toCentre, toCentre) - radius * radius;
    const double discriminant = b * b - a * c;
    if (discriminant < 0) return false;
    const double root = std::sqrt(discriminant);
    *t0 = (b - root) / a;
    *t1 = (b + root) / a;
    return true;
}

// ---- One mesh's triangles and their hierarchy --------------------------------------------

struct TRIANGLE {
    D3 p0, e1, e2;  // p1 = p0 + e1, p2 = p0 + e2, counter-clockwise from outside
};

struct NODE {
    double low[3], high[3];
    int first, count;  // a leaf: triangles order[first .. first + count)
    int right;         // an inner node: the left child follows it, the right is here
};

class MESH_RAYS {
public:
    // From three corners per face, counter-clockwise from outside, and the faces' planes.
    void Build(const void* source, const std::vector<D3>& corners, const PLANE_EQ* planes, bool anyFaceShadows);

    // The nearest triangle that the ray origin + t direction meets with t in (tLow, tHigh), or
    // -1; with frontOnly, only triangles facing the ray's origin.
    int Nearest(const D3& origin, const D3& direction, double tLow, double tHigh, bool frontOnly, double* t) const;
    // Calls visit(triangle) for every triangle the segment meets with t in (tLow, tHigh), until
    // visit returns false.
    template <typename VISIT>
    void ForEachCrossed(const D3& origin, const D3& direction, double tLow, double tHigh, VISIT visit) const;

    const void* source = nullptr;  // the mesh or model the triangles are of
    const PLANE_EQ* facePlanes = nullptr;
    bool anyFaceShadows = false;  // a model's: a face crossed shadows, whichever way it faces
    double boundingRadius = 0;

private:
    // Calls visit(triangle, t) for every triangle met with t in (tLow, tHigh), the hierarchy's
    // boxes first, until visit returns false; visit may shrink tHigh as it goes.
    template <typename VISIT>
    void Walk(const D3& origin, const D3& direction, double tLow, const double& tHigh, bool frontOnly,
              VISIT visit) const;
    int BuildNode(int first, int count, std::vector<D3>& centres);
    bool Hits(int triangle, const D3& origin, const D3& direction, double tLow, double tHigh, bool frontOnly,
              double* t) const;
    static bool BoxMet(const NODE& node, const D3& origin, const D3& inverse, double tLow, double tHigh);

    std::vector<TRIANGLE> triangles;
    std::vector<int> order;
    std::vector<NODE> nodes;
};

void MESH_RAYS::Build(const void* from, const std::vector<D3>& corners, const PLANE_EQ* planes, bool anyFace) {
    source = from;
    facePlanes = planes;
    anyFaceShadows = anyFace;
    const unsigned int numFaces = static_cast<unsigned int>(corners.size() / 3);
    triangles.resize(numFaces);
    std::vector<D3> centres(numFaces);
    order.resize(numFaces);
    boundingRadius = 0;
    for (unsigned int f = 0; f < numFaces; ++f) {
        const D3* p = &corners[3 * f];
        for (int c = 0; c < 3; ++c) boundingRadius = std::max(boundingRadius, std::sqrt(Dot(p[c], p[c])));
        triangles[f] = {p[0], p[1] - p[0], p[2] - p[0]};
        centres[f] = (p[0] + p[1] + p[2]) * (1.0 / 3);
        order[f] = static_cast<int>(f);
    }
    boundingRadius += 1e-6;
    nodes.clear();
    nodes.reserve(2 * numFaces);
    BuildNode(0, static_cast<int>(numFaces), centres);
}

int MESH_RAYS::BuildNode(int first, int count, std::vector<D3>& centres) {
    const int index = static_cast<int>(nodes.size());
    nodes.push_back(NODE{{1e30, 1e30, 1e30}, {-1e30, -1e30, -1e30}, first, count, -1});
    double centreLow[3] = {1e30, 1e30, 1e30}, centreHigh[3] = {-1e30, -1e30, -1e30};
    for (int i = first; i < first + count; ++i) {
        const TRIANGLE& t = triangles[order[i]];
        const D3 corners[3] = {t.p0, t.p0 + t.e1, t.p0 + t.e2};
        for (int axis = 0; axis < 3; ++axis) {
            for (const D3& corner : corners) {
                nodes[index].low[axis] = std::min(nodes[index].low[axis], Component(corner, axis));
                nodes[index].high[axis] = std::max(nodes[index].high[axis], Component(corner, axis));
            }
            centreLow[axis] = std::min(centreLow[axis], Component(centres[order[i]], axis));
            centreHigh[axis] = std::max(centreHigh[axis], Component(centres[order[i]], axis));
        }
    }
    if (count <= 4) return index;
    int axis = 0;
    for (int a = 1; a < 3; ++a)
        if (centreHigh[a] - centreLow[a] > centreHigh[axis] - centreLow[axis]) axis = a;
    const int half = count / 2;
    std::nth_element(order.begin() + first, order.begin() + first + half, order.begin() + first + count,
                     [&](int a, int b) { return Component(centres[a], axis) < Component(centres[b], axis); });
    nodes[index].count = 0;
    BuildNode(first, half, centres);
    const int right = BuildNode(first + half, count - half, centres);
    nodes[index].right = right;
    return index;
}

// Moller and Trumbore's test, with the edges of the triangle included so that a ray through a
// shared edge meets both triangles and slips between neither.
bool MESH_RAYS::Hits(int triangle, const D3& origin, const D3& direction, double tLow, double tHigh, bool frontOnly,
                     double* t) const {
    const TRIANGLE& tri = triangles[triangle];
    const D3 p = Cross(direction, tri.e2);
    const double determinant = Dot(tri.e1, p);  // > 0: the triangle faces the ray's origin
    if (frontOnly ? determinant <= 0 : determinant == 0) return false;
    const double inverse = 1 / determinant, slack = -1e-9;
    const D3 s = origin - tri.p0;
    const double u = Dot(s, p) * inverse;
    if (u < slack || u > 1 - slack) return false;
    const D3 q = Cross(s, tri.e1);
    const double v = Dot(direction, q) * inverse;
    if (v < slack || u + v > 1 - slack) return false;
    const double along = Dot(tri.e2, q) * inverse;
    if (along <= tLow || along >= tHigh) return false;
    *t = along;
    return true;
}

bool MESH_RAYS::BoxMet(const NODE& node, const D3& origin, const D3& inverse, double tLow, double tHigh) {
    const double o[3] = {origin.x, origin.y, origin.z}, inv[3] = {inverse.x, inverse.y, inverse.z};
    for (int axis = 0; axis < 3; ++axis) {
        double t0 = (node.low[axis] - o[axis]) * inv[axis], t1 = (node.high[axis] - o[axis]) * inv[axis];
        if (t0 > t1) std::swap(t0, t1);
        // A ray parallel to a slab gives infinities (or a NaN for an origin on its face): keep
        // the interval then, the triangle test decides.
        if (!(t0 <= t1)) continue;
        tLow = std::max(tLow, t0 - 1e-9);
        tHigh = std::min(tHigh, t1 + 1e-9);
        if (tLow > tHigh) return false;
    }
    return true;
}

template <typename VISIT>
void MESH_RAYS::Walk(const D3& origin, const D3& direction, double tLow, const double& tHigh, bool frontOnly,
                     VISIT visit) const {
    const D3 inverse = {1 / direction.x, 1 / direction.y, 1 / direction.z};
    int stack[64], depth = 0;
    stack[depth++] = 0;
    while (depth > 0) {
        const NODE& node = nodes[stack[--depth]];
        if (!BoxMet(node, origin, inverse, tLow, tHigh)) continue;
        if (node.count == 0) {
            stack[depth++] = node.right;
            stack[depth++] = static_cast<int>(&node - nodes.data()) + 1;
            continue;
        }
        for (int i = node.first; i < node.first + node.count; ++i) {
            double along;
            if (Hits(order[i], origin, direction, tLow, tHigh, frontOnly, &along) && !visit(order[i], along)) return;
        }
    }
}

int MESH_RAYS::Nearest(const D3& origin, const D3& direction, double tLow, double tHigh, bool frontOnly,
                       double* t) const {
    int best = -1;
    Walk(origin, direction, tLow, tHigh, frontOnly, [&](int triangle, double along) {
        best = triangle;
        tHigh = along;  // the walk goes on looking nearer
        return true;
    });
    *t = tHigh;
    return best;
}

template <typename VISIT>
void MESH_RAYS::ForEachCrossed(const D3& origin, const D3& direction, double tLow, double tHigh, VISIT visit) const {
    Walk(origin, direction, tLow, tHigh, false, [&](int triangle, double) { return visit(triangle); });
}

// ---- The scene ---------------------------------------------------------------------------

// A torus in the world: world to mesh space is the placement undone, the translation first,
// then the quarter turn about x, then the spin about z.
struct PLACED_TORUS {
    const MESH_RAYS* rays;
    D3 position;
    double cosine, sine;  // of the spin
    const VEC3* objectSpaceLights;

    D3 ToMesh(const D3& world) const { return Turned({world.x - position.x, world.y - position.y, world.z - position.z}); }
    D3 Turned(const D3& w) const {
        const D3 unturned = {w.x, w.z, -w.y};
        return {unturned.x * cosine + unturned.y * sine, unturned.y * cosine - unturned.x * sine, unturned.z};
    }
    // The part (t0, t1) of the line origin + t direction inside the bounding sphere.
    bool SphereMet(const D3& origin, const D3& direction, double* t0, double* t1) const {
        return ::SphereMet(position, rays->boundingRadius, origin, direction, t0, t1);
    }
};

struct RAY_CASTER {
    std::vector<PLACED_TORUS> tori;
    D3 eye, lights[maxSceneLights];
    int lightCount = 1;
    double nearDistance = 1;
    D3 right, up, back;  // the eye's axes in world space
    double xScale = 1, yScale = 1, xShift = 0, yShift = 0;
    int width = 0, height = 0;

    void CastRow(int row, REFERENCE_PIXEL* out) const;
    // The eye's place and axes, the projection, the lights and the picture's size.
    void SetView(const REFERENCE_SCENE& scene, int pictureWidth, int pictureHeight);
    // What the ray from the eye meets nearer than *best beyond the near plane, each of the
    // three kinds of surface: *best and pixel->surface are moved to it.
    void NearestWall(const D3& direction, double* best, REFERENCE_PIXEL* pixel) const;
    void NearestTorus(const D3& direction, double* best, REFERENCE_PIXEL* pixel, int* triangle) const;
    void NearestLight(const D3& direction, double* best, REFERENCE_PIXEL* pixel) const;
    // The shade for the light of the point the pixel met, on the torus triangle given if it met a torus.
    REFERENCE_SHADE ShadeOfPixel(const REFERENCE_PIXEL& pixel, const D3& point, int triangle, int light) const;
    REFERENCE_SHADE ShadeOfPoint(const D3& point, int torus, int triangle, int light) const;
};

// Where the segment from the point to the light crosses a torus face that faces the light,
// the point is in shadow. The face the point lies on is left out.
REFERENCE_SHADE RAY_CASTER::ShadeOfPoint(const D3& point, int torus, int triangle, int lightIndex) const {
    const D3& light = lights[lightIndex];
    bool either = false;
    for (int n = 0; n < static_cast<int>(tori.size()); ++n) {
        const PLACED_TORUS& placed = tori[n];
        double t0, t1;
        if (!placed.SphereMet(point, light - point, &t0, &t1) || t1 <= 0 || t0 >= 1) continue;
        const D3 from = placed.ToMesh(point), towards = placed.ToMesh(light) - from;
        bool shadow = false;
        placed.rays->ForEachCrossed(from, towards, std::max(t0, 1e-7), std::min(t1, 1.0), [&](int face) {
            if (n == torus && face == triangle) return true;
            if (placed.rays->anyFaceShadows) {
                shadow = true;
                return false;
            }
            const int side = placed.rays->facePlanes[face].SideOfPoint(placed.objectSpaceLights[lightIndex]);
            shadow = side == SIDE_FRONT;
            either = either || side == SIDE_ON;
            return !shadow;
        });
        if (shadow) return SHADE_SHADOW;
    }
    return either ? SHADE_EITHER : SHADE_LIT;
}

// The room's walls, each seen only from inside.
void RAY_CASTER::NearestWall(const D3& direction, double* best, REFERENCE_PIXEL* pixel) const {
    for (int axis = 0; axis < 3; ++axis)
        for (double side : {-double(roomHalfSize), double(roomHalfSize)}) {
            const double d = Component(direction, axis);
            if (side < 0 ? d >= 0 : d <= 0) continue;  // the inner face turned away: culled
            const double t = (side - Component(eye, axis)) / d;
            if (t <= nearDistance || t >= *best) continue;
            const D3 p = eye + direction * t;
            bool inside = true;
            for (int other = 0; other < 3; ++other)
                if (other != axis && std::fabs(Component(p, other)) > roomHalfSize + 1e-9) inside = false;
            if (!inside) continue;
            *best = t;
            pixel->surface = SURFACE_ROOM;
        }
}

// The tori's faces turned towards the eye.
void RAY_CASTER::NearestTorus(const D3& direction, double* best, REFERENCE_PIXEL* pixel, int* triangle) const {
    for (int n = 0; n < static_cast<int>(tori.size()); ++n) {
        const PLACED_TORUS& placed = tori[n];
        double t0, t1;
        if (!placed.SphereMet(eye, direction, &t0, &t1) || t1 <= nearDistance || t0 >= *best) continue;
        const D3 from = placed.ToMesh(eye), along = placed.Turned(direction);
        double t;
        int face = placed.rays->Nearest(from, along, std::max(t0, nearDistance), std::min(t1, *best), true, &t);
        if (face < 0) continue;
        *best = t;
        pixel->surface = static_cast<unsigned char>(SURFACE_TORUS_0 + n);
        *triangle = face;
    }
}

// The lights' spheres, each from outside or, with the eye in it, from inside.
void RAY_CASTER::NearestLight(const D3& direction, double* best, REFERENCE_PIXEL* pixel) const {
    for (int light = 0; light < lightCount; ++light) {
        double t0, t1;
        if (!SphereMet(lights[light], lightSphereRadius, eye, direction, &t0, &t1)) continue;
        const double t = t0 > nearDistance ? t0 : t1;
        if (t <= nearDistance || t >= *best) continue;
        *best = t;
        pixel->surface = SURFACE_LIGHT;
    }
}

REFERENCE_SHADE RAY_CASTER::ShadeOfPixel(const REFERENCE_PIXEL& pixel, const D3& point, int triangle, int light) const {
    if (pixel.surface == SURFACE_LIGHT) return SHADE_LIT;
    if (pixel.surface == SURFACE_ROOM) return ShadeOfPoint(point, -1, -1, light);
    // A face turned from the light is its own shadow.
    const int n = pixel.surface - SURFACE_TORUS_0;
    const int side = tori[n].rays->facePlanes[triangle].SideOfPoint(tori[n].objectSpaceLights[light]);
    return side == SIDE_BACK ? SHADE_SHADOW : side == SIDE_ON ? SHADE_EITHER : ShadeOfPoint(point, n, triangle, light);
}

void RAY_CASTER::CastRow(int row, REFERENCE_PIXEL* out) const {
    const double windowY = height - 1 - row + 0.5;
    const double yNdc = windowY / height * 2 - 1;
    for (int column = 0; column < width; ++column, ++out) {
        const double xNdc = (column + 0.5) / width * 2 - 1;
        // The eye-space direction reaching z = -1 at the pixel's centre; t = near is the near plane.
        const D3 direction = right * ((xNdc + xShift) / xScale) + up * ((yNdc + yShift) / yScale) - back;
        double best = 1e30;
        REFERENCE_PIXEL pixel;
        int triangle = -1;
        NearestWall(direction, &best, &pixel);
        NearestTorus(direction, &best, &pixel, &triangle);
        NearestLight(direction, &best, &pixel);
        if (pixel.surface != SURFACE_NOTHING) {
            const D3 point = eye + direction * best;
            pixel.point = VEC3(static_cast<float>(point.x), static_cast<float>(point.y), static_cast<float>(point.z));
            pixel.distance = static_cast<float>(best * std::sqrt(Dot(direction, direction)));
            for (int light = 0; light < lightCount; ++light)
                pixel.shade[light] = static_cast<unsigned char>(ShadeOfPixel(pixel, point, triangle, light));
        }
        *out = pixel;
    }
}

}  // namespace

REFERENCE_SCENE ReferenceSceneOf(const SCENE& drawn) {
    REFERENCE_SCENE scene;
    scene.view = drawn.camera.viewMatrix;
    scene.projection = drawn.projection;
    scene.lightCount = drawn.lightCount;
    for (int light = 0; light < drawn.lightCount; ++light) scene.lights[light] = drawn.lights[light].position;
    for (const SCENE_OBJECT& object : drawn.objects) {
        const CASTER* caster = DrawnCaster(object);
        if (!caster) continue;
        REFERENCE_TORUS torus{caster, drawn.modelInPlace, object.position, object.angle, {}};
        std::copy(object.objectSpaceLights, object.objectSpaceLights + maxSceneLights, torus.objectSpaceLights);
        scene.tori.push_back(torus);
    }
    return scene;
}

// The view is a rotation R and a translation t: eye = R world + t, so world = R^T (eye - t),
// and R's rows are the eye's axes in world space.
void RAY_CASTER::SetView(const REFERENCE_SCENE& scene, int pictureWidth, int pictureHeight) {
    const float* v = scene.view.entries;
    right = {v[0], v[4], v[8]};
    up = {v[1], v[5], v[9]};
    back = {v[2], v[6], v[10]};
    const D3 t = {v[12], v[13], v[14]};
    eye = (right * -t.x) - (up * t.y) - (back * t.z);
    const float* p = scene.projection.entries;
    xScale = p[0];
    yScale = p[5];
    xShift = p[8];
    yShift = p[9];
    nearDistance = p[14] / (p[10] - 1.0);
    lightCount = scene.lightCount;
    for (int light = 0; light < scene.lightCount; ++light) lights[light] = Make(scene.lights[light]);
    width = pictureWidth;
    height = pictureHeight;
}

void SHADOW_REFERENCE::Cast(const REFERENCE_SCENE& scene) {
    width = scene.width;
    height = scene.height;
    pixels.assign(size_t(width) * height, REFERENCE_PIXEL());

    std::vector<MESH_RAYS> meshes;
    meshes.reserve(scene.tori.size());
    RAY_CASTER caster;
    for (const REFERENCE_TORUS& torus : scene.tori) {
        const MESH_RAYS* rays = nullptr;
        const void* source = torus.caster;
        for (const MESH_RAYS& built : meshes)
            if (built.source == source) rays = &built;
        if (!rays) {
            std::vector<D3> corners;
            meshes.emplace_back();
            for (unsigned int i : torus.caster->indices) corners.push_back(Make(torus.caster->positions[i]));
            meshes.back().Build(source, corners, torus.caster->facePlanes.data(), torus.model);
            rays = &meshes.back();
        }
        const double spin = torus.angle * pi / 180;
        caster.tori.push_back(PLACED_TORUS{rays, Make(torus.position), std::cos(spin), std::sin(spin), torus.objectSpaceLights});
    }

    caster.SetView(scene, width, height);

    // As many threads as the process has processors, up to four: beyond that the rows are
    // done before the threads are started.
    cpu_set_t processors;
    const int available = sched_getaffinity(0, sizeof processors, &processors) == 0 ? CPU_COUNT(&processors) : 1;
    const int threads = std::max(1, std::min(4, available));
    std::vector<std::thread> workers;
    try {
        for (int w = 0; w < threads; ++w)
            workers.emplace_back([&, w] {
                for (int row = w; row < height; row += threads) caster.CastRow(row, &pixels[size_t(row) * width]);
            });
    } catch (const std::system_error& failure) {
        // A process limit: the threads already going must end before the caster they share.
        for (std::thread& worker : workers) worker.join();
        throw std::runtime_error(std::string("cannot start a thread of the reference: ") + failure.what());
    }
    for (std::thread& worker : workers) worker.join();
}

// ---- The comparison ------------------------------------------------------------------------

namespace {

// The pixels within radius (in rows and columns) of a marked one.
std::vector<unsigned char> Dilated(const std::vector<unsigned char>& marks, int width, int height, int radius) {
    std::vector<unsigned char> across(marks.size(), 0), result(marks.size(), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int u = std::max(0, x - radius); u <= std::min(width - 1, x + radius); ++u)
                if (marks[size_t(y) * width + u]) {
                    across[size_t(y) * width + x] = 1;
                    break;
                }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int w = std::max(0, y - radius); w <= std::min(height - 1, y + radius); ++w)
                if (across[size_t(w) * width + x]) {
                    result[size_t(y) * width + x] = 1;
                    break;
                }
    return result;
}

// The pixels with a neighbour (of eight) that differs from them by the test.
template <typename DIFFER>
std::vector<unsigned char> Edges(int width, int height, DIFFER differ) {
    std::vector<unsigned char> edges(size_t(width) * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int w = std::max(0, y - 1); w <= std::min(height - 1, y + 1); ++w)
                for (int u = std::max(0, x - 1); u <= std::min(width - 1, x + 1); ++u)
                    if (differ(size_t(y) * width + x, size_t(w) * width + u)) edges[size_t(y) * width + x] = 1;
    return edges;
}

}  // namespace

// Two pixels around an edge are left out: Edges marks the pixels next to another kind, and
// Dilated by one more reaches every pixel within two of it. An edge of the frame's mask is left
// out where it is the reference's edge drawn a little off; elsewhere it is a pinhole or a crack
// and it is counted.
VERIFY_COUNTS CompareWithReference(const SHADOW_REFERENCE& reference, const unsigned char* frame,
                                   const unsigned char* floor, const unsigned char* ambient,
                                   std::vector<unsigned char>* marked, int light) {
    const int width = reference.width, height = reference.height;
    const size_t count = size_t(width) * height;
    const std::vector<REFERENCE_PIXEL>& pixels = reference.pixels;
    std::vector<unsigned char> drawnShadow(count);
    for (size_t i = 0; i < count; ++i) {
        const unsigned char *f = frame + 3 * i, *l = floor + 3 * i;
        drawnShadow[i] = f[0] + f[1] + f[2] < l[0] + l[1] + l[2];
    }
    // The reference's edges: of its shadows, of the faces that may go either way, and of the
    // tori's outlines (another surface beside a torus, or the same torus much nearer or further).
    const std::vector<unsigned char> referenceBand = Dilated(
        Edges(width, height,
              [&](size_t i, size_t j) {
                  const REFERENCE_PIXEL &a = pixels[i], &b = pixels[j];
                  const bool torus = a.surface < SURFACE_ROOM || b.surface < SURFACE_ROOM;
                  return a.shade[light] != b.shade[light] || a.surface != b.surface ||
                         (torus && std::fabs(a.distance - b.distance) > 0.25f);
              }),
        width, height, 1);
    std::vector<unsigned char> drawnEdges =
        Edges(width, height, [&](size_t i, size_t j) { return drawnShadow[i] != drawnShadow[j]; });
    for (size_t i = 0; i < count; ++i) drawnEdges[i] = drawnEdges[i] && referenceBand[i];
    const std::vector<unsigned char> drawnBand = Dilated(drawnEdges, width, height, 1);

    VERIFY_COUNTS counts;
    if (marked && marked->empty()) marked->assign(frame, frame + 3 * count);
    for (size_t i = 0; i < count; ++i) {
        const REFERENCE_PIXEL& pixel = pixels[i];
        if (pixel.surface >= SURFACE_LIGHT || pixel.shade[light] == SHADE_EITHER) continue;
        if (referenceBand[i] || drawnBand[i]) continue;
        if (std::equal(floor + 3 * i, floor + 3 * i + 3, ambient + 3 * i)) continue;
        counts.compared++;
        const bool expected = pixel.shade[light] == SHADE_SHADOW;
        if (expected == (drawnShadow[i] != 0)) continue;
        counts.disagree++;
        if (expected) {
            counts.litInShadow++;
            counts.litInShadowOnWalls += pixel.surface == SURFACE_ROOM;
        } else {
            counts.shadowInLit++;
        }
        if (marked) {
            const unsigned char paint[2][3] = {{0, 255, 255}, {255, 0, 255}};
            std::copy(paint[expected], paint[expected] + 3, marked->begin() + 3 * i);
        }
    }
    return counts;
}
