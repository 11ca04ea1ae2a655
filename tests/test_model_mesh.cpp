// A model's edges counted by kind, and the stencil count of its volumes in the frame against
// the reference's rays to the light.
#include "app/demo.h"
#include "app/globals.h"
#include "app/model_file.h"
#include "glservices/extensions.h"
#include "shadow/caster.h"
#include "shadow/fixed_function_renderer.h"
#include "shadow/frame.h"
#include "shadow/near_plane_volume.h"
#include "shadow/weld_by_position.h"
#include "tests/test_support.h"
#include "tools/shadow_reference.h"
#include "tools/volume_work.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <utility>

#include <unistd.h>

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

// The corners welded into a caster, its sphere the one about the origin that holds them.
CASTER BuildCaster(const std::vector<VEC3>& corners) {
    float radius = 0;
    for (const VEC3& c : corners) radius = std::max(radius, std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z));
    CASTER caster;
    EXPECT_TRUE(caster.Build(WeldByPosition(corners), radius));
    return caster;
}

CASTER BuildFixture(const FIXTURE& fixture) {
    std::vector<VEC3> corners;
    fixture.make(corners);
    return BuildCaster(corners);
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
        const CASTER mesh = BuildFixture(fixtures[i]);
        const CASTER_MESH caster = mesh.Description();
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
    CASTER mesh;
    EXPECT_FALSE(mesh.Build(WeldByPosition(corners), 2));
    EXPECT_FALSE(mesh.IsComplete());
    corners.insert(corners.end(), {VEC3(0, 0, 0), VEC3(1, 0, 0), VEC3(0, 1, 0)});
    ASSERT_TRUE(mesh.Build(WeldByPosition(corners), 2));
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
std::vector<std::vector<float>> Polygons(const CASTER& mesh, unsigned int first, unsigned int end, unsigned int corners) {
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

std::vector<std::vector<float>> SideQuads(const CASTER& mesh) { return Polygons(mesh, 0, mesh.volumeSideIndices, 4); }

// The caps a volume draws in zPass, or in zFail.
std::vector<std::vector<float>> Caps(const CASTER& mesh, bool zFail) {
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
    const CASTER closedMesh = BuildCaster(closed), insideOutMesh = BuildCaster(insideOut), openMesh = BuildCaster(open),
                 bothMesh = BuildCaster(both);
    const VEC3 eye(0.5f, 0.8f, 8);
    // Inside out, the cube is turned the right way out as it is built: its planes face out again.
    EXPECT_EQ(insideOutMesh.partsTurned, 1u);
    EXPECT_EQ(closedMesh.partsTurned, 0u);
    for (size_t f = 0; f < insideOutMesh.facePlanes.size(); ++f)
        EXPECT_EQ(insideOutMesh.facePlanes[f].SideOfPoint(VEC3(0, 0, 0)), SIDE_BACK) << f;
    for (const VEC3& light : {VEC3(0.4f, 6, -1.5f), VEC3(5, 0.5f, 0.3f), VEC3(-3, 4, 5)}) {
        CASTER robust = closedMesh, classic = closedMesh;
        robust.ComputeRobustVolume(light, eye);
        classic.ComputeClassicVolume(light);
        EXPECT_FALSE(SideQuads(classic).empty());
        EXPECT_EQ(SideQuads(robust), SideQuads(classic));
        EXPECT_EQ(Caps(robust, true), Caps(classic, true));
        EXPECT_TRUE(Caps(robust, false).empty());

        // Turned, it casts the closed cube's classic volume: the same sides, and caps alike.
        CASTER turned = insideOutMesh;
        turned.ComputeRobustVolume(light, eye);
        EXPECT_EQ(SideQuads(turned), SideQuads(classic));
        EXPECT_TRUE(Caps(turned, false).empty());
        EXPECT_EQ(Caps(turned, true).size(), Caps(classic, true).size());

        CASTER mixed = bothMesh, openAlone = openMesh;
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
    CASTER mesh;
    ASSERT_TRUE(mesh.Build(WeldByPosition({a, b, c, a, b, d}), 1));
    ASSERT_EQ(mesh.CountEdges().oneWay, 1u);
    mesh.ComputeClassicVolume(VEC3(0.2f, 0.2f, 5));
    ASSERT_TRUE(mesh.faceLit[0] && mesh.faceLit[1]);
    // a to b twice, and the four open edges once each.
    EXPECT_EQ(SideQuads(mesh).size(), 6u);
}

struct COUNTING {
    bool zFail, twoSided;
};

const COUNTING countings[] = {{false, false}, {false, true}, {true, false}, {true, true}};

// The scene with a model in the tori's place: the frame's own passes, checked against the
// reference's rays through the model's triangles as each object places them.
class ModelSceneTest : public DemoTest {
protected:
    void SetUp() override {
        started = technique;
        DemoTest::SetUp();
    }
    void TearDown() override {
        scene.modelInPlace = false;
        technique = started;
        commandLine.meshFile.clear();
        modelLoaderPath.clear();
        DemoTest::TearDown();
    }

    void LoadFixture(const FIXTURE& fixture) {
        std::vector<VEC3> corners;
        fixture.make(corners);
        const MODEL_TRIANGLES triangles = WeldByPosition(corners);
        for (int m = 0; m < 2; ++m) {
            MODEL_TRIANGLES fitted = triangles;
            FitInSphere(fitted, torusShapes[m].BoundingRadius());
            ASSERT_TRUE(casters[m].Build(fitted, torusShapes[m].BoundingRadius()));
        }
        scene.modelInPlace = true;
        // As start-up leaves a model: the vertex program and the geometry shader offered on a
        // closed one alone, the hybrid extrusion on any, and every mesh handed to the driver.
        if (!casters[0].closed) vertexProgramAvailable = geometryShaderAvailable = false;
        BuildExtrudedMeshes();
        casters[0].StoreInBuffers("caster 0");
        casters[1].StoreInBuffers("caster 1");
    }

    // Per pixel of the placed scene: 1 where the rays shadow the room, 0 where they light it,
    // -1 where nothing is compared.
    static std::vector<int> ShadowsOnTheRoom() {
        SetUpCameraView(scene);
        std::vector<int> shadows(size_t(windowWidth) * windowHeight, 0);
        AddReferenceShadows(CastReference(ReferenceSceneOf(scene)), COMPARE_ROOM, shadows);
        return shadows;
    }

    // Per pixel of the placed scene: the number of triangles between the room's point and the
    // light; -1 where nothing is compared. The fixtures are flat quads, two triangles each, which
    // a segment crosses once at most: each quad of each object is cast alone. Where a segment
    // crosses a quad's diagonal that counts one, as the robust volume counts it: the two
    // triangles' sides along it cancel.
    static std::vector<int> TrianglesBetweenTheRoomAndTheLight() {
        SetUpCameraView(scene);
        const REFERENCE_SCENE whole = ReferenceSceneOf(scene);
        std::vector<int> counts(size_t(windowWidth) * windowHeight, 0);
        // The room as the whole scene lets the eye see it.
        AddReferenceShadows(CastReference(whole), COMPARE_ROOM, counts);
        for (int& count : counts) count = std::min(count, 0);
        for (const REFERENCE_TORUS& object : whole.tori)
            for (size_t i = 0; i < object.caster->indices.size(); i += 6) {
                const CASTER& caster = *object.caster;
                MODEL_TRIANGLES quad;
                for (size_t k = i; k < i + 6; ++k) quad.positions.push_back(caster.positions[caster.indices[k]]);
                quad.indices = {0, 1, 2, 3, 4, 5};
                CASTER alone;
                EXPECT_TRUE(alone.Build(quad, caster.boundingRadius));
                REFERENCE_SCENE one = whole;
                one.tori = {object};
                one.tori[0].caster = &alone;
                AddReferenceShadows(CastReference(one), COMPARE_ROOM, counts);
            }
        return counts;
    }

    // Counts the frame so from now on; the case's name, for the failures' trace.
    static std::string CountWith(const COUNTING& counting) {
        technique.zFail = counting.zFail;
        technique.twoSided = counting.twoSided;
        return std::string(counting.zFail ? "zFail" : "zPass") + (counting.twoSided ? " two-sided" : " one-sided");
    }

    struct TALLY {
        int checked = 0, shadowed = 0;  // of the pixels expected: all, and those with a count above 0
        int wrong = 0;                  // those whose stencil count differs
    };

    // The frame's ambient and stencil passes, then the stencil buffer against the counts
    // expected, where they are not -1: each count itself, or with shadowOnly whether it is 0.
    static TALLY CountFrame(const std::vector<int>& expected, bool shadowOnly) {
        Render(PassBit(PASS_AMBIENT) | PassBit(PASS_STENCIL));
        const std::vector<unsigned char> stencil = ReadStencil();
        TALLY tally;
        for (size_t i = 0; i < expected.size(); ++i) {
            if (expected[i] < 0) continue;
            ++tally.checked;
            tally.shadowed += expected[i] > 0;
            tally.wrong += shadowOnly ? (stencil[i] != 0) != (expected[i] > 0) : stencil[i] != expected[i];
        }
        return tally;
    }

    // The stencil buffer after the frame's ambient and stencil passes.
    static std::vector<unsigned char> Counts() {
        Render(PassBit(PASS_AMBIENT) | PassBit(PASS_STENCIL));
        return ReadStencil();
    }

    static void Render(FRAME_PASSES passes) {
        FRAME_HOOKS hooks;
        hooks.passes = passes;
        RenderFrame(scene, technique, hooks);
    }

    TECHNIQUE started;
};

const PLACEMENT scenePlacements[] = {
    {"start", 0, 0, 0, 12, 0},
    {"light high", 5200, -50, 35, 10, 4.5f},
    {"looking down on a low light", 9100, 120, 80, 6, -3},
    {"close to the light", 0, 0, 35, 3, 4.0f},
};

// The robust volume counts at every point of the room the triangles of the four objects between
// it and the light (a closed part's classic volume counts them half), every way of counting,
// drawn by the CPU path or the hybrid one. The rays see both sides of the shadows, and more than
// one triangle deep.
TEST_F(ModelSceneTest, TheRobustCountIsTheTrianglesBetweenThePointAndTheLight) {
    technique.volume = MODEL_VOLUME_ROBUST;
    Place(scenePlacements[3]);
    ASSERT_TRUE(hybridAvailable);
    for (const FIXTURE& fixture : fixtures) {
        SCOPED_TRACE(fixture.name);
        LoadFixture(fixture);
        std::vector<int> expected = TrianglesBetweenTheRoomAndTheLight();
        const long lit = std::count(expected.begin(), expected.end(), 0);
        const long shadowed = std::count_if(expected.begin(), expected.end(), [](int count) { return count > 0; });
        ASSERT_GT(lit, 100000);
        ASSERT_GT(shadowed, 3000);
        ASSERT_GE(*std::max_element(expected.begin(), expected.end()), 2);
        if (casters[0].closed)
            for (int& count : expected) count = count < 0 ? count : count / 2;
        for (EXTRUSION extrusion : {EXTRUSION_CPU, EXTRUSION_HYBRID})
            for (const COUNTING& counting : countings) {
                SCOPED_TRACE(CountWith(counting) + ", " + ExtrusionName(extrusion));
                technique.extrusion = extrusion;
                EXPECT_EQ(CountFrame(expected, false).wrong, 0);
            }
    }
}

// The robust volume in the frame, counted every way, shadows what the triangles hide from the
// light; the classic volume on the same open model does not.
TEST_F(ModelSceneTest, AnOpenModelsShadowsAreWhereItsTrianglesHideTheLight) {
    LoadFixture(fixtures[1]);
    ASSERT_FALSE(casters[0].closed);
    int classicWrong = 0, totalShadowed = 0;
    for (const PLACEMENT& p : scenePlacements) {
        Place(p);
        const std::vector<int> rays = ShadowsOnTheRoom();
        for (const COUNTING& counting : countings) {
            SCOPED_TRACE(std::string(p.name) + ", " + CountWith(counting));
            const TALLY robust = CountFrame(rays, true);
            EXPECT_EQ(robust.wrong, 0);
            EXPECT_GT(robust.checked - robust.shadowed, 100000);
            totalShadowed += robust.shadowed;
            technique.volume = MODEL_VOLUME_CLASSIC;
            classicWrong += CountFrame(rays, true).wrong;
            technique.volume = MODEL_VOLUME_CHOSEN;
        }
    }
    std::printf("shadowed %d, classic volume wrong at %d\n", totalShadowed, classicWrong);
    EXPECT_GT(totalShadowed, 20000);
    EXPECT_GT(classicWrong, 10000);
    EXPECT_EQ(GLErrorsLogged(), std::vector<std::string>{});
}

// A closed model is extruded by the vertex program and the geometry shader too. The vertex
// program counts the CPU's stencil pixel for pixel, every way of counting: its near cap lies on
// the very depth the ambient pass wrote. The geometry shader's sides are set up with depths of
// their own and may count a pixel of the caster's own unlit side differently, where the lit
// pass adds nothing: its picture is the CPU's. The hybrid extrusion draws the CPU's volume: the
// same counts and picture. Each shadows where a ray to the light meets a triangle.
TEST_F(ModelSceneTest, AClosedModelsVolumeIsTheCpusOnEveryExtrusion) {
    LoadFixture(fixtures[0]);
    ASSERT_TRUE(casters[0].closed);
    ASSERT_TRUE(vertexProgramAvailable);
    ASSERT_TRUE(geometryShaderAvailable);
    auto differing = [](const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
        size_t count = 0;
        for (size_t i = 0; i < a.size(); ++i) count += a[i] != b[i];
        return count;
    };
    int totalShadowed = 0;
    for (const PLACEMENT& p : scenePlacements) {
        Place(p);
        const std::vector<int> rays = ShadowsOnTheRoom();
        for (const COUNTING& counting : countings) {
            SCOPED_TRACE(std::string(p.name) + ", " + CountWith(counting));
            std::vector<unsigned char> cpuStencil, cpuPicture;
            for (EXTRUSION extrusion : extrusions) {
                SCOPED_TRACE(ExtrusionName(extrusion));
                technique.extrusion = extrusion;
                const TALLY tally = CountFrame(rays, true);
                EXPECT_EQ(tally.wrong, 0);
                const std::vector<unsigned char> stencil = ReadStencil();
                Render(additivePasses);
                const std::vector<unsigned char> picture = ReadColour();
                if (extrusion == EXTRUSION_CPU) {
                    totalShadowed += tally.shadowed;
                    cpuStencil = stencil;
                    cpuPicture = picture;
                } else {
                    if (extrusion != EXTRUSION_GEOMETRY_SHADER) {
                        EXPECT_EQ(differing(stencil, cpuStencil), 0u);
                    }
                    if (extrusion != EXTRUSION_VERTEX_PROGRAM) {
                        EXPECT_EQ(differing(picture, cpuPicture), 0u);
                    }
                }
            }
        }
    }
    EXPECT_GT(totalShadowed, 20000);
    EXPECT_EQ(GLErrorsLogged(), std::vector<std::string>{});
}

// The benchmark's counts of a model's volume, on a closed cube whose lit faces tell them: a
// light beyond one face's plane sees 4 silhouette edges, beyond two or three 6. Either volume
// sends two triangles an edge and 12 caps for zFail (the robust one casts the classic volume of
// a closed part); one-sided stencil draws each polygon three times (shadow_volume.cpp).
TEST_F(ModelSceneTest, TheBenchCountsTheModelsVolumeAsDrawn) {
    LoadFixture(fixtures[0]);
    ASSERT_TRUE(casters[0].closed);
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
            BuildNearPlaneVolume(scene, nearPlaneVolume);
            long edges = 0, triangles = 0;
            for (int n = 0; n < 4; ++n) {
                const VEC3 l = scene.objects[n].objectSpaceLights[0];
                const float h = MeshIndexOf(n) == 0 ? half : otherHalf;
                const int litFaces = (std::fabs(l.x) > h) + (std::fabs(l.y) > h) + (std::fabs(l.z) > h);
                ASSERT_GE(litFaces, 1);
                ++litFacesSeen[litFaces];
                const long e = litFaces == 1 ? 4 : 6;
                const bool zFail = CountsWithZFail(technique, nearPlaneVolume, scene.objects[n]);
                edges += e;
                triangles += (2 * e + (zFail ? 12 : 0)) * (technique.twoSided ? 1 : 3);
            }
            EXPECT_EQ(work.edges, edges);
            EXPECT_EQ(work.triangles, triangles);
        }
    // The placements put the light beyond one face and beyond more.
    EXPECT_GT(litFacesSeen[1], 0);
    EXPECT_GT(litFacesSeen[2] + litFacesSeen[3], 0);
}

// Four copies of a stack of 255 squares, the deepest an 8-bit count holds (a count of 256 reads
// 0, however it is counted), close to the light: where a ray from the eye crosses one stack's
// shadow whole before it reaches another's, one-sided zFail counts more than 255 up in its first
// draw and most of them down in its second. The wrapping operations keep the count; stopped at
// 255, as a driver without them stops it, it ends at 0 in shadow.
TEST_F(ModelSceneTest, AStackDeeperThanTheStencilCountsIsShadowedOneSidedToo) {
    const FIXTURE stack = {"a stack of 255 squares",
                           [](std::vector<VEC3>& c) {
                               for (int k = 0; k < 255; ++k) {
                                   const float z = -1 + 2.0f * static_cast<float>(k) / 254;
                                   c.insert(c.end(), {VEC3(-1, -1, z), VEC3(1, -1, z), VEC3(1, 1, z), VEC3(-1, -1, z),
                                                      VEC3(1, 1, z), VEC3(-1, 1, z)});
                               }
                           },
                           {}};
    LoadFixture(stack);
    Place(scenePlacements[3]);
    technique.twoSided = false;
    technique.zFail = true;
    const std::vector<int> rays = ShadowsOnTheRoom();
    ASSERT_TRUE(hasExtStencilWrap);
    const TALLY wrapped = CountFrame(rays, true);
    EXPECT_EQ(wrapped.wrong, 0);
    EXPECT_GT(wrapped.shadowed, 20000);
    hasExtStencilWrap = false;
    const TALLY stopped = CountFrame(rays, true);
    hasExtStencilWrap = true;
    EXPECT_GT(stopped.wrong, 5000);
}

// One-sided stencil counts each polygon of a model's volume as two-sided stencil does, by the
// side the rasterizer finds it facing, even a sliver seen edge-on that it finds facing the other
// way once it has rounded its corners: the counts are equal at every pixel. At each of these
// placements the two once parted at a pixel or more (README, "Your own models").
TEST_F(ModelSceneTest, OneAndTwoSidedStencilCountAModelAlike) {
    const struct {
        const char* file;
        PLACEMENT at;
    } cases[] = {
        {"OBJ/WusonOBJ.obj", {"the tour's default", 3000, 0, 0, 12, 0}},
        {"OBJ/WusonOBJ.obj", {"placement 10", 39057, 39.3, 7.3, 17.10f, -0.27f}},
        {"OBJ/regr01.obj", {"placement 8", 20482, 20.9, 84.8, 22.48f, 3.44f}},
        {"OBJ/regr01.obj", {"placement 28", 16707, -178.7, -84.1, 15.28f, -4.24f}},
        {"BLEND/Suzanne_248.blend", {"placement 1", 31101, 10.5, -26.7, 11.40f, -2.08f}},
        {"BLEND/Suzanne_248.blend", {"placement 9", 36382, 113.7, -17.7, 12.21f, -2.96f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ", " + c.at.name);
        if (!LoadTestModel(c.file)) GTEST_SKIP() << "no test models in " TEST_MODELS_DIR " (Debian's assimp-testmodels)";
        Place(c.at);
        for (int run = 0; run < 4; ++run) {
            // The CPU's volume and the hybrid extrusion of it, each in zPass and in zFail.
            const bool zFail = run % 2 == 1;
            technique.extrusion = run < 2 ? EXTRUSION_CPU : EXTRUSION_HYBRID;
            SCOPED_TRACE(std::string(run < 2 ? "cpu, " : "hybrid, ") + (zFail ? "zFail" : "zPass"));
            technique.zFail = zFail;
            technique.twoSided = false;
            const std::vector<unsigned char> one = Counts();
            technique.twoSided = true;
            const std::vector<unsigned char> two = Counts();
            size_t differing = 0, shadowed = 0;
            for (size_t i = 0; i < one.size(); ++i) {
                differing += one[i] != two[i];
                shadowed += two[i] != 0;
            }
            EXPECT_EQ(differing, 0u);
            EXPECT_GT(shadowed, 5000u);
        }
    }
    EXPECT_EQ(GLErrorsLogged(), std::vector<std::string>{});
}

// R switches an open model between the two volumes, and a line of the overlay names the one in
// use; with no model loaded, or on a closed one, R changes no pixel.
TEST_F(ModelSceneTest, RSwitchesTheVolumeAndTheOverlayNamesIt) {
    const char* const lines[2] = {
        "Classic shadow volume: open edges leak (R: robust)",
        "Robust shadow volume: any mesh exact (R: classic)"};
    const int baseline = 148;
    const unsigned char orange[3] = {255, 153, 0};
    auto frame = [] {
        DrawFrame(scene, technique);
        return ReadColour();
    };
    auto pressR = [] {
        appWindow.keys[unsigned('R')] = true;
        AdvanceScene();
    };
    Place(scenePlacements[1]);
    const std::vector<unsigned char> tori = frame();
    pressR();
    // On the tori R switches nothing; only the overlay's foot says so.
    const size_t foot = size_t(windowWidth) * 30 * 4;
    const std::vector<unsigned char> pressed = frame();
    EXPECT_TRUE(std::equal(tori.begin() + foot, tori.end(), pressed.begin() + foot)) << "R without a model";
    EXPECT_NE(scene.notice, nullptr);
    technique.volume = MODEL_VOLUME_CHOSEN;

    LoadFixture(fixtures[1]);
    std::vector<bool> alone[2], drawn[2];
    std::vector<unsigned char> pictures[2];
    for (int robust : {1, 0}) {
        PrintOverlayLineAlone(lines[robust], baseline, orange);
        alone[robust] = OverlayLinePixels(baseline, orange);
        pictures[robust] = frame();
        drawn[robust] = OverlayLinePixels(baseline, orange);
        EXPECT_EQ(casters[0].UsesRobustVolume(technique), robust == 1);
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
    technique.view = DEBUG_VIEW_SILHOUETTES;
    Place(scenePlacements[0]);
    auto count = [](const COLOR4& colour) {
        DrawFrame(scene, technique);
        const std::vector<unsigned char> pixels = ReadColour();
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
