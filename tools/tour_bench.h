// The tour's benchmark: every technique's frame timed pass by pass against the same frame with
// nothing in shadow, and its report (a table, bench.csv, a chart in bench.png and a summary).
#pragma once

#include "app/command_line.h"
#include "shadow/frame.h"

#include <string>
#include <vector>

// The GPU's passes as the chart and the CSV group them: the first lit pass (ambient or full
// light), the stencil pass, the last (lit or darkening).
enum PASS_GROUP { GROUP_FIRST_LIGHT, GROUP_STENCIL, GROUP_LAST_LIGHT, GROUP_COUNT };

struct BENCH_ROW {
    std::string technique;
    bool cpuVolumes = false;
    double frameMin = 0, frameMedian = 0, frameSpread = 0;
    double passMs[GROUP_COUNT] = {};  // GL timer queries
    double cpuMs[PASS_COUNT] = {};    // every pass on the program's thread
    double floorMs = 0, floorSpread = 0;
    double overhead = 0;
    double stencilCallMs = 0;  // the stencil pass on the CPU: silhouettes, submission, the driver's vertex work
    double silhouettesMs = 0;  // the four CPU volumes built alone (silhouettes, or a model's volume)
    double overlayMs = 0;      // the overlay on the CPU
    long silhouetteEdges = 0;  // of the four casters; of a model's CPU volume, its side quads
    long volumeTriangles = 0;  // the stencil pass's triangles a frame, every draw counted
};

struct BENCH_TOTALS {
    unsigned long allocations = 0;
    long frames = 0;
};

// Draws every technique's frames in the order of BenchSchedule, one row per technique.
bool RunBenchmark(const COMMAND_LINE& options, const std::vector<TECHNIQUE>& techniques, std::vector<BENCH_ROW>* rows,
                  BENCH_TOTALS* totals, std::string* error);

// The table and summary on standard output, bench.csv and bench.png in the folder out.
bool ReportBenchmark(const std::string& out, const std::vector<BENCH_ROW>& rows, const BENCH_TOTALS& totals,
                     std::string* error);
