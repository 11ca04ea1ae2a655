#include "tests/test_support.h"

#include "app/globals.h"
#include "shadow/frame.h"
#include "tools/bench_schedule.h"
#include "tools/tour_frame.h"
#include "tools/tour_options.h"

#include <GL/gl.h>

#include <algorithm>
#include <iterator>

namespace {

bool Parse(const std::vector<std::string>& args, TOUR_OPTIONS* options, std::string* error) {
    return ParseTourOptions(args, options, error);
}

}  // namespace

TEST(TourOptions, DefaultsAreTheDemosStartingView) {
    TOUR_OPTIONS options;
    std::string error;
    ASSERT_TRUE(Parse({}, &options, &error));
    EXPECT_EQ(options.timeMs, 3000u);
    EXPECT_EQ(options.lightY, 0);
    EXPECT_EQ(options.yaw, 0);
    EXPECT_EQ(options.pitch, 0);
    EXPECT_EQ(options.distance, 12);
    EXPECT_TRUE(options.techniques.empty());
    EXPECT_EQ(options.outDir, "tour");
    EXPECT_FALSE(options.bench || options.window || options.help || options.verify || options.unsafeZPass);
    EXPECT_EQ(options.minAgreement, 0.999);
    EXPECT_EQ(options.view, DEBUG_VIEW_OFF);
    EXPECT_EQ(options.segments, 24);
}

TEST(TourOptions, EveryOptionIsRead) {
    TOUR_OPTIONS options;
    std::string error;
    ASSERT_TRUE(Parse({"--time", "1250", "--light-y=-2.5", "--yaw", "-30", "--pitch", "45.5", "--distance", "3",
                       "--techniques", "vp-zfail-two,cpu-zpass-one", "--out", "pictures", "--bench", "--frames=7",
                       "--window", "--verify", "--min-agreement", "0.99", "--view", "silhouettes", "--unsafe-zpass", "--segments", "48"},
                      &options, &error))
        << error;
    EXPECT_EQ(options.timeMs, 1250u);
    EXPECT_EQ(options.lightY, -2.5f);
    EXPECT_EQ(options.yaw, -30);
    EXPECT_EQ(options.pitch, 45.5);
    EXPECT_EQ(options.distance, 3);
    ASSERT_EQ(options.techniques.size(), 2u);
    EXPECT_EQ(TechniqueName(options.techniques[0]), "vp-zfail-two");
    EXPECT_TRUE(options.techniques[0].vertexProgram && options.techniques[0].zFail && options.techniques[0].twoSided);
    EXPECT_EQ(TechniqueName(options.techniques[1]), "cpu-zpass-one");
    EXPECT_FALSE(options.techniques[1].vertexProgram || options.techniques[1].zFail || options.techniques[1].twoSided);
    EXPECT_EQ(options.outDir, "pictures");
    EXPECT_EQ(options.frames, 7);
    EXPECT_TRUE(options.bench && options.window && options.verify);
    EXPECT_EQ(options.minAgreement, 0.99);
    EXPECT_EQ(options.view, DEBUG_VIEW_SILHOUETTES);
    EXPECT_TRUE(options.unsafeZPass);
    EXPECT_EQ(options.segments, 48);
}

TEST(TourOptions, TheSixteenTechniquesHaveDistinctNames) {
    std::vector<std::string> names;
    for (const TECHNIQUE& t : AllTechniques()) {
        TECHNIQUE parsed;
        ASSERT_TRUE(ParseTechniqueName(TechniqueName(t), &parsed));
        EXPECT_EQ(TechniqueName(parsed), TechniqueName(t));
        names.push_back(TechniqueName(t));
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
    EXPECT_EQ(names.size(), 16u);
    EXPECT_EQ(names.front(), "cpu-zfail-one");
    TECHNIQUE modulative;
    ASSERT_TRUE(ParseTechniqueName("cpu-zpass-one-mod", &modulative));
    EXPECT_TRUE(modulative.modulative && !modulative.vertexProgram && !modulative.zFail && !modulative.twoSided);
    EXPECT_FALSE(AllTechniques()[7].modulative);
    EXPECT_TRUE(AllTechniques()[8].modulative);
}

TEST(TourOptions, BadOptionsAreRefusedWithTheirReason) {
    const struct {
        std::vector<std::string> args;
        const char* reason;
    } cases[] = {
        {{"--colour"}, "unknown option '--colour'"},
        {{"pictures"}, "unexpected argument 'pictures'"},
        {{"--time"}, "--time needs a value"},
        {{"--time", "-5"}, "--time takes whole milliseconds, not '-5'"},
        {{"--time", "1.5"}, "--time takes whole milliseconds"},
        {{"--time", "99999999999"}, "--time takes whole milliseconds"},
        {{"--light-y", "5"}, "--light-y takes a height from -4.5 to 4.5, not '5'"},
        {{"--light-y", "up"}, "--light-y takes a height"},
        {{"--yaw", "nan"}, "--yaw takes degrees, not 'nan'"},
        {{"--pitch", "10x"}, "--pitch takes degrees"},
        {{"--distance", "2.9"}, "--distance takes a distance from 3 to 25"},
        {{"--techniques", "cpu-zfail"}, "unknown technique 'cpu-zfail'"},
        {{"--techniques", "gpu-zfail-one"}, "unknown technique 'gpu-zfail-one'"},
        {{"--techniques", "cpu-zfail-one,"}, "unknown technique ''"},
        {{"--techniques", "vp-zpass-two,vp-zpass-two"}, "technique 'vp-zpass-two' is named twice"},
        {{"--out", ""}, "--out needs a folder"},
        {{"--bench", "--frames", "0"}, "--frames takes a count from 1 to 100000, not '0'"},
        {{"--frames", "5"}, "--frames counts benchmark frames: it needs --bench"},
        {{"--bench=yes"}, "--bench takes no value"},
        {{"--verify", "--min-agreement", "1.5"}, "--min-agreement takes a fraction from 0 to 1, not '1.5'"},
        {{"--verify", "--min-agreement=most"}, "--min-agreement takes a fraction"},
        {{"--min-agreement", "0.9"}, "--min-agreement is the bar for --verify: it needs --verify"},
        {{"--view", "off"}, "--view takes volumes, silhouettes or counts, not 'off'"},
        {{"--view"}, "--view needs a value"},
        {{"--unsafe-zpass=1"}, "--unsafe-zpass takes no value"},
        {{"--segments", "2"}, "--segments takes a count from 3 to 128, not '2'"},
        {{"--segments", "24.5"}, "--segments takes a count from 3 to 128"},
    };
    for (const auto& c : cases) {
        TOUR_OPTIONS options;
        options.outDir = "untouched";
        std::string error;
        EXPECT_FALSE(Parse(c.args, &options, &error)) << c.args[0];
        EXPECT_EQ(error.rfind(c.reason, 0), 0u) << "got: " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
        EXPECT_EQ(options.outDir, "untouched");
    }
}

// The tour reads the frame before it is presented, so it draws DrawFrame's steps itself: they
// must give DrawFrame's picture.
using TourFrameTest = DemoTest;

TEST_F(TourFrameTest, TheTourDrawsTheDemosFrame) {
    TOUR_OPTIONS options;
    options.pitch = 20;
    TECHNIQUE technique;
    technique.zFail = true;
    const int width = 640, height = 480;
    std::vector<unsigned char> demo(width * height * 4), tour(width * height * 4), floor(width * height * 4);
    PlaceScene(options, technique);
    DrawFrame();  // offscreen the frame is single-buffered: still there after the swap
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, demo.data());
    PlaceScene(options, technique);
    DrawFinishedFrame(true, false);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, tour.data());
    EXPECT_TRUE(demo == tour);
    // With a debug view on, too.
    std::vector<unsigned char> demoView(width * height * 4), tourView(width * height * 4);
    debugView = DEBUG_VIEW_VOLUMES;
    DrawFrame();
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, demoView.data());
    DrawFinishedFrame(true, false);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, tourView.data());
    EXPECT_TRUE(demoView == tourView);
    EXPECT_FALSE(demoView == demo);
    PlaceScene(options, technique);
    EXPECT_EQ(debugView, DEBUG_VIEW_OFF);
    // Without the stencil pass nothing is shadowed: the floor frame is another picture.
    DrawFinishedFrame(false, false);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, floor.data());
    EXPECT_FALSE(floor == tour);
}

// Every frame the tour draws, of every kind and technique, is checked for a GL error when it is
// presented, for the tour to stop on.
TEST_F(TourFrameTest, PresentingAFrameTakesItsGLError) {
    TOUR_OPTIONS options;
    ASSERT_TRUE(PassTimersAvailable());
    for (const TECHNIQUE& technique : AllTechniques())
        for (bool stencilPass : {true, false})
            for (bool timed : {false, true}) {
                PlaceScene(options, technique);
                DrawFinishedFrame(stencilPass, timed);
                EXPECT_EQ(PresentFrame(), static_cast<GLenum>(GL_NO_ERROR)) << TechniqueName(technique);
            }
    EXPECT_EQ(GLErrorsLogged(), std::vector<std::string>{});

    DrawFinishedFrame(true, true);
    glEnable(0xFFFF);  // as a pass that went wrong would
    EXPECT_EQ(PresentFrame(), static_cast<GLenum>(GL_INVALID_ENUM));
    EXPECT_EQ(PresentFrame(), static_cast<GLenum>(GL_NO_ERROR));  // the flag was taken
}

// The benchmark's order of frames: what makes its figures fair is the schedule, not a timing.
TEST(BenchSchedule, EveryTechniqueIsWarmedUpBeforeTheFirstMeasuredFrame) {
    const int techniques = 8, warmUp = 7, measured = 5;
    const std::vector<BENCH_STEP> schedule = BenchSchedule(techniques, warmUp, measured, 3);
    const auto firstMeasured =
        std::find_if(schedule.begin(), schedule.end(), [](const BENCH_STEP& step) { return step.measured; });
    ASSERT_NE(firstMeasured, schedule.end());
    EXPECT_TRUE(std::all_of(firstMeasured, schedule.end(), [](const BENCH_STEP& step) { return step.measured; }));
    int warmed[techniques][3] = {};
    for (auto step = schedule.begin(); step != firstMeasured; ++step) ++warmed[step->technique][step->kind];
    for (int t = 0; t < techniques; ++t)
        for (int kind = 0; kind < 3; ++kind) EXPECT_EQ(warmed[t][kind], warmUp) << t << " " << kind;
    EXPECT_EQ(schedule.end() - firstMeasured, techniques * 3 * measured);
}

TEST(BenchSchedule, MeasuredFramesGoRoundTheTechniquesAndTheirFloorsInShortSlices) {
    const int techniques = 5, measured = 14, slice = 3;  // the last round's slices are shorter
    const std::vector<BENCH_STEP> schedule = BenchSchedule(techniques, 4, measured, slice);
    std::vector<BENCH_STEP> steps;
    std::copy_if(schedule.begin(), schedule.end(), std::back_inserter(steps),
                 [](const BENCH_STEP& step) { return step.measured; });
    ASSERT_EQ(steps.size(), size_t(3 * techniques * measured));
    // Each round draws every technique's slice once, each frame followed by its floor and its
    // timed frame.
    std::vector<int> first(techniques, 0), frames(techniques, 0);
    size_t i = 0;
    for (int round = 0; i < steps.size(); ++round) {
        SCOPED_TRACE(round);
        const int length = std::min(slice, measured - round * slice);
        ++first[steps[i].technique];
        std::vector<bool> seen(techniques, false);
        for (int turn = 0; turn < techniques; ++turn) {
            const int t = steps[i].technique;
            EXPECT_FALSE(seen[t]);
            seen[t] = true;
            for (int frame = 0; frame < length; ++frame, i += 3) {
                ASSERT_LT(i + 2, steps.size());
                EXPECT_EQ(steps[i].kind, FRAME_FULL);
                EXPECT_EQ(steps[i + 1].kind, FRAME_FLOOR);
                EXPECT_EQ(steps[i + 2].kind, FRAME_TIMED);
                EXPECT_EQ(steps[i].technique, t);
                EXPECT_EQ(steps[i + 1].technique, t);
                EXPECT_EQ(steps[i + 2].technique, t);
                ++frames[t];
            }
        }
    }
    for (int t = 0; t < techniques; ++t) EXPECT_EQ(frames[t], measured);
    // No technique always goes first: the rounds start with each in turn.
    const auto [fewest, most] = std::minmax_element(first.begin(), first.end());
    EXPECT_LE(*most - *fewest, 1);
}
