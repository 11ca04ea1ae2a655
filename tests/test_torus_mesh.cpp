// The torus mesh, its silhouettes and the shadow volumes it sends to OpenGL.
#include "tests/test_support.h"

#include "app/globals.h"
#include "shadow/frame.h"
#include "shadow/shadow_volume.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>
#include <vector>

namespace {

const float tubeRadii[2] = {0.35f, 0.3f};
const float ringRadii[2] = {0.7f, 1.0f};

TORUS_MESH& BuiltMesh(int m) {
    if (!torusMeshes[m].IsComplete()) {
        EXPECT_TRUE(torusMeshes[m].Build(tubeRadii[m], ringRadii[m]));
    }
    return torusMeshes[m];
}

double Dot(const VEC3& a, const VEC3& b) { return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z; }
double Length(const VEC3& v) { return std::sqrt(Dot(v, v)); }
VEC3 Scaled(const VEC3& v, double s) { return VEC3(float(v.x * s), float(v.y * s), float(v.z * s)); }

void ExpectNear(const VEC3& actual, const VEC3& expected, float tolerance = 1e-6f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}


}  // namespace

// ---- Mesh ------------------------------------------------------------------------------------

TEST(TorusMesh, CountsAndListedVertices) {
    struct CASE { int mesh; unsigned int vertex; VEC3 position, normal; } cases[] = {
        {0, 0, {1.05f, 0, 0}, {1, 0, 0}},
        {0, 6, {0.7f, 0.35f, 0}, {0, 1, 0}},         // tube angle 90
        {0, 150, {0, 0, -1.05f}, {0, 0, -1}},        // ring angle 90
        {0, 24, {1.05f, 0, 0}, {1, 0, 0}},           // the tube seam repeats vertex 0
        {0, 612, {0.35f, 0, 0}, {-1, 0, 0}},         // the ring seam repeats vertex 12
        {1, 12, {0.7f, 0, 0}, {-1, 0, 0}},
        {1, 318, {-1, -0.3f, 0}, {0, -1, 0}},        // ring angle 180, tube angle 270
        {1, 624, {1.3f, 0, 0}, {1, 0, 0}},
    };
    for (const CASE& c : cases) {
        const TORUS_MESH& mesh = BuiltMesh(c.mesh);
        EXPECT_EQ(mesh.numVertices, 625u);
        EXPECT_EQ(mesh.numFaces, 1152u);
        EXPECT_EQ(mesh.numIndices, 3456u);
        SCOPED_TRACE("mesh " + std::to_string(c.mesh) + " vertex " + std::to_string(c.vertex));
        ExpectNear(mesh.vertices[c.vertex].position, c.position);
        ExpectNear(mesh.vertices[c.vertex].normal, c.normal);
    }
}

TEST(TorusMesh, EveryVertexLiesOnTheTubeWithItsOutwardNormal) {
    for (int m = 0; m < 2; ++m) {
        const TORUS_MESH& mesh = BuiltMesh(m);
        for (unsigned int v = 0; v < mesh.numVertices; ++v) {
            const VEC3& p = mesh.vertices[v].position;
            double around = std::sqrt(double(p.x) * p.x + double(p.z) * p.z);
            VEC3 tubeCentre = Scaled(VEC3(p.x, 0, p.z), ringRadii[m] / around);
            VEC3 out = p - tubeCentre;
            ASSERT_NEAR(Length(out), tubeRadii[m], 1e-6) << "mesh " << m << " vertex " << v;
            ExpectNear(mesh.vertices[v].normal, Scaled(out, 1 / Length(out)), 2e-6f);
        }
    }
}

TEST(TorusMesh, TrianglesRunAlongTheGrid) {
    const TORUS_MESH& mesh = BuiltMesh(0);
    const unsigned int* ix = mesh.indices;
    const unsigned int firstTwo[6] = {0, 25, 1, 1, 25, 26};
    const unsigned int lastTwo[6] = {598, 623, 599, 599, 623, 624};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(ix[i], firstTwo[i]);
        EXPECT_EQ(ix[3450 + i], lastTwo[i]);
    }
    std::vector<bool> used(625, false);
    for (unsigned int i = 0; i < mesh.numIndices; ++i) {
        ASSERT_LT(ix[i], 625u);
        used[ix[i]] = true;
    }
    for (unsigned int v = 0; v < 625; ++v) EXPECT_TRUE(used[v]) << "vertex " << v;
}

TEST(TorusMesh, FacePlanesHoldTheirTrianglesAndPointOutward) {
    for (int m = 0; m < 2; ++m) {
        const TORUS_MESH& mesh = BuiltMesh(m);
        for (unsigned int f = 0; f < mesh.numFaces; ++f) {
            const PLANE_EQ& plane = mesh.facePlanes[f];
            ASSERT_NEAR(Length(plane.normal), 1, 1e-6) << "face " << f;
            for (int i = 0; i < 3; ++i) {
                const MESH_VERTEX& v = mesh.vertices[mesh.indices[3 * f + i]];
                EXPECT_NEAR(Dot(plane.normal, v.position) + plane.offset, 0, 2e-6) << "face " << f;
                EXPECT_GT(Dot(plane.normal, v.normal), 0.9) << "face " << f;
            }
        }
    }
}

TEST(TorusMesh, NeighboursAreSymmetricAndTheSeamsArePairedByPosition) {
    const TORUS_MESH& mesh = BuiltMesh(0);
    auto vertexAt = [&](int f, int e) { return int(mesh.indices[3 * f + e % 3]); };
    auto positionAt = [&](int f, int e) { return mesh.vertices[vertexAt(f, e)].position; };
    auto onTubeSeam = [](int v) { return v % 25 == 0 || v % 25 == 24; };
    auto onRingSeam = [](int v) { return v / 25 == 0 || v / 25 == 24; };
    int acrossSeams = 0;
    for (int f = 0; f < 1152; ++f)
        for (int e = 0; e < 3; ++e) {
            int a = vertexAt(f, e), b = vertexAt(f, e + 1);
            int g = mesh.neighbours[3 * f + e];
            ASSERT_GE(g, 0) << "face " << f << " edge " << e << " is open";
            ASSERT_LT(g, 1152);
            EXPECT_NE(g, f);
            int back = 0;
            for (int h = 0; h < 3; ++h)
                if (mesh.neighbours[3 * g + h] == f) {
                    ++back;
                    // The same edge, run the other way in a consistently wound neighbour: by
                    // index, or across a seam by position (the seam's twins are within 1e-6).
                    if (vertexAt(g, h) == b && vertexAt(g, h + 1) == a) continue;
                    ++acrossSeams;
                    ExpectNear(positionAt(g, h), positionAt(f, e + 1));
                    ExpectNear(positionAt(g, h + 1), positionAt(f, e));
                    EXPECT_TRUE((onTubeSeam(a) && onTubeSeam(b) && a % 25 == b % 25) ||
                                (onRingSeam(a) && onRingSeam(b) && a / 25 == b / 25))
                        << "face " << f << " edge " << a << "-" << b;
                }
            EXPECT_EQ(back, 1) << "face " << f << " edge " << e;
        }
    EXPECT_EQ(acrossSeams, 96);
}

// Matched by index alone, the seam edges stay open: 96 of them.
TEST(TorusMesh, FindNeighboursLeavesTheSeamsOpen) {
    TORUS_MESH& mesh = BuiltMesh(1);
    std::vector<int> paired(mesh.neighbours, mesh.neighbours + 3 * mesh.numFaces);
    mesh.FindNeighbours();
    int open = 0;
    for (unsigned int k = 0; k < 3 * mesh.numFaces; ++k) {
        open += mesh.neighbours[k] == -1;
        if (mesh.neighbours[k] != -1) {
            EXPECT_EQ(mesh.neighbours[k], paired[k]) << "edge " << k;
        }
    }
    EXPECT_EQ(open, 96);
    mesh.PairSeams();
    EXPECT_TRUE(std::equal(paired.begin(), paired.end(), mesh.neighbours));
}

namespace {

// FindNeighbours on a hand-made triangle list.
std::vector<int> NeighboursOf(std::vector<unsigned int> indices) {
    std::vector<int> neighbours(indices.size());
    TORUS_MESH mesh;
    mesh.numIndices = static_cast<unsigned int>(indices.size());
    mesh.numFaces = mesh.numIndices / 3;
    mesh.indices = indices.data();
    mesh.neighbours = neighbours.data();
    mesh.FindNeighbours();
    return neighbours;
}

}  // namespace

TEST(TorusMesh, FindNeighboursLetsTheLastMatchWin) {
    // Three triangles on one edge (1, 2): the first claims the last of them, and both point
    // back to it; the middle one, already claimed, does not look further.
    EXPECT_EQ(NeighboursOf({0, 1, 2, 2, 1, 3, 1, 2, 4}), (std::vector<int>{-1, 2, -1, 0, -1, -1, 0, -1, -1}));
}

TEST(TorusMesh, FindNeighboursFindsTheEdgeWhereverItsFirstVertexSits) {
    // Triangle 0's edge (1, 2) is shared with a triangle that holds vertex 1 as its first,
    // second or third corner: the search skips only triangles without the edge's first vertex.
    EXPECT_EQ(NeighboursOf({0, 1, 2, 1, 3, 2}), (std::vector<int>{-1, 1, -1, -1, -1, 0}));
    EXPECT_EQ(NeighboursOf({0, 1, 2, 2, 1, 3}), (std::vector<int>{-1, 1, -1, 0, -1, -1}));
    EXPECT_EQ(NeighboursOf({0, 1, 2, 3, 2, 1}), (std::vector<int>{-1, 1, -1, -1, 0, -1}));
}

class TorusMeshBuild : public ScratchTest {};

TEST_F(TorusMeshBuild, AllocationFailureIsLoggedAndLeavesTheMeshIncomplete) {
    static TORUS_MESH meshes[8];  // static: the arrays made before a failure stay reachable
    struct CASE { const char* line; } cases[] = {
        {"<!> Unable to allocate memory for torus vertices"},
        {"<!> Unable to allocate memory for torus indices"},
        {"<!> Unable to allocate memory for 1152 planes"},
        {"<!> Unable to allocate memory for 1152 booleans"},
        {"<!> Unable to allocate memory for 3456 neighbour indices"},
        {"<!> Unable to allocate memory for 3456 booleans"},
        {"<!> Unable to allocate memory for 17280 shadow volume vertices"},
        {nullptr},  // every allocation succeeds
    };
    EXPECT_FALSE(meshes[7].IsComplete());
    for (int step = 0; step < 8; ++step) {
        SCOPED_TRACE("allocation " + std::to_string(step));
        ASSERT_TRUE(errorLog.Init("Error Log.txt"));
        TORUS_MESH& mesh = meshes[step];
        torusAllocationsBeforeFailure = step;
        bool built = mesh.Build(0.35f, 0.7f);
        torusAllocationsBeforeFailure = -1;

        EXPECT_EQ(built, cases[step].line == nullptr);
        EXPECT_EQ(mesh.IsComplete(), built);
        EXPECT_EQ(LogLines(), cases[step].line ? std::vector<std::string>{cases[step].line}
                                               : std::vector<std::string>{});
        EXPECT_EQ(mesh.numVertices, 625u);
        EXPECT_EQ(mesh.numIndices, 3456u);
        EXPECT_EQ(mesh.numFaces, 1152u);
        const void* arrays[7] = {mesh.vertices, mesh.indices, mesh.facePlanes, mesh.faceLit, mesh.neighbours,
                                 mesh.silhouetteEdge, mesh.volumeVertices};
        for (int a = 0; a < 7; ++a) EXPECT_EQ(arrays[a] != nullptr, a < step) << "array " << a;
    }
}

// ---- Silhouette ------------------------------------------------------------------------------

TEST(TorusSilhouette, DistantLightOnXLightsThePairAtVertexZero) {
    TORUS_MESH& mesh = BuiltMesh(0);
    mesh.ComputeSilhouette(VEC3(100, 0, 0));
    EXPECT_TRUE(mesh.faceLit[0]);  // (0, 25, 1)
    EXPECT_TRUE(mesh.faceLit[1]);  // (1, 25, 26)
    // Across the seams from them the triangles face the light too: (24, 48, 49) on the tube
    // seam and (576, 600, 601) on the ring seam. Their edges there are no silhouette edges.
    EXPECT_TRUE(mesh.faceLit[47]);
    EXPECT_TRUE(mesh.faceLit[2 * (24 * 23) + 1]);
    EXPECT_FALSE(mesh.silhouetteEdge[0]);  // (0, 25), along the tube seam
    EXPECT_FALSE(mesh.silhouetteEdge[1]);  // (25, 1), shared with the lit (1, 25, 26)
    EXPECT_FALSE(mesh.silhouetteEdge[2]);  // (1, 0), along the ring seam
    // The far side of the ring (vertex 300 at (-1.05, 0, 0)) faces away.
    EXPECT_FALSE(mesh.faceLit[2 * (24 * 12)]);
    // Silhouette edges lie on lit triangles only.
    for (unsigned int k = 0; k < 3 * mesh.numFaces; ++k)
        if (mesh.silhouetteEdge[k]) {
            EXPECT_TRUE(mesh.faceLit[k / 3]) << "edge " << k;
        }
}

TEST(TorusSilhouette, LightWithinAHundredthOfAPlaneLeavesItsTriangleUnlit) {
    // Triangle 1, (1, 25, 26), and triangle 2, (1, 26, 2), meet on edge (26, 1) with a fold of
    // one tube step. (The two triangles of one grid quad are coplanar: no fold between them.)
    TORUS_MESH& mesh = BuiltMesh(0);
    ASSERT_EQ(mesh.neighbours[5], 2);
    int backEdge = -1;
    for (int h = 0; h < 3; ++h)
        if (mesh.neighbours[6 + h] == 1) backEdge = 6 + h;
    ASSERT_NE(backEdge, -1);

    // Out along triangle 1's plane, past the shared edge, where the convex fold puts the light
    // well in front of triangle 2; then lifted off the plane by a small distance.
    const VEC3 a = mesh.vertices[26].position, b = mesh.vertices[1].position;
    const VEC3 normal = mesh.facePlanes[1].normal;
    VEC3 across = normal.CrossProduct(b - a);
    across.Normalize();
    const VEC3 middle = Scaled(a + b, 0.5);
    if (Dot(across, mesh.vertices[2].position - middle) < 0) across = Scaled(across, -1);
    const VEC3 onPlane = middle + Scaled(across, 1.0);
    const PLANE_EQ& beyond = mesh.facePlanes[2];
    ASSERT_GT(Dot(beyond.normal, onPlane) + beyond.offset, 0.1);

    struct CASE { float lift; bool lit; } cases[] = {{0.005f, false}, {-0.005f, false}, {0, false}, {0.02f, true}};
    for (const CASE& c : cases) {
        mesh.ComputeSilhouette(onPlane + Scaled(normal, c.lift));
        EXPECT_EQ(mesh.faceLit[1], c.lit) << "lift " << c.lift;
        EXPECT_TRUE(mesh.faceLit[2]);
        EXPECT_EQ(mesh.silhouetteEdge[backEdge], !c.lit) << "lift " << c.lift;
        EXPECT_FALSE(mesh.silhouetteEdge[5]);
    }
}

// ---- Shadow volume ---------------------------------------------------------------------------

namespace {

// A vertex of the volume carried back to mesh space: a position (w = 1) or a direction (w = 0).
struct VOLUME_VERTEX {
    double x, y, z, w;
    VEC3 Xyz() const { return VEC3(float(x), float(y), float(z)); }
};
typedef std::vector<VOLUME_VERTEX> VOLUME_POLYGON;

// The volume as OpenGL receives it, through feedback. The projection keeps every vertex, finite
// or at infinity, strictly inside the clip volume, so nothing is clipped: clip w is 4 w plus the
// vertex's component away from the light (positive for every point at infinity when the light is
// outside the torus's bounding sphere), and x, y, z are shrunk until |x|, |y|, |z| < w. Feedback
// reports window x, y, z and clip w, from which the mapping is undone exactly.
std::vector<VOLUME_POLYGON> CaptureVolume(VEC3 light, const std::function<void()>& draw) {
    const double shrink = 0.05, weight = 4;
    const VEC3 away = Scaled(light, -1 / Length(light));
    const float projection[16] = {float(shrink), 0, 0, away.x, 0, float(shrink), 0, away.y,
                                  0, 0, float(shrink), away.z, 0, 0, 0, float(weight)};
    glViewport(0, 0, 640, 480);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    std::vector<GLfloat> buffer(1 << 20);
    glFeedbackBuffer(GLsizei(buffer.size()), GL_4D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    GLint used = glRenderMode(GL_RENDER);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_GT(used, 0);

    std::vector<VOLUME_POLYGON> polygons;
    for (GLint i = 0; i < used;) {
        if (buffer[i] != GL_POLYGON_TOKEN) {
            ADD_FAILURE() << "token " << buffer[i] << " at " << i;
            break;
        }
        int n = int(buffer[i + 1]);
        i += 2;
        VOLUME_POLYGON polygon;
        for (int k = 0; k < n; ++k, i += 12) {
            double clipW = buffer[i + 3];
            double cx = (buffer[i] / 320.0 - 1) * clipW, cy = (buffer[i + 1] / 240.0 - 1) * clipW,
                   cz = (buffer[i + 2] * 2.0 - 1) * clipW;
            VOLUME_VERTEX v = {cx / shrink, cy / shrink, cz / shrink, 0};
            v.w = (clipW - (away.x * v.x + away.y * v.y + away.z * v.z)) / weight;
            polygon.push_back(v);
        }
        polygons.push_back(polygon);
    }
    for (const VOLUME_POLYGON& polygon : polygons)
        for (const VOLUME_VERTEX& v : polygon)
            EXPECT_TRUE(std::fabs(v.w) < 1e-4 || std::fabs(v.w - 1) < 1e-4) << "w " << v.w;
    return polygons;
}

class TorusShadowVolume : public OffscreenTest {
protected:
    std::vector<VOLUME_POLYGON> Capture(const TORUS_MESH& mesh, VEC3 light, bool drawCaps) {
        return CaptureVolume(light, [&] { mesh.DrawShadowVolume(drawCaps); });
    }
};

bool AtInfinity(const VOLUME_VERTEX& v) { return std::fabs(v.w) < 0.5; }

// Finite vertices match within 1e-3 (seam twins are within 1e-6, distinct vertices 0.07 apart);
// vertices at infinity match as unit directions.
bool SamePoint(const VOLUME_VERTEX& a, const VOLUME_VERTEX& b) {
    if (AtInfinity(a) != AtInfinity(b)) return false;
    VEC3 p = a.Xyz(), q = b.Xyz();
    if (AtInfinity(a)) {
        p = Scaled(p, 1 / Length(p));
        q = Scaled(q, 1 / Length(q));
        return Length(p - q) < 1e-4;
    }
    return Length(p - q) < 1e-3;
}

int CountTrue(const bool* flags, unsigned int n) {
    int count = 0;
    for (unsigned int i = 0; i < n; ++i) count += flags[i];
    return count;
}

struct VOLUME_SHAPE {
    int nearCap = 0, farCap = 0, sides = 0;
    int degenerate = 0;  // polygons with two corners at one point, which draw nothing
};

// Sorts the polygons into near cap, far cap and sides, and checks that they close up and face
// outward: every edge is run as often one way as the other, and the near cap, the lit surface,
// is turned towards the light. Coincident points (the seam twins among them) become one node.
VOLUME_SHAPE ShapeOf(const std::vector<VOLUME_POLYGON>& polygons, VEC3 light) {
    std::vector<VOLUME_VERTEX> nodes;
    auto nodeOf = [&](const VOLUME_VERTEX& v) {
        for (size_t n = 0; n < nodes.size(); ++n)
            if (SamePoint(nodes[n], v)) return int(n);
        nodes.push_back(v);
        return int(nodes.size() - 1);
    };
    std::map<std::pair<int, int>, int> edges;  // directed edge -> polygons running along it
    VOLUME_SHAPE shape;
    for (const VOLUME_POLYGON& polygon : polygons) {
        std::vector<int> corners;
        int infinite = 0;
        for (const VOLUME_VERTEX& v : polygon) {
            corners.push_back(nodeOf(v));
            infinite += AtInfinity(v);
        }
        bool degenerate = false;
        for (size_t i = 0; i < corners.size(); ++i) degenerate |= corners[i] == corners[(i + 1) % corners.size()];
        if (degenerate) {
            ++shape.degenerate;
            continue;
        }
        for (size_t i = 0; i < corners.size(); ++i) ++edges[{corners[i], corners[(i + 1) % corners.size()]}];
        if (infinite == 0) {
            ++shape.nearCap;
            VEC3 p0 = polygon[0].Xyz(), p1 = polygon[1].Xyz(), p2 = polygon[2].Xyz();
            EXPECT_GT(Dot((p1 - p0).CrossProduct(p2 - p0), light - p0), 0);
        } else if (infinite == int(polygon.size())) {
            ++shape.farCap;
        } else {
            ++shape.sides;
        }
    }
    int unmatched = 0;
    for (const auto& edge : edges) {
        auto reverse = edges.find({edge.first.second, edge.first.first});
        if (reverse == edges.end() || reverse->second != edge.second) ++unmatched;
    }
    EXPECT_EQ(unmatched, 0) << "of " << edges.size() << " directed edges";
    return shape;
}

struct LIGHT_CASE {
    int mesh;
    VEC3 light;
    const char* name;
};

const LIGHT_CASE lightCases[] = {
    {0, {6.1f, 3.7f, -2.3f}, "high and away"},
    {0, {5.0f, 0.4f, 0.3f}, "level with both seams lit"},
    {0, {1.12f, 0.08f, 0.21f}, "0.07 from the outer surface"},
    {0, {0.2f, 1.6f, -0.1f}, "above the hole"},
    {1, {-2.2f, -1.4f, 1.9f}, "below, on the other side"},
    {1, {0.1f, 0.0f, 1.5f}, "0.2 from the outer surface"},
};

}  // namespace

TEST_F(TorusShadowVolume, CappedVolumeIsClosedAndFacesOutward) {
    for (const LIGHT_CASE& c : lightCases) {
        SCOPED_TRACE(c.name);
        TORUS_MESH& mesh = BuiltMesh(c.mesh);
        mesh.ComputeSilhouette(c.light);
        std::vector<VOLUME_POLYGON> polygons = Capture(mesh, c.light, true);

        const VOLUME_SHAPE shape = ShapeOf(polygons, c.light);
        EXPECT_EQ(shape.degenerate, 0);
        const int nearCap = shape.nearCap, farCap = shape.farCap, sides = shape.sides;

        const int lit = CountTrue(mesh.faceLit, mesh.numFaces);
        const int silhouette = CountTrue(mesh.silhouetteEdge, 3 * mesh.numFaces);
        EXPECT_GT(lit, 0);
        EXPECT_GT(silhouette, 0);
        EXPECT_EQ(nearCap, lit);
        EXPECT_EQ(farCap, 1152 - lit);
        EXPECT_EQ(sides, 2 * silhouette);  // each side quad reaches feedback as two triangles
    }
}

// The volume as it was sent vertex by vertex before it had an array of its own: a quad per
// silhouette edge, B, A, A at infinity, B at infinity; then the caps, face by face.
void SendVolumeVertexByVertex(const TORUS_MESH& mesh, VEC3 l, bool drawCaps) {
    glBegin(GL_QUADS);
    for (unsigned int f = 0; f < mesh.numFaces; ++f)
        for (unsigned int e = 0; e < 3 && mesh.faceLit[f]; ++e) {
            if (!mesh.silhouetteEdge[3 * f + e]) continue;
            const VEC3& a = mesh.vertices[mesh.indices[3 * f + e]].position;
            const VEC3& b = mesh.vertices[mesh.indices[3 * f + (e + 1) % 3]].position;
            glVertex3fv(&b.x);
            glVertex3fv(&a.x);
            glVertex4f(a.x - l.x, a.y - l.y, a.z - l.z, 0);
            glVertex4f(b.x - l.x, b.y - l.y, b.z - l.z, 0);
        }
    glEnd();
    if (!drawCaps) return;
    glBegin(GL_TRIANGLES);
    for (unsigned int i = 0; i < mesh.numIndices; ++i) {
        const VEC3& p = mesh.vertices[mesh.indices[i]].position;
        if (mesh.faceLit[i / 3])
            glVertex3fv(&p.x);
        else
            glVertex4f(p.x - l.x, p.y - l.y, p.z - l.z, 0);
    }
    glEnd();
}

TEST_F(TorusShadowVolume, TheArrayHoldsTheVerticesInTheOrderTheyWereSentOneByOne) {
    TORUS_MESH& mesh = BuiltMesh(1);
    // Beside face 0's plane, within the 0.01 that counts as on it, and well away from the torus.
    const VEC3 a = mesh.vertices[mesh.indices[0]].position, b = mesh.vertices[mesh.indices[1]].position;
    VEC3 along = b - a;
    along.Normalize();
    const VEC3 besidePlane = a + Scaled(along, 3) + Scaled(mesh.facePlanes[0].normal, 0.004f);
    ASSERT_EQ(mesh.facePlanes[0].SideOfPoint(besidePlane), SIDE_ON);
    ASSERT_GT(Length(besidePlane), 2.0f);
    for (const VEC3& light : {VEC3(2.5f, 3.1f, -1.2f), VEC3(-0.4f, -2.8f, 3.0f), besidePlane})
        for (bool drawCaps : {false, true}) {
            SCOPED_TRACE(testing::Message() << light.x << " " << light.y << " " << light.z << " caps " << drawCaps);
            mesh.ComputeSilhouette(light);
            const std::vector<VOLUME_POLYGON> before =
                CaptureVolume(light, [&] { SendVolumeVertexByVertex(mesh, light, drawCaps); });
            const std::vector<VOLUME_POLYGON> now = CaptureVolume(light, [&] { mesh.DrawShadowVolume(drawCaps); });
            ASSERT_EQ(now.size(), before.size());
            EXPECT_GT(now.size(), drawCaps ? 1152u : 0u);
            int differ = 0;
            for (size_t p = 0; p < now.size(); ++p) {
                differ += now[p].size() != before[p].size();
                for (size_t k = 0; k < now[p].size() && k < before[p].size(); ++k)
                    differ += std::memcmp(&now[p][k], &before[p][k], sizeof(VOLUME_VERTEX)) != 0;
            }
            EXPECT_EQ(differ, 0);
        }
}

TEST_F(TorusShadowVolume, WithoutCapsOnlyTheSidesAreSent) {
    for (const LIGHT_CASE& c : lightCases) {
        SCOPED_TRACE(c.name);
        TORUS_MESH& mesh = BuiltMesh(c.mesh);
        mesh.ComputeSilhouette(c.light);
        std::vector<VOLUME_POLYGON> polygons = Capture(mesh, c.light, false);

        // Rebuild the quads: each one reaches feedback as two triangles on a shared diagonal,
        // or as one polygon of four. Its outline, followed by winding, is B, A, A and B at
        // infinity.
        std::vector<VOLUME_POLYGON> quads;
        for (size_t i = 0; i < polygons.size(); ++i) {
            if (polygons[i].size() == 4) {
                quads.push_back(polygons[i]);
                continue;
            }
            ASSERT_EQ(polygons[i].size(), 3u);
            ASSERT_LT(i + 1, polygons.size());
            const VOLUME_POLYGON &t0 = polygons[i], &t1 = polygons[++i];
            // The outline: the edges of both triangles but the diagonal they share.
            std::vector<std::pair<VOLUME_VERTEX, VOLUME_VERTEX>> outline;
            for (const VOLUME_POLYGON* t : {&t0, &t1}) {
                const VOLUME_POLYGON& other = t == &t0 ? t1 : t0;
                for (int e = 0; e < 3; ++e) {
                    const VOLUME_VERTEX &from = (*t)[e], &to = (*t)[(e + 1) % 3];
                    bool diagonal = false;
                    for (int h = 0; h < 3; ++h)
                        diagonal |= SamePoint(other[h], to) && SamePoint(other[(h + 1) % 3], from);
                    if (!diagonal) outline.push_back({from, to});
                }
            }
            ASSERT_EQ(outline.size(), 4u) << "two triangles that do not make a quad";
            VOLUME_POLYGON quad = {outline[0].first};
            for (int step = 0; step < 3; ++step)
                for (const auto& edge : outline)
                    if (SamePoint(edge.first, quad.back())) {
                        quad.push_back(edge.second);
                        break;
                    }
            ASSERT_EQ(quad.size(), 4u);
            // Start the outline at its finite vertex that is followed by the other finite one.
            for (int turn = 0; turn < 4 && !(!AtInfinity(quad[0]) && !AtInfinity(quad[1])); ++turn)
                quad = {quad[1], quad[2], quad[3], quad[0]};
            quads.push_back(quad);
        }

        // Each quad stands on one silhouette edge A -> B of a lit triangle, in triangle order.
        std::vector<int> silhouetteEdges;
        for (unsigned int k = 0; k < 3 * mesh.numFaces; ++k)
            if (mesh.silhouetteEdge[k]) silhouetteEdges.push_back(int(k));
        ASSERT_EQ(quads.size(), silhouetteEdges.size());
        for (size_t q = 0; q < quads.size(); ++q) {
            const VOLUME_POLYGON& quad = quads[q];
            ASSERT_FALSE(AtInfinity(quad[0]) || AtInfinity(quad[1]));
            ASSERT_TRUE(AtInfinity(quad[2]) && AtInfinity(quad[3]));
            int k = silhouetteEdges[q], f = k / 3;
            const VEC3& a = mesh.vertices[mesh.indices[k]].position;
            const VEC3& b = mesh.vertices[mesh.indices[3 * f + (k % 3 + 1) % 3]].position;
            ExpectNear(quad[0].Xyz(), b, 1e-4f);
            ExpectNear(quad[1].Xyz(), a, 1e-4f);
            VEC3 towardsA = a - c.light, towardsB = b - c.light;
            EXPECT_TRUE(SamePoint(quad[2], {towardsA.x, towardsA.y, towardsA.z, 0})) << "quad " << q;
            EXPECT_TRUE(SamePoint(quad[3], {towardsB.x, towardsB.y, towardsB.z, 0})) << "quad " << q;
        }
    }
}

// ---- The vertex program's shadow mesh --------------------------------------------------------

TEST(ShadowMesh, EveryFaceHasItsOwnCornersAndEveryEdgeAQuadJoiningTheirCopies) {
    for (int m = 0; m < 2; ++m) {
        SCOPED_TRACE("mesh " + std::to_string(m));
        const TORUS_MESH& torus = BuiltMesh(m);
        static SHADOW_MESH meshes[2];  // static: made once and kept, as the program keeps its own
        SHADOW_MESH& mesh = meshes[m];
        ASSERT_TRUE(mesh.Build(torus.Caster()));
        ASSERT_EQ(mesh.numVertices, 3456u);
        ASSERT_EQ(mesh.numIndices, 3456u + 6 * 1728u);  // the faces and two triangles per edge
        for (unsigned int f = 0; f < 1152; ++f)
            for (unsigned int c = 0; c < 3; ++c) {
                const MESH_VERTEX& v = mesh.vertices[3 * f + c];
                ExpectNear(v.position, torus.vertices[torus.indices[3 * f + c]].position, 0);
                ExpectNear(v.normal, torus.facePlanes[f].normal, 0);
            }
        // The quads, each with those joining the same face to faces before it, then every face
        // in order: a zPass draw, which needs no caps, ends before the faces.
        ASSERT_EQ(mesh.numSideIndices, 6 * 1728u);
        std::vector<unsigned int> quadStarts;
        unsigned int latestFace = 0;
        for (unsigned int i = 0; i < mesh.numSideIndices; i += 6) {
            const unsigned int* t = mesh.indices + i;
            const unsigned int laterFace = std::max(t[0], t[2]) / 3;
            EXPECT_GE(laterFace, latestFace) << "the quads out of their faces' order";
            latestFace = laterFace;
            quadStarts.push_back(i);
        }
        unsigned int faces = 0;
        for (unsigned int i = mesh.numSideIndices; i + 3 <= mesh.numIndices; i += 3, ++faces) {
            const unsigned int* t = mesh.indices + i;
            EXPECT_TRUE(t[0] == 3 * faces && t[1] == 3 * faces + 1 && t[2] == 3 * faces + 2) << "face " << faces;
        }
        EXPECT_EQ(faces, 1152u);
        EXPECT_EQ(quadStarts.size(), 1728u);
        // Every edge of every face, the seams' included, is run back once, by its quad. (The
        // quads leave a hole at each corner, round the copies of one vertex: it has no area
        // however the program moves them, since they all lie on the ray from the light through
        // the vertex. The volume is closed where it is drawn, as the next test shows.)
        std::map<std::pair<unsigned int, unsigned int>, int> edges;
        for (unsigned int t = 0; t < mesh.numIndices / 3; ++t)
            for (unsigned int c = 0; c < 3; ++c) ++edges[{mesh.indices[3 * t + c], mesh.indices[3 * t + (c + 1) % 3]}];
        for (const auto& edge : edges) EXPECT_EQ(edge.second, 1);
        for (unsigned int k = 0; k < 3456; ++k) {
            const unsigned int a = k, b = k - k % 3 + (k % 3 + 1) % 3;
            EXPECT_EQ(edges.count({b, a}), 1u) << "edge " << k;
        }
        // A quad joins two copies of one edge: of no area until the program moves a face.
        for (unsigned int i : quadStarts) {
            const unsigned int* q = mesh.indices + i;  // B, A, A', then B, A', B'
            EXPECT_EQ(q[3], q[0]);
            EXPECT_EQ(q[4], q[2]);
            EXPECT_NE(q[0] / 3, q[2] / 3) << "a quad within one face";
            ExpectNear(mesh.vertices[q[2]].position, mesh.vertices[q[1]].position, 1e-5f);
            ExpectNear(mesh.vertices[q[5]].position, mesh.vertices[q[0]].position, 1e-5f);
        }
    }
}

class ExtrudedMeshBuild : public ScratchTest {};

// Both meshes the GPU paths extrude are made from the neighbour table, and refuse a torus with an
// edge that lost its neighbour: that edge and its twin, which no longer finds it named back.
TEST_F(ExtrudedMeshBuild, AnEdgeWithoutItsTwinIsRefusedAndLogged) {
    const struct {
        int mesh;
        unsigned int edge;
        bool (*build)(const TORUS_MESH& torus);  // the mesh built, or left complete
        const char* logged;
    } cases[] = {
        {0, 0, [](const TORUS_MESH& torus) { SHADOW_MESH mesh; return mesh.Build(torus.Caster()) || mesh.IsComplete(); },
         "<!> The shadow mesh is not closed: 2 edges have no twin"},
        {1, 7, [](const TORUS_MESH& torus) { ADJACENCY_MESH mesh; return mesh.Build(torus.Caster()) || mesh.IsComplete(); },
         "<!> The adjacency mesh is not closed: 2 edges have no twin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        ASSERT_TRUE(errorLog.Init("Error Log.txt"));
        TORUS_MESH& torus = BuiltMesh(c.mesh);
        const int g = torus.neighbours[c.edge];
        torus.neighbours[c.edge] = -1;
        EXPECT_FALSE(c.build(torus));
        torus.neighbours[c.edge] = g;
        EXPECT_EQ(LogLines(), std::vector<std::string>{c.logged});
    }
}

// The shadow-volume program, drawing the shadow mesh, gives a closed volume facing outward:
// the faces turned to the light in place, the others at infinity, a side on every edge between
// the two, the other quads of no area. That is the CPU path's volume, up to the faces within
// its 0.01 of facing the light.
using ShadowMeshVolume = DemoTest;

TEST_F(ShadowMeshVolume, TheProgramsVolumeIsClosedAndIsTheCpuPathsVolume) {
    if (!vertexProgramAvailable) GTEST_SKIP() << "no GL_ARB_vertex_program";
    int sameAsCpu = 0;
    for (const LIGHT_CASE& c : lightCases) {
        SCOPED_TRACE(c.name);
        TORUS_MESH& mesh = torusMeshes[c.mesh];
        mesh.ComputeSilhouette(c.light);
        const VOLUME_SHAPE cpu = ShapeOf(CaptureVolume(c.light, [&] { mesh.DrawShadowVolume(true); }), c.light);
        SCENE_OBJECT object;
        object.objectSpaceLight = c.light;
        const VOLUME_SHAPE program = ShapeOf(CaptureVolume(c.light,
                                                           [&] {
                                                               PrepareVertexProgramVolume(object, c.mesh);
                                                               DrawVertexProgramVolume(c.mesh, true);
                                                               glDisable(GL_VERTEX_PROGRAM_ARB);
                                                           }),
                                             c.light);
        // The program moves a face by the side of its plane the light is on; the CPU path
        // counts a face within 0.01 of the light as unlit. Where no face is that close the
        // two volumes are the same.
        std::vector<float> distance(mesh.numFaces);
        int facing = 0, silhouette = 0, close = 0;
        for (unsigned int f = 0; f < mesh.numFaces; ++f) {
            const PLANE_EQ& plane = mesh.facePlanes[f];
            distance[f] = float(Dot(plane.normal, c.light)) + plane.offset;
            facing += distance[f] > 0;
            close += distance[f] > 0 && distance[f] <= 0.01f;
        }
        for (unsigned int k = 0; k < 3 * mesh.numFaces; ++k)
            silhouette += distance[k / 3] > 0 && distance[mesh.neighbours[k]] <= 0;
        EXPECT_EQ(program.nearCap, facing);
        EXPECT_EQ(program.farCap, 1152 - facing);
        EXPECT_EQ(program.sides, 2 * silhouette);
        if (close == 0) {
            ++sameAsCpu;
            EXPECT_EQ(program.nearCap, cpu.nearCap);
            EXPECT_EQ(program.farCap, cpu.farCap);
            EXPECT_EQ(program.sides, cpu.sides);
        }
        EXPECT_EQ(program.nearCap + program.farCap + program.sides + program.degenerate, 1152 + 2 * 1728);
    }
    EXPECT_GE(sameAsCpu, 2);
}

// ---- The geometry shader's adjacency mesh ----------------------------------------------------

TEST(AdjacencyMesh, AfterEachCornerComesTheThirdCornerOfTheTriangleAcrossItsEdge) {
    for (int m = 0; m < 2; ++m) {
        SCOPED_TRACE("mesh " + std::to_string(m));
        const TORUS_MESH& torus = BuiltMesh(m);
        static ADJACENCY_MESH meshes[2];  // static: made once and kept, as the program keeps its own
        ADJACENCY_MESH& mesh = meshes[m];
        ASSERT_TRUE(mesh.Build(torus.Caster()));
        ASSERT_EQ(mesh.numIndices, 6 * 1152u);
        auto at = [&](unsigned int v) { return torus.vertices[v].position; };
        // Welded: the corners named are 576 distinct points, each by its lowest-numbered copy.
        std::vector<unsigned int> named(mesh.indices, mesh.indices + mesh.numIndices);
        std::sort(named.begin(), named.end());
        named.erase(std::unique(named.begin(), named.end()), named.end());
        EXPECT_EQ(named.size(), 576u);
        for (unsigned int v : named)
            for (unsigned int u = 0; u < v; ++u) EXPECT_GT(Length(at(u) - at(v)), 1e-3) << u << " and " << v;
        for (unsigned int f = 0; f < 1152; ++f)
            for (unsigned int e = 0; e < 3; ++e) {
                const unsigned int* corners = mesh.indices + 6 * f;
                const unsigned int a = corners[2 * e], adjacent = corners[2 * e + 1], b = corners[(2 * e + 2) % 6];
                ExpectNear(at(a), at(torus.indices[3 * f + e]), 1e-5f);
                // The triangle across the edge holds it the other way round, by the same corners,
                // and its third corner is the one that follows a here.
                const int g = torus.neighbours[3 * f + e];
                ASSERT_GE(g, 0);
                const unsigned int* across = mesh.indices + 6 * g;
                int found = 0;
                for (unsigned int h = 0; h < 3; ++h)
                    if (across[2 * h] == b && across[(2 * h + 2) % 6] == a) {
                        ++found;
                        EXPECT_EQ(across[(2 * h + 4) % 6], adjacent) << "face " << f << " edge " << e;
                    }
                EXPECT_EQ(found, 1) << "face " << f << " edge " << e;
            }
    }
}

namespace {

// The volume the geometry shader emits from torus mesh `mesh` for the light, taken by transform
// feedback as it leaves the shader. Under an identity modelview and projection its clip
// coordinates are mesh space: positions (w = 1; the near cap's z pushed back by its bias, some 1e-5) and directions
// (w = 0). The path's own calls draw it, through a copy of its program that keeps gl_Position.
std::vector<VOLUME_POLYGON> CaptureShaderVolume(VEC3 light, int mesh, bool drawCaps) {
    auto get = [](const char* name) { return PlatformGetProcAddress(name); };
    auto attached = reinterpret_cast<PFNGLGETATTACHEDSHADERSPROC>(get("glGetAttachedShaders"));
    auto varyings = reinterpret_cast<PFNGLTRANSFORMFEEDBACKVARYINGSPROC>(get("glTransformFeedbackVaryings"));
    auto begin = reinterpret_cast<PFNGLBEGINTRANSFORMFEEDBACKPROC>(get("glBeginTransformFeedback"));
    auto end = reinterpret_cast<PFNGLENDTRANSFORMFEEDBACKPROC>(get("glEndTransformFeedback"));
    auto bindBase = reinterpret_cast<PFNGLBINDBUFFERBASEPROC>(get("glBindBufferBase"));
    auto genBuffers = reinterpret_cast<PFNGLGENBUFFERSPROC>(get("glGenBuffers"));
    auto bindBuffer = reinterpret_cast<PFNGLBINDBUFFERPROC>(get("glBindBuffer"));
    auto bufferData = reinterpret_cast<PFNGLBUFFERDATAPROC>(get("glBufferData"));
    auto bufferSubData = reinterpret_cast<PFNGLGETBUFFERSUBDATAPROC>(get("glGetBufferSubData"));
    auto deleteBuffers = reinterpret_cast<PFNGLDELETEBUFFERSPROC>(get("glDeleteBuffers"));
    auto genQueries = reinterpret_cast<PFNGLGENQUERIESPROC>(get("glGenQueries"));
    auto beginQuery = reinterpret_cast<PFNGLBEGINQUERYPROC>(get("glBeginQuery"));
    auto endQuery = reinterpret_cast<PFNGLENDQUERYPROC>(get("glEndQuery"));
    auto queryResult = reinterpret_cast<PFNGLGETQUERYOBJECTUIVPROC>(get("glGetQueryObjectuiv"));
    auto deleteQueries = reinterpret_cast<PFNGLDELETEQUERIESPROC>(get("glDeleteQueries"));
    using namespace glext;

    GLuint shaders[2] = {};
    GLsizei count = 0;
    attached(geometryShaderProgram, 2, &count, shaders);
    EXPECT_EQ(count, 2);
    GLuint capture = glCreateProgram();
    for (GLsizei s = 0; s < count; ++s) glAttachShader(capture, shaders[s]);
    const char* position = "gl_Position";
    varyings(capture, 1, &position, GL_INTERLEAVED_ATTRIBS);
    glLinkProgram(capture);
    GLint linked = GL_FALSE;
    glGetProgramiv(capture, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);

    const size_t most = size_t(torusMeshes[mesh].numFaces) * 7 * 3;  // a near cap and three sides a face
    GLuint buffer = 0, query = 0;
    genBuffers(1, &buffer);
    bindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, buffer);
    bufferData(GL_TRANSFORM_FEEDBACK_BUFFER, GLsizeiptr(most * sizeof(VEC4)), nullptr, GL_STATIC_READ);
    bindBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buffer);
    genQueries(1, &query);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    SCENE_OBJECT object;
    object.objectSpaceLight = light;
    std::swap(geometryShaderProgram, capture);
    useGeometryShader = true;
    glEnable(GL_RASTERIZER_DISCARD);
    // The program is bound before the capture begins: it may not change during one.
    PrepareGeometryShaderVolume(object, mesh);
    beginQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN, query);
    begin(GL_TRIANGLES);
    DrawGeometryShaderVolume(mesh, drawCaps);
    end();
    endQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN);
    FinishVolumes();
    glDisable(GL_RASTERIZER_DISCARD);
    std::swap(geometryShaderProgram, capture);

    GLuint triangles = 0;
    queryResult(query, GL_QUERY_RESULT, &triangles);
    EXPECT_LE(size_t(triangles) * 3, most);
    std::vector<VEC4> corners(size_t(triangles) * 3);
    bufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, GLsizeiptr(corners.size() * sizeof(VEC4)), corners.data());
    bindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, 0);
    deleteBuffers(1, &buffer);
    deleteQueries(1, &query);
    glDeleteProgram(capture);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    std::vector<VOLUME_POLYGON> polygons;
    for (size_t t = 0; t < triangles; ++t) {
        VOLUME_POLYGON polygon;
        for (size_t k = 3 * t; k < 3 * t + 3; ++k) {
            const VEC4& c = corners[k];
            EXPECT_TRUE(c.w == 0 || c.w == 1) << "w " << c.w;
            polygon.push_back(VOLUME_VERTEX{c.x, c.y, c.z, c.w});
        }
        polygons.push_back(polygon);
    }
    return polygons;
}

}  // namespace

// The geometry shader's volume is closed and faces outward: the lit faces in place, the others
// at infinity, two triangles on every silhouette edge, nothing else. Where no face is within
// rounding of the CPU path's 0.01 it is the CPU path's volume. Beside a face's plane, where
// rounding decides that face, every invocation that sees it must decide it alike, or a side is
// emitted from one side of an edge and not from the other and the volume opens.
using ShaderVolume = DemoTest;

TEST_F(ShaderVolume, TheShadersVolumeIsClosedAndIsTheCpuPathsVolume) {
    if (!geometryShaderAvailable) GTEST_SKIP() << "no geometry shaders";
    std::vector<LIGHT_CASE> cases(std::begin(lightCases), std::end(lightCases));
    // Lights on the 0.01 of a face's plane and on the plane itself, three units from the face's
    // centre, square to its first edge (on no edge's line, where corners would share a direction).
    for (int mesh : {0, 1})
        for (unsigned int f : {0u, 331u, 577u, 1000u})
            for (float lift : {0.01f, 0.0f}) {
                const TORUS_MESH& torus = torusMeshes[mesh];
                const VEC3 p0 = torus.vertices[torus.indices[3 * f]].position;
                const VEC3 p1 = torus.vertices[torus.indices[3 * f + 1]].position;
                const VEC3 p2 = torus.vertices[torus.indices[3 * f + 2]].position;
                const VEC3& normal = torus.facePlanes[f].normal;
                VEC3 out = normal.CrossProduct(p1 - p0);
                out.Normalize();
                const VEC3 centre = Scaled(p0 + p1 + p2, 1.0 / 3);
                cases.push_back({mesh, centre + Scaled(out, 3) + Scaled(normal, lift), "beside a plane"});
            }
    int sameAsCpu = 0;
    for (const LIGHT_CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.light.x << " " << c.light.y << " " << c.light.z);
        TORUS_MESH& mesh = torusMeshes[c.mesh];
        mesh.ComputeSilhouette(c.light);
        const VOLUME_SHAPE shader = ShapeOf(CaptureShaderVolume(c.light, c.mesh, true), c.light);
        EXPECT_EQ(shader.degenerate, 0);
        EXPECT_EQ(shader.nearCap + shader.farCap, 1152);
        EXPECT_GT(shader.sides, 0);
        bool close = false;
        for (unsigned int f = 0; f < mesh.numFaces; ++f) {
            const PLANE_EQ& plane = mesh.facePlanes[f];
            close |= std::fabs(Dot(plane.normal, c.light) + plane.offset - 0.01) < 1e-4;
        }
        if (close) continue;
        ++sameAsCpu;
        EXPECT_EQ(shader.nearCap, CountTrue(mesh.faceLit, mesh.numFaces));
        EXPECT_EQ(shader.sides, 2 * CountTrue(mesh.silhouetteEdge, 3 * mesh.numFaces));
        // Without caps, the same sides alone.
        const std::vector<VOLUME_POLYGON> sides = CaptureShaderVolume(c.light, c.mesh, false);
        EXPECT_EQ(int(sides.size()), shader.sides);
        for (const VOLUME_POLYGON& side : sides) {
            const int infinite = AtInfinity(side[0]) + AtInfinity(side[1]) + AtInfinity(side[2]);
            EXPECT_TRUE(infinite == 1 || infinite == 2);
        }
    }
    EXPECT_GE(sameAsCpu, 6);
}
