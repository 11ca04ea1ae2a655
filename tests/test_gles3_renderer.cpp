// The GLES 3 renderer against the fixed-function one: the same placement drawn by both in the
// same context, for every technique the GLES 3 renderer offers, the pictures compared pixel by
// pixel. Its shaders light as fixed function lights and place every vertex as the fixed-function
// pipeline does, so all but a few pixels are equal, and a pixel far off lies on an edge of the
// fixed-function picture: a silhouette or a shadow's border a rounding moved.
#include "tests/test_support.h"

#include "app/command_line.h"
#include "app/demo.h"
#include "app/globals.h"
#include "app/model_file.h"
#include "glservices/clock.h"
#include "shadow/frame.h"
#include "shadow/renderer.h"
#include "tools/tour_capture.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <unistd.h>

namespace {

// The tour's default frame, a camera close to the light among the shadows, the room seen from
// far outside, and three lights with their own counts.
const struct {
    const char* name;
    SCENE_PLACEMENT at;
    int lights;
} placements[] = {
    {"default", {3000, 0, 0, 0, 12}, 1},
    {"near-light", {10500, 4.5f, 90, 30, 3}, 1},
    {"far", {10546, -4.35f, 75.6, 71.9, 20.55f}, 1},
    {"three lights", {6000, 1.5f, 30, 20, 12}, 3},
};

const DEBUG_VIEW views[] = {DEBUG_VIEW_OFF, DEBUG_VIEW_VOLUMES, DEBUG_VIEW_SILHOUETTES, DEBUG_VIEW_COUNTS};

const int farOff = 16;  // a pixel off by more than this is wrong unless it is on an edge

// The largest difference of a colour channel between pixels a and b of RGBA pictures.
int Difference(const std::vector<unsigned char>& one, size_t a, const std::vector<unsigned char>& other, size_t b) {
    int most = 0;
    for (size_t k = 0; k < 3; ++k) most = std::max(most, std::abs(one[4 * a + k] - other[4 * b + k]));
    return most;
}

// Whether a neighbour of the pixel differs from it by more than farOff in the picture.
bool OnAnEdge(const std::vector<unsigned char>& picture, int x, int y) {
    const size_t at = size_t(y) * windowWidth + size_t(x);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= windowWidth || ny >= windowHeight) continue;
            if (Difference(picture, at, picture, size_t(ny) * windowWidth + size_t(nx)) > farOff) return true;
        }
    return false;
}

// The frame, with its overlay or without; the overlay's frame rate held, as the tour holds it.
std::vector<unsigned char> Drawn(RENDERER& with, const TECHNIQUE& technique, bool overlay = true) {
    renderer = &with;
    frameRateMeter.framesPerSecond = 60;
    frameRateMeter.framesCounted = 0;
    frameRateMeter.lastUpdateTime = std::numeric_limits<float>::max();
    FRAME_HOOKS hooks;
    hooks.passes = FramePasses(technique) & ~(overlay ? 0 : PassBit(PASS_OVERLAY));
    RenderFrame(scene, technique, hooks);
    renderer = &fixedFunctionRenderer;
    return ReadColour();
}

class Gles3RendererTest : public DemoTest {
protected:
    void SetUp() override {
        DemoTest::SetUp();
        ASSERT_TRUE(gles3Renderer.StartUp());
    }
    void TearDown() override {
        gles3Renderer.ShutDown();
        scene.modelInPlace = false;
        commandLine.meshFile.clear();
        modelLoaderPath.clear();
        DemoTest::TearDown();
    }
};

}  // namespace

// The technique drawn at the placement by both renderers, compared: false where more than one
// pixel in a thousand differs, or one away from an edge differs by more than farOff.
bool DrawsTheSamePicture(const TECHNIQUE& shown, const std::string& name) {
    const std::vector<unsigned char> fixed = Drawn(fixedFunctionRenderer, shown);
    const std::vector<unsigned char> gles3 = Drawn(gles3Renderer, shown);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << name;
    int unequal = 0, farOffInside = 0;
    for (int y = 0; y < windowHeight; ++y)
        for (int x = 0; x < windowWidth; ++x) {
            const size_t at = size_t(y) * windowWidth + size_t(x);
            const int difference = Difference(fixed, at, gles3, at);
            unequal += difference > 0;
            farOffInside += difference > farOff && !OnAnEdge(fixed, x, y);
        }
    std::printf("%-44s %6d unequal, %d far off inside\n", name.c_str(), unequal, farOffInside);
    return unequal <= windowWidth * windowHeight / 1000 && farOffInside == 0;
}

TEST_F(Gles3RendererTest, EveryOfferedTechniqueDrawsTheFixedFunctionPicture) {
    int techniques = 0;
    for (const TECHNIQUE& technique : AllTechniques()) {
        if (technique.extrusion != EXTRUSION_CPU && technique.extrusion != EXTRUSION_VERTEX_PROGRAM) continue;
        ++techniques;
        for (const auto& p : placements)
            for (DEBUG_VIEW view : views) {
                COMMAND_LINE options;
                options.placement = p.at;
                options.placement.lightCount = p.lights;
                TECHNIQUE shown = PlaceTourFrame(options, technique);
                shown.view = view;
                shown.countsLight = p.lights - 1 - (p.lights > 1);  // with several lights, not the last one's
                const std::string name = std::string(p.name) + "/" + TechniqueName(technique) +
                                         (view == DEBUG_VIEW_OFF ? "" : std::string("-") + DebugViewName(view));
                EXPECT_TRUE(DrawsTheSamePicture(shown, name)) << name;
            }
    }
    EXPECT_EQ(techniques, 16);
}

// The overlay's glyphs, drawn over the frame by both renderers: the pixels each renderer's
// overlay pass changes, and their colours, are the same, every one. Each technique has lines
// of its own; with three lights another line joins them.
TEST_F(Gles3RendererTest, TheOverlaysGlyphsAreTheFixedFunctionOnes) {
    for (const TECHNIQUE& technique : AllTechniques()) {
        if (technique.extrusion != EXTRUSION_CPU && technique.extrusion != EXTRUSION_VERTEX_PROGRAM) continue;
        for (int lights : {1, 3}) {
            COMMAND_LINE options;
            options.placement = placements[0].at;
            options.placement.lightCount = lights;
            const TECHNIQUE shown = PlaceTourFrame(options, technique);
            const std::vector<unsigned char> fixedBare = Drawn(fixedFunctionRenderer, shown, false);
            const std::vector<unsigned char> fixed = Drawn(fixedFunctionRenderer, shown);
            const std::vector<unsigned char> gles3Bare = Drawn(gles3Renderer, shown, false);
            const std::vector<unsigned char> gles3 = Drawn(gles3Renderer, shown);
            int glyphPixels = 0, unequal = 0;
            for (size_t at = 0; at < size_t(windowWidth) * windowHeight; ++at) {
                const bool fixedGlyph = Difference(fixed, at, fixedBare, at) > 0;
                const bool gles3Glyph = Difference(gles3, at, gles3Bare, at) > 0;
                glyphPixels += fixedGlyph;
                unequal += (fixedGlyph || gles3Glyph) && Difference(fixed, at, gles3, at) > 0;
            }
            const std::string name = TechniqueName(technique) + ", " + std::to_string(lights) + " light(s)";
            std::printf("%-44s %6d glyph pixels, %d unequal\n", name.c_str(), glyphPixels, unequal);
            EXPECT_GT(glyphPixels, 1000) << name;  // the frame rate's, the technique's and the volume's lines
            EXPECT_EQ(unequal, 0) << name;
        }
    }
}

// A model in the tori's place, as --mesh puts it there: the closed duck, by the CPU's classic
// volume (counted one-sided in the draws that keep each polygon's side) and the vertex
// program's twin; the open Wuson by the CPU's robust volume, whose sides on lit triangles are
// pushed back as its caps are.
TEST_F(Gles3RendererTest, AModelDrawsTheFixedFunctionPicture) {
    for (const char* model : {"Collada/duck.dae", "OBJ/WusonOBJ.obj"}) {
        if (!LoadTestModel(model)) GTEST_SKIP() << "no " << model << " in " TEST_MODELS_DIR;
        for (const TECHNIQUE& technique : AllTechniques()) {
            const bool offered = technique.extrusion == EXTRUSION_CPU ||
                                 (technique.extrusion == EXTRUSION_VERTEX_PROGRAM && casters[0].closed);
            if (!offered) continue;
            COMMAND_LINE options;
            options.placement = placements[0].at;
            const std::string name = std::string(model) + "/" + TechniqueName(technique);
            EXPECT_TRUE(DrawsTheSamePicture(PlaceTourFrame(options, technique), name)) << name;
        }
    }
}
