/*
 * Brackets each pass between two clock readings and, on frames started with queries, between the
 * begin and end of a GL timer query. StartFrame resets the sums, BeforePass and AfterPass then run
 * in pairs that cannot nest, since they share one start time, and ReadQueries adds up the GPU
 * results afterwards. The GL entry points are shared by all timers and stay null until
 * QueriesAvailable loads them.
 */
#include "tools/pass_timer.h"

#include "app/globals.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

namespace {

PFNGLGENQUERIESPROC genQueries = nullptr;
PFNGLBEGINQUERYPROC beginQuery = nullptr;
PFNGLENDQUERYPROC endQuery = nullptr;
PFNGLGETQUERYOBJECTUI64VPROC getQueryObjectui64v = nullptr;

}  // namespace

bool PASS_TIMER::QueriesAvailable() {
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // Timer queries are core from GL 3.3; an older context needs the extension. Both checks need a
    // current context.
    if (!IsGLVersionAtLeast(3, 3) && !IsExtensionListed(extensions, "GL_ARB_timer_query")) return false;
    genQueries = reinterpret_cast<PFNGLGENQUERIESPROC>(PlatformGetProcAddress("glGenQueries"));
    beginQuery = reinterpret_cast<PFNGLBEGINQUERYPROC>(PlatformGetProcAddress("glBeginQuery"));
    endQuery = reinterpret_cast<PFNGLENDQUERYPROC>(PlatformGetProcAddress("glEndQuery"));
    getQueryObjectui64v =
        reinterpret_cast<PFNGLGETQUERYOBJECTUI64VPROC>(PlatformGetProcAddress("glGetQueryObjectui64v"));
    return genQueries && beginQuery && endQuery && getQueryObjectui64v;
}

void PASS_TIMER::StartFrame(bool queries) {
    querying = queries;
    std::fill(std::begin(cpuMs), std::end(cpuMs), 0.0);
    if (!queries) return;
    // Skipped on frames without queries, so ReadQueries can still fetch the last queried frame's
    // results later.
    std::fill(std::begin(queried), std::end(queried), 0);
    // GL never hands out the name 0, so a zero first name means none were generated yet. One call
    // fills the whole table, whose rows lie end to end.
    if (queryNames[0][0] == 0) genQueries(PASS_COUNT * maxSceneLights, &queryNames[0][0]);
}

void PASS_TIMER::BeforePass(FRAME_PASS pass) {
    if (querying && queried[pass] < maxSceneLights) beginQuery(GL_TIME_ELAPSED, queryNames[pass][queried[pass]]);
    // Read after beginQuery, as AfterPass reads it before endQuery, so the cost of the query calls
    // stays out of the CPU time.
    passStart = std::chrono::steady_clock::now();
}

void PASS_TIMER::AfterPass(FRAME_PASS pass) {
    cpuMs[pass] += MillisecondsSince(passStart);
    // The same test as in BeforePass, on a count unchanged since, so endQuery runs only where a
    // query was begun. Runs beyond maxSceneLights still add to cpuMs.
    if (!querying || queried[pass] >= maxSceneLights) return;
    endQuery(GL_TIME_ELAPSED);
    queried[pass]++;
}

void PASS_TIMER::ReadQueries(double milliseconds[PASS_COUNT]) {
    for (int pass = 0; pass < PASS_COUNT; ++pass) {
        GLuint64 total = 0;
        for (int run = 0; run < queried[pass]; ++run) {
            GLuint64 nanoseconds = 0;
            // GL_QUERY_RESULT blocks until the GPU has finished the query.
            getQueryObjectui64v(queryNames[pass][run], GL_QUERY_RESULT, &nanoseconds);
            total += nanoseconds;
        }
        // Nanoseconds to milliseconds: runs of 1,500,000 and 1,000,000 give 2.5.
        milliseconds[pass] = static_cast<double>(total) / 1e6;
    }
}

const char* PassName(FRAME_PASS pass) {
    // Indexed by FRAME_PASS, so the order must follow the enum's.
    static const char* const names[PASS_COUNT] = {"ambient", "full_light",   "stencil",      "lit",
                                                  "darkening", "debug_view", "light_sphere", "overlay"};
    return names[pass];
}

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}
