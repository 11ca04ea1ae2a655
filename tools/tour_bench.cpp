#include "tools/tour_bench.h"

#include "app/globals.h"
#include "shadow/fixed_function_renderer.h"
#include "shadow/shadow_volume.h"
#include "tools/bench_schedule.h"
#include "tools/heap_count.h"
#include "tools/png_file.h"
#include "tools/tour_capture.h"
#include "tools/volume_work.h"

#include <GL/gl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

const int width = windowWidth, height = windowHeight;
// Warm-up steps are drawn like the others, but their times are dropped and their allocations stay
// outside the count.
const int warmUpFrames = 30;

double Median(const std::vector<double>& values) { return Quantile(values, 0.5); }
// The interquartile range: how far apart the middle half of the values lie.
double Spread(const std::vector<double>& values) { return Quantile(values, 0.75) - Quantile(values, 0.25); }


// On a terminal the carriage return rewrites one line in place; into a file or pipe only the call
// with frame 0 prints, so a log gets a single line.
void ShowProgress(int frame, int frames) {
    if (isatty(STDERR_FILENO))
        std::fprintf(stderr, "\r  bench: measured frame %4d/%d of each technique ", frame, frames);
    else if (frame == 0)
        std::fprintf(stderr, "  bench: %d measured frames of each technique, round-robin\n", frames);
}

// What one technique's measured frames gave, filled in the order they were drawn.
struct BENCH_SAMPLES {
    // The cpu times come from the full frames and the passes from the timed ones, so index i does
    // not mean the same frame in both.
    std::vector<double> frames, floors, cpu[PASS_COUNT], passes[GROUP_COUNT];
    // The next free index for each kind of frame; the kind's own value is the subscript, so the
    // kinds must stay within 0 to 2.
    int filled[3] = {};  // per FRAME_KIND
};

// The CPU's volumes as the stencil pass builds them (the tori's silhouettes, or a model's
// robust or classic volume), timed on their own: no GL call. The median of n rounds, in ms.
double SilhouettesMs(const COMMAND_LINE& options, const TECHNIQUE& technique, int n) {
    const TECHNIQUE drawn = PlaceTourFrame(options, technique);
    SetUpCameraView(scene);
    std::vector<double> silhouettes(n);
    for (int i = 0; i < n; ++i) {
        auto start = std::chrono::steady_clock::now();
        for (int light = 0; light < scene.lightCount; ++light)
            for (const SCENE_OBJECT& object : scene.objects)
                if (DrawnCaster(object))
                    object.caster->ComputeVolume(drawn, object.objectSpaceLights[light], EyeInObject(scene, object));
        silhouettes[i] = MillisecondsSince(start);
    }
    return Median(silhouettes);
}

// A technique's row from its samples, with the work its volumes do.
BENCH_ROW BenchRow(const COMMAND_LINE& options, const TECHNIQUE& technique, const BENCH_SAMPLES& s) {
    BENCH_ROW row;
    row.technique = TechniqueName(technique);
    row.cpuVolumes = technique.extrusion == EXTRUSION_CPU || technique.extrusion == EXTRUSION_HYBRID;
    row.frameMin = *std::min_element(s.frames.begin(), s.frames.end());
    row.frameMedian = Median(s.frames);
    row.frameSpread = Spread(s.frames);
    for (int group = 0; group < GROUP_COUNT; ++group) row.passMs[group] = Median(s.passes[group]);
    for (int pass = 0; pass < PASS_COUNT; ++pass) row.cpuMs[pass] = Median(s.cpu[pass]);
    row.floorMs = Median(s.floors);
    row.floorSpread = Spread(s.floors);
    row.overhead = row.frameMedian / row.floorMs;
    row.stencilCallMs = row.cpuMs[PASS_STENCIL];
    row.overlayMs = row.cpuMs[PASS_OVERLAY];
    const VOLUME_WORK work = CountVolumeWork(options, technique);
    row.silhouetteEdges = work.edges;
    row.volumeTriangles = work.triangles;
    if (row.cpuVolumes) row.silhouettesMs = SilhouettesMs(options, technique, static_cast<int>(s.frames.size()));
    return row;
}

// One measured frame's times into its technique's samples, by the frame's kind.
void TakeSample(const BENCH_STEP& step, PASS_TIMER& timer, double wallMs, BENCH_SAMPLES& s) {
    const int i = s.filled[step.kind]++;
    if (step.kind == FRAME_FULL) {
        s.frames[i] = wallMs;
        for (int pass = 0; pass < PASS_COUNT; ++pass) s.cpu[pass][i] = timer.cpuMs[pass];
    } else if (step.kind == FRAME_FLOOR) {
        s.floors[i] = wallMs;
    } else {
        // A method draws one pass of each group; the other's time is 0.
        double passMs[PASS_COUNT];
        timer.ReadQueries(passMs);
        s.passes[GROUP_FIRST_LIGHT][i] = passMs[PASS_AMBIENT] + passMs[PASS_FULL_LIGHT];
        s.passes[GROUP_STENCIL][i] = passMs[PASS_STENCIL];
        s.passes[GROUP_LAST_LIGHT][i] = passMs[PASS_LIT] + passMs[PASS_DARKENING];
    }
}

}  // namespace

// Draws the frames in the order of BenchSchedule: every technique warmed up, then the
// techniques' frames, floors and timed frames round-robin. The timer queries have frames of
// their own, so that they never weigh on the frame times. Nothing the tour itself does in the
// measured frames allocates.
bool RunBenchmark(const COMMAND_LINE& options, const std::vector<TECHNIQUE>& techniques, std::vector<BENCH_ROW>* rows,
                  BENCH_TOTALS* totals, std::string* error) {
    const int count = static_cast<int>(techniques.size()), n = options.frames;
    std::vector<BENCH_SAMPLES> samples(techniques.size());
    for (BENCH_SAMPLES& s : samples) {
        for (std::vector<double>* v : {&s.frames, &s.floors}) v->resize(n);
        for (std::vector<double>& pass : s.cpu) pass.resize(n);
        for (std::vector<double>& group : s.passes) group.resize(n);
    }
    const std::vector<BENCH_STEP> schedule = BenchSchedule(count, warmUpFrames, n);
    unsigned long allocationsBefore = 0;
    bool measuring = false;
    int measuredSteps = 0;
    PASS_TIMER timer;
    double wallMs = 0;
    ShowProgress(0, n);
    for (const BENCH_STEP& step : schedule) {
        if (step.measured && !measuring) {
            measuring = true;
            allocationsBefore = HeapAllocations();
        }
        if (!RunFrame(options, techniques[step.technique], step.kind, &timer, &wallMs, error)) return false;
        if (!step.measured) continue;
        TakeSample(step, timer, wallMs, samples[step.technique]);
        if (++measuredSteps % (30 * count) == 0) ShowProgress(measuredSteps / (3 * count), n);
    }
    totals->allocations += HeapAllocations() - allocationsBefore;
    totals->frames += 3L * n * count;
    if (isatty(STDERR_FILENO)) std::fprintf(stderr, "\n");
    for (int t = 0; t < count; ++t) rows->push_back(BenchRow(options, techniques[t], samples[t]));
    return true;
}

namespace {

bool WriteBenchCsv(const std::string& path, const std::vector<BENCH_ROW>& rows, std::string* error) {
    TEMPORARY_FILE csv;
    if (!CreateTemporaryFile(path, &csv, error)) return false;
    // New columns go at the end: other tools read the first ones by position.
    std::fprintf(csv.file, "technique,frame_ms_min,frame_ms_median,ambient_ms,stencil_ms,lit_ms,floor_ms,overhead,"
                           "frame_ms_spread,floor_ms_spread,overlay_ms,stencil_call_ms,silhouettes_ms,silhouette_edges,"
                           "volume_triangles");
    // One column per pass in FRAME_PASS order, which the loop over cpuMs in each row has to match.
    for (int pass = 0; pass < PASS_COUNT; ++pass)
        std::fprintf(csv.file, ",%s_cpu_ms", PassName(static_cast<FRAME_PASS>(pass)));
    std::fprintf(csv.file, "\n");
    for (const BENCH_ROW& r : rows) {
        // The values must follow the header's order: the name, twelve times or ratios, then the
        // two counts as whole numbers.
        std::fprintf(csv.file, "%s,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%ld,%ld",
                     r.technique.c_str(), r.frameMin, r.frameMedian, r.passMs[GROUP_FIRST_LIGHT],
                     r.passMs[GROUP_STENCIL], r.passMs[GROUP_LAST_LIGHT], r.floorMs, r.overhead, r.frameSpread,
                     r.floorSpread, r.overlayMs, r.stencilCallMs, r.silhouettesMs, r.silhouetteEdges,
                     r.volumeTriangles);
        for (double ms : r.cpuMs) std::fprintf(csv.file, ",%.3f", ms);
        std::fprintf(csv.file, "\n");
    }
    return FinishTemporaryFile(&csv, true, error);
}

// The longest technique name: a model's volume named makes it longer than the table's 17.
int LongestName(const std::vector<BENCH_ROW>& rows) {
    size_t longest = 0;
    for (const BENCH_ROW& r : rows) longest = std::max(longest, r.technique.size());
    return static_cast<int>(longest);
}

// With names of up to 17 characters the column stays at 17; a name of 20 widens it to 20, for the
// table and the summary alike.
int NameWidth(const std::vector<BENCH_ROW>& rows) { return std::max(17, LongestName(rows)); }

void PrintBenchTable(const std::vector<BENCH_ROW>& rows) {
    const int w = NameWidth(rows);
    // The widths here and in the row format go together; the overhead uses 8 characters plus its x
    // to fill a heading of 9.
    std::printf("%-*s %9s %9s %7s %9s %9s %9s %9s %7s %9s %8s\n", w, "technique", "frame min", "median", "spread",
                "ambient", "stencil", "lit", "floor", "spread", "overhead", "overlay");
    for (const BENCH_ROW& r : rows)
        std::printf("%-*s %9.3f %9.3f %7.3f %9.3f %9.3f %9.3f %9.3f %7.3f %8.2fx %8.3f\n", w, r.technique.c_str(),
                    r.frameMin, r.frameMedian, r.frameSpread, r.passMs[GROUP_FIRST_LIGHT], r.passMs[GROUP_STENCIL],
                    r.passMs[GROUP_LAST_LIGHT], r.floorMs, r.floorSpread, r.overhead, r.overlayMs);
    std::printf("(milliseconds; frame and floor: wall clock of the whole frame with glFinish, median and "
                "interquartile spread; passes: GL timer queries; overhead: frame median / floor median; overlay: "
                "its calls on the program's thread)\n");
}

// A step of 1, 2 or 5 times a power of ten that cuts the axis into at most six parts.
double TickStep(double largest) {
    // For 7 ms, steps of 0.1, 0.2, 0.5 and 1 all give more than six parts, and 2 gives 3.5, so 2
    // is returned. The step never goes below 0.1, even for tiny values.
    double step = 0.1;
    while (largest / step > 6) {
        if (largest / (step * 2) <= 6) return step * 2;
        if (largest / (step * 5) <= 6) return step * 5;
        step *= 10;
    }
    return step;
}

void Rectangle(float x0, float y0, float x1, float y1) {
    glBegin(GL_QUADS);
    glVertex2f(x0, y0);
    glVertex2f(x1, y0);
    glVertex2f(x1, y1);
    glVertex2f(x0, y1);
    glEnd();
}

// The chart's layout: the bars start after the longest name, in the font's 11-pixel cells, and
// run to one axis end for every page, so that pages compare.
struct CHART_LAYOUT {
    float left, right = 570, top = 100, bottom = 440;
    double step, axisEnd;
    float X(double ms) const { return left + static_cast<float>(ms / axisEnd) * (right - left); }
};

const float passColours[GROUP_COUNT][3] = {{0.3f, 0.45f, 1.0f}, {1.0f, 0.3f, 0.3f}, {0.3f, 0.85f, 0.3f}};
// The stencil pass on the program's thread: where llvmpipe does the volumes' vertex work,
// which the GL timers of the passes do not see.
const float stencilCallColour[3] = {1.0f, 0.6f, 0.2f};
// Rows a page holds with room for a line of the font each.
const size_t chartRowsPerPage = 12;

CHART_LAYOUT ChartLayout(const std::vector<BENCH_ROW>& rows) {
    CHART_LAYOUT layout;
    layout.left = std::max(170.0f, 12 + 11.0f * static_cast<float>(LongestName(rows)));
    double largest = 0;
    for (const BENCH_ROW& r : rows)
        largest = std::max({largest, r.frameMedian, r.stencilCallMs, r.passMs[0] + r.passMs[1] + r.passMs[2]});
    layout.step = TickStep(largest);
    layout.axisEnd = layout.step * std::ceil(largest / layout.step);
    return layout;
}

// The title, the renderer and what each colour is.
void DrawChartLegend(int page, int pages) {
    const char* passNames[GROUP_COUNT] = {"ambient", "stencil", "lit"};
    glColor3f(1, 1, 1);
    if (pages > 1)
        overlay.PrintAt(4, 22, "Frame time per technique (ms), %dx%d (%d/%d)", width, height, page + 1, pages);
    else
        overlay.PrintAt(4, 22, "Frame time per technique (ms), %dx%d", width, height);
    glColor3f(0.7f, 0.7f, 0.7f);
    overlay.PrintAt(4, 42, "%.50s", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    float x = 4;
    for (int pass = 0; pass < GROUP_COUNT; ++pass) {
        glColor3fv(passColours[pass]);
        Rectangle(x, 58, x + 12, 70);
        overlay.PrintAt(static_cast<int>(x) + 16, 70, "%s", passNames[pass]);
        x += 16 + 11 * static_cast<float>(std::strlen(passNames[pass])) + 14;
    }
    glColor3fv(stencilCallColour);
    Rectangle(x, 60, x + 12, 68);
    overlay.PrintAt(static_cast<int>(x) + 16, 70, "CPU stencil");
    x += 16 + 121 + 14;
    glColor3f(0.85f, 0.85f, 0.85f);
    Rectangle(x, 60, x + 12, 68);
    overlay.PrintAt(static_cast<int>(x) + 16, 70, "frame");
    x += 16 + 55 + 14;
    glColor3f(1, 1, 0);
    Rectangle(x + 5, 56, x + 7, 72);
    overlay.PrintAt(static_cast<int>(x) + 16, 70, "floor");
}

// One technique's bars at y: the three passes stacked (timer queries), the stencil pass's time on
// the program's thread, the whole frame (wall clock), the floor as a line, and the overhead.
void DrawChartRow(const CHART_LAYOUT& layout, const BENCH_ROW& r, float y, float rowHeight) {
    glColor3f(1, 1, 1);
    overlay.PrintAt(4, static_cast<int>(y + rowHeight / 2 + 6), "%s", r.technique.c_str());
    double start = 0;
    for (int pass = 0; pass < GROUP_COUNT; ++pass) {
        glColor3fv(passColours[pass]);
        Rectangle(layout.X(start), y + rowHeight * 0.12f, layout.X(start + r.passMs[pass]), y + rowHeight * 0.36f);
        start += r.passMs[pass];
    }
    glColor3fv(stencilCallColour);
    Rectangle(layout.X(0), y + rowHeight * 0.40f, layout.X(r.stencilCallMs), y + rowHeight * 0.56f);
    glColor3f(0.85f, 0.85f, 0.85f);
    Rectangle(layout.X(0), y + rowHeight * 0.60f, layout.X(r.frameMedian), y + rowHeight * 0.80f);
    glColor3f(1, 1, 0);
    Rectangle(layout.X(r.floorMs) - 1, y + rowHeight * 0.08f, layout.X(r.floorMs) + 1, y + rowHeight * 0.84f);
    overlay.PrintAt(static_cast<int>(layout.right) + 6, static_cast<int>(y + rowHeight / 2 + 6), "%.2fx", r.overhead);
}

void DrawChartAxis(const CHART_LAYOUT& layout) {
    glColor3f(0.7f, 0.7f, 0.7f);
    Rectangle(layout.left, layout.bottom + 2, layout.right, layout.bottom + 3);
    for (double tick = 0; tick <= layout.axisEnd + layout.step / 2; tick += layout.step) {
        Rectangle(layout.X(tick), layout.bottom + 2, layout.X(tick) + 1, layout.bottom + 8);
        char label[16];
        int length = std::snprintf(label, sizeof label, "%g", tick);
        overlay.PrintAt(static_cast<int>(layout.X(tick)) - 11 * length / 2, static_cast<int>(layout.bottom) + 26, "%s",
                          label);
    }
}

// One page of the table as bars, drawn with the demo's own overlay font: its rows from first,
// at most chartRowsPerPage of them.
void DrawBenchChartPage(const std::vector<BENCH_ROW>& rows, size_t first) {
    const CHART_LAYOUT layout = ChartLayout(rows);
    const size_t count = std::min(chartRowsPerPage, rows.size() - first);
    const int pages = static_cast<int>((rows.size() + chartRowsPerPage - 1) / chartRowsPerPage);
    ClearBuffers();
    overlay.Begin();
    DrawChartLegend(static_cast<int>(first / chartRowsPerPage), pages);
    const float rowHeight = std::min(60.0f, (layout.bottom - layout.top) / static_cast<float>(count));
    for (size_t i = 0; i < count; ++i)
        DrawChartRow(layout, rows[first + i], layout.top + rowHeight * static_cast<float>(i), rowHeight);
    DrawChartAxis(layout);
    overlay.End();
}

// The chart's pages, one below the other in one picture.
bool WriteBenchChart(const std::string& path, const std::vector<BENCH_ROW>& rows, std::string* error) {
    std::vector<unsigned char> chart;
    for (size_t first = 0; first < rows.size() || first == 0; first += chartRowsPerPage) {
        DrawBenchChartPage(rows, first);
        std::vector<unsigned char> page;
        if (!ReadFrameAndPresent(nullptr, &page, error)) return false;
        chart.insert(chart.end(), page.begin(), page.end());
    }
    const int pages = static_cast<int>(chart.size() / (size_t(width) * height * 3));
    return WritePng(path, width, height * pages, chart.data(), error);
}

void PrintBenchSummary(const std::vector<BENCH_ROW>& rows, const BENCH_TOTALS& totals) {
    const char* built = scene.modelInPlace ? "volumes built" : "silhouettes";
    std::printf("\nthe stencil pass on the CPU (the volumes' submission and the driver's vertex work), and the "
                "%s in it:\n", built);
    for (const BENCH_ROW& r : rows) {
        std::printf("%-*s %6.3f ms, %4.1f%% of the frame", NameWidth(rows), r.technique.c_str(), r.stencilCallMs,
                    100 * r.stencilCallMs / r.frameMedian);
        if (r.cpuVolumes)
            std::printf("; %s %.3f ms, %.1f%%", built, r.silhouettesMs, 100 * r.silhouettesMs / r.frameMedian);
        std::printf("\n");
    }
    if (HeapAllocationsCounted())
        std::printf("heap allocations per frame in steady state: %.2f (operator new, %ld frames)\n",
                    static_cast<double>(totals.allocations) / static_cast<double>(totals.frames), totals.frames);
    else
        std::printf("heap allocations per frame: not counted (the sanitizer's runtime owns operator new)\n");
}

}  // namespace

bool ReportBenchmark(const std::string& out, const std::vector<BENCH_ROW>& rows, const BENCH_TOTALS& totals,
                     std::string* error) {
    // The table and the summary are printed even when a file cannot be written, so the
    // measurements still reach the console. A failed CSV skips the chart, and error keeps the
    // first reason.
    PrintBenchTable(rows);
    const bool written = WriteBenchCsv(out + "/bench.csv", rows, error) && WriteBenchChart(out + "/bench.png", rows, error);
    PrintBenchSummary(rows, totals);
    return written;
}
