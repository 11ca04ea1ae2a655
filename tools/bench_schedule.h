// The order in which the tour's benchmark draws its frames.
//
// A machine's state drifts while a benchmark runs: caches and the driver's compiled shaders
// warm up, the clock's frequency and the other programs' load move. A technique measured in
// a block of its own takes the state of its moment, and the first block pays for every warm-up
// (the technique measured first used to run up to a third slower than the same technique
// measured later). So every technique is warmed up before any frame is measured, and the
// measured frames go round: each round draws every technique's frame, its floor and its timed
// frame in turn, and each round starts one technique further on, so that no technique always
// follows the same one.
#pragma once

#include <vector>

enum FRAME_KIND {
    FRAME_FULL,   // the whole frame, timed by the wall clock
    FRAME_FLOOR,  // the same frame without its stencil pass
    FRAME_TIMED   // the whole frame with a timer query around each pass
};

struct BENCH_STEP {
    int technique = 0;  // index into the techniques measured
    FRAME_KIND kind = FRAME_FULL;
    bool measured = false;
};

// warmUpRounds rounds of every technique's three kinds, unmeasured, then measuredRounds rounds
// measured.
std::vector<BENCH_STEP> BenchSchedule(int techniqueCount, int warmUpRounds, int measuredRounds);
