// Files dropped on the window: read while the frames go on, then in place of what was there, or
// refused with the scene as it was.
#include "tests/test_support.h"

#include "app/demo.h"
#include "app/globals.h"
#include "app/model_drop.h"
#include "app/model_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sys/stat.h>

namespace {

const char* const box = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
                        "f 1 4 3 2\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";
const char* const boxTop = "f 5 6 7 8\n";

class ModelDropTest : public DemoTest {
protected:
    void SetUp() override {
        DemoTest::SetUp();
        errorLog.Init("Error Log.txt");
        std::ofstream("open.obj") << box;
        std::ofstream("closed.obj") << box << boxTop;
        modelLoaderPath = MODEL_LOADER;
        started = technique;
    }
    // The globals as the next test in this process expects them.
    void TearDown() override {
        DemoTest::TearDown();
        modelLoaderPath.clear();
        scene.modelInPlace = false;
        technique = started;
    }
    TECHNIQUE started;

    // A loader of the test's own: script, run by sh, then the real loader on the same file.
    void UseLoader(const std::string& script) {
        std::ofstream("loader.sh") << "#!/bin/sh\n" << script << "\nexec '" MODEL_LOADER "' \"$@\"\n";
        ASSERT_EQ(chmod("loader.sh", 0755), 0);
        modelLoaderPath = directory + "/loader.sh";
    }

    std::string Drop(const char* name) {
        const std::string path = directory + "/" + name;
        HeadlessPushDrop(path.c_str());
        return path;
    }

    static void Frame() {
        ASSERT_TRUE(appWindow.PumpMessages());
        DemoFrame();
    }

    // Frames until the condition holds; false when it has not within a generous deadline.
    template <typename CONDITION>
    static bool FramesUntil(CONDITION condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            Frame();
        }
        return true;
    }

    static bool Logged(const std::string& line) {
        const std::vector<std::string> log = LogLines();
        return std::find(log.begin(), log.end(), line) != log.end();
    }
    static bool LoggedStarting(const std::string& start) {
        for (const std::string& line : LogLines())
            if (line.compare(0, start.size(), start) == 0) return true;
        return false;
    }

    // The frame's counts by the CPU path and by the hybrid one, switched to by their keys: the
    // hybrid extrusion draws the model in place from its own mesh, the CPU's volume.
    static void ExpectTheHybridCountsAsTheCpu() {
        std::vector<unsigned char> counts[2];
        for (int path = 0; path < 2; ++path) {
            const int key = path == 0 ? 'S' : 'B';
            appWindow.keys[key] = true;
            Frame();
            appWindow.keys[key] = false;
            EXPECT_EQ(technique.extrusion, path == 0 ? EXTRUSION_CPU : EXTRUSION_HYBRID);
            counts[path] = ReadStencil();
        }
        EXPECT_GT(std::count_if(counts[0].begin(), counts[0].end(), [](unsigned char c) { return c != 0; }), 1000);
        EXPECT_TRUE(counts[1] == counts[0]);
    }

    // The process the pid file names has ended and been reaped: not even a zombie is left.
    static bool Reaped(const char* pidFile) {
        int pid = 0;
        std::ifstream(pidFile) >> pid;
        return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH;
    }
};

const char* const notOffered =
    "<-> Vertex-program and geometry-shader volumes not offered: the model is not closed (edges: 4 open)";

// The loader is held until the test lets it go: meanwhile frames are drawn with the tori and the
// overlay says what is being read. An open model then turns the GPU extrusion in use off; a
// closed one after it offers them again. The hybrid extrusion draws each as the CPU path does.
TEST_F(ModelDropTest, ADroppedModelIsReadWhileTheFramesGoOnThenTakesThePlaceOfWhatWasThere) {
    UseLoader("while [ ! -e go ]; do sleep 0.01; done");
    const size_t torusTriangles = casters[0].facePlanes.size();
    technique.extrusion = EXTRUSION_VERTEX_PROGRAM;
    const std::string open = Drop("open.obj");
    for (int frame = 0; frame < 5; ++frame) Frame();
    EXPECT_TRUE(DroppedModelPending());
    ASSERT_NE(scene.notice, nullptr);
    EXPECT_STREQ(scene.notice, "Loading open.obj");
    EXPECT_FALSE(scene.modelInPlace);
    EXPECT_EQ(casters[0].facePlanes.size(), torusTriangles);
    EXPECT_TRUE(Logged("<-> Loading the dropped model " + open));

    std::ofstream("go");
    ASSERT_TRUE(FramesUntil([] { return !DroppedModelPending(); }));
    EXPECT_TRUE(scene.modelInPlace);
    EXPECT_EQ(casters[0].facePlanes.size(), 10u);
    EXPECT_EQ(casters[1].facePlanes.size(), 10u);
    EXPECT_EQ(casters[1].boundingRadius, torusShapes[1].BoundingRadius());
    EXPECT_EQ(scene.notice, nullptr);
    EXPECT_TRUE(Logged("<-> Loaded Model: " + open +
                       ", 10 triangles; edges 13 closed, 4 open, 0 one way, 0 with three or more faces"));
    EXPECT_TRUE(Logged(notOffered));
    EXPECT_FALSE(vertexProgramAvailable);
    EXPECT_FALSE(geometryShaderAvailable);
    EXPECT_EQ(technique.extrusion, EXTRUSION_CPU);
    ExpectTheHybridCountsAsTheCpu();

    const std::string closed = Drop("closed.obj");
    ASSERT_TRUE(FramesUntil([] { return casters[0].closed; }));
    EXPECT_EQ(casters[0].facePlanes.size(), 12u);
    EXPECT_TRUE(Logged("<-> Loaded Model: " + closed +
                       ", 12 triangles; edges 18 closed, 0 open, 0 one way, 0 with three or more faces"));
    EXPECT_TRUE(vertexProgramAvailable);
    EXPECT_TRUE(geometryShaderAvailable);
    for (EXTRUSION extrusion : {EXTRUSION_VERTEX_PROGRAM, EXTRUSION_GEOMETRY_SHADER}) {
        appWindow.keys[extrusion == EXTRUSION_VERTEX_PROGRAM ? int('V') : int('H')] = true;
        Frame();
        EXPECT_EQ(technique.extrusion, extrusion);
    }
    appWindow.keys[int('V')] = appWindow.keys[int('H')] = false;
    ExpectTheHybridCountsAsTheCpu();
    EXPECT_EQ(GLErrorsLogged(), std::vector<std::string>{});
}

// What is not a model, or not a file, is refused in a line at the overlay's foot for a few
// seconds and in the run log; the tori stay.
TEST_F(ModelDropTest, AFileRefusedLeavesTheSceneAsItWas) {
    std::ofstream("notes.txt") << "not a model\n";
    ASSERT_EQ(mkfifo("pipe.obj", 0600), 0);
    const size_t torusTriangles = casters[0].facePlanes.size();
    for (const char* name : {"notes.txt", "pipe.obj"}) {
        SCOPED_TRACE(name);
        const std::string path = Drop(name);
        ASSERT_TRUE(FramesUntil([] { return !DroppedModelPending() && scene.notice && scene.notice[0] == 'U'; }));
        const std::string shown = std::string("Unable to load model ") + name + ": ";
        EXPECT_EQ(std::string(scene.notice).compare(0, shown.size(), shown), 0) << scene.notice;
        EXPECT_TRUE(LoggedStarting("<!> Unable to load model " + path + ": "));
        EXPECT_FALSE(scene.modelInPlace);
        EXPECT_EQ(casters[0].facePlanes.size(), torusTriangles);
        EXPECT_TRUE(vertexProgramAvailable);
        HeadlessSetMilliseconds(5000);
        Frame();
        EXPECT_EQ(scene.notice, nullptr);
        HeadlessSetMilliseconds(0);
    }
    EXPECT_TRUE(Logged("<!> Unable to load model " + directory + "/pipe.obj: not a regular file"));
}

// A drop during a load ends the load under way, its loader reaped, and reads the new file; at
// shut-down a load under way is ended the same way.
TEST_F(ModelDropTest, ADropDuringALoadReplacesItAndShutDownEndsOne) {
    UseLoader("case \"$5\" in *held.obj) echo $$ > held.pid; exec sleep 1000;; esac");
    std::ofstream("held.obj") << box << boxTop;
    const std::string held = Drop("held.obj");
    ASSERT_TRUE(FramesUntil([] { return std::ifstream("held.pid").good(); }));
    const std::string open = Drop("open.obj");
    ASSERT_TRUE(FramesUntil([] { return !DroppedModelPending(); }));
    EXPECT_TRUE(Reaped("held.pid"));
    EXPECT_EQ(casters[0].facePlanes.size(), 10u);
    EXPECT_TRUE(Logged("<-> The dropped model " + held + " given up for the next"));
    EXPECT_TRUE(LoggedStarting("<-> Loaded Model: " + open + ", 10 triangles"));
    EXPECT_FALSE(LoggedStarting("<-> Loaded Model: " + held));

    std::remove("held.pid");
    Drop("held.obj");
    ASSERT_TRUE(FramesUntil([] { return std::ifstream("held.pid").good(); }));
    ShutDown();
    EXPECT_TRUE(Reaped("held.pid"));
    EXPECT_FALSE(DroppedModelPending());
}

}  // namespace
