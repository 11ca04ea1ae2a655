// The shadow tour: the demo's own start-up, scene update and frame, run offscreen (or in a
// window) at an animation time the tour sets, so that every frame can be reproduced. It saves
// a picture per shadow technique and a contact sheet of them all; with --bench it measures
// what each technique costs against the same frame drawn without shadows; with --verify it
// compares each technique's shadows with a ray-cast reference (tools/shadow_reference.h).
#include "app/demo.h"
#include "app/globals.h"
#include "shadow/frame.h"
#include "shadow/near_plane_volume.h"
#include "tools/bench_schedule.h"
#include "tools/heap_count.h"
#include "tools/png_file.h"
#include "tools/shadow_reference.h"
#include "tools/tour_frame.h"
#include "app/command_line.h"
#include "platform/headless.h"

#include <GL/gl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const int width = 640, height = 480;
const int warmUpFrames = 30;

// ---- Start-up time --------------------------------------------------------------------------

// Stamped by static initialisation, just before main runs.
const auto mainEntered = std::chrono::steady_clock::now();
double startUpMs = -1, startUpFromMainMs = -1;

// The process's age from /proc: its start time is kept in clock ticks, so the figure is up
// to one tick (10 ms) too long. -1 when it cannot be read.
double ProcessAgeMs() {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t field = text.rfind(')');  // the command name may hold spaces
    if (field == std::string::npos) return -1;
    // Field 22, the start time, is the 20th after the name.
    const char* p = text.c_str() + field + 1;
    for (int skipped = 0; skipped < 19 && p; ++skipped) p = std::strchr(p + 1, ' ');
    if (!p) return -1;
    double startTicks = std::strtod(p, nullptr);
    timespec now;
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0) return -1;
    double nowMs = static_cast<double>(now.tv_sec) * 1000 + static_cast<double>(now.tv_nsec) / 1e6;
    return nowMs - startTicks * 1000 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void NoteFrameFinished() {
    if (startUpMs >= 0) return;
    startUpFromMainMs = MillisecondsSince(mainEntered);
    startUpMs = ProcessAgeMs();
}

// ---- Frames ---------------------------------------------------------------------------------

struct FRAME_RESULT {
    double wallMs = 0;
    FRAME_CALL_TIMES calls;
};

// Presents what was drawn: the frame of the technique, or with none the benchmark's chart.
// False, with the reason, when the drawing raised a GL error.
bool Present(const TECHNIQUE* technique, std::string* error) {
    const GLenum code = PresentFrame();
    if (code == GL_NO_ERROR) return true;
    char text[32];
    std::snprintf(text, sizeof text, "GL error 0x%04x", code);
    *error = "the " + (technique ? TechniqueName(*technique) + " frame" : std::string("benchmark chart")) +
             " could not be drawn: " + text;
    return false;
}

// One turn of the demo's frame loop, finished with glFinish: the software renderer draws
// behind the program's back, and its time belongs to the frame. False, with the reason, when
// the window was closed or the frame raised a GL error.
bool RunFrame(const COMMAND_LINE& options, const TECHNIQUE& technique, FRAME_KIND kind, FRAME_RESULT* result,
              std::string* error) {
    auto start = std::chrono::steady_clock::now();
    if (!appWindow.PumpMessages()) {
        *error = "the window was closed";
        return false;
    }
    PlaceScene(options, technique);
    result->calls = DrawFinishedFrame(kind != FRAME_FLOOR, kind == FRAME_TIMED);
    if (!Present(&technique, error)) return false;
    glFinish();
    result->wallMs = MillisecondsSince(start);
    NoteFrameFinished();
    return true;
}

// The frame in the colour buffer as RGB rows, top row first, then presented. False when a
// window does not show the whole frame: the pixels it does not show are undefined.
bool ReadFrameAndPresent(const TECHNIQUE* technique, std::vector<unsigned char>* rgb, std::string* error) {
    if (const char* hidden = appWindow.FrameHidden()) {
        *error = std::string("the frame cannot be read: ") + hidden;
        return false;
    }
    std::vector<unsigned char> bottomUp(size_t(width) * height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(appWindow.frameLeft, appWindow.frameBottom, width, height, GL_RGB, GL_UNSIGNED_BYTE,
                 bottomUp.data());
    if (!Present(technique, error)) return false;
    rgb->resize(bottomUp.size());
    const size_t row = size_t(width) * 3;
    for (int y = 0; y < height; ++y)
        std::memcpy(rgb->data() + size_t(y) * row, bottomUp.data() + size_t(height - 1 - y) * row, row);
    return true;
}

// The overlay's frame rate held at the one given: the meter's counter stands still offscreen.
// In a window the counter moves, and a frame drawn late must not recompute the rate.
void HoldFrameRate(float framesPerSecond) {
    frameRateMeter.framesPerSecond = framesPerSecond;
    frameRateMeter.framesCounted = 0;
    frameRateMeter.lastUpdateTime = std::numeric_limits<float>::max();
}

// The finished frame, overlay included, with the debug view given, read before it is
// presented, as RGB rows top first.
bool DrawPicture(const COMMAND_LINE& options, const TECHNIQUE& technique, DEBUG_VIEW view, float framesPerSecond,
                 std::vector<unsigned char>* rgb, std::string* error) {
    if (!appWindow.PumpMessages()) {
        *error = "the window was closed";
        return false;
    }
    PlaceScene(options, technique);
    debugView = view;
    HoldFrameRate(framesPerSecond);
    DrawFinishedFrame(true, false);
    glFinish();
    NoteFrameFinished();
    return ReadFrameAndPresent(&technique, rgb, error);
}

// ---- Contact sheet --------------------------------------------------------------------------

// The pictures in rows of up to four, in the order drawn, with a thin grey gap between them.
bool WriteContactSheet(const std::string& path, const std::vector<std::vector<unsigned char>>& pictures,
                       std::string* error) {
    const int gap = 4;
    const int count = static_cast<int>(pictures.size());
    const int columns = std::min(4, count), rows = (count + columns - 1) / columns;
    const int sheetWidth = columns * width + (columns - 1) * gap;
    const int sheetHeight = rows * height + (rows - 1) * gap;
    std::vector<unsigned char> sheet(size_t(sheetWidth) * sheetHeight * 3, 64);
    for (int n = 0; n < count; ++n) {
        const int left = (n % columns) * (width + gap), top = (n / columns) * (height + gap);
        for (int y = 0; y < height; ++y)
            std::memcpy(&sheet[(size_t(top + y) * sheetWidth + left) * 3], &pictures[n][size_t(y) * width * 3],
                        size_t(width) * 3);
    }
    return WritePng(path, sheetWidth, sheetHeight, sheet.data(), error);
}

// ---- Benchmark ------------------------------------------------------------------------------

struct BENCH_ROW {
    std::string technique;
    bool cpuVolumes = false;
    double frameMin = 0, frameMedian = 0, frameSpread = 0;
    double passMs[PASS_COUNT] = {};
    double floorMs = 0, floorSpread = 0;
    double overhead = 0;
    double stencilCallMs = 0;  // the stencil pass on the CPU: silhouettes, submission, the driver's vertex work
    double silhouettesMs = 0;  // the four silhouettes alone
    double overlayMs = 0;      // the overlay on the CPU
    long silhouetteEdges = 0;  // of the four tori
    long volumeTriangles = 0;  // the stencil pass's triangles a frame, every draw counted
};

// The work the technique's stencil pass sends in the benchmark's frame: the four silhouettes'
// edges, and the triangles of every volume draw (a CPU or geometry-shader volume's sides, two a
// silhouette edge, and its caps for zFail; the vertex program's quads, and its faces for zFail).
void CountVolumeWork(const COMMAND_LINE& options, const TECHNIQUE& technique, BENCH_ROW* row) {
    PlaceScene(options, technique);
    SetUpCameraView();
    PLANE_EQ nearPlaneVolume[6];
    BuildNearPlaneVolume(nearPlaneVolume);
    for (int object = 0; object < 4; ++object) {
        const int m = MeshIndexOf(object);
        TORUS_MESH& mesh = torusMeshes[m];
        if (!mesh.IsComplete()) continue;
        mesh.ComputeSilhouette(sceneObjects[object].objectSpaceLight);
        const long edges = std::count(mesh.silhouetteEdge, mesh.silhouetteEdge + 3 * mesh.numFaces, true);
        const bool zFail = CountsWithZFail(nearPlaneVolume, object);
        const long perDraw = technique.extrusion == EXTRUSION_VERTEX_PROGRAM
                                 ? (zFail ? shadowMeshes[m].numIndices : shadowMeshes[m].numSideIndices) / 3
                                 : 2 * edges + (zFail ? mesh.numFaces : 0);
        row->silhouetteEdges += edges;
        row->volumeTriangles += perDraw * (technique.twoSided ? 1 : 2);
    }
}

// The value below which the given fraction of the values lie, between the two nearest.
double Quantile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const double position = fraction * static_cast<double>(values.size() - 1);
    const size_t below = static_cast<size_t>(position);
    const double above = position - static_cast<double>(below);
    return below + 1 < values.size() ? values[below] * (1 - above) + values[below + 1] * above : values[below];
}

double Median(const std::vector<double>& values) { return Quantile(values, 0.5); }
// The interquartile range: how far apart the middle half of the values lie.
double Spread(const std::vector<double>& values) { return Quantile(values, 0.75) - Quantile(values, 0.25); }

struct BENCH_TOTALS {
    unsigned long allocations = 0;
    long frames = 0;
};

void ShowProgress(int frame, int frames) {
    if (isatty(STDERR_FILENO))
        std::fprintf(stderr, "\r  bench: measured frame %4d/%d of each technique ", frame, frames);
    else if (frame == 0)
        std::fprintf(stderr, "  bench: %d measured frames of each technique, round-robin\n", frames);
}

// What one technique's measured frames gave, filled in the order they were drawn.
struct BENCH_SAMPLES {
    std::vector<double> frames, floors, stencilCalls, overlays, passes[PASS_COUNT];
    int filled[3] = {};  // per FRAME_KIND
};

// Draws the frames in the order of BenchSchedule: every technique warmed up, then the
// techniques' frames, floors and timed frames round-robin. The timer queries have frames of
// their own, so that they never weigh on the frame times. Nothing the tour itself does in the
// measured frames allocates.
bool RunBenchmark(const COMMAND_LINE& options, const std::vector<TECHNIQUE>& techniques, std::vector<BENCH_ROW>* rows,
                  BENCH_TOTALS* totals, std::string* error) {
    const int count = static_cast<int>(techniques.size()), n = options.frames;
    std::vector<BENCH_SAMPLES> samples(techniques.size());
    for (BENCH_SAMPLES& s : samples) {
        for (std::vector<double>* v : {&s.frames, &s.floors, &s.stencilCalls, &s.overlays}) v->resize(n);
        for (std::vector<double>& pass : s.passes) pass.resize(n);
    }
    const std::vector<BENCH_STEP> schedule = BenchSchedule(count, warmUpFrames, n);
    unsigned long allocationsBefore = 0;
    bool measuring = false;
    int measuredSteps = 0;
    FRAME_RESULT result;
    ShowProgress(0, n);
    for (const BENCH_STEP& step : schedule) {
        if (step.measured && !measuring) {
            measuring = true;
            allocationsBefore = HeapAllocations();
        }
        if (!RunFrame(options, techniques[step.technique], step.kind, &result, error)) return false;
        if (!step.measured) continue;
        BENCH_SAMPLES& s = samples[step.technique];
        const int i = s.filled[step.kind]++;
        if (step.kind == FRAME_FULL) {
            s.frames[i] = result.wallMs;
            s.stencilCalls[i] = result.calls.stencilPassMs;
            s.overlays[i] = result.calls.overlayMs;
        } else if (step.kind == FRAME_FLOOR) {
            s.floors[i] = result.wallMs;
        } else {
            double passMs[PASS_COUNT];
            ReadPassTimes(passMs);
            for (int pass = 0; pass < PASS_COUNT; ++pass) s.passes[pass][i] = passMs[pass];
        }
        if (++measuredSteps % (30 * count) == 0) ShowProgress(measuredSteps / (3 * count), n);
    }
    totals->allocations += HeapAllocations() - allocationsBefore;
    totals->frames += 3L * n * count;
    if (isatty(STDERR_FILENO)) std::fprintf(stderr, "\n");

    for (int t = 0; t < count; ++t) {
        const BENCH_SAMPLES& s = samples[t];
        BENCH_ROW row;
        row.technique = TechniqueName(techniques[t]);
        row.cpuVolumes = techniques[t].extrusion == EXTRUSION_CPU;
        row.frameMin = *std::min_element(s.frames.begin(), s.frames.end());
        row.frameMedian = Median(s.frames);
        row.frameSpread = Spread(s.frames);
        for (int pass = 0; pass < PASS_COUNT; ++pass) row.passMs[pass] = Median(s.passes[pass]);
        row.floorMs = Median(s.floors);
        row.floorSpread = Spread(s.floors);
        row.overhead = row.frameMedian / row.floorMs;
        row.stencilCallMs = Median(s.stencilCalls);
        row.overlayMs = Median(s.overlays);
        // The silhouettes as the stencil pass finds them, timed on their own: no GL call.
        if (row.cpuVolumes) {
            std::vector<double> silhouettes(n);
            for (int i = 0; i < n; ++i) {
                auto start = std::chrono::steady_clock::now();
                for (int object = 0; object < 4; ++object)
                    torusMeshes[MeshIndexOf(object)].ComputeSilhouette(sceneObjects[object].objectSpaceLight);
                silhouettes[i] = MillisecondsSince(start);
            }
            row.silhouettesMs = Median(silhouettes);
        }
        CountVolumeWork(options, techniques[t], &row);
        rows->push_back(row);
    }
    return true;
}

bool WriteBenchCsv(const std::string& path, const std::vector<BENCH_ROW>& rows, std::string* error) {
    TEMPORARY_FILE csv;
    if (!CreateTemporaryFile(path, &csv, error)) return false;
    // New columns go at the end: other tools read the first ones by position.
    std::fprintf(csv.file, "technique,frame_ms_min,frame_ms_median,ambient_ms,stencil_ms,lit_ms,floor_ms,overhead,"
                           "frame_ms_spread,floor_ms_spread,overlay_ms,stencil_call_ms,silhouettes_ms,silhouette_edges,"
                           "volume_triangles\n");
    for (const BENCH_ROW& r : rows)
        std::fprintf(csv.file, "%s,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%ld,%ld\n",
                     r.technique.c_str(), r.frameMin, r.frameMedian, r.passMs[PASS_AMBIENT], r.passMs[PASS_STENCIL],
                     r.passMs[PASS_LIT], r.floorMs, r.overhead, r.frameSpread, r.floorSpread, r.overlayMs,
                     r.stencilCallMs, r.silhouettesMs, r.silhouetteEdges, r.volumeTriangles);
    return FinishTemporaryFile(&csv, true, error);
}

void PrintBenchTable(const std::vector<BENCH_ROW>& rows) {
    std::printf("%-17s %9s %9s %7s %9s %9s %9s %9s %7s %9s %8s\n", "technique", "frame min", "median", "spread",
                "ambient", "stencil", "lit", "floor", "spread", "overhead", "overlay");
    for (const BENCH_ROW& r : rows)
        std::printf("%-17s %9.3f %9.3f %7.3f %9.3f %9.3f %9.3f %9.3f %7.3f %8.2fx %8.3f\n", r.technique.c_str(),
                    r.frameMin, r.frameMedian, r.frameSpread, r.passMs[PASS_AMBIENT], r.passMs[PASS_STENCIL],
                    r.passMs[PASS_LIT], r.floorMs, r.floorSpread, r.overhead, r.overlayMs);
    std::printf("(milliseconds; frame and floor: wall clock of the whole frame with glFinish, median and "
                "interquartile spread; passes: GL timer queries; overhead: frame median / floor median; overlay: "
                "its calls on the program's thread)\n");
}

// A step of 1, 2 or 5 times a power of ten that cuts the axis into at most six parts.
double TickStep(double largest) {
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

// The table as bars, drawn with the demo's own overlay font: per technique the three passes
// stacked (timer queries), the stencil pass's time on the program's thread, the whole frame
// (wall clock) and the floor as a line.
void DrawBenchChart(const std::vector<BENCH_ROW>& rows) {
    const float passColours[PASS_COUNT][3] = {{0.3f, 0.45f, 1.0f}, {1.0f, 0.3f, 0.3f}, {0.3f, 0.85f, 0.3f}};
    const char* passNames[PASS_COUNT] = {"ambient", "stencil", "lit"};
    // The stencil pass on the program's thread: where llvmpipe does the volumes' vertex work,
    // which the GL timers of the passes above do not see.
    const float stencilCallColour[3] = {1.0f, 0.6f, 0.2f};
    const float left = 170, right = 570, top = 100, bottom = 440;
    double largest = 0;
    for (const BENCH_ROW& r : rows)
        largest = std::max({largest, r.frameMedian, r.stencilCallMs, r.passMs[0] + r.passMs[1] + r.passMs[2]});
    const double step = TickStep(largest);
    const double axisEnd = step * std::ceil(largest / step);
    auto X = [&](double ms) { return left + static_cast<float>(ms / axisEnd) * (right - left); };

    ClearBuffers();
    appWindow.BeginOverlay();
    glColor3f(1, 1, 1);
    appWindow.PrintAt(4, 22, "Frame time per technique (ms), %dx%d", width, height);
    glColor3f(0.7f, 0.7f, 0.7f);
    appWindow.PrintAt(4, 42, "%.50s", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    float x = 4;
    for (int pass = 0; pass < PASS_COUNT; ++pass) {
        glColor3fv(passColours[pass]);
        Rectangle(x, 58, x + 12, 70);
        appWindow.PrintAt(static_cast<int>(x) + 16, 70, "%s", passNames[pass]);
        x += 16 + 11 * static_cast<float>(std::strlen(passNames[pass])) + 14;
    }
    glColor3fv(stencilCallColour);
    Rectangle(x, 60, x + 12, 68);
    appWindow.PrintAt(static_cast<int>(x) + 16, 70, "CPU stencil");
    x += 16 + 121 + 14;
    glColor3f(0.85f, 0.85f, 0.85f);
    Rectangle(x, 60, x + 12, 68);
    appWindow.PrintAt(static_cast<int>(x) + 16, 70, "frame");
    x += 16 + 55 + 14;
    glColor3f(1, 1, 0);
    Rectangle(x + 5, 56, x + 7, 72);
    appWindow.PrintAt(static_cast<int>(x) + 16, 70, "floor");

    const float rowHeight = std::min(60.0f, (bottom - top) / static_cast<float>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const BENCH_ROW& r = rows[i];
        const float y = top + rowHeight * static_cast<float>(i);
        glColor3f(1, 1, 1);
        appWindow.PrintAt(4, static_cast<int>(y + rowHeight / 2 + 6), "%s", r.technique.c_str());
        double start = 0;
        for (int pass = 0; pass < PASS_COUNT; ++pass) {
            glColor3fv(passColours[pass]);
            Rectangle(X(start), y + rowHeight * 0.12f, X(start + r.passMs[pass]), y + rowHeight * 0.36f);
            start += r.passMs[pass];
        }
        glColor3fv(stencilCallColour);
        Rectangle(X(0), y + rowHeight * 0.40f, X(r.stencilCallMs), y + rowHeight * 0.56f);
        glColor3f(0.85f, 0.85f, 0.85f);
        Rectangle(X(0), y + rowHeight * 0.60f, X(r.frameMedian), y + rowHeight * 0.80f);
        glColor3f(1, 1, 0);
        Rectangle(X(r.floorMs) - 1, y + rowHeight * 0.08f, X(r.floorMs) + 1, y + rowHeight * 0.84f);
        appWindow.PrintAt(static_cast<int>(right) + 6, static_cast<int>(y + rowHeight / 2 + 6), "%.2fx", r.overhead);
    }
    glColor3f(0.7f, 0.7f, 0.7f);
    Rectangle(left, bottom + 2, right, bottom + 3);
    for (double tick = 0; tick <= axisEnd + step / 2; tick += step) {
        Rectangle(X(tick), bottom + 2, X(tick) + 1, bottom + 8);
        char label[16];
        int length = std::snprintf(label, sizeof label, "%g", tick);
        appWindow.PrintAt(static_cast<int>(X(tick)) - 11 * length / 2, static_cast<int>(bottom) + 26, "%s", label);
    }
    appWindow.EndOverlay();
}

bool WriteBenchChart(const std::string& path, const std::vector<BENCH_ROW>& rows, std::string* error) {
    DrawBenchChart(rows);
    std::vector<unsigned char> rgb;
    return ReadFrameAndPresent(nullptr, &rgb, error) && WritePng(path, width, height, rgb.data(), error);
}

void PrintBenchSummary(const std::vector<BENCH_ROW>& rows, const BENCH_TOTALS& totals) {
    std::printf("\nthe stencil pass on the CPU (the volumes' submission and the driver's vertex work), and the "
                "silhouettes in it:\n");
    for (const BENCH_ROW& r : rows) {
        std::printf("%-17s %6.3f ms, %4.1f%% of the frame", r.technique.c_str(), r.stencilCallMs,
                    100 * r.stencilCallMs / r.frameMedian);
        if (r.cpuVolumes)
            std::printf("; silhouettes %.3f ms, %.1f%%", r.silhouettesMs, 100 * r.silhouettesMs / r.frameMedian);
        std::printf("\n");
    }
    if (HeapAllocationsCounted())
        std::printf("heap allocations per frame in steady state: %.2f (operator new, %ld frames)\n",
                    static_cast<double>(totals.allocations) / static_cast<double>(totals.frames), totals.frames);
    else
        std::printf("heap allocations per frame: not counted (the sanitizer's runtime owns operator new)\n");
}

// ---- Verification -------------------------------------------------------------------------

struct VERIFY_ROW {
    std::string technique;
    VERIFY_COUNTS counts;
};

// The technique's picture against the reference: the same frame is drawn again without its
// stencil pass (the floor) and with its ambient pass alone, and the picture with every
// disagreeing pixel marked is saved as DIR/<technique>-verify.png.
bool VerifyTechnique(const COMMAND_LINE& options, const TECHNIQUE& technique, float framesPerSecond,
                     const SHADOW_REFERENCE& reference, const std::vector<unsigned char>& picture, const fs::path& out,
                     VERIFY_ROW* row, std::string* error) {
    std::vector<unsigned char> floor, ambient, marked;
    PlaceScene(options, technique);
    HoldFrameRate(framesPerSecond);
    DrawFinishedFrame(false, false);
    if (!ReadFrameAndPresent(&technique, &floor, error)) return false;
    PlaceScene(options, technique);
    HoldFrameRate(framesPerSecond);
    DrawAmbientFrame();
    if (!ReadFrameAndPresent(&technique, &ambient, error)) return false;
    row->technique = TechniqueName(technique);
    row->counts = CompareWithReference(reference, picture.data(), floor.data(), ambient.data(), &marked);
    return WritePng((out / (row->technique + "-verify.png")).string(), width, height, marked.data(), error);
}

bool Passes(const COMMAND_LINE& options, const VERIFY_COUNTS& counts) {
    return counts.Agreement() >= options.minAgreement && counts.litInShadowOnWalls == 0;
}

bool WriteVerifyCsv(const std::string& path, const std::vector<VERIFY_ROW>& rows, std::string* error) {
    TEMPORARY_FILE csv;
    if (!CreateTemporaryFile(path, &csv, error)) return false;
    std::fprintf(csv.file, "technique,compared,disagree,lit_in_shadow,shadow_in_lit,agreement\n");
    for (const VERIFY_ROW& r : rows)
        std::fprintf(csv.file, "%s,%ld,%ld,%ld,%ld,%.6f\n", r.technique.c_str(), r.counts.compared, r.counts.disagree,
                     r.counts.litInShadow, r.counts.shadowInLit, r.counts.Agreement());
    return FinishTemporaryFile(&csv, true, error);
}

// After the benchmark's figures, if any, and a blank line between.
void PrintVerifyTable(const COMMAND_LINE& options, const std::vector<VERIFY_ROW>& rows, double castMs) {
    if (options.bench) std::printf("\n");
    std::printf("%-17s %9s %9s %13s %13s %10s\n", "technique", "compared", "disagree", "lit_in_shadow",
                "shadow_in_lit", "agreement");
    for (const VERIFY_ROW& r : rows)
        std::printf("%-17s %9ld %9ld %13ld %13ld %10.6f%s\n", r.technique.c_str(), r.counts.compared,
                    r.counts.disagree, r.counts.litInShadow, r.counts.shadowInLit, r.counts.Agreement(),
                    Passes(options, r.counts)                ? ""
                    : r.counts.litInShadowOnWalls > 0        ? "  FAILED: lit pixels in a wall's shadow"
                                                             : "  FAILED: below the agreement asked for");
    std::printf("(the reference: %.0f ms of ray casting; agreement at least %g asked for)\n", castMs,
                options.minAgreement);
}

// ---- The run --------------------------------------------------------------------------------

// The run log, copied from the scratch folder into the output folder like every other file.
bool KeepRunLog(const fs::path& scratch, const fs::path& out, std::string* error) {
    std::ifstream log(scratch / "Error Log.txt", std::ios::binary);
    if (!log) {
        *error = "cannot read " + (scratch / "Error Log.txt").string();
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    TEMPORARY_FILE copy;
    if (!CreateTemporaryFile((out / "Error Log.txt").string(), &copy, error)) return false;
    const bool written = !log.bad() && std::fwrite(text.data(), 1, text.size(), copy.file) == text.size();
    return FinishTemporaryFile(&copy, written, error, log.bad() ? "the scratch folder's copy cannot be read" : nullptr);
}

// Every picture, table and file of the tour, with the demo started. False, with the reason,
// when one cannot be made; *verifyPassed false when a technique failed its verification.
bool DrawTour(const COMMAND_LINE& options, const std::vector<TECHNIQUE>& techniques, const fs::path& out,
              bool* verifyPassed, std::string* error) {
    std::vector<BENCH_ROW> rows;
    BENCH_TOTALS totals;
    std::vector<std::vector<unsigned char>> pictures;
    SHADOW_REFERENCE reference;
    std::vector<VERIFY_ROW> verified;
    double castMs = 0;
    bool ok = true;
    if (options.bench && !RunBenchmark(options, techniques, &rows, &totals, error)) ok = false;
    for (size_t i = 0; i < techniques.size() && ok; ++i) {
        const float framesPerSecond = options.bench ? static_cast<float>(1000 / rows[i].frameMedian) : 0;
        pictures.emplace_back();
        const std::string path = (out / (TechniqueName(techniques[i]) + ".png")).string();
        ok = DrawPicture(options, techniques[i], DEBUG_VIEW_OFF, framesPerSecond, &pictures.back(), error) &&
             WritePng(path, width, height, pictures.back().data(), error);
        if (ok && options.verify) {
            // Every technique draws the same scene: one reference serves them all.
            if (verified.empty()) {
                auto start = std::chrono::steady_clock::now();
                reference.Cast(CurrentReferenceScene());
                castMs = MillisecondsSince(start);
            }
            verified.emplace_back();
            ok = VerifyTechnique(options, techniques[i], framesPerSecond, reference, pictures.back(), out,
                                 &verified.back(), error);
        }
        if (ok && options.view != DEBUG_VIEW_OFF) {
            std::vector<unsigned char> viewPicture;
            const std::string viewPath =
                (out / (TechniqueName(techniques[i]) + "-" + DebugViewName(options.view) + ".png")).string();
            ok = DrawPicture(options, techniques[i], options.view, framesPerSecond, &viewPicture, error) &&
                 WritePng(viewPath, width, height, viewPicture.data(), error);
        }
    }
    if (ok) ok = WriteContactSheet((out / "contact-sheet.png").string(), pictures, error);
    if (ok && options.bench) {
        PrintBenchTable(rows);
        ok = WriteBenchCsv((out / "bench.csv").string(), rows, error) &&
             WriteBenchChart((out / "bench.png").string(), rows, error);
        PrintBenchSummary(rows, totals);
    }
    if (ok && options.verify) {
        PrintVerifyTable(options, verified, castMs);
        ok = WriteVerifyCsv((out / "verify.csv").string(), verified, error);
        for (const VERIFY_ROW& r : verified) *verifyPassed = *verifyPassed && Passes(options, r.counts);
    }
    return ok;
}

// The tour's work; *files counts the files it wrote into out.
int RunTour(const COMMAND_LINE& options, const fs::path& out, size_t* files) {
    if (!options.window) PlatformSelectHeadless();
    torusSegments = options.segments;
    if (!InitDemo()) {
        errorLog.WriteError("Demo Initiation failed");
        std::fprintf(stderr, "shadow-tour: the demo's start-up failed (the run log is in %s)\n", out.c_str());
        return 1;
    }
    errorLog.WriteSuccess("Demo Initiation Successful");
    if (!InitGLState()) {
        errorLog.WriteError("OpenGL Initiation failed");
        ShutDownDemo();
        std::fprintf(stderr, "shadow-tour: the demo's OpenGL start-up failed (the run log is in %s)\n", out.c_str());
        return 1;
    }
    errorLog.WriteSuccess("OpenGL Initiation Successful");

    std::vector<TECHNIQUE> techniques;
    for (const TECHNIQUE& t : options.techniques.empty() ? AllTechniques() : options.techniques) {
        const char* missing = MissingExtensions(t);
        if (!missing) {
            techniques.push_back(t);
        } else if (!options.techniques.empty()) {
            std::fprintf(stderr, "shadow-tour: the driver cannot draw %s: it lacks %s\n", TechniqueName(t).c_str(),
                         missing);
            ShutDownDemo();
            return 1;
        }
    }
    if (options.bench && !PassTimersAvailable()) {
        std::fprintf(stderr, "shadow-tour: the driver has no GL timer queries (GL_ARB_timer_query) to time the passes\n");
        ShutDownDemo();
        return 1;
    }

    std::string error;
    bool verifyPassed = true, ok = false;
    // The frames, the reference and the pictures are the tour's memory and threads: a limit
    // on either ends the tour with the reason, and with the demo shut down as usual.
    try {
        ok = DrawTour(options, techniques, out, &verifyPassed, &error);
    } catch (const std::bad_alloc&) {
        error = "out of memory";
    } catch (const std::exception& failure) {
        error = failure.what();
    }
    ShutDownDemo();
    errorLog.WriteSuccess("Exiting...");
    if (!ok) {
        std::fprintf(stderr, "shadow-tour: %s\n", error.c_str());
        return 1;
    }
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    std::printf("start-up: %.0f ms from process start to the end of the first frame (%.0f ms of it after main "
                "began)\n",
                startUpMs, startUpFromMainMs);
    std::printf("peak memory: %.1f MB (maximum resident set)\n", static_cast<double>(usage.ru_maxrss) / 1024);
    // A picture per technique, a verified and a view picture each where asked, the contact
    // sheet, the benchmark's table and chart, the verification's table.
    *files = techniques.size() * (1 + (options.verify ? 1 : 0) + (options.view != DEBUG_VIEW_OFF ? 1 : 0)) + 1 +
             (options.bench ? 2 : 0) + (options.verify ? 1 : 0);
    return verifyPassed ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
    // As the demo: the run log's echo to a pipe nobody reads, or a file at its size limit, must
    // fail and be reported, not end the tour half done.
    PlatformPrepareProcess();
    COMMAND_LINE options;
    std::string error;
    if (!ParseCommandLine(PROGRAM_TOUR, std::vector<std::string>(argv + 1, argv + argc), &options, &error)) {
        std::fprintf(stderr, "shadow-tour: %s (see --help)\n", error.c_str());
        return 2;
    }
    const int answered = AnswerHelpOrVersion(PROGRAM_TOUR, options);
    if (answered >= 0) return answered;
    std::error_code failed;
    const fs::path out = fs::absolute(options.outDir, failed);
    if (!failed) fs::create_directories(out, failed);
    if (failed || !fs::is_directory(out)) {
        const bool dangling = fs::is_symlink(fs::symlink_status(out)) && !fs::exists(fs::status(out));
        std::fprintf(stderr, "shadow-tour: --out: cannot make the folder %s: %s\n", options.outDir.c_str(),
                     dangling ? "it is a link to nothing" : failed ? failed.message().c_str() : "a file is in the way");
        return 2;
    }

    // The demo writes its run log to its working directory: a scratch folder, whose log is
    // kept in the output folder at the end. Its vertex programs are found beside the tour. The
    // folder's name is absolute, as the tour leaves it by name once it has worked in it.
    const char* temporary = std::getenv("TMPDIR");
    const fs::path base = fs::absolute(temporary && *temporary ? temporary : "/tmp", failed);
    std::string pattern = (base / "shadow-tour-XXXXXX").string();
    if (failed || !mkdtemp(pattern.data())) {
        std::fprintf(stderr, "shadow-tour: cannot make a scratch folder in %s: %s\n", base.c_str(),
                     failed ? failed.message().c_str() : std::strerror(errno));
        return 1;
    }
    const fs::path scratch = pattern;
    int status = 1;
    if (chdir(scratch.c_str()) != 0) {
        std::fprintf(stderr, "shadow-tour: cannot enter %s: %s\n", scratch.c_str(), std::strerror(errno));
    } else {
        errorLog.Init("Error Log.txt");
        size_t files = 0;
        status = RunTour(options, out, &files);
        if (KeepRunLog(scratch, out, &error)) {
            ++files;
        } else {
            std::fprintf(stderr, "shadow-tour: the run log is lost: %s\n", error.c_str());
            status = 1;
        }
        if (status == 0 || status == 3) std::printf("%zu files are in %s\n", files, out.c_str());
    }
    fs::remove_all(scratch, failed);
    if (failed) std::fprintf(stderr, "shadow-tour: could not remove the scratch folder %s\n", scratch.c_str());

    // What was printed is part of the result: a table lost on the way is a failed run.
    const bool flushed = std::fflush(stdout) == 0;
    if (!flushed || std::ferror(stdout)) {
        std::fprintf(stderr, "shadow-tour: cannot write to standard output%s%s\n", flushed ? "" : ": ",
                     flushed ? "" : std::strerror(errno));
        if (status == 0) status = 1;
    }
    return status;
}
