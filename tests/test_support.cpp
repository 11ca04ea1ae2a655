/*
 * Gives a test its own working folder, a headless window or a started demo inside it, and ways to
 * read back what was logged and drawn. OffscreenTest and DemoTest build on ScratchTest, which
 * changes into the folder first, so the relative paths used afterwards, the log's among them,
 * belong to the running test. Frames are read through ReadPixels with rows running from the bottom
 * up, and ReadRGBFromTheTop alone turns them over. The helpers that place the scene, add a light,
 * choose the extrusion or load a model write the program's globals, so they act on whatever is
 * drawn next.
 */
#include "tests/test_support.h"

#include "app/demo.h"
#include "app/globals.h"
#include "app/model_file.h"
#include "glservices/overlay.h"
#include "shadow/fixed_function_renderer.h"
#include "shadow/frame.h"

#include <GL/gl.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <unistd.h>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
// The GL driver's libraries are preloaded ahead of the sanitizer's runtime (tests/CMakeLists.txt),
// and the allocations they keep for the process are theirs, not the program's.
extern "C" const char* __asan_default_options() { return "verify_asan_link_order=0"; }
extern "C" const char* __lsan_default_options() { return "suppressions=" LEAK_SUPPRESSIONS ":print_suppressions=0"; }
#endif

// mkdtemp replaces the X's in place, so pattern has to be a writable array and holds the real
// folder name only after the call.
void ScratchTest::SetUp() {
    char cwd[PATH_MAX];
    previous = getcwd(cwd, sizeof cwd) ? cwd : ".";
    char pattern[] = "/tmp/shadow-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
    ASSERT_EQ(chdir(directory.c_str()), 0);
}

// The process leaves the folder before removing it. If it cannot go back, nothing is deleted.
void ScratchTest::TearDown() {
    if (chdir(previous.c_str()) != 0) return;
    std::string command = "rm -rf '" + directory + "'";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", directory.c_str());
}

// A log that does not exist yet reads as no lines, so callers can take the size before anything
// has been logged.
std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    std::ifstream log("Error Log.txt");
    // The driver's line names whatever renderer runs the tests: its form is what is checked.
    const std::regex driver("<-> OpenGL: .+, [0-9]+\\.[0-9]+.*");
    for (std::string line; std::getline(log, line);)
        lines.push_back(std::regex_match(line, driver) ? "<-> OpenGL: (renderer, version)" : line);
    return lines;
}

std::vector<std::string> LogLinesSince(size_t count) {
    const std::vector<std::string> lines = LogLines();
    // The count is clamped to the lines present: a count of 5 against a log of 3 lines gives an
    // empty list, not an iterator past the end.
    return {lines.begin() + static_cast<std::ptrdiff_t>(std::min(count, lines.size())), lines.end()};
}

// A line "== name" opens a part, which runs to the next such line; the headings themselves are
// left out. An unknown name gives an empty list.
std::vector<std::string> ExpectedLogPart(const std::string& name) {
    std::ifstream file(TEST_DATA_DIR "/start_up_log.txt");
    std::vector<std::string> lines;
    bool inPart = false;
    for (std::string line; std::getline(file, line);) {
        if (line.rfind("== ", 0) == 0)
            inPart = line.substr(3) == name;
        else if (inPart)
            lines.push_back(line);
    }
    return lines;
}

// The text of an error stands on the line after its heading. A heading that ends the log still
// counts, as an empty string.
std::vector<std::string> GLErrorsLogged() {
    const std::vector<std::string> lines = LogLines();
    std::vector<std::string> errors;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == "<!> OpenGL Error:") errors.push_back(i + 1 < lines.size() ? lines[i + 1] : "");
    return errors;
}

// The files land in the current folder, so the scratch folder must be entered first. A file that
// already exists there makes copy throw.
void CopyProgramTexts() {
    for (const auto& entry : std::filesystem::directory_iterator(PROGRAM_DIR))
        std::filesystem::copy(entry.path(), entry.path().filename());
}

void OffscreenTest::SetUp() {
    ScratchTest::SetUp();
    PlatformSelectHeadless();
    ASSERT_TRUE(appWindow.Create("Shadow Volumes", windowWidth, windowHeight, 32, 24, 8, 0));
}

void OffscreenTest::TearDown() {
    // A test may have destroyed the window itself, or its creation may have failed.
    if (appWindow.windowHandle) appWindow.Destroy();
    ScratchTest::TearDown();
}

void DemoTest::SetUp() {
    ScratchTest::SetUp();
    CopyProgramTexts();
    PlatformSelectHeadless();
    // The clock is fixed before InitDemo, so start-up begins at time 0 in each run.
    HeadlessSetMilliseconds(0);
    ASSERT_TRUE(InitDemo());
    ASSERT_TRUE(InitGLState());
}

void DemoTest::TearDown() {
    if (appWindow.windowHandle) ShutDown();
    ScratchTest::TearDown();
}

SCENE_PLACEMENT ScenePlacementOf(const PLACEMENT& p) {
    SCENE_PLACEMENT placement;
    placement.timeMs = p.ms;
    placement.lightY = p.lightY;
    placement.yaw = p.yaw;
    placement.pitch = p.pitch;
    placement.distance = p.distance;
    return placement;
}

// The clock and the placement's timeMs get the same value, so the two agree.
void Place(const PLACEMENT& p) {
    HeadlessSetMilliseconds(p.ms);
    PlaceScene(ScenePlacementOf(p));
}

// Slot 0 takes over both the light and each object's own object-space copy of it; moving one
// without the other would light and shadow from different points. The scene passed in is
// unchanged.
SCENE OneLightOf(const SCENE& lit, int light) {
    SCENE one = lit;
    one.lightCount = 1;
    one.lights[0] = lit.lights[light];
    for (SCENE_OBJECT& object : one.objects) object.objectSpaceLights[0] = object.objectSpaceLights[light];
    return one;
}

// OpenGL applies the last call to a vertex first: the spin about the mesh's z, then the quarter
// turn, which takes y to z and z to -y, then the move. The current matrix is changed and not
// restored.
void PlaceOnTheStack(const SCENE_OBJECT& object) {
    glTranslatef(object.position.x, object.position.y, object.position.z);
    glRotatef(90, 1, 0, 0);
    glRotatef(object.angle, 0, 0, 1);
}

void AddSecondLight(const COLOR4& color) {
    scene.lightCount = 2;
    scene.lights[1] = SCENE_LIGHT{sceneLights[1].position, color};
    // Keys left down would otherwise still be held during the step below.
    for (bool& key : appWindow.keys) key = false;
    AdvanceScene();
}

namespace {

// VALUE has to match type, and perPixel the components of format. The vector has no room for row
// padding, so a row's bytes must be a multiple of GL_PACK_ALIGNMENT.
template <typename VALUE>
std::vector<VALUE> ReadPixels(int bottom, int rows, GLenum format, GLenum type, int perPixel) {
    std::vector<VALUE> values(size_t(windowWidth) * rows * perPixel);
    glReadPixels(0, bottom, windowWidth, rows, format, type, values.data());
    return values;
}

}  // namespace

std::vector<unsigned char> ReadColour() { return ReadRows(0, windowHeight); }

std::vector<unsigned char> ReadStencil() {
    return ReadPixels<unsigned char>(0, windowHeight, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, 1);
}

std::vector<float> ReadDepth() { return ReadPixels<float>(0, windowHeight, GL_DEPTH_COMPONENT, GL_FLOAT, 1); }

std::vector<unsigned char> ReadRGBFromTheTop() {
    glPixelStorei(GL_PACK_ALIGNMENT, 1);  // RGB rows of any width, packed
    const std::vector<unsigned char> bottomUp = ReadPixels<unsigned char>(0, windowHeight, GL_RGB, GL_UNSIGNED_BYTE, 3);
    std::vector<unsigned char> rgb(bottomUp.size());
    const size_t row = size_t(windowWidth) * 3;
    // With 480 rows, row 0 of the result is row 479 of the one read.
    for (int y = 0; y < windowHeight; ++y)
        std::copy_n(&bottomUp[size_t(windowHeight - 1 - y) * row], row, &rgb[size_t(y) * row]);
    return rgb;
}

std::vector<unsigned char> ReadRows(int bottom, int rows) {
    return ReadPixels<unsigned char>(bottom, rows, GL_RGBA, GL_UNSIGNED_BYTE, 4);
}

// A null text leaves just the cleared frame, drawn through the same Begin and End.
void PrintOverlayLineAlone(const char* text, int baseline, const unsigned char (&rgb)[3]) {
    ClearBuffers();
    overlay.Begin();
    glColor4ub(rgb[0], rgb[1], rgb[2], 255);
    if (text) overlay.PrintAt(0, baseline, "%s", text);
    overlay.End();
}

std::vector<bool> OverlayLinePixels(int baseline, const unsigned char (&rgb)[3]) {
    // A line's glyphs reach some 20 rows above its baseline and 6 below it.
    const int above = 25, below = 10;
    // Baselines count from the top, GL rows from the bottom: at height 480, baseline 100 reads
    // rows 370 to 404. The strip stays inside the window for baselines from 25 to windowHeight -
    // 10.
    const std::vector<unsigned char> pixels = ReadRows(windowHeight - baseline - below, above + below);
    std::vector<bool> found(pixels.size() / 4);
    for (size_t i = 0; i < found.size(); ++i)
        found[i] = pixels[4 * i] == rgb[0] && pixels[4 * i + 1] == rgb[1] && pixels[4 * i + 2] == rgb[2];
    return found;
}

SHADOW_REFERENCE CastReference(const REFERENCE_SCENE& scene) {
    SHADOW_REFERENCE reference;
    reference.Cast(scene);
    return reference;
}

// Adds 1 to counts, a w by h array with its bottom row first, where the reference has shadow in
// shade[0]. Calls accumulate: two shadowed calls give 2. A pixel not to be compared becomes -1 and
// stays so through later calls.
void AddReferenceShadows(const SHADOW_REFERENCE& reference, COMPARED_SURFACES compared, std::vector<int>& counts) {
    const int w = reference.width, h = reference.height;
    // The reference's rows run from the top.
    auto at = [&](int x, int y) -> const REFERENCE_PIXEL& { return reference.pixels[size_t(h - 1 - y) * w + x]; };
    auto differ = [](const REFERENCE_PIXEL& a, const REFERENCE_PIXEL& b) {
        return a.surface != b.surface || a.shade[0] != b.shade[0];
    };
    std::vector<std::pair<int, int>> edges;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const REFERENCE_PIXEL& p = at(x, y);
            int& count = counts[size_t(y) * w + x];
            const bool seen = p.surface == SURFACE_ROOM || (compared == COMPARE_ROOM_AND_TORI && p.surface < SURFACE_ROOM);
            if (!seen || p.shade[0] == SHADE_EITHER)
                count = -1;
            else if (count >= 0)
                count += p.shade[0] == SHADE_SHADOW;
            // Each edge rules out three pixels on either side: between x = 10 and 11, columns 8 to
            // 13 become -1, and rows likewise.
            if ((x + 1 < w && differ(p, at(x + 1, y))) || (y + 1 < h && differ(p, at(x, y + 1))))
                edges.emplace_back(x, y);
        }
    // An edge lies between (x, y) and the pixel to its right or above it.
    for (const auto& [x, y] : edges)
        for (int v = std::max(0, y - 2); v <= std::min(h - 1, y + 3); ++v)
            for (int u = std::max(0, x - 2); u <= std::min(w - 1, x + 3); ++u) counts[size_t(v) * w + u] = -1;
}

// Bytes are appended by count, so binary output with zeros in it survives. The exit status is
// dropped, and a pipe that cannot be opened looks like a command that printed nothing.
std::string RunCommand(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
    return output;
}

const char* ExtrusionName(EXTRUSION extrusion) {
    return extrusion == EXTRUSION_VERTEX_PROGRAM    ? "vertex program"
           : extrusion == EXTRUSION_GEOMETRY_SHADER ? "geometry shader"
           : extrusion == EXTRUSION_HYBRID          ? "hybrid"
                                                    : "CPU";
}

void UseExtrusion(EXTRUSION extrusion) { technique.extrusion = extrusion; }

// False means only that the file cannot be read; a failed load is recorded as a test failure and
// still returns true. The globals are set before LoadSceneModel, and the meshes are built before
// the casters are stored.
bool LoadTestModel(const char* file) {
    const std::string path = std::string(TEST_MODELS_DIR) + "/" + file;
    if (access(path.c_str(), R_OK) != 0) return false;
    commandLine.meshFile = path;
    modelLoaderPath = MODEL_LOADER;
    EXPECT_TRUE(LoadSceneModel());
    BuildExtrudedMeshes();  // as start-up follows the load
    casters[0].StoreInBuffers("caster 0");
    casters[1].StoreInBuffers("caster 1");
    return true;
}
