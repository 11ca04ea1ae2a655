#include "tests/test_support.h"

#include "app/globals.h"
#include "shadow/frame.h"
#include "tools/bench_schedule.h"
#include "tools/tour_capture.h"
#include "tools/tour_verify.h"

#include <GL/gl.h>

#include <algorithm>
#include <iterator>

using TourFrameTest = DemoTest;

// The tour's pictures: the demo's frame where the options place it, the floor another picture.
TEST_F(TourFrameTest, TheTourDrawsTheDemosFrame) {
    COMMAND_LINE options;
    options.placement.pitch = 20;
    TECHNIQUE technique;
    technique.zFail = true;
    std::vector<unsigned char> picture, floor, shadowed;
    std::string error;
    ASSERT_TRUE(DrawPicture(options, technique, DEBUG_VIEW_OFF, FramePasses, 0, &picture, &error)) << error;
    DrawFrame(scene, technique);
    const std::vector<unsigned char> demo = ReadColour();
    size_t same = 0;
    for (size_t y = 0; y < size_t(windowHeight); ++y)
        for (size_t x = 0; x < size_t(windowWidth); ++x) {
            const size_t top = ((windowHeight - 1 - y) * windowWidth + x) * 3, bottom = (y * windowWidth + x) * 4;
            same += std::equal(&picture[top], &picture[top] + 3, &demo[bottom]);
        }
    EXPECT_EQ(same, size_t(windowWidth) * windowHeight);
    EXPECT_EQ(technique.view, DEBUG_VIEW_OFF);
    ASSERT_TRUE(DrawPicture(options, technique, DEBUG_VIEW_OFF, UnshadowedPasses, 0, &floor, &error)) << error;
    ASSERT_TRUE(DrawPicture(options, technique, DEBUG_VIEW_OFF, ShadowedPasses, 0, &shadowed, &error)) << error;
    EXPECT_FALSE(floor == picture);
    EXPECT_FALSE(shadowed == picture);
}

// Several lights, through the ray-cast reference: every light's shadows where the reference puts
// them, for each extrusion, both methods and sidednesses and both ways of lighting, at the tour's
// frame, at a camera close to light 1 among the shadows and at one far above the room, where
// light 3's volumes are counted in a rectangle narrower than the view. Every light is compared:
// the pixels compared are most of the room's and the tori's, for each light. Eight lights, whose
// comparisons cost the most, take one technique of each lighting.
struct LIGHTS_ROW {
    int lights;
    std::vector<const char*> techniques;
};
const LIGHTS_ROW lightsRows[] = {
    {2, {"cpu-zfail-one", "vp-zpass-two", "gs-zfail-two-mod", "cpu-zpass-one-mod"}},
    {4, {"cpu-zfail-one", "vp-zpass-two", "gs-zfail-two-mod", "cpu-zpass-one-mod"}},
    {8, {"vp-zpass-two", "gs-zfail-two-mod"}},
};

void PrintTo(const LIGHTS_ROW& row, std::ostream* out) { *out << row.lights << " lights"; }

class SeveralLightsTest : public DemoTest, public ::testing::WithParamInterface<LIGHTS_ROW> {};

TEST_P(SeveralLightsTest, EveryLightsShadowsAreWhereTheReferencePutsThem) {
    const int lights = GetParam().lights;
    const SCENE_PLACEMENT placements[] = {{3000, 0, 0, 0, 12}, {10500, 4.5f, 90, 30, 3}, {10546, -4.35f, 75.6, 71.9, 20.55f}};
    int narrowed = 0;  // lights counted in a rectangle narrower than the view
    long surfaces = 0;  // pixels of the room and the tori
    for (const SCENE_PLACEMENT& at : placements) {
        COMMAND_LINE options;
        options.placement = at;
        options.placement.lightCount = lights;
        SHADOW_REFERENCE reference;
        for (const char* name : GetParam().techniques) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(at.timeMs) + " ms");
            TECHNIQUE technique;
            ASSERT_TRUE(ParseTechniqueName(name, &technique));
            std::vector<unsigned char> picture;
            std::string error;
            ASSERT_TRUE(DrawPicture(options, technique, DEBUG_VIEW_OFF, FramePasses, 0, &picture, &error)) << error;
            ASSERT_EQ(scene.lightCount, lights);
            // The camera's view is made when a frame is drawn; one reference serves every technique.
            if (reference.pixels.empty()) {
                reference.Cast(ReferenceSceneOf(scene));
                surfaces = std::count_if(reference.pixels.begin(), reference.pixels.end(),
                                         [](const REFERENCE_PIXEL& p) { return p.surface < SURFACE_LIGHT; });
                for (int light = 0; light < lights; ++light) {
                    GLint rectangle[4];
                    narrowed += VolumesRectangle(scene, light, rectangle) && rectangle[2] * rectangle[3] < windowWidth * windowHeight;
                }
            }
            VERIFY_ROW row;
            ASSERT_TRUE(VerifyTechnique(options, technique, 0, reference, picture, ".", &row, &error)) << error;
            EXPECT_TRUE(Passes(options, row.counts)) << row.counts.disagree << " of " << row.counts.compared;
            EXPECT_GT(row.counts.compared, static_cast<long>(0.6 * static_cast<double>(lights * surfaces)));
        }
    }
    if (lights >= 3) {
        EXPECT_GT(narrowed, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Lights, SeveralLightsTest, ::testing::ValuesIn(lightsRows),
                         [](const ::testing::TestParamInfo<LIGHTS_ROW>& info) { return std::to_string(info.param.lights); });

// In a window the millisecond counter moves on between the tour's steps; the same options must
// still give the same frame as offscreen, where it stands still.
TEST_F(TourFrameTest, TheSceneStandsAtTheToursTimeWhateverTheCounterDoes) {
    COMMAND_LINE options;
    options.placement.timeMs = 5200;
    TECHNIQUE technique;
    HeadlessSetMilliseconds(1000);
    PlaceTourFrame(options, technique);
    VEC3 placed[4];
    for (int n = 0; n < 4; ++n) placed[n] = scene.objects[n].position;
    HeadlessSetMilliseconds(1750);
    AdvanceScene();
    EXPECT_EQ(demoClock.GetTime(), 5200);
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(scene.objects[n].position.x, placed[n].x) << n;
        EXPECT_EQ(scene.objects[n].position.y, placed[n].y) << n;
        EXPECT_EQ(scene.objects[n].position.z, placed[n].z) << n;
    }
}

// Every frame the tour draws, of every kind and technique, is checked for a GL error when it is
// presented, for the tour to stop on.
TEST_F(TourFrameTest, PresentingAFrameTakesItsGLError) {
    COMMAND_LINE options;
    ASSERT_TRUE(PASS_TIMER::QueriesAvailable());
    PASS_TIMER timer;
    double wallMs = 0;
    std::string error;
    for (const TECHNIQUE& technique : AllTechniques())
        for (FRAME_KIND kind : {FRAME_FULL, FRAME_FLOOR, FRAME_TIMED})
            EXPECT_TRUE(RunFrame(options, technique, kind, &timer, &wallMs, &error)) << TechniqueName(technique) << error;
    EXPECT_EQ(GLErrorsLogged(), std::vector<std::string>{});

    glEnable(0xFFFF);  // as a pass that went wrong would
    EXPECT_FALSE(RunFrame(options, TECHNIQUE(), FRAME_TIMED, &timer, &wallMs, &error));
    EXPECT_EQ(error, "the cpu-zpass-one frame could not be drawn: GL error 0x0500");
    EXPECT_TRUE(RunFrame(options, TECHNIQUE(), FRAME_FULL, &timer, &wallMs, &error));  // the flag was taken
    EXPECT_EQ(GLErrorsLogged(), std::vector<std::string>{"<!> \tGL_INVALID_ENUM"});
}

// The benchmark's timer sees every pass the frame draws, on the program's thread, and queries
// the GPU only on the frames asked for.
TEST_F(TourFrameTest, ThePassTimerTimesEveryPassDrawn) {
    COMMAND_LINE options;
    ASSERT_TRUE(PASS_TIMER::QueriesAvailable());
    PASS_TIMER timer;
    double wallMs = 0, queried[PASS_COUNT];
    std::string error;
    TECHNIQUE modulative;
    modulative.modulative = true;
    for (FRAME_KIND kind : {FRAME_TIMED, FRAME_FLOOR})
        for (const TECHNIQUE& technique : {TECHNIQUE(), modulative}) {
            SCOPED_TRACE(TechniqueName(technique) + (kind == FRAME_FLOOR ? ", floor" : ""));
            ASSERT_TRUE(RunFrame(options, technique, kind, &timer, &wallMs, &error)) << error;
            const FRAME_PASSES drawn = kind == FRAME_FLOOR ? UnshadowedPasses(technique) : FramePasses(technique);
            std::fill(std::begin(queried), std::end(queried), 0.0);
            if (kind == FRAME_TIMED) timer.ReadQueries(queried);
            double queriedTotal = 0;
            for (int pass = 0; pass < PASS_COUNT; ++pass) {
                const bool isDrawn = drawn & PassBit(static_cast<FRAME_PASS>(pass));
                EXPECT_EQ(timer.cpuMs[pass] > 0, isDrawn) << PassName(static_cast<FRAME_PASS>(pass));
                EXPECT_TRUE(isDrawn || queried[pass] == 0) << PassName(static_cast<FRAME_PASS>(pass));
                queriedTotal += queried[pass];
            }
            EXPECT_EQ(queriedTotal > 0, kind == FRAME_TIMED);
        }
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

// The benchmark's medians and spreads, between the two nearest values.
TEST(TourBench, QuantilesLieBetweenTheNearestValues) {
    EXPECT_EQ(Quantile({3, 1, 2}, 0.5), 2);
    EXPECT_EQ(Quantile({4, 1, 3, 2}, 0.5), 2.5);
    EXPECT_EQ(Quantile({1, 2, 3, 4}, 0.25), 1.75);
    EXPECT_EQ(Quantile({1, 2, 3, 4}, 0.75), 3.25);
    EXPECT_EQ(Quantile({7}, 0.75), 7);
}

// A technique passes its verification at the agreement asked for or above, with no lit pixel
// in a wall's shadow; a comparison of no pixels agrees on nothing.
TEST(TourVerify, ATechniquePassesAtTheAgreementAskedForWithNoLitPixelOnAWall) {
    COMMAND_LINE options;
    options.minAgreement = 0.75;
    const struct {
        long compared, disagree, litOnWalls;
        bool passes;
    } cases[] = {{4, 1, 0, true}, {4, 0, 0, true}, {4, 2, 0, false}, {4, 1, 1, false}, {0, 0, 0, false}};
    for (const auto& c : cases) {
        VERIFY_COUNTS counts;
        counts.compared = c.compared;
        counts.disagree = counts.litInShadow = c.disagree;
        counts.litInShadowOnWalls = c.litOnWalls;
        EXPECT_EQ(Passes(options, counts), c.passes) << c.compared << " " << c.disagree << " " << c.litOnWalls;
    }
    EXPECT_EQ(VERIFY_COUNTS().Agreement(), 0);
}
