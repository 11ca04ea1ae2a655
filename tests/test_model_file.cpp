// Model files read in the loader's process: triangles, or one line naming the file and the
// reason, whatever the file or the loader does.
#include "app/model_file.h"
#include "tests/test_support.h"

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class ModelFileTest : public ScratchTest {
protected:
    void SetUp() override {
        ScratchTest::SetUp();
        modelLoaderPath = MODEL_LOADER;
    }
    void TearDown() override {
        modelLoaderPath.clear();
        ScratchTest::TearDown();
    }

    // The reason in a refusal of path, after "Unable to load model PATH: ".
    static std::string Refusal(const std::string& path) {
        MODEL_TRIANGLES triangles;
        std::string refusal;
        EXPECT_FALSE(LoadModelFile(path.c_str(), triangles, refusal)) << path;
        EXPECT_TRUE(triangles.indices.empty());
        const std::string start = "Unable to load model " + path + ": ";
        EXPECT_EQ(refusal.compare(0, start.size(), start), 0) << refusal;
        EXPECT_EQ(refusal.find('\n'), std::string::npos);
        return refusal.size() > start.size() ? refusal.substr(start.size()) : "";
    }

    // A loader of the test's own that runs script (with sh) in place of the real one.
    void UseLoader(const std::string& script) {
        std::ofstream("loader.sh") << "#!/bin/sh\n" << script << "\n";
        ASSERT_EQ(chmod("loader.sh", 0755), 0);
        modelLoaderPath = directory + "/loader.sh";
        std::ofstream("model.obj") << "v 0 0 0\n";
    }
};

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

// What the program does when its loader misbehaves, by loaders that do each thing.
struct LOADER_FAULT {
    const char* script;
    const char* reason;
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
    {"exec cat /dev/zero", "the loader sent more than 96000012 bytes"},
};

TEST_F(ModelFileTest, ALoaderThatFailsInAnyWayIsARefusal) {
    for (const LOADER_FAULT& fault : loaderFaults) {
        SCOPED_TRACE(fault.script);
        UseLoader(fault.script);
        EXPECT_EQ(Refusal("model.obj"), fault.reason);
    }
}

TEST_F(ModelFileTest, ALoaderThatNeverEndsIsEndedAtItsTimeLimit) {
    UseLoader("exec sleep 1000");
    EXPECT_EQ(Refusal("model.obj"), "the loader took more than 20 s");
    UseLoader("missing");
    modelLoaderPath = directory + "/no-loader";
    EXPECT_EQ(Refusal("model.obj"), "the loader " + directory + "/no-loader did not start (No such file or directory)");
}

}  // namespace
