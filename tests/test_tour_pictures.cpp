// The tour's pictures against a stored set: every technique and every debug view at three
// placements, each picture kept as a hash of its RGBA pixels (tests/data/tour_pictures.txt).
// A change to how the frame sends its geometry or sets its state must leave them all as they
// are. The hashes hold for the renderer named in the file; another driver rasterises
// differently and the comparison is skipped there.
#include "tests/test_support.h"

#include "app/command_line.h"
#include "app/globals.h"
#include "shadow/frame.h"
#include "tools/tour_capture.h"

#include <GL/gl.h>

#include <cinttypes>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace {

const std::string storedSet = TEST_DATA_DIR "/tour_pictures.txt";

// The tour's default frame, a camera close to the light among the shadows (where zPass and
// zFail are chosen per object), and the room seen from far outside.
const struct {
    const char* name;
    SCENE_PLACEMENT at;
} placements[] = {
    {"default", {3000, 0, 0, 0, 12}},
    {"near-light", {10500, 4.5f, 90, 30, 3}},
    {"far", {10546, -4.35f, 75.6, 71.9, 20.55f}},
};

const DEBUG_VIEW views[] = {DEBUG_VIEW_OFF, DEBUG_VIEW_VOLUMES, DEBUG_VIEW_SILHOUETTES, DEBUG_VIEW_COUNTS};

uint64_t HashOfFrame() {
    const std::vector<unsigned char> pixels = ReadColour();
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (unsigned char byte : pixels) hash = (hash ^ byte) * 1099511628211ull;
    return hash;
}

std::string Renderer() { return reinterpret_cast<const char*>(glGetString(GL_RENDERER)); }

// Compares every picture this build draws with the stored set.
void ExpectTheStoredPictures() {
    std::ifstream file(storedSet);
    std::string rendererLine;
    ASSERT_TRUE(std::getline(file, rendererLine)) << storedSet;
    if (rendererLine != "renderer: " + Renderer())
        GTEST_SKIP() << "the stored pictures were drawn by another renderer (" << rendererLine << "), not by "
                     << Renderer();
    std::map<std::string, std::string> stored;
    for (std::string name, hash; file >> name >> hash;) stored[name] = hash;

    std::ostringstream drawn;  // the lines of the file as this build draws it
    int compared = 0;
    for (const auto& p : placements) {
        COMMAND_LINE options;
        options.placement = p.at;
        for (const TECHNIQUE& technique : AllTechniques())
            for (DEBUG_VIEW view : views) {
                TECHNIQUE shown = PlaceTourFrame(options, technique);
                shown.view = view;
                // The overlay's rate as the tour holds it without --bench.
                frameRateMeter.framesPerSecond = 0;
                frameRateMeter.lastUpdateTime = static_cast<float>(PlatformMilliseconds()) * 0.001f;
                RenderFrame(scene, shown);
                const std::string name = std::string(p.name) + "/" + TechniqueName(technique) +
                                         (view == DEBUG_VIEW_OFF ? "" : std::string("-") + DebugViewName(view));
                char hash[17];
                std::snprintf(hash, sizeof hash, "%016" PRIx64, HashOfFrame());
                drawn << name << " " << hash << "\n";
                EXPECT_EQ(stored[name], hash) << name;
                ++compared;
            }
    }
    EXPECT_EQ(stored.size(), size_t(compared));
    if (::testing::Test::HasFailure()) std::printf("renderer: %s\n%s", Renderer().c_str(), drawn.str().c_str());
}

}  // namespace

using TourPicturesTest = DemoTest;

TEST_F(TourPicturesTest, EveryPictureIsTheStoredOne) { ExpectTheStoredPictures(); }

// A driver without buffer objects (GL 1.1) draws every array from memory: the same pictures.
class TourPicturesWithoutBuffersTest : public DemoTest {
protected:
    void SetUp() override {
        // Read once, when the process makes its first context.
        ASSERT_EQ(setenv("MESA_EXTENSION_OVERRIDE", "-GL_ARB_vertex_buffer_object", 1), 0);
        DemoTest::SetUp();
    }
};

TEST_F(TourPicturesWithoutBuffersTest, EveryPictureIsTheStoredOne) {
    ASSERT_FALSE(hasArbVertexBufferObject);
    ExpectTheStoredPictures();
}
