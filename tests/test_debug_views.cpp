#include "tests/test_support.h"

#include "app/globals.h"
#include "shadow/debug_views.h"
#include "shadow/fixed_function_renderer.h"
#include "shadow/frame.h"
#include "shadow/shadow_volume.h"
#include "shadow/near_plane_volume.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace {

const int width = windowWidth, height = windowHeight;
const int belowOverlay = height - 120;  // rows from the bottom that no overlay line reaches

// The camera in the shadow of the red torus in front of it: its near plane lies in that
// torus's volume.
const PLACEMENT insideAVolume = {"camera inside a volume", 6000, 180, 0, 5, 1.5f};
const PLACEMENT outside = {"light high", 5200, -50, 35, 10, 2};
// Every torus whole in the picture.
const PLACEMENT wholeScene = {"far outside the room", 2000, 30, 20, 25, 0.5f};
const PLACEMENT lightHighFromAfar = {"light high, from afar", 5200, -50, 35, 25, 2};

std::vector<unsigned char> DrawFrameWith(DEBUG_VIEW view) {
    technique.view = view;
    DrawFrame(scene, technique);  // offscreen the frame is single-buffered: still there after the swap
    return ReadColour();
}

// Whether the pixel is the light's sphere, which is drawn over every view.
bool IsLightSphere(const unsigned char* p) { return p[0] == 170 && p[1] == 170 && p[2] == 170; }

// Whether v is the blend of the colour c (0 to 1) over f, any number of times: v lies on the
// segment from f to c, within the rounding of a few 8-bit blends.
bool BlendedTowards(const unsigned char* v, const unsigned char* f, const COLOR4& colour) {
    const double c[3] = {colour.r * 255, colour.g * 255, colour.b * 255};
    double along = 0, length = 0;
    for (int i = 0; i < 3; ++i) {
        along += (v[i] - c[i]) * (f[i] - c[i]);
        length += (f[i] - c[i]) * (f[i] - c[i]);
    }
    const double t = length > 0 ? std::clamp(along / length, 0.0, 0.97) : 0;
    for (int i = 0; i < 3; ++i)
        if (std::fabs(c[i] + t * (f[i] - c[i]) - v[i]) > 3) return false;
    return true;
}

// Whether v is the colour blended over f the given number of times, within the rounding of
// that many 8-bit blends.
bool BlendedTimes(const unsigned char* v, const unsigned char* f, const COLOR4& colour, int times) {
    for (int k = 0; k < 3; ++k) {
        double expected = f[k];
        for (int n = 0; n < times; ++n) expected = colour.a * (&colour.r)[k] * 255 + (1 - colour.a) * expected;
        if (std::fabs(v[k] - expected) > std::max(1, times)) return false;
    }
    return true;
}

}  // namespace

using DebugViewTest = DemoTest;

// The count view colours exactly the pixels the frame shows in shadow (stencil not 0), each
// with the ramp's colour for its count blended half over the frame, and leaves the rest as
// they are. Counts of 2 and 3 come where volumes overlap; zPass everywhere with the camera in
// a volume wraps the two-sided count below 0, to 255, which shows as 3 or more.
TEST_F(DebugViewTest, TheCountViewColoursEachShadowedPixelByItsCount) {
    const struct {
        PLACEMENT placement;
        bool twoSided, unsafe;
        int two, threeOrMore;  // at least this many pixels with those counts
    } cases[] = {
        {outside, false, false, 1000, 0},
        {outside, true, false, 1000, 0},
        {insideAVolume, false, false, 100, 0},
        {insideAVolume, true, true, 0, 10000},
    };
    for (const auto& c : cases) {
        const PLACEMENT& p = c.placement;
        SCOPED_TRACE(std::string(p.name) + (c.twoSided ? ", two-sided" : ", one-sided") + (c.unsafe ? ", Z" : ""));
        Place(p);
        technique.twoSided = c.twoSided;
        technique.zPassEverywhere = c.unsafe;
        const std::vector<unsigned char> frame = DrawFrameWith(DEBUG_VIEW_OFF);
        const std::vector<unsigned char> counts = DrawFrameWith(DEBUG_VIEW_COUNTS);
        const std::vector<unsigned char> stencil = ReadStencil();
        int perCount[4] = {}, changed = 0, wrong = 0;
        for (int i = 0; i < width * belowOverlay; ++i) {
            const unsigned char* f = &frame[4 * i];
            const unsigned char* v = &counts[4 * i];
            if (IsLightSphere(f)) continue;
            const int count = std::min<int>(stencil[i], 3);
            perCount[count]++;
            changed += v[0] != f[0] || v[1] != f[1] || v[2] != f[2];
            if (count == 0) {
                wrong += v[0] != f[0] || v[1] != f[1] || v[2] != f[2];
                continue;
            }
            wrong += !BlendedTimes(v, f, countColors[count - 1], 1);  // the ramp's colours are half opaque
        }
        std::printf("counts 0: %d, 1: %d, 2: %d, 3+: %d; changed %d\n", perCount[0], perCount[1], perCount[2],
                    perCount[3], changed);
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(changed, perCount[1] + perCount[2] + perCount[3]);
        EXPECT_GT(perCount[1], 5000);
        EXPECT_GE(perCount[2], c.two);
        EXPECT_GE(perCount[3], c.threeOrMore);
    }
}

// With several lights the counts view shows the count of the light chosen (light 1 unless
// Shift and a digit chose another), each light's own count as a one-light frame of it counts.
TEST_F(DebugViewTest, TheCountViewShowsTheChosenLightsCount) {
    Place(outside);
    scene.lightCount = 3;
    AdvanceScene();
    FRAME_HOOKS hooks;  // the lights' spheres, drawn over every view, left out
    hooks.passes = FramePasses(technique) & ~PassBit(PASS_LIGHT_SPHERE);
    technique.view = DEBUG_VIEW_OFF;
    RenderFrame(scene, technique, hooks);
    const std::vector<unsigned char> frame = ReadColour();
    std::vector<unsigned char> previous;
    for (int light = 0; light < 3; ++light) {
        SCOPED_TRACE(light);
        technique.countsLight = light;
        technique.view = DEBUG_VIEW_COUNTS;
        FRAME_HOOKS counting;
        counting.passes = PassBit(PASS_AMBIENT) | PassBit(PASS_STENCIL);
        RenderFrame(OneLightOf(scene, light), technique, counting);
        const std::vector<unsigned char> own = ReadStencil();
        hooks.passes = FramePasses(technique) & ~PassBit(PASS_LIGHT_SPHERE);
        RenderFrame(scene, technique, hooks);
        const std::vector<unsigned char> counts = ReadColour();
        EXPECT_TRUE(ReadStencil() == own) << "the stencil holds the light's own count";
        int shadowed = 0, wrong = 0;
        for (int i = 0; i < width * (height - 180); ++i) {  // below the lights' line too
            const unsigned char *f = &frame[4 * i], *v = &counts[4 * i];
            const int count = std::min<int>(own[i], 3);
            shadowed += count > 0;
            wrong += count == 0 ? !std::equal(v, v + 3, f) : !BlendedTimes(v, f, countColors[count - 1], 1);
        }
        EXPECT_GT(shadowed, 2000);
        EXPECT_EQ(wrong, 0);
        EXPECT_FALSE(own == previous) << "another light, another count";
        previous = own;
    }
    technique.view = DEBUG_VIEW_OFF;
    technique.countsLight = 0;
}

// With G a torus far from the near plane is counted by zPass, and the one whose volume holds
// the camera by zFail: the volumes view shows the two in their own colours, on every path.
// With F every volume is zFail's colour.
TEST_F(DebugViewTest, TheVolumesViewShowsHowEachObjectWasCounted) {
    for (EXTRUSION extrusion : extrusions) {
        for (bool zFailEverywhere : {false, true}) {
            SCOPED_TRACE(std::string(ExtrusionName(extrusion)) + (zFailEverywhere ? ", F" : ", G"));
            Place(insideAVolume);
            UseExtrusion(extrusion);
            technique.zFail = zFailEverywhere;
            SetUpCameraView(scene);
            PLANE_EQ planes[6];
            BuildNearPlaneVolume(scene, planes);
            int zFailObjects = 0;
            for (int n = 0; n < 4; ++n) zFailObjects += CountsWithZFail(technique, planes, scene.objects[n]);
            EXPECT_EQ(zFailObjects, zFailEverywhere ? 4 : 1);

            const std::vector<unsigned char> frame = DrawFrameWith(DEBUG_VIEW_OFF);
            const std::vector<unsigned char> volumes = DrawFrameWith(DEBUG_VIEW_VOLUMES);
            int zPassColoured = 0, zFailColoured = 0, changed = 0;
            for (int i = 0; i < width * belowOverlay; ++i) {
                const unsigned char* f = &frame[4 * i];
                const unsigned char* v = &volumes[4 * i];
                if (v[0] == f[0] && v[1] == f[1] && v[2] == f[2]) continue;
                changed++;
                const bool towardsZPass = BlendedTowards(v, f, zPassVolumeColor);
                const bool towardsZFail = BlendedTowards(v, f, zFailVolumeColor);
                zPassColoured += towardsZPass && !towardsZFail;
                zFailColoured += towardsZFail && !towardsZPass;
            }
            std::printf("changed %d: zPass's colour %d, zFail's %d\n", changed, zPassColoured, zFailColoured);
            EXPECT_GT(zFailColoured, 5000);
            if (zFailEverywhere)
                EXPECT_LT(zPassColoured, zFailColoured / 100);
            else
                EXPECT_GT(zPassColoured, 5000);
            EXPECT_EQ(glGetError(), GL_NO_ERROR);
        }
    }
}

// The volumes view tints a pixel once per volume face in front of its surface, up to four:
// the faces are counted here on their own, depth-tested against the frame's surfaces, and each
// pixel must be the volume colour blended over the frame that many times. A face behind the
// surface, or a pixel tinted once whatever its number of faces, shows.
TEST_F(DebugViewTest, TheVolumesViewTintsEachPixelOncePerFaceInFrontOfItsSurface) {
    Place(outside);
    technique.zFail = true;  // every volume in zFail's colour, caps included
    const std::vector<unsigned char> frame = DrawFrameWith(DEBUG_VIEW_OFF);
    const std::vector<unsigned char> volumes = DrawFrameWith(DEBUG_VIEW_VOLUMES);
    // The depth buffer still holds the frame's surfaces.
    SetUpCameraView(scene);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glClear(GL_STENCIL_BUFFER_BIT);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 0, ~0u);
    glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    for (int n = 0; n < 4; ++n) {
        const SCENE_OBJECT& object = scene.objects[n];
        object.caster->PrepareVolume(technique, object.objectSpaceLights[0], EyeInObject(scene, object));
        glPushMatrix();
        SetUpObjectView(scene, object);
        object.caster->DrawVolume(technique, true);
        glPopMatrix();
    }
    glPopAttrib();
    const std::vector<unsigned char> faces = ReadStencil();

    int perLayers[5] = {}, wrong = 0;
    for (int i = 0; i < width * belowOverlay; ++i) {
        if (IsLightSphere(&frame[4 * i])) continue;
        const int layers = std::min<int>(faces[i], 4);
        perLayers[layers]++;
        wrong += !BlendedTimes(&volumes[4 * i], &frame[4 * i], zFailVolumeColor, layers);
    }
    std::printf("faces in front 0: %d, 1: %d, 2: %d, 3: %d, 4+: %d; wrong %d\n", perLayers[0], perLayers[1],
                perLayers[2], perLayers[3], perLayers[4], wrong);
    EXPECT_EQ(wrong, 0);
    for (int layers = 1; layers <= 4; ++layers) EXPECT_GT(perLayers[layers], 1000) << layers;
}

// The views and the Z mode leave nothing behind: with the view off again, the frame is the
// frame of a run that never had them, byte for byte.
TEST_F(DebugViewTest, WithTheViewsOffTheFrameIsUnchanged) {
    Place(outside);
    technique.zFail = false;
    UseExtrusion(EXTRUSION_CPU);
    const std::vector<unsigned char> before = DrawFrameWith(DEBUG_VIEW_OFF);
    for (EXTRUSION extrusion : extrusions) {
        UseExtrusion(extrusion);
        for (DEBUG_VIEW view : {DEBUG_VIEW_VOLUMES, DEBUG_VIEW_SILHOUETTES, DEBUG_VIEW_COUNTS}) {
            const std::vector<unsigned char> shown = DrawFrameWith(view);
            EXPECT_FALSE(shown == before) << view;
        }
        technique.zPassEverywhere = true;
        DrawFrameWith(DEBUG_VIEW_COUNTS);
        technique.zPassEverywhere = false;
    }
    UseExtrusion(EXTRUSION_CPU);
    EXPECT_TRUE(DrawFrameWith(DEBUG_VIEW_OFF) == before);
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

namespace {

// What the silhouettes view draws in feedback mode, which reports its lines in window
// coordinates; empty if the buffer overflowed.
std::vector<GLfloat> FeedbackOfTheSilhouettesView() {
    std::vector<GLfloat> feedback(200000);
    glFeedbackBuffer(static_cast<GLsizei>(feedback.size()), GL_3D, feedback.data());
    glRenderMode(GL_FEEDBACK);
    renderer->DrawDebugView(scene, technique);
    const GLint values = glRenderMode(GL_RENDER);
    feedback.resize(static_cast<size_t>(std::max(values, 0)));
    return feedback;
}

// The vertices of object n's mesh in window coordinates where the view draws them: 0.2% nearer
// the eye.
std::vector<VEC3> ProjectedVertices(int n) {
    GLdouble projection[16], model[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    const GLint viewport[4] = {0, 0, width, height};
    glPushMatrix();
    glLoadIdentity();
    glScalef(0.998f, 0.998f, 0.998f);
    glMultMatrixf(scene.camera.viewMatrix.entries);
    PlaceOnTheStack(scene.objects[n]);
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glPopMatrix();
    std::vector<VEC3> projected;
    for (const VEC3& q : casters[MeshIndexOf(n)].positions) {
        GLdouble x, y, z;
        gluProject(q.x, q.y, q.z, model, projection, viewport, &x, &y, &z);
        projected.push_back(VEC3(float(x), float(y), float(z)));
    }
    return projected;
}

// The vertex drawn at the window point w, or -1.
int VertexAt(const std::vector<VEC3>& projected, const GLfloat* w) {
    for (unsigned int v = 0; v < projected.size(); ++v) {
        const VEC3& q = projected[v];
        if (std::fabs(q.x - w[0]) < 0.01f && std::fabs(q.y - w[1]) < 0.01f && std::fabs(q.z - w[2]) < 1e-5f)
            return static_cast<int>(v);
    }
    return -1;
}

// The faces of the mesh with an edge from a to b by position, either way round, across seams too.
std::vector<unsigned int> FacesWithEdge(const CASTER& mesh, const VEC3& a, const VEC3& b) {
    auto same = [](const VEC3& u, const VEC3& w) {
        return std::fabs(u.x - w.x) < 1e-4f && std::fabs(u.y - w.y) < 1e-4f && std::fabs(u.z - w.z) < 1e-4f;
    };
    std::vector<unsigned int> faces;
    for (unsigned int k = 0; k < static_cast<unsigned int>(mesh.indices.size()); ++k) {
        const VEC3& c = mesh.positions[mesh.indices[k]];
        const VEC3& d = mesh.positions[mesh.indices[3 * (k / 3) + (k + 1) % 3]];
        if ((same(a, c) && same(b, d)) || (same(a, d) && same(b, c))) faces.push_back(k / 3);
    }
    return faces;
}

bool FaceLit(const CASTER& mesh, unsigned int face, const VEC3& light) {
    return mesh.facePlanes[face].SideOfPoint(light) == SIDE_FRONT;
}

// The silhouette edges there are: edges of a lit face whose other face is unlit.
int SilhouetteEdgesThereAre() {
    int edges = 0;
    for (int n = 0; n < 4; ++n) {
        const CASTER& mesh = casters[MeshIndexOf(n)];
        const VEC3& light = scene.objects[n].objectSpaceLights[0];
        for (unsigned int k = 0; k < static_cast<unsigned int>(mesh.indices.size()); ++k) {
            if (!FaceLit(mesh, k / 3, light)) continue;
            const VEC3& a = mesh.positions[mesh.indices[k]];
            const VEC3& b = mesh.positions[mesh.indices[3 * (k / 3) + (k + 1) % 3]];
            for (unsigned int f : FacesWithEdge(mesh, a, b))
                if (f != k / 3 && !FaceLit(mesh, f, light)) edges++;
        }
    }
    return edges;
}

struct LINES_DRAWN {
    int lines = 0;
    int notLines = 0;       // feedback tokens other than a line's, where the count stopped
    int unmatched = 0;      // lines whose ends are not two vertices of one torus
    int notSilhouette = 0;  // lines on an edge that is not between a lit face and an unlit one
    int twice = 0;          // lines on an edge drawn before
};

// The lines of the feedback matched to the tori's edges.
LINES_DRAWN MatchToTheEdges(const std::vector<GLfloat>& feedback) {
    std::vector<VEC3> projected[4];
    for (int n = 0; n < 4; ++n) projected[n] = ProjectedVertices(n);
    std::set<std::pair<int, std::pair<unsigned int, unsigned int>>> drawn;
    LINES_DRAWN tally;
    for (size_t i = 0; i < feedback.size(); i += 7) {
        if (feedback[i] != GL_LINE_TOKEN && feedback[i] != GL_LINE_RESET_TOKEN) {
            tally.notLines++;
            break;
        }
        const GLfloat* a = &feedback[i + 1];
        const GLfloat* b = &feedback[i + 4];
        tally.lines++;
        int object = -1, va = -1, vb = -1;
        for (int n = 0; n < 4 && object < 0; ++n) {
            va = VertexAt(projected[n], a);
            vb = VertexAt(projected[n], b);
            if (va >= 0 && vb >= 0) object = n;
        }
        if (object < 0) {
            tally.unmatched++;
            continue;
        }
        const CASTER& mesh = casters[MeshIndexOf(object)];
        const VEC3& light = scene.objects[object].objectSpaceLights[0];
        const std::vector<unsigned int> faces = FacesWithEdge(mesh, mesh.positions[va], mesh.positions[vb]);
        if (faces.size() != 2 || FaceLit(mesh, faces[0], light) == FaceLit(mesh, faces[1], light)) {
            tally.notSilhouette++;
            continue;
        }
        // An edge is the pair of faces it divides.
        tally.twice += !drawn.insert({object, {std::min(faces[0], faces[1]), std::max(faces[0], faces[1])}}).second;
    }
    return tally;
}

}  // namespace

// Every line the silhouettes view draws is an edge of its torus between a triangle that faces
// the object's light and one that does not, and every such edge is drawn once; the seams,
// whose two sides have vertices of their own, included. The lines are caught in feedback
// mode, which reports them in window coordinates, and matched to the tori's projected vertices.
TEST_F(DebugViewTest, TheSilhouettesViewDrawsEachSilhouetteEdgeOnce) {
    for (const PLACEMENT& p : {wholeScene, lightHighFromAfar}) {
        for (bool vertexProgram : {false, true}) {
            SCOPED_TRACE(std::string(p.name) + (vertexProgram ? ", vertex program" : ", CPU"));
            Place(p);
            technique.extrusion = vertexProgram ? EXTRUSION_VERTEX_PROGRAM : EXTRUSION_CPU;
            technique.view = DEBUG_VIEW_SILHOUETTES;
            SetUpCameraView(scene);
            const std::vector<GLfloat> feedback = FeedbackOfTheSilhouettesView();
            ASSERT_FALSE(feedback.empty()) << "the feedback buffer overflowed or nothing was drawn";
            const LINES_DRAWN drawn = MatchToTheEdges(feedback);
            const int expected = SilhouetteEdgesThereAre();
            std::printf("%d lines, %d silhouette edges\n", drawn.lines, expected);
            EXPECT_EQ(drawn.notLines, 0);
            EXPECT_EQ(drawn.unmatched, 0);
            EXPECT_EQ(drawn.notSilhouette, 0);
            EXPECT_EQ(drawn.twice, 0);
            EXPECT_EQ(drawn.lines, expected);
            EXPECT_GT(drawn.lines, 100);
        }
    }
}

// In the Z mode zPass counts every volume, also the one that holds the camera: the frame then
// differs from the safe choice wherever that volume reaches, while the safe choice (zPass
// where possible) shadows what zFail shadows. Two-sided stencil wraps the missing count
// around and inverts the shadow; one-sided stencil saturates at 0 and loses it.
TEST_F(DebugViewTest, ZPassEverywhereFailsWithTheCameraInsideAVolume) {
    for (bool twoSided : {false, true}) {
        SCOPED_TRACE(twoSided ? "two-sided" : "one-sided");
        Place(insideAVolume);
        technique.twoSided = twoSided;
        std::vector<unsigned char> zFail, safe, unsafe;
        technique.zFail = true;
        DrawFrameWith(DEBUG_VIEW_OFF);
        zFail = ReadStencil();
        technique.zFail = false;
        DrawFrameWith(DEBUG_VIEW_OFF);
        safe = ReadStencil();
        technique.zPassEverywhere = true;
        DrawFrameWith(DEBUG_VIEW_OFF);
        unsafe = ReadStencil();
        technique.zPassEverywhere = false;
        int safeDiffers = 0, unsafeDiffers = 0;
        for (int i = 0; i < width * height; ++i) {
            safeDiffers += (safe[i] != 0) != (zFail[i] != 0);
            unsafeDiffers += (unsafe[i] != 0) != (safe[i] != 0);
        }
        std::printf("safe differs from zFail on %d pixels, unsafe from safe on %d\n", safeDiffers, unsafeDiffers);
        EXPECT_LE(safeDiffers, width * height / 5000);
        EXPECT_GT(unsafeDiffers, width * height / 10);
    }
}

// The numbers of the count view's overlay line, printed one by one in their colours, stand
// where the line printed whole puts them: the overlay font's advance is the one the line uses.
TEST_F(DebugViewTest, TheCountLineIsTheWholeLineInItsColours) {
    auto printed = [](bool whole) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        technique.view = DEBUG_VIEW_COUNTS;
        OVERLAY_LINES lines;
        if (whole)
            lines.Add(0, 108, COLOR4(1, 1, 1, 1), "Showing stencil counts: 1 2 3+");
        else
            AddDebugViewLine(scene, technique, 108, lines);
        renderer->DrawOverlay(lines);
        return ReadColour();
    };
    const std::vector<unsigned char> whole = printed(true), parts = printed(false);
    int pixels = 0, moved = 0, numberPixels = 0, offColour = 0;
    for (int i = 0; i < width * height; ++i) {
        const bool inWhole = whole[4 * i] != 0, inParts = parts[4 * i] || parts[4 * i + 1] || parts[4 * i + 2];
        pixels += inWhole;
        moved += inWhole != inParts;
        const int x = i % width;
        if (!inParts || x < 24 * 11) continue;
        numberPixels++;
        const COLOR4& c = countColors[x < 25 * 11 ? 0 : x < 27 * 11 ? 1 : 2];
        const unsigned char* p = &parts[4 * i];
        offColour += std::fabs(p[0] - c.r * 255) > 1 || std::fabs(p[1] - c.g * 255) > 1 || std::fabs(p[2] - c.b * 255) > 1;
    }
    EXPECT_GT(pixels, 300);
    EXPECT_EQ(moved, 0);
    EXPECT_GT(numberPixels, 30);
    EXPECT_EQ(offColour, 0);
}

// D steps the view once per key-down message, as F1 takes one screenshot; Z toggles the
// unsafe mode the same way, and F and G leave it.
TEST_F(DebugViewTest, DStepsTheViewsAndZTogglesTheUnsafeMode) {
    const DEBUG_VIEW cycle[] = {DEBUG_VIEW_VOLUMES, DEBUG_VIEW_SILHOUETTES, DEBUG_VIEW_COUNTS, DEBUG_VIEW_OFF,
                                DEBUG_VIEW_VOLUMES};
    EXPECT_EQ(technique.view, DEBUG_VIEW_OFF);
    for (DEBUG_VIEW next : cycle) {
        appWindow.keys[unsigned('D')] = true;
        AdvanceScene();
        EXPECT_EQ(technique.view, next);
        EXPECT_FALSE(appWindow.keys[unsigned('D')]);
        AdvanceScene();  // no new key-down: no step
        EXPECT_EQ(technique.view, next);
    }
    for (int leave : {'F', 'G'}) {
        EXPECT_FALSE(technique.zPassEverywhere);
        appWindow.keys[unsigned('Z')] = true;
        AdvanceScene();
        EXPECT_TRUE(technique.zPassEverywhere);
        EXPECT_FALSE(appWindow.keys[unsigned('Z')]);
        AdvanceScene();
        EXPECT_TRUE(technique.zPassEverywhere);
        appWindow.keys[leave] = true;
        AdvanceScene();
        appWindow.keys[leave] = false;
        EXPECT_FALSE(technique.zPassEverywhere);
        EXPECT_EQ(technique.zFail, leave == 'F');
    }
    appWindow.keys[unsigned('Z')] = true;
    AdvanceScene();
    appWindow.keys[unsigned('Z')] = true;
    AdvanceScene();
    EXPECT_FALSE(technique.zPassEverywhere) << "a second press toggles back";
}
