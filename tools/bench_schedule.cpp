#include "tools/bench_schedule.h"

#include <cstddef>

std::vector<BENCH_STEP> BenchSchedule(int techniqueCount, int warmUpRounds, int measuredRounds) {
    std::vector<BENCH_STEP> steps;
    steps.reserve(static_cast<size_t>(techniqueCount) * 3 * static_cast<size_t>(warmUpRounds + measuredRounds));
    for (int round = 0; round < warmUpRounds + measuredRounds; ++round) {
        const bool measured = round >= warmUpRounds;
        for (int turn = 0; turn < techniqueCount; ++turn) {
            const int technique = (round + turn) % techniqueCount;
            for (FRAME_KIND kind : {FRAME_FULL, FRAME_FLOOR, FRAME_TIMED})
                steps.push_back(BENCH_STEP{technique, kind, measured});
        }
    }
    return steps;
}
