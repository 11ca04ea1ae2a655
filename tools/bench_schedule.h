// The order in which the tour's benchmark draws its frames.
//
// A machine's state drifts while a benchmark runs: caches and the driver's compiled shaders
// warm up, the clock's frequency and the other programs' load move. A technique measured in
// a block of its own takes the state of its moment, and the first block pays for every warm-up
// (measured first, a technique can run up to a third slower than measured later). So every technique is warmed up before any frame is measured, and the
// measured frames go round: each round draws a short slice of every technique in turn, each of
// its frames followed by its floor and its timed frame, and each round starts one technique
// further on, so that no technique always follows the same one. A slice of a few frames rather
// than a single one keeps the cost of switching from one technique to the next (on two cores
// the driver's caches made a frame-by-frame alternation a quarter slower) to the first frame of
// each slice, where the medians pass over it.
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

// Consecutive frames of one technique in a round.
const int benchSliceFrames = 5;

// warmUpFrames of every technique's three kinds, unmeasured, then measuredFrames measured, in
// rounds of slices of sliceFrames.
std::vector<BENCH_STEP> BenchSchedule(int techniqueCount, int warmUpFrames, int measuredFrames,
                                      int sliceFrames = benchSliceFrames);

// The value below which the fraction of the values lie, between the two nearest: the median
// at 0.5, the quartiles of the spread at 0.25 and 0.75.
double Quantile(std::vector<double> values, double fraction);
