#include "tests/test_support.h"

#include "app/demo.h"
#include "app/globals.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// The GL driver's libraries are preloaded ahead of the sanitizer's runtime (tests/CMakeLists.txt),
// and the allocations they keep for the process are theirs, not the program's.
extern "C" const char* __asan_default_options() { return "verify_asan_link_order=0"; }
extern "C" const char* __lsan_default_options() { return "suppressions=" LEAK_SUPPRESSIONS ":print_suppressions=0"; }
#endif

void ScratchTest::SetUp() {
    char cwd[PATH_MAX];
    previous = getcwd(cwd, sizeof cwd) ? cwd : ".";
    char pattern[] = "/tmp/shadow-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
    ASSERT_EQ(chdir(directory.c_str()), 0);
}

void ScratchTest::TearDown() {
    if (chdir(previous.c_str()) != 0) return;
    std::string command = "rm -rf '" + directory + "'";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", directory.c_str());
}

std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    std::ifstream log("Error Log.txt");
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    return lines;
}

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

std::vector<std::string> GLErrorsLogged() {
    const std::vector<std::string> lines = LogLines();
    std::vector<std::string> errors;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == "<!> OpenGL Error:") errors.push_back(i + 1 < lines.size() ? lines[i + 1] : "");
    return errors;
}

void OffscreenTest::SetUp() {
    ScratchTest::SetUp();
    PlatformSelectHeadless();
    ASSERT_TRUE(appWindow.Create("Shadow Volumes", windowWidth, windowHeight, 32, 24, 8, 0));
}

void OffscreenTest::TearDown() {
    if (appWindow.windowHandle) appWindow.Destroy();
    ScratchTest::TearDown();
}

void DemoTest::SetUp() {
    ScratchTest::SetUp();
    for (const auto& entry : std::filesystem::directory_iterator(PROGRAM_DIR))
        std::filesystem::copy(entry.path(), entry.path().filename());
    PlatformSelectHeadless();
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

void Place(const PLACEMENT& p) {
    HeadlessSetMilliseconds(p.ms);
    PlaceScene(ScenePlacementOf(p));
}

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
