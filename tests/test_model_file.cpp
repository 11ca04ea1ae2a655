// Model files read in the loader's process: triangles, or one line naming the file and the
// reason, whatever the file or the loader does.
#include "app/model_file.h"
#include "tests/test_support.h"

#include "loader/landlock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class ModelFileTest : public ScratchTest {
protected:
    void SetUp() override {
        ScratchTest::SetUp();
        modelLoaderPath = MODEL_LOADER;
        limits = modelLoadLimits;
    }
    void TearDown() override {
        modelLoaderPath.clear();
        modelLoadLimits = limits;
        ScratchTest::TearDown();
    }

    // The reason in a refusal of path, after "Unable to load model PATH: ", where the path is
    // shown as given unless it is shown otherwise.
    static std::string Refusal(const std::string& path, std::string shown = "") {
        MODEL_TRIANGLES triangles;
        std::string refusal;
        EXPECT_FALSE(LoadModelFile(path.c_str(), triangles, refusal)) << path;
        EXPECT_TRUE(triangles.indices.empty());
        const std::string start = "Unable to load model " + (shown.empty() ? path : shown) + ": ";
        EXPECT_EQ(refusal.compare(0, start.size(), start), 0) << refusal;
        for (char c : refusal) EXPECT_TRUE(c >= 32 && c < 127) << refusal;
        return refusal.size() > start.size() ? refusal.substr(start.size()) : "";
    }

    static MODEL_TRIANGLES Loaded(const std::string& path) {
        MODEL_TRIANGLES triangles;
        std::string refusal;
        EXPECT_TRUE(LoadModelFile(path.c_str(), triangles, refusal)) << refusal;
        return triangles;
    }

    // A loader of the test's own that runs script (with sh) in place of the real one.
    void UseLoader(const std::string& script) {
        std::ofstream("loader.sh") << "#!/bin/sh\n" << script << "\n";
        ASSERT_EQ(chmod("loader.sh", 0755), 0);
        modelLoaderPath = directory + "/loader.sh";
        std::ofstream("model.obj") << "v 0 0 0\n";
    }

    MODEL_LOAD_LIMITS limits;
};

// What printf writes for the loader's mesh of the positions and the indices.
std::string MeshScript(const std::vector<float>& positions, const std::vector<uint32_t>& indices) {
    std::string bytes;
    auto add = [&](const void* data, size_t size) { bytes.append(static_cast<const char*>(data), size); };
    const uint32_t header[3] = {0x4853454d, uint32_t(positions.size() / 3), uint32_t(indices.size())};
    add(header, sizeof header);
    add(positions.data(), positions.size() * sizeof(float));
    add(indices.data(), indices.size() * sizeof(uint32_t));
    std::string script = "printf '";
    for (unsigned char c : bytes) {
        char octal[8];
        std::snprintf(octal, sizeof octal, "\\%03o", c);
        script += octal;
    }
    return script + "'";
}

const std::vector<float> twoTriangles = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
const std::vector<uint32_t> twoTrianglesIndices = {0, 1, 2, 2, 1, 3};

// A closed cube of the side, its low corner at low, as an OBJ's lines.
std::string CubeObj(double low, double side) {
    std::string text;
    char line[128];
    for (int corner = 0; corner < 8; ++corner) {
        std::snprintf(line, sizeof line, "v %.9g %.9g %.9g\n", low + side * (corner & 1), low + side * ((corner >> 1) & 1),
                      low + side * ((corner >> 2) & 1));
        text += line;
    }
    // Faces by corner bits, counter-clockwise seen from outside, numbered from 1, in triangles
    // that share the first corner.
    for (const char* face : {"1 5 7 3", "2 4 8 6", "1 2 6 5", "3 7 8 4", "1 3 4 2", "5 6 8 7"}) {
        int q[4];
        std::sscanf(face, "%d %d %d %d", &q[0], &q[1], &q[2], &q[3]);
        std::snprintf(line, sizeof line, "f %d %d %d\nf %d %d %d\n", q[0], q[1], q[2], q[0], q[2], q[3]);
        text += line;
    }
    return text;
}

struct TEST_MODEL {
    const char* file;
    const char* reason;  // the start of the refusal's reason, or null for a model
    unsigned int triangles;
    EDGE_CENSUS census;
};

// As assimp 5.2 reads these files, triangulated and welded by position. WithColor.raw and
// camera.ogex crash and abort the library's own step that applies the scene's transforms; the
// loader applies them itself.
const TEST_MODEL testModels[] = {
    {"Collada/duck.dae", nullptr, 4212, {6318, 0, 0, 0}},
    {"OBJ/WusonOBJ.obj", nullptr, 3732, {5392, 412, 0, 0}},
    {"OBJ/spider.obj", nullptr, 1312, {1922, 72, 10, 0}},
    {"STL/3DSMaxExport.STL", nullptr, 2000, {2976, 0, 0, 16}},
    {"RAW/WithColor.raw", nullptr, 2, {0, 6, 0, 0}},
    {"OpenGEX/camera.ogex", nullptr, 12, {18, 0, 0, 0}},
    {"OBJ/point_cloud.obj", "no triangles", 0, {}},
    {"glTF2/MissingBin/BoxTextured.gltf", "GLTF: could not open referenced file \"BoxTextured0.bin\"", 0, {}},
    {"glTF2/RecursiveNodes/RecursiveNodes.gltf", "GLTF: Object at index 0 in array \"nodes\" has recursive reference", 0, {}},
    {"glTF2/BoxWithInfinites-glTF-Binary/BoxWithInfinites.glb", "coordinates that are not finite", 0, {}},
    {"invalid/OutOfMemory.off", "out of memory", 0, {}},
};

TEST_F(ModelFileTest, TestModelsGiveTrianglesOrARefusal) {
    if (access(TEST_MODELS_DIR, R_OK) != 0) GTEST_SKIP() << "no test models in " TEST_MODELS_DIR " (Debian's assimp-testmodels)";
    for (const TEST_MODEL& model : testModels) {
        const std::string path = std::string(TEST_MODELS_DIR) + "/" + model.file;
        SCOPED_TRACE(path);
        if (model.reason) {
            const std::string reason = Refusal(path);
            EXPECT_EQ(reason.compare(0, strlen(model.reason), model.reason), 0) << reason;
            continue;
        }
        MODEL_TRIANGLES triangles;
        std::string refusal;
        ASSERT_TRUE(LoadModelFile(path.c_str(), triangles, refusal)) << refusal;
        CASTER mesh;
        ASSERT_TRUE(mesh.Build(triangles, 1));
        EXPECT_EQ(mesh.facePlanes.size(), model.triangles);
        const EDGE_CENSUS census = mesh.CountEdges();
        EXPECT_EQ(census.closed, model.census.closed);
        EXPECT_EQ(census.open, model.census.open);
        EXPECT_EQ(census.oneWay, model.census.oneWay);
        EXPECT_EQ(census.manyFaces, model.census.manyFaces);
    }
}

TEST_F(ModelFileTest, RefusesWhatIsNotAModelFileWithoutReadingIt) {
    ASSERT_EQ(mkfifo("pipe.obj", 0600), 0);
    EXPECT_EQ(Refusal("pipe.obj"), "not a regular file");
    EXPECT_EQ(Refusal("."), "not a regular file");
    EXPECT_EQ(Refusal("missing.obj"), "No such file or directory");
}

TEST_F(ModelFileTest, ReadsAModelItWroteItself) {
    // A square of two triangles and a lone point, the square moved by its node's transform.
    std::ofstream("square.obj") << "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 5 5 5\nf 1 2 3 4\np 5\n";
    MODEL_TRIANGLES triangles;
    std::string refusal;
    ASSERT_TRUE(LoadModelFile("square.obj", triangles, refusal)) << refusal;
    EXPECT_EQ(triangles.positions.size(), 4u);
    ASSERT_EQ(triangles.indices.size(), 6u);
    CASTER mesh;
    ASSERT_TRUE(mesh.Build(triangles, 1));
    const EDGE_CENSUS census = mesh.CountEdges();
    EXPECT_EQ(census.closed, 1u);
    EXPECT_EQ(census.open, 4u);
    LogModelLoaded("square.obj", mesh);
    ASSERT_FALSE(LogLines().empty());
    EXPECT_EQ(LogLines().back(), "<-> Loaded Model: square.obj, 2 triangles; edges 1 closed, 4 open, 0 one way, 0 with three or more faces");
}

// What the program does when its loader misbehaves, by loaders that do each thing, each
// refused well within the time limits set for it (the wall clock's is the default, 20 s). A
// stall is found after the second the test sets.
struct LOADER_FAULT {
    std::string script;
    std::string reason;
    unsigned int stallSeconds = 1;
    unsigned int wallSeconds = 20;
};
const LOADER_FAULT loaderFaults[] = {
    {"kill -SEGV $$", "the loader crashed (Segmentation fault)"},
    {"kill -ABRT $$", "the loader aborted"},
    {"ulimit -S -t 1; while :; do :; done", "the loader ran out of processor time (10 s)"},
    {"exit 3", "the loader failed with exit status 3"},
    {"printf 'MESH'", "the loader sent no mesh"},
    // A mesh header, one position (NaN), then an index of 1.
    {"printf 'MESH\\001\\000\\000\\000\\003\\000\\000\\000'; printf '\\000\\000\\300\\177\\000\\000\\000\\000\\000\\000\\000\\000'; "
     "printf '\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000'",
     "coordinates that are not finite"},
    {"printf 'MESH\\001\\000\\000\\000\\003\\000\\000\\000'; printf '\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000'; "
     "printf '\\000\\000\\000\\000\\001\\000\\000\\000\\000\\000\\000\\000'",
     "an index out of range"},
    {"printf 'MESH\\000\\000\\000\\000\\377\\377\\377\\000'", "5592405 triangles, more than 2000000"},
    {"printf 'MESH\\000\\000\\000\\000\\003\\000\\000\\000'", "the loader sent a mesh of the wrong length"},
    {MeshScript(twoTriangles, twoTrianglesIndices) + "; printf x", "the loader sent a mesh of the wrong length"},
    {MeshScript(twoTriangles, twoTrianglesIndices) + "; exit 3", "the loader failed with exit status 3"},
    {"exec cat /dev/zero", "the loader sent more than 96000012 bytes"},
    // Killed once it has said too much, not waited on: it would outlive the pipe it fills.
    {"trap '' PIPE; cat /dev/zero; exec sleep 1000", "the loader sent more than 96000012 bytes", 60},
    // Its reason shown as text, not handed to a terminal to obey.
    {"printf 'NFUS\\012\\000\\000\\000red\\033[31m\\007\\n'", "red\\x1b[31m\\x07\\n"},
    {"kill -STOP $$", "the loader stalled (no processor time or output for 1 s)"},
    {MeshScript(twoTriangles, twoTrianglesIndices).substr(0, 60) + "'; exec sleep 1000",
     "the loader stalled (no processor time or output for 1 s)"},
    {"while :; do :; done", "the loader took more than 2 s", 1, 2},
};

TEST_F(ModelFileTest, ALoaderThatFailsInAnyWayIsARefusal) {
    for (const LOADER_FAULT& fault : loaderFaults) {
        SCOPED_TRACE(fault.script);
        UseLoader(fault.script);
        modelLoadLimits.stallSeconds = fault.stallSeconds;
        modelLoadLimits.wallSeconds = fault.wallSeconds;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Refusal("model.obj"), fault.reason);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
}

TEST_F(ModelFileTest, ALoaderThatIsNotThereOrNotBesideTheProgramIsARefusal) {
    std::ofstream("model.obj") << "v 0 0 0\n";
    modelLoaderPath = directory + "/no-loader";
    EXPECT_EQ(Refusal("model.obj"), "the loader " + directory + "/no-loader did not start (No such file or directory)");
}

// The cap on a mesh's triangles holds at the cap, in the parent and in the loader, which is
// told it.
TEST_F(ModelFileTest, AMeshOfAsManyTrianglesAsTheCapIsTakenOneMoreIsNot) {
    std::ofstream("square.obj") << "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n";
    std::ofstream("pentagon.obj") << "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0.5 1.5 0\nv 0 1 0\nf 1 2 3 4 5\n";
    modelLoadLimits.triangles = 2;
    EXPECT_EQ(Loaded("square.obj").indices.size(), 6u);
    modelLoadLimits.triangles = 1;
    EXPECT_EQ(Refusal("square.obj"), "more than 1 triangles");
    // A face's corners are capped before it is cut into triangles, which costs their square.
    modelLoadLimits.triangles = limits.triangles;
    modelLoadLimits.faceCorners = 4;
    EXPECT_EQ(Loaded("square.obj").indices.size(), 6u);
    EXPECT_EQ(Refusal("pentagon.obj"), "a face of 5 corners, more than 4");

    // Three triangles on four vertices: within the bytes of two with corners of their own.
    UseLoader(MeshScript(twoTriangles, {0, 1, 2, 2, 1, 3, 0, 3, 2}));
    modelLoadLimits.triangles = 3;
    EXPECT_EQ(Loaded("model.obj").indices.size(), 9u);
    modelLoadLimits.triangles = 2;
    EXPECT_EQ(Refusal("model.obj"), "3 triangles, more than 2");
}

// A file over the size limit is refused by its size alone: the loader is not started.
TEST_F(ModelFileTest, AFileOverTheSizeLimitIsRefusedBeforeTheLoaderStarts) {
    UseLoader("touch started");
    const int fd = open("large.obj", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(modelLoadLimits.fileBytes) + 1), 0);  // sparse
    close(fd);
    EXPECT_EQ(Refusal("large.obj"), "1073741825 bytes, more than 1073741824");
    EXPECT_NE(access("started", F_OK), 0);
}

// A name's control characters are shown escaped, so that the refusal and the log's entry
// stay one line each and no name can forge another line.
TEST_F(ModelFileTest, ANamesControlCharactersAreShownEscaped) {
    EXPECT_EQ(Refusal("two\nlines\033[2J\\.obj", "two\\nlines\\x1b[2J\\\\.obj"), "No such file or directory");
    std::ofstream("a\n<!> Demo Initiation failed.obj") << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    const MODEL_TRIANGLES triangles = Loaded("a\n<!> Demo Initiation failed.obj");
    CASTER mesh;
    ASSERT_TRUE(mesh.Build(triangles, 1));
    LogModelLoaded("a\n<!> Demo Initiation failed.obj", mesh);
    EXPECT_EQ(LogLines().back(), "<-> Loaded Model: a\\n<!> Demo Initiation failed.obj, 1 triangles; edges 0 closed, 3 open, 0 "
                                 "one way, 0 with three or more faces");
}

// SIGINT or SIGTERM during a load end it at once, and reach the handler that was there before.
volatile sig_atomic_t signalSeen = 0;

TEST_F(ModelFileTest, ASignalEndsTheLoadAndIsHandedOn) {
    for (int signal : {SIGTERM, SIGINT}) {
        const char* name = signal == SIGTERM ? "SIGTERM" : "SIGINT";
        SCOPED_TRACE(name);
        signalSeen = 0;
        struct sigaction seen = {}, before;
        seen.sa_handler = [](int received) { signalSeen = received; };
        ASSERT_EQ(sigaction(signal, &seen, &before), 0);
        UseLoader(std::string("kill -") + (signal == SIGTERM ? "TERM" : "INT") + " $PPID; while :; do :; done");
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Refusal("model.obj"), std::string("the load was interrupted by ") + name);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_EQ(ModelLoadInterruption(), signal);
        EXPECT_EQ(signalSeen, signal);
        sigaction(signal, &before, nullptr);
    }
    UseLoader("exit 3");
    Refusal("model.obj");
    EXPECT_EQ(ModelLoadInterruption(), 0);
}

// The limits the real loader sets itself before it touches a file, as it reports them, and
// the kernel's wall where the kernel has one: the folder above the model's is closed to it.
TEST_F(ModelFileTest, TheLoaderRunsUnderItsLimitsAndBehindTheKernelsWall) {
    ASSERT_EQ(mkdir("models", 0755), 0);
    std::ofstream("models/model.obj") << "v 0 0 0\n";
    const std::string report =
        RunCommand(std::string("'") + MODEL_LOADER + "' --limits --triangles 1 --corners 3 models/model.obj | cat");
    EXPECT_NE(report.find("address space: 2147483648 2147483648\n"), std::string::npos) << report;
    EXPECT_NE(report.find("processor seconds: 10 11\n"), std::string::npos) << report;
    EXPECT_NE(report.find("file size: 0 0\n"), std::string::npos) << report;
    EXPECT_NE(report.find("core size: 0 0\n"), std::string::npos) << report;
    EXPECT_NE(report.find(LandlockVersion() > 0 ? "landlock: the folder above refused: Permission denied\n" : "landlock: not offered\n"),
              std::string::npos)
        << report;
}

// What a model may make the loader read: files inside its folder or below, never one outside
// it, through a link out of it, or a FIFO; a data: URI is no file at all. Each refusal names
// the file, and a file outside is never opened: a canary there would be read as the model's.
std::string Base64(const std::string& bytes) {
    const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        uint32_t group = 0;
        for (size_t k = 0; k < 3; ++k) group = group << 8 | (k < n ? uint8_t(bytes[i + k]) : 0);
        for (size_t k = 0; k < 4; ++k) text += k <= n ? digits[(group >> (18 - 6 * k)) & 63] : '=';
    }
    return text;
}

// A glTF of one triangle's buffer at uri under each node's translation.
std::string Gltf(const std::string& uri, const std::vector<float>& translations) {
    std::string nodes, children;
    for (size_t n = 0; n < translations.size(); ++n) {
        nodes += ",{\"mesh\":0,\"translation\":[" + std::to_string(translations[n]) + ",0,0]}";
        children += (n ? "," : "") + std::to_string(n + 1);
    }
    return "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"children\":[" + children +
           "]}" + nodes +
           "],\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0}}]}],\"accessors\":[{\"bufferView\":0,"
           "\"componentType\":5126,\"count\":3,\"type\":\"VEC3\",\"min\":[0,0,0],\"max\":[1,1,0]}],\"bufferViews\":[{"
           "\"buffer\":0,\"byteLength\":36}],\"buffers\":[{\"uri\":\"" +
           uri + "\",\"byteLength\":36}]}";
}

const float triangleCorners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
const std::string triangleBytes(reinterpret_cast<const char*>(triangleCorners), sizeof triangleCorners);

TEST_F(ModelFileTest, AModelReadsNoFileOutsideItsFolder) {
    ASSERT_EQ(system("mkdir -p outside models/parts && mkfifo models/pipe.mtl"), 0);
    std::ofstream("outside/canary.mtl") << "newmtl canary\n";
    std::ofstream("outside/box.bin") << triangleBytes;
    std::ofstream("models/parts/box.bin") << triangleBytes;
    ASSERT_EQ(symlink("../outside/box.bin", "models/linked.bin"), 0);
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    const std::string outside = directory + "/outside/";
    const struct {
        const char* model;
        std::string text;
        std::string refused;  // the reason's end, naming the file; empty for a model read
    } cases[] = {
        {"models/canary.obj", "mtllib ../outside/canary.mtl\n" + triangle, outside + "canary.mtl (outside the model's folder)"},
        {"models/passwd.obj", "mtllib ../../../../../../../../../../etc/passwd\n" + triangle,
         "/etc/passwd (outside the model's folder)"},
        {"models/pipe.obj", "mtllib pipe.mtl\n" + triangle, directory + "/models/pipe.mtl (not a regular file)"},
        {"models/outside.gltf", Gltf("../outside/box.bin", {0}), outside + "box.bin (outside the model's folder)"},
        {"models/passwd.gltf", Gltf("../../../../../../../../../../etc/passwd", {0}), "/etc/passwd (outside the model's folder)"},
        {"models/linked.gltf", Gltf("linked.bin", {0}), directory + "/models/linked.bin (a link out of the model's folder)"},
        {"models/below.gltf", Gltf("parts/box.bin", {0}), ""},
        {"models/data.gltf", Gltf("data:application/octet-stream;base64," + Base64(triangleBytes), {0}), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        std::ofstream(c.model) << c.text;
        if (c.refused.empty()) {
            EXPECT_EQ(Loaded(c.model).indices.size(), 3u);
            continue;
        }
        const std::string reason = Refusal(c.model);
        EXPECT_EQ(reason, "the model names files that may not be read: " + c.refused);
    }
}

// A node's transform applies to its meshes: one triangle's buffer under two nodes moved apart
// is two triangles apart.
TEST_F(ModelFileTest, EachNodesTransformMovesItsMeshes) {
    std::ofstream("two.gltf") << Gltf("data:application/octet-stream;base64," + Base64(triangleBytes), {-5, 5});
    const MODEL_TRIANGLES triangles = Loaded("two.gltf");
    ASSERT_EQ(triangles.indices.size(), 6u);
    ASSERT_EQ(triangles.positions.size(), 6u);
    std::vector<float> xs;
    for (const VEC3& p : triangles.positions) xs.push_back(p.x);
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ(xs, (std::vector<float>{-5, -5, -4, 5, 5, 6}));
}

// A model anywhere in float's range is fitted to the torus's size in double, and a few vertices
// far out of place lose their triangles, not the model its others.
// Memory that runs out while a model's meshes are built is the model's refusal, not an abort.
TEST_F(ModelFileTest, MemoryRunningOutInTheBuildIsARefusal) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer cannot run under a limit on address space";
#endif
    // A grid of 720,000 triangles, whose build needs some 200 MB more than the triangles.
    MODEL_TRIANGLES grid;
    const unsigned int n = 600;
    for (unsigned int i = 0; i <= n; ++i)
        for (unsigned int j = 0; j <= n; ++j) grid.positions.emplace_back(float(i), float(j), float((i * 7 + j * 13) % 17));
    for (unsigned int i = 0; i < n; ++i)
        for (unsigned int j = 0; j < n; ++j) {
            const unsigned int a = i * (n + 1) + j, b = a + 1, c = a + n + 1, d = c + 1;
            grid.indices.insert(grid.indices.end(), {a, b, d, a, d, c});
        }
    std::ifstream statm("/proc/self/statm");
    unsigned long pages = 0;
    ASSERT_TRUE(statm >> pages);
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = pages * static_cast<unsigned long>(sysconf(_SC_PAGESIZE)) + (64ul << 20);
    CASTER mesh;
    std::string refusal;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    const bool built = BuildFittedModel("grid.obj", grid, 1, mesh, refusal);
    setrlimit(RLIMIT_AS, &saved);
    EXPECT_FALSE(built);
    EXPECT_EQ(refusal, "Unable to load model grid.obj: out of memory");
    EXPECT_TRUE(mesh.facePlanes.empty());
}

TEST_F(ModelFileTest, AModelOfAnySizeIsFittedAndAVertexOutOfPlaceLeftOut) {
    const float radius = 1.5f;
    const struct {
        const char* name;
        std::string text;
        unsigned int leftOut;
    } cases[] = {
        {"at 2e38 to 3e38", CubeObj(2e38, 1e38), 0},
        {"of side 2e38", CubeObj(-1e38, 2e38), 0},
        {"of side 2e-30", CubeObj(0, 2e-30), 0},
        {"of side 1e-44", CubeObj(0, 1e-44), 0},
        // One corner of eight at 1e30: two triangles of each of its three faces use it.
        {"with a corner at 1e30", CubeObj(0, 1).replace(CubeObj(0, 1).find("v 1 1 1"), 7, "v 1e30 1 1"), 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream("cube.obj") << c.text;
        const MODEL_TRIANGLES triangles = Loaded("cube.obj");
        CASTER mesh;
        std::string refusal;
        ASSERT_TRUE(BuildFittedModel("cube.obj", triangles, radius, mesh, refusal)) << refusal;
        EXPECT_EQ(mesh.facePlanes.size(), 12u - c.leftOut);
        float farthest = 0;
        for (const VEC3& p : mesh.positions) farthest = std::max(farthest, std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z));
        EXPECT_NEAR(farthest, radius, 1e-5f);
        LogModelLoaded("cube.obj", mesh);
        const std::string logged = LogLines().back();
        EXPECT_EQ(logged.find("; 6 triangles left out, each with a corner far out of place") != std::string::npos, c.leftOut == 6)
            << logged;
    }
    MODEL_TRIANGLES infinite;
    infinite.positions = {VEC3(0, 0, 0), VEC3(1, 0, 0), VEC3(0, 1, 0), VEC3(INFINITY, 0, 0)};
    infinite.indices = {0, 1, 2};
    CASTER mesh;
    std::string refusal;
    EXPECT_FALSE(BuildFittedModel("cube.obj", infinite, radius, mesh, refusal));
    EXPECT_EQ(refusal, "Unable to load model cube.obj: coordinates that are not finite once fitted to the torus's size");
}

}  // namespace
