#include "tools/tour_capture.h"

#include "app/demo.h"
#include "app/globals.h"
#include "tools/png_file.h"

#include <GL/gl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>

namespace {

const int width = windowWidth, height = windowHeight;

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

// Presents what was drawn: the frame of the technique, or with none the benchmark's chart.
// False, with the reason, when the drawing raised a GL error.
bool Present(const TECHNIQUE* technique, std::string* error) {
    const GLenum code = FinishFrame();
    if (code == GL_NO_ERROR) return true;
    char text[32];
    std::snprintf(text, sizeof text, "GL error 0x%04x", code);
    *error = "the " + (technique ? TechniqueName(*technique) + " frame" : std::string("benchmark chart")) +
             " could not be drawn: " + text;
    return false;
}

// The overlay's frame rate held at the one given: the meter's counter stands still offscreen.
// In a window the counter moves, and a frame drawn late must not recompute the rate.
void HoldFrameRate(float framesPerSecond) {
    frameRateMeter.framesPerSecond = framesPerSecond;
    frameRateMeter.framesCounted = 0;
    frameRateMeter.lastUpdateTime = std::numeric_limits<float>::max();
}

volatile sig_atomic_t terminationSignal = 0;

void NoteTermination(int signal) { terminationSignal = signal; }

bool WindowOpen(std::string* error) {
    if (terminationSignal) {
        *error = std::string("ended by ") + (terminationSignal == SIGINT ? "SIGINT" : "SIGTERM");
        return false;
    }
    if (appWindow.PumpMessages()) return true;
    *error = "the window was closed";
    return false;
}

}  // namespace

void WatchTerminationSignals() {
    struct sigaction watch = {};
    watch.sa_handler = NoteTermination;
    sigemptyset(&watch.sa_mask);
    sigaction(SIGINT, &watch, nullptr);
    sigaction(SIGTERM, &watch, nullptr);
}

TECHNIQUE PlaceTourFrame(const COMMAND_LINE& options, const TECHNIQUE& technique) {
    std::fill(std::begin(appWindow.keys), std::end(appWindow.keys), false);
    // Held whatever the counter does: offscreen it stands still, but a window's moves, and the
    // same options must give the same frame in both.
    demoClock.Pause();
    PlaceScene(options.placement);
    TECHNIQUE drawn = technique;
    drawn.zPassEverywhere = options.unsafeZPass;
    drawn.view = DEBUG_VIEW_OFF;  // a picture of a view sets it after this
    return drawn;
}

bool RunFrame(const COMMAND_LINE& options, const TECHNIQUE& technique, FRAME_KIND kind, PASS_TIMER* timer,
              double* wallMs, std::string* error) {
    auto start = std::chrono::steady_clock::now();
    if (!WindowOpen(error)) return false;
    const TECHNIQUE drawn = PlaceTourFrame(options, technique);
    timer->StartFrame(kind == FRAME_TIMED);
    FRAME_HOOKS hooks;
    hooks.passes = kind == FRAME_FLOOR ? UnshadowedPasses(drawn) : FramePasses(drawn);
    hooks.observer = timer;
    RenderFrame(scene, drawn, hooks);
    if (!Present(&technique, error)) return false;
    glFinish();
    *wallMs = MillisecondsSince(start);
    NoteFrameFinished();
    return true;
}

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

bool DrawPicture(const COMMAND_LINE& options, const TECHNIQUE& technique, DEBUG_VIEW view,
                 FRAME_PASSES (*passes)(const TECHNIQUE&), float framesPerSecond, std::vector<unsigned char>* rgb,
                 std::string* error, int light, FRAME_PASSES (*lightPasses)(const TECHNIQUE&)) {
    if (!WindowOpen(error)) return false;
    TECHNIQUE drawn = PlaceTourFrame(options, technique);
    drawn.view = view;
    HoldFrameRate(framesPerSecond);
    FRAME_HOOKS hooks;
    hooks.passes = passes(drawn);
    if (lightPasses) {
        hooks.light = light;
        hooks.lightPasses = lightPasses(drawn);
    }
    RenderFrame(scene, drawn, hooks);
    glFinish();
    NoteFrameFinished();
    return ReadFrameAndPresent(&technique, rgb, error);
}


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


void PrintStartUpTime() {
    std::printf("start-up: %.0f ms from process start to the end of the first frame (%.0f ms of it after main "
                "began)\n",
                startUpMs, startUpFromMainMs);
}
