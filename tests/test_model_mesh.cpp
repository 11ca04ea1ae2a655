// A model's edges counted by kind, and the stencil count of its volumes against triangles
// counted along rays to the light.
#include "app/demo.h"
#include "app/globals.h"
#include "glservices/extensions.h"
#include "shadow/frame.h"
#include "math/mat44.h"
#include "shadow/model_mesh.h"
#include "shadow/near_plane_volume.h"
#include "shadow/weld_by_position.h"
#include "tests/test_support.h"
#include "tools/volume_work.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Cubes as corner lists, two triangles per face, counter-clockwise from outside unless turned.
void AddCube(std::vector<VEC3>& corners, VEC3 low, float size, int missingFace = -1, int turnedFace = -1) {
    auto at = [&](int bits) {
        return VEC3(low.x + size * (bits & 1), low.y + size * ((bits >> 1) & 1), low.z + size * ((bits >> 2) & 1));
    };
    // Faces by corner bits, counter-clockwise seen from outside: -x, +x, -y, +y, -z, +z.
    const int faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    for (int f = 0; f < 6; ++f) {
        if (f == missingFace) continue;
        const int* q = faces[f];
        const int order[2][3] = {{q[0], q[1], q[2]}, {q[0], q[2], q[3]}};
        for (const auto& triangle : order)
            for (int k = 0; k < 3; ++k) corners.push_back(at(triangle[f == turnedFace ? 2 - k : k]));
    }
}

struct FIXTURE {
    const char* name;
    std::function<void(std::vector<VEC3>&)> make;
    EDGE_CENSUS census;
};

const FIXTURE fixtures[] = {
    {"closed cube", [](std::vector<VEC3>& c) { AddCube(c, VEC3(-1, -1, -1), 2); }, {18, 0, 0, 0}},
    {"cube without its front", [](std::vector<VEC3>& c) { AddCube(c, VEC3(-1, -1, -1), 2, 5); }, {13, 4, 0, 0}},
    {"two cubes on one edge",
     [](std::vector<VEC3>& c) {
         AddCube(c, VEC3(-1, -1, -1), 2);
         AddCube(c, VEC3(1, 1, -1), 2);
     },
     {34, 0, 0, 1}},
    {"cube with its top turned", [](std::vector<VEC3>& c) { AddCube(c, VEC3(-1, -1, -1), 2, -1, 3); }, {14, 0, 4, 0}},
};

MODEL_MESH BuildFixture(const FIXTURE& fixture) {
    std::vector<VEC3> corners;
    fixture.make(corners);
    MODEL_MESH mesh;
    EXPECT_TRUE(mesh.Build(WeldByPosition(corners)));
    return mesh;
}

TEST(ModelMesh, CountsEveryEdgeByItsTriangles) {
    for (const FIXTURE& fixture : fixtures) {
        SCOPED_TRACE(fixture.name);
        const EDGE_CENSUS census = BuildFixture(fixture).CountEdges();
        EXPECT_EQ(census.closed, fixture.census.closed);
        EXPECT_EQ(census.open, fixture.census.open);
        EXPECT_EQ(census.oneWay, fixture.census.oneWay);
        EXPECT_EQ(census.manyFaces, fixture.census.manyFaces);
    }
}

// What the GPU extrusions take: each closed edge's two uses twinned, each running the edge the
// other way; the uses of every other edge left without a twin.
TEST(ModelMesh, TheCasterTwinsTheUsesOfClosedEdgesAlone) {
    const unsigned int untwinned[] = {0, 4, 4, 8};  // by fixture: open, three or more faces, one way
    for (size_t i = 0; i < std::size(fixtures); ++i) {
        SCOPED_TRACE(fixtures[i].name);
        const MODEL_MESH mesh = BuildFixture(fixtures[i]);
        const CASTER_MESH caster = mesh.Caster();
        ASSERT_EQ(caster.twins.size(), mesh.indices.size());
        auto same = [](const VEC3& a, const VEC3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
        ASSERT_EQ(caster.positions.size(), mesh.positions.size());
        for (size_t v = 0; v < mesh.positions.size(); ++v) EXPECT_TRUE(same(caster.positions[v], mesh.positions[v])) << v;
        EXPECT_EQ(caster.indices, mesh.indices);
        ASSERT_EQ(caster.NumFaces(), mesh.facePlanes.size());
        for (unsigned int f = 0; f < caster.NumFaces(); ++f) EXPECT_TRUE(same(caster.faceNormals[f], mesh.facePlanes[f].normal)) << f;
        auto end = [&](unsigned int k) { return mesh.indices[k - k % 3 + (k % 3 + 1) % 3]; };
        unsigned int without = 0;
        for (unsigned int k = 0; k < caster.twins.size(); ++k) {
            const int twin = caster.twins[k];
            without += twin < 0;
            if (twin < 0) continue;
            const unsigned int t = static_cast<unsigned int>(twin);
            EXPECT_EQ(caster.twins[t], static_cast<int>(k));
            EXPECT_EQ(mesh.indices[t], end(k)) << "edge " << k;
            EXPECT_EQ(end(t), mesh.indices[k]) << "edge " << k;
        }
        EXPECT_EQ(without, untwinned[i]);
        EXPECT_EQ(caster.UnpairedEdges(), untwinned[i]);
    }
}

TEST(ModelMesh, DropsTrianglesWithoutAreaAndRefusesAMeshOfNothingElse) {
    std::vector<VEC3> corners = {VEC3(0, 0, 0), VEC3(1, 0, 0), VEC3(2, 0, 0), VEC3(0, 0, 0), VEC3(0, 0, 0), VEC3(0, 1, 0)};
    MODEL_MESH mesh;
    EXPECT_FALSE(mesh.Build(WeldByPosition(corners)));
    corners.insert(corners.end(), {VEC3(0, 0, 0), VEC3(1, 0, 0), VEC3(0, 1, 0)});
    ASSERT_TRUE(mesh.Build(WeldByPosition(corners)));
    EXPECT_EQ(mesh.facePlanes.size(), 1u);
    EXPECT_EQ(mesh.CountEdges().open, 3u);
}

TEST(ModelMesh, WeldsEqualPositionsWithTheirSignedZeros) {
    const MODEL_TRIANGLES welded =
        WeldByPosition({VEC3(0, 0, 0), VEC3(1, 0, 0), VEC3(0, 1, 0), VEC3(-0.0f, 1, 0), VEC3(1, 0, -0.0f), VEC3(1, 1, 0)});
    EXPECT_EQ(welded.positions.size(), 4u);
    EXPECT_EQ(welded.indices, (std::vector<unsigned int>{0, 1, 2, 2, 1, 3}));
}

// The polygons of corners indices [first, end) of a volume, each its corners' coordinates, as a
// sorted list: for comparing volumes whatever order they were written in.
std::vector<std::vector<float>> Polygons(const MODEL_MESH& mesh, unsigned int first, unsigned int end, unsigned int corners) {
    std::vector<std::vector<float>> polygons;
    for (unsigned int p = first; p < end; p += corners) {
        std::vector<float> polygon;
        for (unsigned int k = p; k < p + corners; ++k) {
            const VEC4& v = mesh.volumeVertices[mesh.volumeIndices[k]];
            polygon.insert(polygon.end(), {v.x, v.y, v.z, v.w});
        }
        polygons.push_back(polygon);
    }
    std::sort(polygons.begin(), polygons.end());
    return polygons;
}

std::vector<std::vector<float>> SideQuads(const MODEL_MESH& mesh) { return Polygons(mesh, 0, mesh.volumeSideIndices, 4); }

// The caps a volume draws in zPass, or in zFail.
std::vector<std::vector<float>> Caps(const MODEL_MESH& mesh, bool zFail) {
    const unsigned int caps = zFail ? mesh.volumeCapIndices : mesh.volumeZPassCapIndices;
    return Polygons(mesh, mesh.volumeSideIndices, mesh.volumeSideIndices + caps, 3);
}

// A model stands in for a torus at the torus's size: its box centred on the origin, its farthest
// corner on the sphere.
TEST(ModelMesh, FitsInTheSphereItIsGiven) {
    MODEL_TRIANGLES triangles;
    triangles.positions = {VEC3(10, 20, 30), VEC3(14, 20, 30), VEC3(10, 23, 30), VEC3(10, 20, 30)};
    triangles.indices = {0, 1, 2};
    FitInSphere(triangles, 1.05f);
    // Half the box is (2, 1.5, 0): 2.5 from its centre, scaled to 1.05.
    const float s = 1.05f / 2.5f;
    const VEC3 expected[] = {VEC3(-2 * s, -1.5f * s, 0), VEC3(2 * s, -1.5f * s, 0), VEC3(-2 * s, 1.5f * s, 0)};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(triangles.positions[i].x, expected[i].x, 1e-5f) << i;
        EXPECT_NEAR(triangles.positions[i].y, expected[i].y, 1e-5f) << i;
        EXPECT_NEAR(triangles.positions[i].z, expected[i].z, 1e-5f) << i;
    }
}

std::vector<std::vector<float>> Joined(std::vector<std::vector<float>> a, const std::vector<std::vector<float>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    std::sort(a.begin(), a.end());
    return a;
}

// A closed part that faces out casts its classic volume inside the robust one: its silhouette
// once, the classic caps, none in zPass. Turned inside out it keeps the robust volume, whose
// sides on a closed mesh are the silhouette twice, with every triangle's two caps in zFail and
// in zPass the near caps of those the eye sees from behind; and a part that is not closed keeps
// it too, beside a closed part in the same mesh.
TEST(ModelMesh, AClosedPartThatFacesOutCastsItsClassicVolume) {
    std::vector<VEC3> closed, insideOut, open;
    AddCube(closed, VEC3(-1, -1, -1), 2);
    for (size_t i = 0; i < closed.size(); i += 3) insideOut.insert(insideOut.end(), {closed[i + 2], closed[i + 1], closed[i]});
    AddCube(open, VEC3(3, -1, -1), 2, 5);
    std::vector<VEC3> both = closed;
    both.insert(both.end(), open.begin(), open.end());
    auto build = [](const std::vector<VEC3>& corners) {
        MODEL_MESH mesh;
        EXPECT_TRUE(mesh.Build(WeldByPosition(corners)));
        return mesh;
    };
    const MODEL_MESH closedMesh = build(closed), insideOutMesh = build(insideOut), openMesh = build(open), bothMesh = build(both);
    const VEC3 eye(0.5f, 0.8f, 8);
    unsigned int seenFromBehind = 0;
    for (const PLANE_EQ& plane : insideOutMesh.facePlanes) seenFromBehind += plane.SideOfPoint(eye) != SIDE_FRONT;
    ASSERT_EQ(seenFromBehind, 2u);  // the one face the eye sees from outside, turned inside out
    for (const VEC3& light : {VEC3(0.4f, 6, -1.5f), VEC3(5, 0.5f, 0.3f), VEC3(-3, 4, 5)}) {
        MODEL_MESH robust = closedMesh, classic = closedMesh;
        robust.ComputeRobustVolume(light, eye);
        classic.ComputeClassicVolume(light);
        EXPECT_FALSE(SideQuads(classic).empty());
        EXPECT_EQ(SideQuads(robust), SideQuads(classic));
        EXPECT_EQ(Caps(robust, true), Caps(classic, true));
        EXPECT_TRUE(Caps(robust, false).empty());

        MODEL_MESH turned = insideOutMesh, turnedClassic = insideOutMesh;
        turned.ComputeRobustVolume(light, eye);
        turnedClassic.ComputeClassicVolume(light);
        EXPECT_EQ(SideQuads(turned), Joined(SideQuads(turnedClassic), SideQuads(turnedClassic)));
        EXPECT_EQ(Caps(turned, false).size(), seenFromBehind);
        EXPECT_EQ(Caps(turned, true).size(), 24u);

        MODEL_MESH mixed = bothMesh, openAlone = openMesh;
        mixed.ComputeRobustVolume(light, eye);
        openAlone.ComputeRobustVolume(light, eye);
        EXPECT_EQ(SideQuads(mixed), Joined(SideQuads(classic), SideQuads(openAlone)));
        EXPECT_EQ(Caps(mixed, true), Joined(Caps(classic, true), Caps(openAlone, true)));
        EXPECT_EQ(Caps(mixed, false), Caps(openAlone, false));
    }
}

// An edge whose two triangles run it the same way is not closed: the classic volume pushes out
// a side for each lit triangle on it, as on an open edge, where two triangles that close it
// would hide it between them.
TEST(ModelMesh, TheClassicVolumeTakesAnEdgeRunOneWayAsTwoOpenOnes) {
    const VEC3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0), d(0.5f, 0.5f, 0);
    MODEL_MESH mesh;
    ASSERT_TRUE(mesh.Build(WeldByPosition({a, b, c, a, b, d})));
    ASSERT_EQ(mesh.CountEdges().oneWay, 1u);
    mesh.ComputeClassicVolume(VEC3(0.2f, 0.2f, 5));
    ASSERT_TRUE(mesh.faceLit[0] && mesh.faceLit[1]);
    // a to b twice, and the four open edges once each.
    EXPECT_EQ(SideQuads(mesh).size(), 6u);
}

// The number of triangles that the open segment from p to the light passes through, or -1 when
// it passes so near a triangle's border or plane that a pixel's rounding could change the count.
int TrianglesBetween(const std::vector<VEC3>& corners, VEC3 p, VEC3 light) {
    int count = 0;
    for (size_t i = 0; i < corners.size(); i += 3) {
        const double o[3] = {p.x, p.y, p.z}, d[3] = {light.x - p.x, light.y - p.y, light.z - p.z};
        double a[3], e1[3], e2[3];
        const VEC3& c0 = corners[i];
        const VEC3& c1 = corners[i + 1];
        const VEC3& c2 = corners[i + 2];
        a[0] = c0.x, a[1] = c0.y, a[2] = c0.z;
        e1[0] = c1.x - c0.x, e1[1] = c1.y - c0.y, e1[2] = c1.z - c0.z;
        e2[0] = c2.x - c0.x, e2[1] = c2.y - c0.y, e2[2] = c2.z - c0.z;
        auto cross = [](const double* u, const double* v, double* w) {
            w[0] = u[1] * v[2] - u[2] * v[1], w[1] = u[2] * v[0] - u[0] * v[2], w[2] = u[0] * v[1] - u[1] * v[0];
        };
        auto dot = [](const double* u, const double* v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; };
        double h[3], s[3], q[3];
        cross(d, e2, h);
        const double det = dot(e1, h);
        if (std::fabs(det) < 1e-9) continue;  // parallel to the triangle
        for (int k = 0; k < 3; ++k) s[k] = o[k] - a[k];
        const double u = dot(s, h) / det;
        cross(s, e1, q);
        const double v = dot(d, q) / det, t = dot(e2, q) / det;
        const double margin = 0.03;
        if (t > -margin && t < margin) return -1;  // the point lies on the triangle's plane
        if (t < 0 || t > 1) continue;
        const double w = 1 - u - v;
        if (std::fabs(u) < margin || std::fabs(v) < margin || std::fabs(w) < margin) return -1;
        if (u > 0 && v > 0 && w > 0) ++count;
    }
    return count;
}

// Whether the eye sees p: no triangle facing the eye lies between them (those facing away are culled).
bool Visible(const std::vector<VEC3>& corners, VEC3 p, VEC3 eye) {
    std::vector<VEC3> facingEye;
    for (size_t i = 0; i < corners.size(); i += 3) {
        PLANE_EQ plane;
        plane.ThroughPoints(corners[i], corners[i + 1], corners[i + 2]);
        if (plane.SideOfPoint(eye) == SIDE_FRONT) facingEye.insert(facingEye.end(), &corners[i], &corners[i] + 3);
    }
    return TrianglesBetween(facingEye, p, eye) == 0;
}

struct COUNTING {
    bool zFail, twoSided;
};

class ModelVolumeTest : public OffscreenTest {
protected:
    const VEC3 eye{0.5f, 0.8f, 8};
    const VEC3 light{0.4f, 6, -1.5f};

    void SetUp() override {
        OffscreenTest::SetUp();
        ASSERT_TRUE(DetectExtStencilTwoSide());
        ASSERT_TRUE(DetectExtStencilWrap());
        glViewport(0, 0, 640, 480);
        MAT44 projection;
        projection.MakePerspective(60, 640.0f / 480.0f, 0.1f, -1);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projection.entries);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(eye.x, eye.y, eye.z, 0.5, -0.5, 0, 0, 1, 0);
    }

    // Receivers: a floor below the casters and a wall behind them, sampled on a grid.
    static std::vector<VEC3> Receivers() {
        std::vector<VEC3> points;
        for (int i = 0; i < 17; ++i)
            for (int j = 0; j < 16; ++j) {
                points.emplace_back(-3 + i * 0.5f, -2.5f, -4 + j * 0.5f);
                points.emplace_back(-3 + i * 0.5f, -2.5f + j * 0.4f, -4);
            }
        return points;
    }

    // A small square at every receiver, facing the eye, then the casters, into depth as the
    // frame's ambient pass draws them; then the volume counted into the stencil buffer.
    void Draw(const std::vector<VEC3>& points, const std::vector<VEC3>& corners, const MODEL_MESH& mesh, COUNTING counting) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glDisable(GL_CULL_FACE);
        glBegin(GL_QUADS);
        for (const VEC3& p : points) {
            const float r = 0.08f;
            glVertex3f(p.x - r, p.y - r, p.z);
            glVertex3f(p.x + r, p.y - r, p.z);
            glVertex3f(p.x + r, p.y + r, p.z);
            glVertex3f(p.x - r, p.y + r, p.z);
        }
        glEnd();
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glBegin(GL_TRIANGLES);
        for (const VEC3& c : corners) glVertex3f(c.x, c.y, c.z);
        glEnd();

        glDepthMask(GL_FALSE);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_ALWAYS, 0, ~0u);
        // Each face counted where its depth test fails (zFail) or passes (zPass): back faces up
        // and front faces down behind the surface, front faces up and back down in front of it.
        const GLenum up = counting.twoSided ? GL_INCR_WRAP_EXT : GL_INCR;
        const GLenum down = counting.twoSided ? GL_DECR_WRAP_EXT : GL_DECR;
        const GLenum frontOp = counting.zFail ? down : up, backOp = counting.zFail ? up : down;
        auto ops = [&](GLenum op) {
            if (counting.zFail)
                glStencilOp(GL_KEEP, op, GL_KEEP);
            else
                glStencilOp(GL_KEEP, GL_KEEP, op);
        };
        if (counting.twoSided) {
            glDisable(GL_CULL_FACE);
            glEnable(GL_STENCIL_TEST_TWO_SIDE_EXT);
            glext::glActiveStencilFaceEXT(GL_BACK);
            glStencilFunc(GL_ALWAYS, 0, ~0u);
            ops(backOp);
            glext::glActiveStencilFaceEXT(GL_FRONT);
            glStencilFunc(GL_ALWAYS, 0, ~0u);
            ops(frontOp);
            mesh.DrawShadowVolume(counting.zFail);
            glDisable(GL_STENCIL_TEST_TWO_SIDE_EXT);
        } else {
            // Without wrapping the increments go first, so that no decrement is lost at 0.
            const GLenum cullFirst = counting.zFail ? GL_FRONT : GL_BACK;
            for (GLenum cull : {cullFirst, static_cast<GLenum>(cullFirst == GL_BACK ? GL_FRONT : GL_BACK)}) {
                glCullFace(cull);
                ops(cull == GL_BACK ? frontOp : backOp);
                mesh.DrawShadowVolume(counting.zFail);
            }
        }
        glDisable(GL_STENCIL_TEST);
        glDepthMask(GL_TRUE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    // The pixel that p falls in, or false when it is within 2 pixels of the picture's border.
    static bool PixelOf(VEC3 p, GLint& px, GLint& py) {
        GLdouble model[16], projection[16], x, y, z;
        GLint viewport[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, model);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, viewport);
        gluProject(p.x, p.y, p.z, model, projection, viewport, &x, &y, &z);
        px = static_cast<GLint>(x), py = static_cast<GLint>(y);
        return x >= 2 && y >= 2 && x < viewport[2] - 2 && y < viewport[3] - 2;
    }

    static int StencilAt(VEC3 p) {
        GLint x, y;
        PixelOf(p, x, y);
        GLubyte value = 0;
        glReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &value);
        return static_cast<signed char>(value);
    }
};

const COUNTING countings[] = {{false, false}, {false, true}, {true, false}, {true, true}};

TEST_F(ModelVolumeTest, RobustCountIsTheTrianglesBetweenThePointAndTheLight) {
    for (const FIXTURE& fixture : fixtures) {
        std::vector<VEC3> corners;
        fixture.make(corners);
        MODEL_MESH mesh = BuildFixture(fixture);
        mesh.ComputeRobustVolume(light, eye);
        std::vector<VEC3> points, checked;
        std::vector<int> expected;
        int shadowed = 0, deepest = 0;
        for (const VEC3& p : Receivers()) {
            const int count = TrianglesBetween(corners, p, light);
            GLint x, y;
            if (count < 0 || !Visible(corners, p, eye) || !PixelOf(p, x, y)) continue;
            checked.push_back(p);
            // A closed part casts its classic volume, which counts every two triangles once.
            expected.push_back(mesh.IsClosed() ? count / 2 : count);
            shadowed += count > 0;
            deepest = std::max(deepest, count);
        }
        // The grid must see both sides of the shadow, and more than one triangle deep.
        ASSERT_GE(shadowed, 5) << fixture.name;
        ASSERT_GE(checked.size() - shadowed, 5u) << fixture.name;
        ASSERT_GE(deepest, 2) << fixture.name;
        for (const COUNTING& counting : countings) {
            Draw(checked, corners, mesh, counting);
            for (size_t k = 0; k < checked.size(); ++k)
                EXPECT_EQ(StencilAt(checked[k]), expected[k])
                    << fixture.name << (counting.zFail ? ", zFail" : ", zPass") << (counting.twoSided ? " two-sided" : " one-sided")
                    << " at (" << checked[k].x << ", " << checked[k].y << ", " << checked[k].z << ")";
        }
    }
}

// The scene with a model in the tori's place: the frame's own passes, checked against the
// model's triangles as each object places them.
class ModelSceneTest : public DemoTest {
protected:
    void TearDown() override {
        modelLoaded = false;
        useRobustVolume = true;
        useVertexProgram = useGeometryShader = false;
        DemoTest::TearDown();
    }

    void LoadFixture(const FIXTURE& fixture) {
        std::vector<VEC3> corners;
        fixture.make(corners);
        const MODEL_TRIANGLES triangles = WeldByPosition(corners);
        for (int m = 0; m < 2; ++m) {
            MODEL_TRIANGLES fitted = triangles;
            FitInSphere(fitted, torusShapes[m].BoundingRadius());
            ASSERT_TRUE(modelMeshes[m].Build(fitted));
        }
        modelLoaded = true;
        modelClosed = modelMeshes[0].IsClosed();
    }

    // Every object's triangles in world space, as ApplyPlacement puts them.
    static std::vector<VEC3> WorldTriangles() {
        std::vector<VEC3> corners;
        for (int n = 0; n < 4; ++n) {
            GLfloat m[16];
            glPushMatrix();
            glLoadIdentity();
            ApplyPlacement(sceneObjects[n]);
            glGetFloatv(GL_MODELVIEW_MATRIX, m);
            glPopMatrix();
            const MODEL_MESH& mesh = modelMeshes[MeshIndexOf(n)];
            for (unsigned int i : mesh.indices) {
                const VEC3& p = mesh.positions[i];
                corners.emplace_back(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                                     m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]);
            }
        }
        return corners;
    }

    // The ambient pass and the stencil pass; then, on every fourth pixel, whether the count says
    // shadow where a ray to the light meets a triangle. Pixels whose ray, or a ray two pixels
    // away, passes near a triangle's border are left out. *shadowed counts the rays that meet one.
    // The frame placed and counted so; the case's name, for the failures' trace.
    static std::string PlaceAndCount(const PLACEMENT& p, const COUNTING& counting) {
        Place(p);
        useZFail = counting.zFail;
        useTwoSidedStencil = counting.twoSided;
        return std::string(p.name) + (counting.zFail ? ", zFail" : ", zPass") + (counting.twoSided ? " two-sided" : " one-sided");
    }

    static int Disagreeing(int* checked, int* shadowed) {
        Render(PassBit(PASS_AMBIENT) | PassBit(PASS_STENCIL));
        const int w = windowWidth, h = windowHeight;
        std::vector<float> depth(w * h);
        std::vector<unsigned char> stencil(w * h);
        glReadPixels(0, 0, w, h, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
        glReadPixels(0, 0, w, h, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
        GLdouble model[16], projection[16];
        for (int i = 0; i < 16; ++i) {
            model[i] = camera.viewMatrix.entries[i];
            projection[i] = projectionMatrix.entries[i];
        }
        const GLint viewport[4] = {0, 0, w, h};
        const std::vector<VEC3> corners = WorldTriangles();
        auto count = [&](int x, int y) {
            const int i = y * w + x;
            if (depth[i] >= 1.0f) return -1;
            double px, py, pz;
            gluUnProject(x + 0.5, y + 0.5, depth[i], model, projection, viewport, &px, &py, &pz);
            return TrianglesBetween(corners, VEC3(float(px), float(py), float(pz)), lightPosition);
        };
        int disagreeing = 0;
        for (int y = 2; y < h - 2; y += 4)
            for (int x = 2; x < w - 2; x += 4) {
                const int c = count(x, y);
                if (c < 0) continue;
                bool near = false;
                for (const auto& d : {std::make_pair(2, 0), std::make_pair(-2, 0), std::make_pair(0, 2), std::make_pair(0, -2)}) {
                    const int other = count(x + d.first, y + d.second);
                    near = near || other < 0 || (other > 0) != (c > 0);
                }
                if (near) continue;
                ++*checked;
                *shadowed += c > 0;
                disagreeing += (stencil[y * w + x] != 0) != (c > 0);
            }
        return disagreeing;
    }

    static void Render(FRAME_PASSES passes) {
        FRAME_HOOKS hooks;
        hooks.passes = passes;
        RenderFrame(hooks);
    }
};

const PLACEMENT scenePlacements[] = {
    {"start", 0, 0, 0, 12, 0},
    {"light high", 5200, -50, 35, 10, 4.5f},
    {"looking down on a low light", 9100, 120, 80, 6, -3},
    {"close to the light", 0, 0, 35, 3, 4.0f},
};

// The robust volume in the frame, counted every way, shadows what the triangles hide from the
// light; the classic volume on the same open model does not.
TEST_F(ModelSceneTest, AnOpenModelsShadowsAreWhereItsTrianglesHideTheLight) {
    LoadFixture(fixtures[1]);
    ASSERT_FALSE(modelClosed);
    int classicWrong = 0, totalShadowed = 0;
    for (const PLACEMENT& p : scenePlacements)
        for (const COUNTING& counting : countings) {
            SCOPED_TRACE(PlaceAndCount(p, counting));
            int checked = 0, shadowed = 0;
            EXPECT_EQ(Disagreeing(&checked, &shadowed), 0);
            EXPECT_GT(checked - shadowed, 1000);
            totalShadowed += shadowed;
            useRobustVolume = false;
            classicWrong += Disagreeing(&checked, &shadowed);
            useRobustVolume = true;
        }
    EXPECT_GT(totalShadowed, 500);
    std::printf("shadowed %d, classic volume wrong at %d\n", totalShadowed, classicWrong);
    EXPECT_GT(classicWrong, 100);
    EXPECT_EQ(GLErrorsLogged(), std::vector<std::string>{});
}

// A closed model is extruded by the vertex program and the geometry shader too. The vertex
// program counts the CPU's stencil pixel for pixel, every way of counting: its near cap lies on
// the very depth the ambient pass wrote. The geometry shader's sides are set up with depths of
// their own and may count a pixel of the caster's own unlit side differently, where the lit
// pass adds nothing: its picture is the CPU's. Both shadow where a ray to the light meets a
// triangle.
TEST_F(ModelSceneTest, AClosedModelsVolumeIsTheCpusOnEveryExtrusion) {
    LoadFixture(fixtures[0]);
    ASSERT_TRUE(modelClosed);
    BuildExtrudedMeshes();
    ASSERT_TRUE(vertexProgramAvailable);
    ASSERT_TRUE(geometryShaderAvailable);
    auto read = [](GLenum format, int bytes) {
        std::vector<unsigned char> values(size_t(windowWidth) * windowHeight * bytes);
        glReadPixels(0, 0, windowWidth, windowHeight, format, GL_UNSIGNED_BYTE, values.data());
        return values;
    };
    auto differing = [](const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
        size_t count = 0;
        for (size_t i = 0; i < a.size(); ++i) count += a[i] != b[i];
        return count;
    };
    const struct {
        const char* name;
        bool vertexProgram, geometryShader;
    } extrusions[] = {{"cpu", false, false}, {"vertex program", true, false}, {"geometry shader", false, true}};
    int totalShadowed = 0;
    for (const PLACEMENT& p : scenePlacements)
        for (const COUNTING& counting : countings) {
            SCOPED_TRACE(PlaceAndCount(p, counting));
            std::vector<unsigned char> cpuStencil, cpuPicture;
            for (const auto& e : extrusions) {
                SCOPED_TRACE(e.name);
                useVertexProgram = e.vertexProgram;
                useGeometryShader = e.geometryShader;
                int checked = 0, shadowed = 0;
                EXPECT_EQ(Disagreeing(&checked, &shadowed), 0);
                const std::vector<unsigned char> stencil = read(GL_STENCIL_INDEX, 1);
                Render(additivePasses);
                const std::vector<unsigned char> picture = read(GL_RGBA, 4);
                if (!e.vertexProgram && !e.geometryShader) {
                    totalShadowed += shadowed;
                    cpuStencil = stencil;
                    cpuPicture = picture;
                } else if (e.vertexProgram) {
                    EXPECT_EQ(differing(stencil, cpuStencil), 0u);
                } else {
                    EXPECT_EQ(differing(picture, cpuPicture), 0u);
                }
            }
        }
    EXPECT_GT(totalShadowed, 500);
    EXPECT_EQ(GLErrorsLogged(), std::vector<std::string>{});
}

// The benchmark's counts of a model's volume, on a closed cube whose lit faces tell them: a
// light beyond one face's plane sees 4 silhouette edges, beyond two or three 6. Either volume
// sends two triangles an edge and 12 caps for zFail (the robust one casts the classic volume of
// a closed part); one-sided stencil draws it all twice.
TEST_F(ModelSceneTest, TheBenchCountsTheModelsVolumeAsDrawn) {
    LoadFixture(fixtures[0]);
    ASSERT_TRUE(modelClosed);
    const float half = torusShapes[0].BoundingRadius() / std::sqrt(3.0f), otherHalf = torusShapes[1].BoundingRadius() / std::sqrt(3.0f);
    int litFacesSeen[4] = {};
    for (const PLACEMENT& p : scenePlacements)
        for (const char* name : {"cpu-zpass-one-classic", "cpu-zfail-two-robust", "cpu-zpass-two-robust",
                                 "cpu-zfail-one-mod", "cpu-zpass-one"}) {
            SCOPED_TRACE(std::string(p.name) + ", " + name);
            COMMAND_LINE options;
            options.placement = ScenePlacementOf(p);
            TECHNIQUE technique;
            ASSERT_TRUE(ParseTechniqueName(name, &technique));
            const VOLUME_WORK work = CountVolumeWork(options, technique);

            PLANE_EQ nearPlaneVolume[6];
            BuildNearPlaneVolume(nearPlaneVolume);
            long edges = 0, triangles = 0;
            for (int n = 0; n < 4; ++n) {
                const VEC3 l = sceneObjects[n].objectSpaceLight;
                const float h = MeshIndexOf(n) == 0 ? half : otherHalf;
                const int litFaces = (std::fabs(l.x) > h) + (std::fabs(l.y) > h) + (std::fabs(l.z) > h);
                ASSERT_GE(litFaces, 1);
                ++litFacesSeen[litFaces];
                const long e = litFaces == 1 ? 4 : 6;
                const bool zFail = CountsWithZFail(nearPlaneVolume, n);
                edges += e;
                triangles += (2 * e + (zFail ? 12 : 0)) * (technique.twoSided ? 1 : 2);
            }
            EXPECT_EQ(work.edges, edges);
            EXPECT_EQ(work.triangles, triangles);
        }
    // The placements put the light beyond one face and beyond more.
    EXPECT_GT(litFacesSeen[1], 0);
    EXPECT_GT(litFacesSeen[2] + litFacesSeen[3], 0);
}

// Four copies of a stack of 260 squares, close to the light: where a ray from the eye crosses
// one stack's shadow whole before it reaches another's, one-sided zFail counts more than 255 up
// in its first draw and most of them down in its second. Stopped at 255, the count ended at 0
// in shadow (63 of the sampled pixels).
TEST_F(ModelSceneTest, AStackDeeperThanTheStencilCountsIsShadowedOneSidedToo) {
    const FIXTURE stack = {"a stack of 260 squares",
                           [](std::vector<VEC3>& c) {
                               for (int k = 0; k < 260; ++k) {
                                   const float z = -1 + 2.0f * static_cast<float>(k) / 259;
                                   c.insert(c.end(), {VEC3(-1, -1, z), VEC3(1, -1, z), VEC3(1, 1, z), VEC3(-1, -1, z),
                                                      VEC3(1, 1, z), VEC3(-1, 1, z)});
                               }
                           },
                           {}};
    LoadFixture(stack);
    Place(scenePlacements[3]);
    useTwoSidedStencil = false;
    useZFail = true;
    int checked = 0, shadowed = 0;
    EXPECT_EQ(Disagreeing(&checked, &shadowed), 0);
    EXPECT_GT(shadowed, 100);
}

// The pixels of a colour in the rows of the overlay's line at baseline 148.
std::vector<bool> PixelsOfColour(unsigned char r, unsigned char g, unsigned char b) {
    const int rows = 30;
    std::vector<unsigned char> pixels(windowWidth * rows * 4);
    glReadPixels(0, windowHeight - 160, windowWidth, rows, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    std::vector<bool> found(windowWidth * rows);
    for (size_t i = 0; i < found.size(); ++i)
        found[i] = pixels[4 * i] == r && pixels[4 * i + 1] == g && pixels[4 * i + 2] == b;
    return found;
}

// R switches an open model between the two volumes, and a line of the overlay names the one in
// use; with no model loaded, or on a closed one, R changes no pixel.
TEST_F(ModelSceneTest, RSwitchesTheVolumeAndTheOverlayNamesIt) {
    const char* const lines[2] = {
        "Classic shadow volume: open edges leak (R: robust)",
        "Robust shadow volume: any mesh exact (R: classic)"};
    auto frame = [] {
        std::vector<unsigned char> pixels(windowWidth * windowHeight * 4);
        DrawFrame();
        glReadPixels(0, 0, windowWidth, windowHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    };
    auto pressR = [] {
        appWindow.keys[unsigned('R')] = true;
        AdvanceScene();
    };
    Place(scenePlacements[1]);
    const std::vector<unsigned char> tori = frame();
    pressR();
    EXPECT_TRUE(frame() == tori) << "R without a model";
    useRobustVolume = true;

    LoadFixture(fixtures[1]);
    std::vector<bool> alone[2], drawn[2];
    std::vector<unsigned char> pictures[2];
    for (int robust : {1, 0}) {
        ClearBuffers();
        appWindow.BeginOverlay();
        glColor4f(1, 0.6f, 0, 1);
        appWindow.PrintAt(0, 148, "%s", lines[robust]);
        appWindow.EndOverlay();
        alone[robust] = PixelsOfColour(255, 153, 0);
        pictures[robust] = frame();
        drawn[robust] = PixelsOfColour(255, 153, 0);
        EXPECT_EQ(useRobustVolume, robust == 1);
        pressR();
        EXPECT_FALSE(appWindow.keys[unsigned('R')]) << "one switch per key-down";
    }
    EXPECT_GT(std::count(alone[0].begin(), alone[0].end(), true), 300);
    EXPECT_TRUE(alone[0] != alone[1]);
    EXPECT_TRUE(drawn[0] == alone[0]) << "classic";
    EXPECT_TRUE(drawn[1] == alone[1]) << "robust";
    EXPECT_FALSE(pictures[0] == pictures[1]);

    LoadFixture(fixtures[0]);
    const std::vector<unsigned char> closed = frame();
    pressR();
    EXPECT_TRUE(frame() == closed) << "R on a closed model";
}

// The silhouettes view draws a model's open edges and its edges of three triangles in colours
// of their own, and only where the model has them.
TEST_F(ModelSceneTest, TheSilhouettesViewShowsTheEdgesThatBreakTheClassicVolume) {
    debugView = DEBUG_VIEW_SILHOUETTES;
    Place(scenePlacements[0]);
    auto count = [](const COLOR4& colour) {
        std::vector<unsigned char> pixels(windowWidth * windowHeight * 4);
        DrawFrame();
        glReadPixels(0, 0, windowWidth, windowHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        int found = 0;
        for (size_t i = 0; i < pixels.size(); i += 4)
            found += pixels[i] == static_cast<unsigned char>(colour.r * 255 + 0.5f) &&
                     pixels[i + 1] == static_cast<unsigned char>(colour.g * 255 + 0.5f) &&
                     pixels[i + 2] == static_cast<unsigned char>(colour.b * 255 + 0.5f);
        return found;
    };
    const struct {
        int fixture;
        bool open, manyFaces;
    } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}};
    for (const auto& c : cases) {
        LoadFixture(fixtures[c.fixture]);
        const int open = count(openEdgeColor), many = count(manyFacesEdgeColor);
        EXPECT_EQ(open > 20, c.open) << fixtures[c.fixture].name << ": " << open;
        EXPECT_EQ(open == 0, !c.open) << fixtures[c.fixture].name << ": " << open;
        EXPECT_EQ(many > 20, c.manyFaces) << fixtures[c.fixture].name << ": " << many;
    }
}

}  // namespace
