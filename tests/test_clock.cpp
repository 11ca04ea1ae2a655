/*
 * Checks the clock that leaves out paused spans and the frame rate meter, both against a time that
 * only the tests move. Each test sets the headless counter with At, calls the object and compares
 * the result with times and rates worked out by hand. Order matters: a CLOCK takes its start from
 * the counter as it is constructed, so At comes first.
 */
#include "glservices/clock.h"
#include "platform/headless.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// The headless counter stands still until the test moves it.
class ScriptedTimeTest : public ::testing::Test {
protected:
    void SetUp() override { PlatformSelectHeadless(); }
    static void At(uint32_t ms) { HeadlessSetMilliseconds(ms); }
};

using ClockTest = ScriptedTimeTest;
using FrameRateMeterTest = ScriptedTimeTest;

}  // namespace

TEST_F(ClockTest, PausedSpanIsCutOutOfTheTime) {
    At(10000);
    CLOCK clock;
    EXPECT_EQ(clock.GetTime(), 0.0);
    At(10500);
    EXPECT_EQ(clock.GetTime(), 500.0);
    clock.Pause();
    At(12500);
    EXPECT_EQ(clock.GetTime(), 500.0);
    EXPECT_EQ(clock.GetTime(), 500.0);
    // Resume moves the start forward by the 2000 ms spent paused, from 10000 to 12000, so 12600
    // reads as 600.
    clock.Resume();
    EXPECT_EQ(clock.GetTime(), 500.0);
    At(12600);
    EXPECT_EQ(clock.GetTime(), 600.0);
    // A second pause adds up with the first.
    clock.Pause();
    At(15000);
    clock.Resume();
    At(15050);
    EXPECT_EQ(clock.GetTime(), 650.0);
}

TEST_F(ClockTest, RepeatedPauseOrResumeHasNoFurtherEffect) {
    At(1000);
    CLOCK clock;
    At(1300);
    clock.Resume();  // not paused
    EXPECT_EQ(clock.startTime, 1000.0);
    clock.Pause();
    At(1800);
    clock.Pause();  // already paused
    EXPECT_EQ(clock.pauseTime, 1300.0);
    EXPECT_EQ(clock.GetTime(), 300.0);
    At(2300);
    clock.Resume();
    At(4000);
    // Counting the pause from 1300 again would push the start to 4700 and make the time negative.
    clock.Resume();  // already running
    EXPECT_EQ(clock.startTime, 2000.0);
    EXPECT_EQ(clock.GetTime(), 2000.0);
}

TEST_F(ClockTest, ReadingsFromTwoToTheThirtyFirstStayPositive) {
    At(0x80000000u + 5);
    CLOCK clock;
    // A signed 32-bit reading would be negative here, and a float, with steps of 256 at this size,
    // would lose the 5.
    EXPECT_EQ(clock.startTime, 2147483653.0);
    At(0xFFFFFFF0u);
    EXPECT_EQ(clock.GetTime(), 4294967280.0 - 2147483653.0);
}

TEST_F(FrameRateMeterTest, ExactlyOneSecondWaitsForTheNextFrame) {
    FRAME_RATE_METER meter;
    // The first frame sees the whole time since the counter started.
    At(4000);
    meter.Update();
    EXPECT_FLOAT_EQ(meter.framesPerSecond, 0.25f);
    EXPECT_EQ(meter.framesCounted, 0);
    // The rate is recomputed only after more than 1 s, so this frame is just counted; at 5001 two
    // frames over 1.001 s give about 1.998.
    At(5000);
    meter.Update();
    EXPECT_FLOAT_EQ(meter.framesPerSecond, 0.25f);
    EXPECT_EQ(meter.framesCounted, 1);
    At(5001);
    meter.Update();
    EXPECT_NEAR(meter.framesPerSecond, 2 / 1.001, 1e-4);
    EXPECT_EQ(meter.framesCounted, 0);
    EXPECT_FLOAT_EQ(meter.lastUpdateTime, 5.001f);
}

TEST_F(FrameRateMeterTest, SixtyFramesInJustOverASecond) {
    FRAME_RATE_METER meter;
    // One frame in 2 s gives the 0.5 that must stay shown until 3010.
    At(2000);
    meter.Update();
    // 59 frames inside the window, the 60th 1.01 s after the last recomputation.
    for (uint32_t frame = 1; frame < 60; ++frame) {
        At(2000 + frame * 16);
        meter.Update();
        ASSERT_FLOAT_EQ(meter.framesPerSecond, 0.5f) << "frame " << frame;
    }
    At(3010);
    meter.Update();
    EXPECT_NEAR(meter.framesPerSecond, 60 / 1.01, 1e-3);
    char shown[32];
    std::snprintf(shown, sizeof shown, "FPS: %.2f", static_cast<double>(meter.framesPerSecond));
    EXPECT_STREQ(shown, "FPS: 59.41");
}
