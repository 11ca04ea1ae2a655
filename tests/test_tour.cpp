#include "tests/test_support.h"

#include "app/globals.h"
#include "shadow/frame.h"
#include "tools/bench_schedule.h"
#include "tools/tour_frame.h"

#include <GL/gl.h>

#include <algorithm>
#include <iterator>

// The tour reads the frame before it is presented, so it draws DrawFrame's steps itself: they
// must give DrawFrame's picture.
using TourFrameTest = DemoTest;

TEST_F(TourFrameTest, TheTourDrawsTheDemosFrame) {
    COMMAND_LINE options;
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

// In a window the millisecond counter moves on between the tour's steps; the same options must
// still give the same frame as offscreen, where it stands still.
TEST_F(TourFrameTest, TheSceneStandsAtTheToursTimeWhateverTheCounterDoes) {
    COMMAND_LINE options;
    options.timeMs = 5200;
    TECHNIQUE technique;
    HeadlessSetMilliseconds(1000);
    PlaceScene(options, technique);
    VEC3 placed[4];
    for (int n = 0; n < 4; ++n) placed[n] = sceneObjects[n].position;
    HeadlessSetMilliseconds(1750);
    AdvanceScene();
    EXPECT_EQ(demoClock.GetTime(), 5200);
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(sceneObjects[n].position.x, placed[n].x) << n;
        EXPECT_EQ(sceneObjects[n].position.y, placed[n].y) << n;
        EXPECT_EQ(sceneObjects[n].position.z, placed[n].z) << n;
    }
}

// Every frame the tour draws, of every kind and technique, is checked for a GL error when it is
// presented, for the tour to stop on.
TEST_F(TourFrameTest, PresentingAFrameTakesItsGLError) {
    COMMAND_LINE options;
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
