// The frame's passes timed as RenderFrame draws them: every pass's wall time on the program's
// thread (the CPU's part of it: the driver may draw later), and on the frames asked for, its
// GPU time by a GL timer query. The queries are kept off the other frames so that they never
// weigh on their times. A pass drawn once per light is timed each time, and its times added.
#pragma once

#include "shadow/frame.h"
#include "shadow/scene.h"

#include <chrono>

class PASS_TIMER : public PASS_OBSERVER {
public:
    // Loads the timer-query entry points. False when the driver offers no GL_TIME_ELAPSED
    // queries.
    static bool QueriesAvailable();
    // Before a frame: the last frame's times forgotten, and with queries, each pass queried
    // (QueriesAvailable must have said yes).
    void StartFrame(bool queries);
    void BeforePass(FRAME_PASS pass) override;
    void AfterPass(FRAME_PASS pass) override;
    // The GPU times of the last frame started with queries, in milliseconds, 0 for a pass it
    // did not draw. Waits for them.
    void ReadQueries(double milliseconds[PASS_COUNT]);

    double cpuMs[PASS_COUNT] = {};  // the last frame's, 0 for a pass it did not draw

private:
    std::chrono::steady_clock::time_point passStart;
    bool querying = false;
    int queried[PASS_COUNT] = {};  // the times each pass was queried in the last frame with queries
    unsigned int queryNames[PASS_COUNT][maxSceneLights] = {};
};

// "ambient", "full_light", ..., "overlay": the passes' names in the benchmark's columns.
const char* PassName(FRAME_PASS pass);

double MillisecondsSince(std::chrono::steady_clock::time_point start);
