// The torus as a caster: its welded triangles, its edges, its silhouettes, and the shadow
// volumes each extrusion sends to OpenGL.
#include "tests/test_support.h"

#include "app/globals.h"
#include "platform/platform.h"
#include "shadow/shadow_volume.h"
#include "shadow/torus_mesh.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

const unsigned int numVertices = 576, numFaces = 1152, numEdges = 1728;

MODEL_TRIANGLES TorusOf(int m) { return TorusTriangles(torusShapes[m].tubeRadius, torusShapes[m].ringRadius); }

// The two tori as the demo builds them, made once for the tests that need no GL context.
CASTER& Torus(int m) {
    static CASTER tori[2];
    if (!tori[m].IsComplete()) {
        EXPECT_TRUE(tori[m].Build(TorusOf(m), torusShapes[m].BoundingRadius()));
    }
    return tori[m];
}

double Dot(const VEC3& a, const VEC3& b) { return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z; }
double Length(const VEC3& v) { return std::sqrt(Dot(v, v)); }
VEC3 Scaled(const VEC3& v, double s) { return VEC3(float(v.x * s), float(v.y * s), float(v.z * s)); }
bool Same(const VEC3& a, const VEC3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

void ExpectNear(const VEC3& actual, const VEC3& expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Edge k of a triangle list runs from corner k to the corner after it in its triangle.
unsigned int Next(unsigned int k) { return k - k % 3 + (k % 3 + 1) % 3; }

// How far the light is in front of a face's plane.
double Distance(const CASTER& caster, unsigned int face, VEC3 light) {
    return Dot(caster.facePlanes[face].normal, light) + caster.facePlanes[face].offset;
}

// The side quads of the last classic volume, each by the edge A -> B as its lit triangle runs
// it: the quad is B, A, A at infinity, B at infinity.
std::set<std::pair<unsigned int, unsigned int>> SidesOf(const CASTER& caster) {
    std::set<std::pair<unsigned int, unsigned int>> sides;
    for (unsigned int i = 0; i + 4 <= caster.volumeSideIndices; i += 4) {
        const unsigned int* q = &caster.volumeIndices[i];
        EXPECT_TRUE(q[0] < numVertices && q[1] < numVertices && q[2] == q[1] + numVertices && q[3] == q[0] + numVertices)
            << "quad " << i / 4;
        sides.insert({q[1], q[0]});
    }
    return sides;
}

struct LIGHT_CASE {
    int mesh;
    VEC3 light;
    std::string name;
};

const LIGHT_CASE lightCases[] = {
    {0, {6.1f, 3.7f, -2.3f}, "high and away"},
    {0, {5.0f, 0.4f, 0.3f}, "level with both seams lit"},
    {0, {1.12f, 0.08f, 0.21f}, "0.07 from the outer surface"},
    {0, {0.2f, 1.6f, -0.1f}, "above the hole"},
    {1, {-2.2f, -1.4f, 1.9f}, "below, on the other side"},
    {1, {0.1f, 0.0f, 1.5f}, "0.2 from the outer surface"},
};

// The light cases, and lights lifted off a face's plane by the silhouette test's 0.01, by less,
// and not at all, three units from the face's centre square to its first edge (on no edge's
// line, where corners would share a direction from the light).
std::vector<LIGHT_CASE> AllLightCases() {
    std::vector<LIGHT_CASE> cases(std::begin(lightCases), std::end(lightCases));
    for (int m : {0, 1})
        for (unsigned int f : {0u, 331u, 577u, 1000u})
            for (float lift : {0.01f, 0.004f, 0.0f}) {
                const CASTER& torus = Torus(m);
                const VEC3& p0 = torus.positions[torus.indices[3 * f]];
                const VEC3& p1 = torus.positions[torus.indices[3 * f + 1]];
                const VEC3& p2 = torus.positions[torus.indices[3 * f + 2]];
                const VEC3& normal = torus.facePlanes[f].normal;
                VEC3 out = normal.CrossProduct(p1 - p0);
                out.Normalize();
                const VEC3 centre = Scaled(p0 + p1 + p2, 1.0 / 3);
                cases.push_back({m, centre + Scaled(out, 3) + Scaled(normal, lift),
                                 "face " + std::to_string(f) + " lifted " + std::to_string(lift)});
            }
    return cases;
}

// Faces whose plane puts the light within rounding of the band [low, high] of lit tests: the
// arithmetic of one path or another may decide them either way.
int FacesWithin(const CASTER& caster, VEC3 light, double low, double high) {
    int within = 0;
    for (unsigned int f = 0; f < numFaces; ++f) {
        const double d = Distance(caster, f, light);
        within += d > low - 1e-4 && d < high + 1e-4;
    }
    return within;
}

// Every face is lit exactly where the light is more than threshold in front of its plane, but
// for those within rounding of it.
void ExpectLitBeyond(const std::vector<bool>& lit, const CASTER& caster, VEC3 light, double threshold) {
    ASSERT_EQ(lit.size(), numFaces);
    int wrong = 0;
    for (unsigned int f = 0; f < numFaces; ++f) {
        const double d = Distance(caster, f, light);
        if (std::fabs(d - threshold) > 1e-4) wrong += lit[f] != (d > threshold);
    }
    EXPECT_EQ(wrong, 0) << "faces lit or unlit across " << threshold;
}

}  // namespace

// ---- The torus's triangles and the caster made of them --------------------------------------

TEST(TorusCaster, ListsEachVertexAtItsTubeAndRingAngleWithItsOutwardNormal) {
    struct CASE { float tube, ring; unsigned int segments; } cases[] = {
        {torusShapes[0].tubeRadius, torusShapes[0].ringRadius, 24},
        {torusShapes[1].tubeRadius, torusShapes[1].ringRadius, 24},
        {0.35f, 0.7f, 7},
    };
    const double pi = std::acos(-1.0);
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tube << " " << c.ring << " " << c.segments);
        const unsigned int n = c.segments;
        const MODEL_TRIANGLES torus = TorusTriangles(c.tube, c.ring, int(n));
        ASSERT_EQ(torus.positions.size(), n * n);
        ASSERT_EQ(torus.normals.size(), n * n);
        EXPECT_EQ(torus.indices.size(), 6 * n * n);
        // Vertex n j + k: tube angle 360 k / n about the tube's centre line, turned by ring angle
        // 360 j / n about the y axis (x towards -z).
        for (unsigned int j = 0; j < n; ++j)
            for (unsigned int k = 0; k < n; ++k) {
                const double theta = 2 * pi * k / n, phi = 2 * pi * j / n;
                const double around = c.ring + c.tube * std::cos(theta);
                const VEC3 position(float(around * std::cos(phi)), float(c.tube * std::sin(theta)), float(-around * std::sin(phi)));
                const VEC3 normal(float(std::cos(theta) * std::cos(phi)), float(std::sin(theta)), float(-std::cos(theta) * std::sin(phi)));
                SCOPED_TRACE(testing::Message() << "ring " << j << " tube " << k);
                ExpectNear(torus.positions[n * j + k], position, 1e-6f);
                ExpectNear(torus.normals[n * j + k], normal, 1e-6f);
            }
    }
}

TEST(TorusCaster, TrianglesRunAlongTheGridAndCloseItsSeamsByTheFirstVertices) {
    const MODEL_TRIANGLES torus = TorusOf(0);
    ASSERT_EQ(torus.indices.size(), 3 * numFaces);
    // The first quad, and the last, which joins ring 23 and tube step 23 to ring 0 and step 0.
    const std::vector<unsigned int> firstTwo = {0, 24, 1, 1, 24, 25}, lastTwo = {575, 23, 552, 552, 23, 0};
    EXPECT_EQ(std::vector<unsigned int>(torus.indices.begin(), torus.indices.begin() + 6), firstTwo);
    EXPECT_EQ(std::vector<unsigned int>(torus.indices.end() - 6, torus.indices.end()), lastTwo);
    // Closed round both seams, every vertex is a corner of six triangles.
    std::vector<int> uses(numVertices, 0);
    for (unsigned int v : torus.indices) {
        ASSERT_LT(v, numVertices);
        ++uses[v];
    }
    for (unsigned int v = 0; v < numVertices; ++v) EXPECT_EQ(uses[v], 6) << "vertex " << v;
}

TEST(TorusCaster, KeepsTheTorusFloatsDrawnSmoothWithAPlaneForEveryTriangleFacingOut) {
    for (int m = 0; m < 2; ++m) {
        SCOPED_TRACE("torus " + std::to_string(m));
        const MODEL_TRIANGLES torus = TorusOf(m);
        const CASTER& caster = Torus(m);
        ASSERT_EQ(caster.positions.size(), numVertices);
        for (unsigned int v = 0; v < numVertices; ++v) {
            EXPECT_TRUE(Same(caster.positions[v], torus.positions[v])) << "vertex " << v;
            ASSERT_LT(v, caster.drawn.vertices.size());
            EXPECT_TRUE(Same(caster.drawn.vertices[v].position, torus.positions[v])) << "vertex " << v;
            EXPECT_TRUE(Same(caster.drawn.vertices[v].normal, torus.normals[v])) << "vertex " << v;
        }
        EXPECT_EQ(caster.drawn.vertices.size(), numVertices);
        EXPECT_EQ(caster.indices, torus.indices);  // no triangle dropped
        EXPECT_EQ(caster.drawn.indices, torus.indices);
        ASSERT_EQ(caster.facePlanes.size(), numFaces);
        for (unsigned int f = 0; f < numFaces; ++f) {
            const PLANE_EQ& plane = caster.facePlanes[f];
            ASSERT_NEAR(Length(plane.normal), 1, 1e-6) << "face " << f;
            for (int i = 0; i < 3; ++i) {
                const unsigned int v = caster.indices[3 * f + i];
                EXPECT_NEAR(Dot(plane.normal, caster.positions[v]) + plane.offset, 0, 2e-6) << "face " << f;
                EXPECT_GT(Dot(plane.normal, torus.normals[v]), 0.9) << "face " << f;
            }
        }
    }
}

// Every edge of the grid, the seams' included, is one pair of vertex numbers used by two
// triangles running it opposite ways: the torus is one closed part, facing out.
TEST(TorusCaster, EveryEdgeIsRunBothWaysByTwoTriangles) {
    for (int m = 0; m < 2; ++m) {
        SCOPED_TRACE("torus " + std::to_string(m));
        const CASTER& caster = Torus(m);
        const EDGE_CENSUS census = caster.CountEdges();
        EXPECT_EQ(census.closed, numEdges);
        EXPECT_EQ(census.open, 0u);
        EXPECT_EQ(census.oneWay, 0u);
        EXPECT_EQ(census.manyFaces, 0u);
        EXPECT_TRUE(caster.closed);
        EXPECT_EQ(caster.faceInClosedPart, std::vector<bool>(numFaces, true));
        // Each edge's uses, against the triangles themselves.
        ASSERT_EQ(caster.edges.size(), numEdges);
        std::set<std::pair<unsigned int, unsigned int>> pairs;
        for (const MODEL_EDGE& edge : caster.edges) {
            EXPECT_LT(edge.a, edge.b);
            EXPECT_TRUE(pairs.insert({edge.a, edge.b}).second) << edge.a << "-" << edge.b << " twice";
            ASSERT_EQ(edge.uses, 2u) << edge.a << "-" << edge.b;
            ASSERT_LE(edge.firstUse + 2, caster.edgeUses.size());
            const EDGE_USE* use = &caster.edgeUses[edge.firstUse];
            EXPECT_EQ(use[0].direction, -use[1].direction) << edge.a << "-" << edge.b;
            EXPECT_NE(use[0].face, use[1].face);
            for (int u = 0; u < 2; ++u) {
                const unsigned int from = use[u].direction > 0 ? edge.a : edge.b, to = use[u].direction > 0 ? edge.b : edge.a;
                int runs = 0;
                for (unsigned int k = 3 * use[u].face; k < 3 * use[u].face + 3; ++k)
                    runs += caster.indices[k] == from && caster.indices[Next(k)] == to;
                EXPECT_EQ(runs, 1) << "face " << use[u].face << " on " << edge.a << "-" << edge.b;
            }
        }
    }
}

TEST(TorusCaster, DescriptionTwinsEveryEdgeWithTheOneRunningItBack) {
    for (int m = 0; m < 2; ++m) {
        SCOPED_TRACE("torus " + std::to_string(m));
        const CASTER& caster = Torus(m);
        const CASTER_MESH description = caster.Description();
        ASSERT_EQ(description.positions.size(), numVertices);
        for (unsigned int v = 0; v < numVertices; ++v) EXPECT_TRUE(Same(description.positions[v], caster.positions[v]));
        EXPECT_EQ(description.indices, caster.indices);
        ASSERT_EQ(description.NumFaces(), numFaces);
        for (unsigned int f = 0; f < numFaces; ++f) EXPECT_TRUE(Same(description.faceNormals[f], caster.facePlanes[f].normal));
        ASSERT_EQ(description.twins.size(), 3 * numFaces);
        EXPECT_EQ(description.UnpairedEdges(), 0u);
        for (unsigned int k = 0; k < 3 * numFaces; ++k) {
            const int twin = description.twins[k];
            ASSERT_GE(twin, 0) << "edge " << k;
            ASSERT_LT(twin, int(3 * numFaces)) << "edge " << k;
            const unsigned int t = unsigned(twin);
            EXPECT_EQ(description.twins[t], int(k)) << "edge " << k;
            EXPECT_NE(t / 3, k / 3) << "edge " << k;
            EXPECT_EQ(description.indices[t], description.indices[Next(k)]) << "edge " << k;
            EXPECT_EQ(description.indices[Next(t)], description.indices[k]) << "edge " << k;
        }
    }
}

class TorusCasterBuild : public ScratchTest {};

// A build that runs out of memory is logged and leaves the caster empty, whatever it held; the
// builds after it are whole again. (The hook counts the builds down to the one that fails.)
TEST_F(TorusCasterBuild, AMemoryFailureIsLoggedAndLeavesTheCasterEmpty) {
    const char* failed = "<!> Unable to allocate memory for a caster of 1152 triangles";
    const struct { int countdown; bool built[3]; } cases[] = {
        {0, {false, true, true}},
        {1, {true, false, true}},
    };
    const MODEL_TRIANGLES torus = TorusOf(1);
    for (const auto& c : cases) {
        SCOPED_TRACE("countdown " + std::to_string(c.countdown));
        ASSERT_TRUE(errorLog.Init("Error Log.txt"));
        CASTER caster;
        casterBuildsBeforeFailure = c.countdown;
        for (int build = 0; build < 3; ++build) {
            // Built again over the last build, with its shadow mesh too.
            EXPECT_EQ(caster.Build(torus, torusShapes[1].BoundingRadius()), c.built[build]) << "build " << build;
            EXPECT_EQ(caster.IsComplete(), c.built[build]);
            if (c.built[build]) {
                EXPECT_EQ(caster.CountEdges().closed, numEdges);
                EXPECT_TRUE(caster.BuildShadowMesh());
                continue;
            }
            EXPECT_TRUE(caster.positions.empty() && caster.indices.empty() && caster.edges.empty() &&
                        caster.edgeUses.empty() && caster.faceLit.empty() && caster.drawn.vertices.empty() &&
                        caster.volumeVertices.empty() && caster.volumeIndices.empty() &&
                        caster.shadowMesh.mesh.vertices.empty() && caster.shadowMesh.mesh.indices.empty());
            EXPECT_FALSE(caster.closed);
        }
        casterBuildsBeforeFailure = -1;
        EXPECT_EQ(LogLines(), std::vector<std::string>{failed});
    }
}

// ---- Silhouettes -----------------------------------------------------------------------------

TEST(TorusSilhouette, DistantLightOnXLightsTheTrianglesAtVertexZeroAcrossBothSeams) {
    CASTER& caster = Torus(0);
    caster.ComputeClassicVolume(VEC3(100, 0, 0));
    // (0, 24, 1) and (1, 24, 25) meet at vertex 0, (1.05, 0, 0); across the tube seam from them
    // lies (0, 47, 24), across the ring seam (553, 0, 1). All face the light, and none of the
    // edges between them is a silhouette edge.
    const struct { unsigned int face, corners[3]; } facing[] = {
        {0, {0, 24, 1}}, {1, {1, 24, 25}}, {47, {0, 47, 24}}, {1105, {553, 0, 1}}};
    for (const auto& f : facing) {
        EXPECT_EQ(std::vector<unsigned int>(&caster.indices[3 * f.face], &caster.indices[3 * f.face + 3]),
                  std::vector<unsigned int>(f.corners, f.corners + 3));
        EXPECT_TRUE(caster.faceLit[f.face]) << "face " << f.face;
    }
    const std::set<std::pair<unsigned int, unsigned int>> sides = SidesOf(caster);
    EXPECT_FALSE(sides.empty());
    for (const auto& edge : std::vector<std::pair<unsigned int, unsigned int>>{{0, 24}, {24, 1}, {1, 0}})
        EXPECT_TRUE(sides.count(edge) == 0 && sides.count({edge.second, edge.first}) == 0) << edge.first << "-" << edge.second;
    // The far side of the ring, at vertex 288, (-1.05, 0, 0), faces away.
    EXPECT_EQ(caster.indices[3 * 576], 288u);
    EXPECT_FALSE(caster.faceLit[576]);
}

TEST(TorusSilhouette, LightWithinAHundredthOfAPlaneLeavesItsTriangleUnlit) {
    // Triangle 1, (1, 24, 25), and triangle 2, (1, 25, 2), meet on edge 1-25 with a fold of one
    // tube step. (The two triangles of one grid quad are coplanar: no fold between them.)
    CASTER& caster = Torus(0);
    ASSERT_EQ(std::vector<unsigned int>(&caster.indices[3], &caster.indices[9]), (std::vector<unsigned int>{1, 24, 25, 1, 25, 2}));

    // Out along triangle 1's plane, past the shared edge, where the convex fold puts the light
    // well in front of triangle 2; then lifted off the plane by a small distance.
    const VEC3 a = caster.positions[25], b = caster.positions[1];
    const VEC3 normal = caster.facePlanes[1].normal;
    VEC3 across = normal.CrossProduct(b - a);
    across.Normalize();
    const VEC3 middle = Scaled(a + b, 0.5);
    if (Dot(across, caster.positions[2] - middle) < 0) across = Scaled(across, -1);
    const VEC3 onPlane = middle + Scaled(across, 1.0);
    ASSERT_GT(Distance(caster, 2, onPlane), 0.1);

    struct CASE { float lift; bool lit; } cases[] = {{0.005f, false}, {-0.005f, false}, {0, false}, {0.02f, true}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "lift " << c.lift);
        caster.ComputeClassicVolume(onPlane + Scaled(normal, c.lift));
        EXPECT_EQ(caster.faceLit[1], c.lit);
        EXPECT_TRUE(caster.faceLit[2]);
        // Triangle 2 runs the edge 1 -> 25: the side stands on it where triangle 1 is unlit.
        const std::set<std::pair<unsigned int, unsigned int>> sides = SidesOf(caster);
        EXPECT_EQ(sides.count({1, 25}), c.lit ? 0u : 1u);
        EXPECT_EQ(sides.count({25, 1}), 0u);
    }
}

// ---- Shadow volumes as OpenGL receives them --------------------------------------------------

namespace {

// A corner of the volume carried back to mesh space: a position (w = 1) or a direction (w = 0).
struct CORNER {
    double x, y, z, w;
};
typedef std::vector<CORNER> POLYGON;

// The volume as OpenGL receives it, through feedback. The projection keeps every vertex, finite
// or at infinity, strictly inside the clip volume, so nothing is clipped: clip w is 4 w plus the
// vertex's component away from the light (positive for every point at infinity when the light is
// outside the torus's bounding sphere), and x, y, z are shrunk until |x|, |y|, |z| < w. Feedback
// reports window x, y, z and clip w, from which the mapping is undone exactly.
std::vector<POLYGON> FeedbackOf(VEC3 light, const std::function<void()>& draw) {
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
    const GLint used = glRenderMode(GL_RENDER);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_GT(used, 0);

    std::vector<POLYGON> polygons;
    for (GLint i = 0; i < used;) {
        if (buffer[i] != GL_POLYGON_TOKEN) {
            ADD_FAILURE() << "token " << buffer[i] << " at " << i;
            break;
        }
        const int n = int(buffer[i + 1]);
        i += 2;
        POLYGON polygon;
        for (int k = 0; k < n; ++k, i += 12) {
            const double clipW = buffer[i + 3];
            const double cx = (buffer[i] / 320.0 - 1) * clipW, cy = (buffer[i + 1] / 240.0 - 1) * clipW,
                         cz = (buffer[i + 2] * 2.0 - 1) * clipW;
            CORNER c = {cx / shrink, cy / shrink, cz / shrink, 0};
            c.w = (clipW - (away.x * c.x + away.y * c.y + away.z * c.z)) / weight;
            polygon.push_back(c);
        }
        polygons.push_back(polygon);
    }
    return polygons;
}

// The entry points of a transform-feedback capture, fetched by name.
struct TRANSFORM_FEEDBACK {
    template <typename ENTRY>
    static ENTRY Get(const char* name) {
        return reinterpret_cast<ENTRY>(PlatformGetProcAddress(name));
    }
    PFNGLGETATTACHEDSHADERSPROC attached = Get<PFNGLGETATTACHEDSHADERSPROC>("glGetAttachedShaders");
    PFNGLTRANSFORMFEEDBACKVARYINGSPROC varyings = Get<PFNGLTRANSFORMFEEDBACKVARYINGSPROC>("glTransformFeedbackVaryings");
    PFNGLBEGINTRANSFORMFEEDBACKPROC begin = Get<PFNGLBEGINTRANSFORMFEEDBACKPROC>("glBeginTransformFeedback");
    PFNGLENDTRANSFORMFEEDBACKPROC end = Get<PFNGLENDTRANSFORMFEEDBACKPROC>("glEndTransformFeedback");
    PFNGLBINDBUFFERBASEPROC bindBase = Get<PFNGLBINDBUFFERBASEPROC>("glBindBufferBase");
    PFNGLGENBUFFERSPROC genBuffers = Get<PFNGLGENBUFFERSPROC>("glGenBuffers");
    PFNGLBINDBUFFERPROC bindBuffer = Get<PFNGLBINDBUFFERPROC>("glBindBuffer");
    PFNGLBUFFERDATAPROC bufferData = Get<PFNGLBUFFERDATAPROC>("glBufferData");
    PFNGLGETBUFFERSUBDATAPROC bufferSubData = Get<PFNGLGETBUFFERSUBDATAPROC>("glGetBufferSubData");
    PFNGLDELETEBUFFERSPROC deleteBuffers = Get<PFNGLDELETEBUFFERSPROC>("glDeleteBuffers");
    PFNGLGENQUERIESPROC genQueries = Get<PFNGLGENQUERIESPROC>("glGenQueries");
    PFNGLBEGINQUERYPROC beginQuery = Get<PFNGLBEGINQUERYPROC>("glBeginQuery");
    PFNGLENDQUERYPROC endQuery = Get<PFNGLENDQUERYPROC>("glEndQuery");
    PFNGLGETQUERYOBJECTUIVPROC queryResult = Get<PFNGLGETQUERYOBJECTUIVPROC>("glGetQueryObjectuiv");
    PFNGLDELETEQUERIESPROC deleteQueries = Get<PFNGLDELETEQUERIESPROC>("glDeleteQueries");
};

// A program of the geometry shader path's own shaders that records gl_Position as it leaves them.
GLuint CaptureProgram(const TRANSFORM_FEEDBACK& feedback) {
    using namespace glext;
    GLuint shaders[2] = {};
    GLsizei count = 0;
    feedback.attached(geometryShaderProgram, 2, &count, shaders);
    EXPECT_EQ(count, 2);
    GLuint capture = glCreateProgram();
    for (GLsizei s = 0; s < count; ++s) glAttachShader(capture, shaders[s]);
    const char* position = "gl_Position";
    feedback.varyings(capture, 1, &position, GL_INTERLEAVED_ATTRIBS);
    glLinkProgram(capture);
    GLint linked = GL_FALSE;
    glGetProgramiv(capture, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);
    return capture;
}

// The corners of the triangles the capture program emits, up to most, while the path draws under
// an identity modelview and projection. The path binds the program and sets its uniforms where
// it keeps them: the capture's, for the while.
std::vector<VEC4> CapturedCorners(const TRANSFORM_FEEDBACK& feedback, GLuint capture, size_t most,
                                  const std::function<void()>& prepare, const std::function<void()>& draw) {
    using namespace glext;
    GLuint buffer = 0, query = 0;
    feedback.genBuffers(1, &buffer);
    feedback.bindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, buffer);
    feedback.bufferData(GL_TRANSFORM_FEEDBACK_BUFFER, GLsizeiptr(most * sizeof(VEC4)), nullptr, GL_STATIC_READ);
    feedback.bindBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buffer);
    feedback.genQueries(1, &query);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    const GLint light = geometryShaderLight, drawCaps = geometryShaderDrawCaps;
    geometryShaderLight = glGetUniformLocation(capture, "light");
    geometryShaderDrawCaps = glGetUniformLocation(capture, "drawCaps");
    std::swap(geometryShaderProgram, capture);
    glEnable(GL_RASTERIZER_DISCARD);
    // The program is bound before the capture begins: it may not change during one.
    prepare();
    feedback.beginQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN, query);
    feedback.begin(GL_TRIANGLES);
    draw();
    feedback.end();
    feedback.endQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN);
    glDisable(GL_RASTERIZER_DISCARD);
    std::swap(geometryShaderProgram, capture);
    geometryShaderLight = light;
    geometryShaderDrawCaps = drawCaps;

    GLuint triangles = 0;
    feedback.queryResult(query, GL_QUERY_RESULT, &triangles);
    EXPECT_LE(size_t(triangles) * 3, most);
    std::vector<VEC4> corners(std::min(size_t(triangles) * 3, most));
    feedback.bufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, GLsizeiptr(corners.size() * sizeof(VEC4)), corners.data());
    feedback.bindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, 0);
    feedback.deleteBuffers(1, &buffer);
    feedback.deleteQueries(1, &query);
    return corners;
}

// The volume the geometry shader emits, taken by transform feedback as it leaves the shader.
// Under an identity modelview and projection its clip coordinates are mesh space: positions
// (w = 1; those in place pushed back by their bias, some 1e-5 in z) and directions (w = 0). The
// path's own calls draw it, through a copy of its program that keeps gl_Position.
std::vector<POLYGON> ShaderOutputOf(const std::function<void()>& prepare, const std::function<void()>& draw) {
    const TRANSFORM_FEEDBACK feedback;
    const GLuint capture = CaptureProgram(feedback);
    const size_t most = size_t(numFaces) * 7 * 3;  // a near cap and three sides a face
    const std::vector<VEC4> corners = CapturedCorners(feedback, capture, most, prepare, draw);
    glext::glDeleteProgram(capture);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    std::vector<POLYGON> polygons;
    for (size_t k = 0; k + 3 <= corners.size(); k += 3) {
        POLYGON polygon;
        for (size_t c = k; c < k + 3; ++c) polygon.push_back(CORNER{corners[c].x, corners[c].y, corners[c].z, corners[c].w});
        polygons.push_back(polygon);
    }
    return polygons;
}

// The caster's volume for the light as the technique's extrusion makes and draws it.
std::vector<POLYGON> CaptureVolume(CASTER& caster, const TECHNIQUE& technique, VEC3 light, bool drawCaps) {
    const VEC3 eye(0, 0, 12);  // no cap of a closed torus depends on it
    auto prepare = [&] { caster.PrepareVolume(technique, light, eye); };
    auto draw = [&] { caster.DrawVolume(technique, drawCaps); };
    std::vector<POLYGON> polygons;
    if (technique.extrusion == EXTRUSION_GEOMETRY_SHADER)
        polygons = ShaderOutputOf(prepare, draw);
    else
        polygons = FeedbackOf(light, [&] {
            prepare();
            draw();
        });
    FinishVolumes(technique);
    int neither = 0;
    for (const POLYGON& polygon : polygons)
        for (const CORNER& c : polygon) neither += std::fabs(c.w) > 1e-4 && std::fabs(c.w - 1) > 1e-4;
    EXPECT_EQ(neither, 0) << "corners neither in place nor at infinity";
    return polygons;
}

TECHNIQUE TechniqueOf(EXTRUSION extrusion, MODEL_VOLUME volume = MODEL_VOLUME_CHOSEN) {
    TECHNIQUE technique;
    technique.extrusion = extrusion;
    technique.volume = volume;
    return technique;
}

typedef std::array<unsigned int, 3> TRIANGLE;

// A volume with its corners named as the caster's volume names them: vertex n in place, n + 576
// at infinity.
struct VOLUME {
    std::multiset<TRIANGLE> nearCap, farCap;  // each turned to start at its lowest corner
    // The edges of the sides, but those that another side runs back: each side's edge on the
    // silhouette and its edge at infinity, however the driver splits the quads.
    std::multiset<std::pair<unsigned int, unsigned int>> sideEdges;
    int polygons = 0;
    int degenerate = 0;  // with two corners on one point: they draw nothing
    int unmatched = 0;   // directed edges of the whole that are not run back as often: 0 where closed
};

// The same caps, and sides with the same outlines: the driver splits the CPU's quads on the
// diagonal from A to B at infinity, the program and the shader theirs from B to A at infinity.
void ExpectSameVolume(const VOLUME& volume, const VOLUME& other) {
    EXPECT_EQ(volume.nearCap, other.nearCap);
    EXPECT_EQ(volume.farCap, other.farCap);
    EXPECT_EQ(volume.sideEdges, other.sideEdges);
}

TRIANGLE Turned(TRIANGLE t) {
    while (t[0] > t[1] || t[0] > t[2]) t = {t[1], t[2], t[0]};
    return t;
}

// Adds the polygon's directed edges to the sides, cancelling each against one running it back.
void AddEdges(std::multiset<std::pair<unsigned int, unsigned int>>& edges, const std::vector<unsigned int>& corners) {
    for (size_t i = 0; i < corners.size(); ++i) {
        const unsigned int from = corners[i], to = corners[(i + 1) % corners.size()];
        const auto back = edges.find({to, from});
        if (back != edges.end())
            edges.erase(back);
        else
            edges.insert({from, to});
    }
}

// The captured polygons by the caster's corners. A corner is the vertex it lies on (within
// 1e-3; the torus's vertices are some 0.07 apart), or the one whose direction from the light it
// points in (within 1e-4): vertex n in place is n, at infinity n + 576.
std::vector<std::vector<unsigned int>> NamedPolygons(const std::vector<POLYGON>& polygons, const CASTER& caster, VEC3 light) {
    std::vector<VEC3> directions;
    for (const VEC3& p : caster.positions) {
        VEC3 d = p - light;
        d.Normalize();
        directions.push_back(d);
    }
    auto name = [&](const CORNER& c) {
        const bool atInfinity = std::fabs(c.w) < 0.5;
        VEC3 p(float(c.x), float(c.y), float(c.z));
        if (atInfinity) p.Normalize();
        unsigned int best = 0;
        double nearest = 1e9;
        for (unsigned int v = 0; v < numVertices; ++v) {
            const double d = Length(p - (atInfinity ? directions[v] : caster.positions[v]));
            if (d < nearest) nearest = d, best = v;
        }
        EXPECT_LT(nearest, atInfinity ? 1e-4 : 1e-3) << "a corner on no vertex";
        return atInfinity ? best + numVertices : best;
    };
    std::vector<std::vector<unsigned int>> named;
    for (const POLYGON& polygon : polygons) {
        named.emplace_back();
        for (const CORNER& c : polygon) named.back().push_back(name(c));
    }
    return named;
}

// The captured volume by its caps and its sides' outline.
VOLUME VolumeOf(const std::vector<POLYGON>& polygons, const CASTER& caster, VEC3 light) {
    VOLUME volume;
    std::map<std::pair<unsigned int, unsigned int>, int> directed;
    for (const std::vector<unsigned int>& corners : NamedPolygons(polygons, caster, light)) {
        ++volume.polygons;
        int atInfinity = 0;
        for (unsigned int corner : corners) atInfinity += corner >= numVertices;
        bool degenerate = false;
        for (size_t i = 0; i < corners.size(); ++i) degenerate |= corners[i] == corners[(i + 1) % corners.size()];
        if (degenerate) {
            ++volume.degenerate;
            continue;
        }
        for (size_t i = 0; i < corners.size(); ++i) ++directed[{corners[i], corners[(i + 1) % corners.size()]}];
        if (corners.size() == 3 && (atInfinity == 0 || atInfinity == 3))
            (atInfinity == 0 ? volume.nearCap : volume.farCap).insert(Turned({corners[0], corners[1], corners[2]}));
        else
            AddEdges(volume.sideEdges, corners);
    }
    for (const auto& edge : directed) {
        const auto back = directed.find({edge.first.second, edge.first.first});
        volume.unmatched += back == directed.end() || back->second != edge.second;
    }
    return volume;
}

// The volume the lit faces make: the lit faces in place and the others at infinity, each in its
// own order, and on every edge from a lit face to an unlit one, run A -> B by the lit face, the
// side B, A, A at infinity, B at infinity.
VOLUME VolumeLitBy(const std::vector<bool>& lit, const CASTER& caster, bool drawCaps) {
    const CASTER_MESH mesh = caster.Description();
    VOLUME volume;
    int silhouette = 0;
    for (unsigned int f = 0; f < numFaces; ++f) {
        const unsigned int far = lit[f] ? 0 : numVertices;
        if (drawCaps)
            (lit[f] ? volume.nearCap : volume.farCap)
                .insert(Turned({mesh.indices[3 * f] + far, mesh.indices[3 * f + 1] + far, mesh.indices[3 * f + 2] + far}));
    }
    for (unsigned int k = 0; k < 3 * numFaces; ++k) {
        if (!lit[k / 3] || lit[unsigned(mesh.twins[k]) / 3]) continue;
        const unsigned int a = mesh.indices[k], b = mesh.indices[Next(k)];
        AddEdges(volume.sideEdges, {b, a, a + numVertices, b + numVertices});
        ++silhouette;
    }
    volume.polygons = (drawCaps ? int(numFaces) : 0) + 2 * silhouette;  // each side two triangles
    return volume;
}

// The faces the captured volume has in place: how the path decided them.
std::vector<bool> NearCapFaces(const VOLUME& volume, const CASTER& caster) {
    std::vector<bool> lit(numFaces);
    for (unsigned int f = 0; f < numFaces; ++f)
        lit[f] = volume.nearCap.count(Turned({caster.indices[3 * f], caster.indices[3 * f + 1], caster.indices[3 * f + 2]})) > 0;
    return lit;
}

// The captured volume is the one its lit faces make, closed with its caps: every edge run back
// as often as it is run, the near cap facing the light as the lit faces do.
void ExpectVolumeLitBy(const VOLUME& volume, const std::vector<bool>& lit, const CASTER& caster, bool drawCaps) {
    const VOLUME expected = VolumeLitBy(lit, caster, drawCaps);
    ExpectSameVolume(volume, expected);
    EXPECT_EQ(volume.polygons - volume.degenerate, expected.polygons);
    if (drawCaps) {
        EXPECT_EQ(volume.unmatched, 0);
    }
}

class TorusShadowVolume : public OffscreenTest {};

}  // namespace

// The CPU's volumes drawn: the classic one with the silhouette test's 0.01, and the robust one,
// which casts a closed part's classic volume with the exact sign of the plane as its test.
// Without caps only the sides are sent; with them the volume is closed and faces out.
TEST_F(TorusShadowVolume, SendsTheSidesOfTheSilhouetteAndWithCapsAClosedVolumeFacingOut) {
    const struct { MODEL_VOLUME volume; double threshold; const char* name; } volumes[] = {
        {MODEL_VOLUME_CLASSIC, 0.01, "classic"},
        {MODEL_VOLUME_ROBUST, 0, "robust"},
    };
    for (const auto& v : volumes)
        for (const LIGHT_CASE& c : AllLightCases())
            for (bool drawCaps : {true, false}) {
                SCOPED_TRACE(testing::Message() << v.name << ", " << c.name << (drawCaps ? ", capped" : ", no caps"));
                CASTER& caster = Torus(c.mesh);
                const std::vector<POLYGON> polygons = CaptureVolume(caster, TechniqueOf(EXTRUSION_CPU, v.volume), c.light, drawCaps);
                ExpectLitBeyond(caster.faceLit, caster, c.light, v.threshold);
                const VOLUME volume = VolumeOf(polygons, caster, c.light);
                ExpectVolumeLitBy(volume, caster.faceLit, caster, drawCaps);
                EXPECT_EQ(volume.degenerate, 0);
                EXPECT_EQ(unsigned(polygons.size()), caster.VolumeTriangles(drawCaps));
                EXPECT_FALSE(volume.sideEdges.empty());
            }
}

// ---- The vertex program's shadow mesh --------------------------------------------------------

TEST(ShadowMesh, EveryFaceHasItsOwnCornersAndEveryEdgeAQuadJoiningTheirCopies) {
    for (int m = 0; m < 2; ++m) {
        SCOPED_TRACE("torus " + std::to_string(m));
        CASTER& torus = Torus(m);
        ASSERT_TRUE(torus.BuildShadowMesh());
        const SHADOW_MESH& shadow = torus.shadowMesh;
        const std::vector<MESH_VERTEX>& vertices = shadow.mesh.vertices;
        const std::vector<unsigned int>& indices = shadow.mesh.indices;
        ASSERT_EQ(vertices.size(), 3 * numFaces);
        ASSERT_EQ(indices.size(), 3 * numFaces + 6 * numEdges);  // the faces and two triangles per edge
        for (unsigned int k = 0; k < 3 * numFaces; ++k) {
            EXPECT_TRUE(Same(vertices[k].position, torus.positions[torus.indices[k]])) << "corner " << k;
            EXPECT_TRUE(Same(vertices[k].normal, torus.facePlanes[k / 3].normal)) << "corner " << k;
        }
        // The quads, each with those joining the same face to faces before it, then every face
        // in order: a zPass draw, which needs no caps, ends before the faces.
        ASSERT_EQ(shadow.numSideIndices, 6 * numEdges);
        unsigned int latestFace = 0;
        for (unsigned int i = 0; i < shadow.numSideIndices; i += 6) {
            const unsigned int laterFace = std::max(indices[i], indices[i + 2]) / 3;
            EXPECT_GE(laterFace, latestFace) << "the quads out of their faces' order";
            latestFace = laterFace;
        }
        for (unsigned int c = 0; c < 3 * numFaces; ++c) EXPECT_EQ(indices[shadow.numSideIndices + c], c);
        // Every edge of every face, the seams' included, is run back once, by its quad. (The
        // quads leave a hole at each corner, round the copies of one vertex: it has no area
        // however the program moves them, since they all lie on the ray from the light through
        // the vertex. The volume is closed where it is drawn, as TorusGpuVolume shows.)
        std::map<std::pair<unsigned int, unsigned int>, int> edges;
        for (unsigned int t = 0; t < indices.size() / 3; ++t)
            for (unsigned int c = 0; c < 3; ++c) ++edges[{indices[3 * t + c], indices[3 * t + (c + 1) % 3]}];
        for (const auto& edge : edges) EXPECT_EQ(edge.second, 1) << edge.first.first << "-" << edge.first.second;
        for (unsigned int k = 0; k < 3 * numFaces; ++k) EXPECT_EQ(edges.count({Next(k), k}), 1u) << "edge " << k;
        // A quad joins two copies of one edge, the very same floats: of no area until the program
        // moves one face and not the other.
        for (unsigned int i = 0; i < shadow.numSideIndices; i += 6) {
            const unsigned int* q = &indices[i];  // B, A, A', then B, A', B'
            EXPECT_EQ(q[3], q[0]);
            EXPECT_EQ(q[4], q[2]);
            EXPECT_NE(q[0] / 3, q[2] / 3) << "a quad within one face";
            EXPECT_TRUE(Same(vertices[q[2]].position, vertices[q[1]].position)) << "quad " << i / 6;
            EXPECT_TRUE(Same(vertices[q[5]].position, vertices[q[0]].position)) << "quad " << i / 6;
        }
    }
}

// ---- The geometry shader's adjacency mesh ----------------------------------------------------

TEST(AdjacencyMesh, AfterEachCornerComesTheThirdCornerOfTheTriangleAcrossItsEdge) {
    for (int m = 0; m < 2; ++m) {
        SCOPED_TRACE("torus " + std::to_string(m));
        CASTER& torus = Torus(m);
        ASSERT_TRUE(torus.BuildAdjacencyMesh());
        const INDEXED_MESH& mesh = torus.adjacencyMesh.mesh;
        ASSERT_EQ(mesh.vertices.size(), numVertices);  // the caster's own, by its own numbers
        for (unsigned int v = 0; v < numVertices; ++v) EXPECT_TRUE(Same(mesh.vertices[v].position, torus.positions[v]));
        ASSERT_EQ(mesh.indices.size(), 6 * numFaces);
        // The triangle that runs each edge, found from the triangles themselves.
        std::map<std::pair<unsigned int, unsigned int>, unsigned int> faceRunning;
        for (unsigned int k = 0; k < 3 * numFaces; ++k) faceRunning[{torus.indices[k], torus.indices[Next(k)]}] = k / 3;
        for (unsigned int f = 0; f < numFaces; ++f)
            for (unsigned int e = 0; e < 3; ++e) {
                const unsigned int* corners = &mesh.indices[6 * f];
                const unsigned int a = corners[2 * e], adjacent = corners[2 * e + 1], b = corners[(2 * e + 2) % 6];
                EXPECT_EQ(a, torus.indices[3 * f + e]) << "face " << f;
                // The triangle across the edge runs it back, and its third corner follows a here.
                const auto across = faceRunning.find({b, a});
                ASSERT_NE(across, faceRunning.end()) << "face " << f << " edge " << e;
                const unsigned int* other = &torus.indices[3 * across->second];
                int third = 0;
                for (int c = 0; c < 3; ++c) third += other[c] == adjacent && adjacent != a && adjacent != b;
                EXPECT_EQ(third, 1) << "face " << f << " edge " << e;
            }
    }
}

// ---- Both ------------------------------------------------------------------------------------

class ExtrudedMeshBuild : public ScratchTest {};

// Both meshes the GPU paths extrude refuse triangles with an edge that lost its twin: that edge
// and its twin, which no longer finds it named back. What they held before is gone.
TEST_F(ExtrudedMeshBuild, AnEdgeWithoutItsTwinIsRefusedAndLogged) {
    const struct {
        int mesh;
        unsigned int edge;
        // Builds the mesh from the whole torus, then from the one given; whether the second
        // build was made, and whether it left anything.
        std::pair<bool, bool> (*build)(const CASTER_MESH& whole, const CASTER_MESH& torus);
        const char* logged;
    } cases[] = {
        {0, 0,
         [](const CASTER_MESH& whole, const CASTER_MESH& torus) {
             SHADOW_MESH mesh;
             EXPECT_TRUE(mesh.Build(whole));
             const bool built = mesh.Build(torus);
             return std::make_pair(built, !mesh.mesh.vertices.empty() || !mesh.mesh.indices.empty() || mesh.numSideIndices);
         },
         "<!> The shadow mesh is not closed: 2 edges have no twin"},
        {1, 7,
         [](const CASTER_MESH& whole, const CASTER_MESH& torus) {
             ADJACENCY_MESH mesh;
             EXPECT_TRUE(mesh.Build(whole));
             const bool built = mesh.Build(torus);
             return std::make_pair(built, !mesh.mesh.vertices.empty() || !mesh.mesh.indices.empty());
         },
         "<!> The adjacency mesh is not closed: 2 edges have no twin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        ASSERT_TRUE(errorLog.Init("Error Log.txt"));
        const CASTER_MESH whole = Torus(c.mesh).Description();
        CASTER_MESH torus = whole;
        torus.twins[c.edge] = -1;
        const std::pair<bool, bool> result = c.build(whole, torus);
        EXPECT_FALSE(result.first);
        EXPECT_FALSE(result.second);
        EXPECT_EQ(LogLines(), std::vector<std::string>{c.logged});
    }
}

// The shadow-volume program's volume and the geometry shader's, drawn from the demo's casters:
// closed and facing out, the faces decided lit in place, the others at infinity, the sides on
// every edge between the two and nothing else, a face decided alike wherever it is seen. The
// program keeps a face the light is in front of (each corner apart, by the face's normal); the
// shader asks the CPU's 0.01, and beside a face's plane, where rounding decides that face, every
// invocation that sees it must decide it alike, or a side is emitted from one side of an edge
// and not the other and the volume opens. Where no face is within the band between the two
// tests, or within rounding of it, the volume is the CPU's.
class TorusGpuVolume : public DemoTest, public ::testing::WithParamInterface<EXTRUSION> {};

TEST_P(TorusGpuVolume, IsClosedAndIsTheCpusVolume) {
    const EXTRUSION extrusion = GetParam();
    const bool program = extrusion == EXTRUSION_VERTEX_PROGRAM;
    if (!(program ? vertexProgramAvailable : geometryShaderAvailable)) GTEST_SKIP() << ExtrusionName(extrusion) << " not offered";
    const double threshold = program ? 0 : 0.01;
    int sameAsCpu = 0;
    for (const LIGHT_CASE& c : AllLightCases()) {
        SCOPED_TRACE(c.name);
        CASTER& caster = casters[c.mesh];
        // A face in the light's plane may have corners sent either way: neither stays nor goes.
        if (program && FacesWithin(caster, c.light, 0, 0)) continue;
        const VOLUME capped = VolumeOf(CaptureVolume(caster, TechniqueOf(extrusion), c.light, true), caster, c.light);
        const std::vector<bool> lit = NearCapFaces(capped, caster);
        ExpectLitBeyond(lit, caster, c.light, threshold);
        ExpectVolumeLitBy(capped, lit, caster, true);
        const VOLUME sides = VolumeOf(CaptureVolume(caster, TechniqueOf(extrusion), c.light, false), caster, c.light);
        ExpectVolumeLitBy(sides, lit, caster, false);
        // The program draws the whole mesh, or its quads alone; the shader only what opens.
        if (program) {
            EXPECT_EQ(capped.polygons, int(caster.shadowMesh.mesh.indices.size() / 3));
            EXPECT_EQ(sides.polygons, int(caster.shadowMesh.numSideIndices / 3));
        } else {
            EXPECT_EQ(capped.degenerate, 0);
            EXPECT_EQ(sides.degenerate, 0);
        }
        if (FacesWithin(caster, c.light, threshold, 0.01)) continue;
        ++sameAsCpu;
        ExpectSameVolume(capped, VolumeOf(CaptureVolume(caster, TechniqueOf(EXTRUSION_CPU), c.light, true), caster, c.light));
        ExpectSameVolume(sides, VolumeOf(CaptureVolume(caster, TechniqueOf(EXTRUSION_CPU), c.light, false), caster, c.light));
    }
    EXPECT_GE(sameAsCpu, program ? 2 : 6);
    EXPECT_EQ(GLErrorsLogged(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(TorusGpuVolume, TorusGpuVolume, ::testing::Values(EXTRUSION_VERTEX_PROGRAM, EXTRUSION_GEOMETRY_SHADER),
                         [](const ::testing::TestParamInfo<EXTRUSION>& info) {
                             return info.param == EXTRUSION_VERTEX_PROGRAM ? "VertexProgram" : "GeometryShader";
                         });

// The hybrid extrusion draws the CPU path's volume: the very triangles, each wound as the CPU
// path winds it, at every light (on a face's plane, within the 0.01 of it and beyond among
// them), classic and robust, with caps and without. The volume of each light is made from its
// own indices, written into the driver's buffer after the last light's.
using HybridVolume = DemoTest;

TEST_F(HybridVolume, IsTheCpusTrianglesWoundAlike) {
    ASSERT_TRUE(hybridAvailable);
    // Each polygon turned to start at its lowest corner, the order of the others kept.
    auto triangles = [](const std::vector<std::vector<unsigned int>>& named) {
        std::multiset<std::vector<unsigned int>> set;
        for (std::vector<unsigned int> corners : named) {
            std::rotate(corners.begin(), std::min_element(corners.begin(), corners.end()), corners.end());
            set.insert(corners);
        }
        return set;
    };
    for (MODEL_VOLUME volume : {MODEL_VOLUME_CLASSIC, MODEL_VOLUME_ROBUST})
        for (const LIGHT_CASE& c : AllLightCases())
            for (bool drawCaps : {true, false}) {
                SCOPED_TRACE(c.name + (volume == MODEL_VOLUME_ROBUST ? ", robust" : ", classic") + (drawCaps ? ", capped" : ""));
                CASTER& caster = casters[c.mesh];
                const auto hybrid = triangles(NamedPolygons(
                    CaptureVolume(caster, TechniqueOf(EXTRUSION_HYBRID, volume), c.light, drawCaps), caster, c.light));
                const auto cpu = triangles(NamedPolygons(
                    CaptureVolume(caster, TechniqueOf(EXTRUSION_CPU, volume), c.light, drawCaps), caster, c.light));
                EXPECT_EQ(hybrid.size(), caster.VolumeTriangles(drawCaps));
                EXPECT_TRUE(hybrid == cpu);
            }
    EXPECT_EQ(GLErrorsLogged(), std::vector<std::string>{});
}
