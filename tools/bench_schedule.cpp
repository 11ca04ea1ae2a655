/*
 * Lays out a benchmark run as a flat list of steps before anything is drawn, and reads quantiles
 * from samples by sorting a copy of them.
 */
#include "tools/bench_schedule.h"

#include <algorithm>

std::vector<BENCH_STEP> BenchSchedule(int techniqueCount, int warmUpFrames, int measuredFrames, int sliceFrames) {
    std::vector<BENCH_STEP> steps;
    // Runs on from the warm-up into the measured frames, so the rotation does not restart: with 3
    // techniques, round 4 begins at technique 1.
    int round = 0;
    for (bool measured : {false, true}) {
        const int frames = measured ? measuredFrames : warmUpFrames;
        for (int done = 0; done < frames; done += sliceFrames, ++round) {
            // The last slice is shortened: 12 frames in slices of 5 go as 5, 5, 2.
            const int slice = std::min(sliceFrames, frames - done);
            for (int turn = 0; turn < techniqueCount; ++turn) {
                const int technique = (round + turn) % techniqueCount;
                for (int frame = 0; frame < slice; ++frame)
                    for (FRAME_KIND kind : {FRAME_FULL, FRAME_FLOOR, FRAME_TIMED})
                        steps.push_back(BENCH_STEP{technique, kind, measured});
            }
        }
    }
    return steps;
}

double Quantile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    // Needs at least one value. Four values at 0.25 give position 0.75: a quarter of the first
    // plus three quarters of the second.
    const double position = fraction * static_cast<double>(values.size() - 1);
    const size_t below = static_cast<size_t>(position);
    const double above = position - static_cast<double>(below);
    return below + 1 < values.size() ? values[below] * (1 - above) + values[below + 1] * above : values[below];
}
