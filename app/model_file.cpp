// Reading a model in a child process.
//
// The model library is a large parser fed files from anywhere, and it is known to crash,
// abort and run without end on some. So the program never calls it: it starts the loader's
// own program (loader/) with posix_spawn, which is safe with a rendering context and its
// driver's threads alive, where a fork that went on to run the library would not be. The
// loader limits itself before it opens the file; this side gives it no environment and no
// input, reads its pipe for a bounded time and number of bytes, ends it as soon as it goes
// without processor time or output for a few seconds (stopped, or waiting on something that
// will not come) or the user asks the program to end, and believes nothing it sends until it
// has been checked.
#include "app/model_file.h"

#include "glservices/log_file.h"
#include "glservices/program_path.h"
#include "loader/landlock.h"
#include "loader/model_wire.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

std::string modelLoaderPath;
MODEL_LOAD_LIMITS modelLoadLimits = {modelTriangleLimit, faceCornerLimit, modelFileByteLimit, loaderWallSecondsLimit,
                                     loaderStallSecondsLimit};

namespace {

using CLOCK_TYPE = std::chrono::steady_clock;

unsigned int trianglesLeftOut = 0;  // by the last LoadModelFile, for its log entry

// The loader beside the running program; empty when where that is cannot be told.
std::string LoaderBesideProgram() {
    const std::string path = RunningProgramPath();
    if (path.empty()) return path;
    return path.substr(0, path.rfind('/') + 1) + "shadow-model-loader";
}

std::string RefusalLine(const char* path, const std::string& reason) {
    return "Unable to load model " + PrintableText(path) + ": " + PrintableText(reason);
}

// ---- SIGINT and SIGTERM during a load ---------------------------------------------------------
// A load takes up to the wall-clock limit; a user who asks the program to end meanwhile must
// not wait for it. While the loader runs, the two signals wake the wait through a pipe of
// their own; afterwards the handlers from before are put back and given the signal.

volatile sig_atomic_t interruptedBy = 0;
int wakeUp[2] = {-1, -1};

void NoteInterruption(int signal) {
    interruptedBy = signal;
    const int saved = errno;
    if (wakeUp[1] >= 0) static_cast<void>(write(wakeUp[1], "", 1) == 1);
    errno = saved;
}

const int watchedSignals[] = {SIGINT, SIGTERM};

class INTERRUPTION_WATCH {
public:
    INTERRUPTION_WATCH() {
        if (wakeUp[0] < 0 && pipe2(wakeUp, O_CLOEXEC | O_NONBLOCK) != 0) wakeUp[0] = wakeUp[1] = -1;
        char drained[64];
        while (wakeUp[0] >= 0 && read(wakeUp[0], drained, sizeof drained) > 0) {}
        interruptedBy = 0;
        struct sigaction watch = {};
        watch.sa_handler = NoteInterruption;
        sigfillset(&watch.sa_mask);
        for (int i = 0; i < 2; ++i) sigaction(watchedSignals[i], &watch, &previous[i]);
    }
    ~INTERRUPTION_WATCH() {
        for (int i = 0; i < 2; ++i) sigaction(watchedSignals[i], &previous[i], nullptr);
        if (interruptedBy) raise(interruptedBy);
    }
    INTERRUPTION_WATCH(const INTERRUPTION_WATCH&) = delete;
    INTERRUPTION_WATCH& operator=(const INTERRUPTION_WATCH&) = delete;

private:
    struct sigaction previous[2];
};

int lastInterruption = 0;

const char* SignalName(int signal) { return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "a signal"; }

std::string Reason(int status) {
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        // The processor-time limit ends the loader with SIGXCPU, and with SIGKILL if it goes on.
        if (signal == SIGXCPU) return "the loader ran out of processor time (" + std::to_string(loaderCpuSecondsLimit) + " s)";
        if (signal == SIGABRT) return "the loader aborted";
        if (signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE)
            return std::string("the loader crashed (") + strsignal(signal) + ")";
        return std::string("the loader was ended by a signal (") + strsignal(signal) + ")";
    }
    return "the loader failed with exit status " + std::to_string(WEXITSTATUS(status));
}

uint32_t WordAt(const std::string& bytes, size_t offset) {
    uint32_t word;
    std::memcpy(&word, bytes.data() + offset, sizeof word);
    return word;
}

// The mesh in the loader's output, or the reason it is not one.
bool ReadMesh(const std::string& bytes, int status, MODEL_TRIANGLES& triangles, std::string& reason) {
    if (bytes.size() >= 8 && WordAt(bytes, 0) == wireRefusalTag && WordAt(bytes, 4) == bytes.size() - 8) {
        reason = bytes.substr(8);
        // However long a loader says it, one line.
        if (reason.size() > 300) reason = reason.substr(0, 300) + "...";
        return false;
    }
    if (bytes.size() < 12 || WordAt(bytes, 0) != wireMeshTag || status != 0) {
        reason = status != 0 ? Reason(status) : "the loader sent no mesh";
        return false;
    }
    const uint64_t numPositions = WordAt(bytes, 4), numIndices = WordAt(bytes, 8);
    if (numIndices / 3 > modelLoadLimits.triangles) {
        reason = std::to_string(numIndices / 3) + " triangles, more than " + std::to_string(modelLoadLimits.triangles);
        return false;
    }
    if (bytes.size() != 12 + 12 * numPositions + 4 * numIndices || numIndices % 3 != 0) {
        reason = "the loader sent a mesh of the wrong length";
        return false;
    }
    if (numIndices == 0) {
        reason = "no triangles";
        return false;
    }
    triangles.positions.resize(numPositions);
    triangles.indices.resize(numIndices);
    std::memcpy(triangles.positions.data(), bytes.data() + 12, 12 * numPositions);
    std::memcpy(triangles.indices.data(), bytes.data() + 12 + 12 * numPositions, 4 * numIndices);
    for (const VEC3& p : triangles.positions)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
            reason = "coordinates that are not finite";
            return false;
        }
    for (unsigned int index : triangles.indices)
        if (index >= numPositions) {
            reason = "an index out of range";
            return false;
        }
    return true;
}

bool Spawn(const char* path, pid_t& child, int& output, std::string& reason) {
    const std::string loader = modelLoaderPath.empty() ? LoaderBesideProgram() : modelLoaderPath;
    if (loader.empty()) {
        reason = "the loader cannot be found: where the program itself is cannot be told (no /proc/self/exe, and argv[0] "
                 "names no file)";
        return false;
    }
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        reason = std::string("no pipe for the loader (") + std::strerror(errno) + ")";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string triangles = std::to_string(modelLoadLimits.triangles);
    const std::string corners = std::to_string(modelLoadLimits.faceCorners);
    const char* arguments[] = {loader.c_str(), "--triangles", triangles.c_str(), "--corners", corners.c_str(), path, nullptr};
    char* const environment[] = {nullptr};
    const int failed = posix_spawn(&child, loader.c_str(), &actions, nullptr, const_cast<char* const*>(arguments), environment);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    if (failed) {
        close(ends[0]);
        reason = "the loader " + loader + " did not start (" + std::strerror(failed) + ")";
        return false;
    }
    output = ends[0];
    return true;
}

// ---- Vertices out of place ------------------------------------------------------------------
// One vertex of a model far out of the rest (a corrupt number, 1e30 where 1 was meant) makes
// the box of the whole model that box, and fitted to the torus's sphere every other triangle
// shrinks to nothing. So a vertex more than OUT_OF_PLACE times as far from the model's middle
// (the median of each coordinate) as the median vertex is, is taken as out of place, and the
// triangles that use it are left out. Over the 319 models of assimp's test set that the loader
// reads, the farthest vertex lies at most 7.5 times the median distance out.
const double OUT_OF_PLACE = 1000;

double Median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// Leaves out the triangles with a corner out of place, and the vertices then unused. The
// number of triangles left out.
unsigned int LeaveOutOutOfPlace(MODEL_TRIANGLES& triangles) {
    const size_t n = triangles.positions.size();
    std::vector<double> coordinate(n), distance(n);
    double middle[3];
    for (int k = 0; k < 3; ++k) {
        for (size_t i = 0; i < n; ++i) {
            const VEC3& p = triangles.positions[i];
            coordinate[i] = k == 0 ? p.x : k == 1 ? p.y : p.z;
        }
        middle[k] = Median(coordinate);
    }
    for (size_t i = 0; i < n; ++i) {
        const VEC3& p = triangles.positions[i];
        distance[i] = std::hypot(p.x - middle[0], p.y - middle[1], p.z - middle[2]);
    }
    const double typical = Median(distance);
    // Half the vertices at one point: nothing to judge the others by.
    if (typical == 0) return 0;
    std::vector<unsigned int> renumbered(n, UINT_MAX);
    MODEL_TRIANGLES kept;
    unsigned int leftOut = 0;
    for (size_t t = 0; t < triangles.indices.size(); t += 3) {
        const unsigned int* corner = &triangles.indices[t];
        if (distance[corner[0]] > OUT_OF_PLACE * typical || distance[corner[1]] > OUT_OF_PLACE * typical ||
            distance[corner[2]] > OUT_OF_PLACE * typical) {
            ++leftOut;
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            unsigned int& index = renumbered[corner[k]];
            if (index == UINT_MAX) {
                index = static_cast<unsigned int>(kept.positions.size());
                kept.positions.push_back(triangles.positions[corner[k]]);
            }
            kept.indices.push_back(index);
        }
    }
    if (leftOut > 0) triangles = std::move(kept);
    return leftOut;
}

// ---- The load's steps -------------------------------------------------------------------------

// The checks made before any loader starts: a FIFO or a device would block the reader or never
// end, so only a file of known size is read.
bool Acceptable(const char* path, std::string& reason) {
    struct stat file;
    if (stat(path, &file) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(file.st_mode)) {
        reason = "not a regular file";
        return false;
    }
    if (static_cast<unsigned long long>(file.st_size) > modelLoadLimits.fileBytes) {
        reason = std::to_string(file.st_size) + " bytes, more than " + std::to_string(modelLoadLimits.fileBytes);
        return false;
    }
    static bool confinementTold = false;
    if (!confinementTold && LandlockVersion() == 0) {
        errorLog.WriteSuccess("The kernel offers no Landlock (%s): the model loader keeps to the model's folder by its own "
                              "checks alone",
                              std::strerror(errno));
    }
    confinementTold = true;
    return true;
}

// Ends the loader and waits for it; its wait status.
int KillAndReap(pid_t child) {
    int status = 0;
    if (child <= 0) return status;
    ::kill(child, SIGKILL);
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    return status;
}

}  // namespace

std::string PrintableText(const std::string& text) {
    std::string shown;
    for (char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            shown += "\\\\";
        } else if (c == '\n' || c == '\r' || c == '\t') {
            shown += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t";
        } else if (byte < 32 || byte == 127) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            shown += escaped;
        } else {
            shown += c;
        }
    }
    return shown;
}

void MODEL_LOAD::Begin(const char* file) {
    Cancel();
    try {
        path = file;
        reason.clear();
        bytes.clear();
        status = 0;
        state = ENDED;
        if (!Acceptable(file, reason) || !Spawn(file, child, output, reason)) return;
        state = READING;
        deadline = CLOCK_TYPE::now() + std::chrono::seconds(modelLoadLimits.wallSeconds);
        lastProgress = CLOCK_TYPE::now();
        lastProcessorNs = -1;
        // The loader's processor time, where the kernel tells it (not through /proc).
        clocked = clock_getcpuclockid(child, &childClock) == 0;
    } catch (const std::bad_alloc&) {
        if (state == READING) Cancel();
        state = ENDED;
        reason = "out of memory";
    }
}

bool MODEL_LOAD::Interrupted() const { return watchesSignals && interruptedBy; }

// Reads what the loader has sent until it ends, the deadline passes, it is too long, the loader
// goes the stall limit with neither processor time nor output, a watched signal arrives, or
// nothing more is there within waitMs.
MODEL_LOAD::READ_RESULT MODEL_LOAD::Read(int waitMs) {
    const unsigned long long byteLimit = WireMeshBytes(modelLoadLimits.triangles);
    const auto stallLimit = std::chrono::seconds(modelLoadLimits.stallSeconds);
    const bool watched = watchesSignals && wakeUp[0] >= 0;
    char buffer[65536];
    for (bool waited = false;;) {
        if (Interrupted()) return READ_INTERRUPTED;
        const auto now = CLOCK_TYPE::now();
        if (now >= deadline) return READ_TIMED_OUT;
        timespec used;
        if (clocked && clock_gettime(childClock, &used) == 0) {
            const long long time = static_cast<long long>(used.tv_sec) * 1000000000 + used.tv_nsec;
            if (time != lastProcessorNs) lastProgress = now;
            lastProcessorNs = time;
        }
        if (now - lastProgress >= stallLimit) return READ_STALLED;
        // Having waited once, only what is there already is taken.
        int timeout = 0;
        if (!waited && waitMs > 0) {
            const auto slice = std::min<CLOCK_TYPE::duration>(deadline - now, std::chrono::milliseconds(waitMs));
            timeout = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(slice).count()) + 1;
        }
        waited = true;
        pollfd ready[2] = {{output, POLLIN, 0}, {wakeUp[0], POLLIN, 0}};
        const int polled = poll(ready, watched ? 2 : 1, timeout);
        if (polled < 0 && errno == EINTR) continue;
        if (polled < 0) return READ_ENDED;
        if (polled == 0) return READ_ON;
        if (!ready[0].revents) continue;
        const ssize_t n = read(output, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return READ_ENDED;
        if (bytes.size() + static_cast<size_t>(n) > byteLimit) return READ_TOO_LONG;
        bytes.append(buffer, static_cast<size_t>(n));
        lastProgress = CLOCK_TYPE::now();
    }
}

// The output read: the loader is waited for, until the deadline, when it ended it; otherwise
// ended at once.
void MODEL_LOAD::End(READ_RESULT read) {
    if (output >= 0) close(output);
    output = -1;
    if (read != READ_ENDED) {
        status = KillAndReap(child);
        child = -1;
    }
    state = child > 0 ? EXITING : ENDED;
    if (read == READ_TIMED_OUT) {
        reason = "the loader took more than " + std::to_string(modelLoadLimits.wallSeconds) + " s";
    } else if (read == READ_STALLED) {
        reason = "the loader stalled (no processor time or output for " + std::to_string(modelLoadLimits.stallSeconds) + " s)";
    } else if (read == READ_TOO_LONG) {
        reason = "the loader sent more than " + std::to_string(WireMeshBytes(modelLoadLimits.triangles)) + " bytes";
    }
}

bool MODEL_LOAD::Poll(int waitMs) {
    try {
        if (state == READING) {
            const READ_RESULT read = Read(waitMs);
            if (read == READ_ON) return false;
            End(read);
        }
    } catch (const std::bad_alloc&) {
        End(READ_TOO_LONG);
        reason = "out of memory";
    }
    const auto waitUntil = CLOCK_TYPE::now() + std::chrono::milliseconds(waitMs);
    while (state == EXITING) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child || (done < 0 && errno != EINTR)) {
            child = -1;
            state = ENDED;
        } else if (CLOCK_TYPE::now() >= deadline || Interrupted()) {
            status = KillAndReap(child);
            child = -1;
            state = ENDED;
        } else if (CLOCK_TYPE::now() >= waitUntil) {
            return false;
        } else {
            usleep(5000);
        }
    }
    // A signal during the load ends it whatever the loader did.
    if (state == ENDED && Interrupted()) {
        lastInterruption = interruptedBy;
        reason = std::string("the load was interrupted by ") + SignalName(interruptedBy);
    }
    return true;
}

void MODEL_LOAD::Cancel() {
    if (output >= 0) close(output);
    output = -1;
    if (child > 0) KillAndReap(child);
    child = -1;
    state = IDLE;
    std::string().swap(bytes);
}

bool MODEL_LOAD::Finish(MODEL_TRIANGLES& triangles, std::string& refusal) {
    if (state == IDLE) {
        refusal = RefusalLine(path.c_str(), "no load was begun");
        return false;
    }
    if (state != ENDED) {
        Cancel();
        reason = "the load was ended before it was done";
    }
    trianglesLeftOut = 0;
    std::string why = reason;
    try {
        if (why.empty() && ReadMesh(bytes, status, triangles, why)) {
            trianglesLeftOut = LeaveOutOutOfPlace(triangles);
            if (!triangles.indices.empty()) {
                Cancel();
                return true;
            }
            why = "every triangle has a corner far out of place";
        }
    } catch (const std::bad_alloc&) {
        why = "out of memory";
    }
    Cancel();
    triangles = MODEL_TRIANGLES();
    refusal = RefusalLine(path.c_str(), why);
    return false;
}

int ModelLoadInterruption() { return lastInterruption; }

bool LoadModelFile(const char* path, MODEL_TRIANGLES& triangles, std::string& refusal) {
    lastInterruption = 0;
    INTERRUPTION_WATCH watch;
    MODEL_LOAD load;
    load.watchesSignals = true;
    load.Begin(path);
    while (!load.Poll(100)) {}
    return load.Finish(triangles, refusal);
}

bool BuildFittedModel(const char* path, const MODEL_TRIANGLES& triangles, float radius, CASTER& mesh,
                      std::string& refusal) {
    try {
        MODEL_TRIANGLES fitted = triangles;
        FitInSphere(fitted, radius);
        for (const VEC3& p : fitted.positions)
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
                refusal = RefusalLine(path, "coordinates that are not finite once fitted to the torus's size");
                return false;
            }
        if (mesh.Build(fitted, radius)) return true;
        refusal = RefusalLine(path, mesh.memoryRanOut ? "out of memory" : "no triangle with an area");
    } catch (const std::bad_alloc&) {
        refusal = RefusalLine(path, "out of memory");
    }
    mesh = CASTER();
    return false;
}

void LogModelLoaded(const char* path, const CASTER& mesh) {
    const EDGE_CENSUS census = mesh.CountEdges();
    std::string notes;
    if (trianglesLeftOut > 0)
        notes += "; " + std::to_string(trianglesLeftOut) + " triangles left out, each with a corner far out of place";
    if (mesh.partsTurned > 0)
        notes += "; " + std::to_string(mesh.partsTurned) + " closed part" + (mesh.partsTurned == 1 ? "" : "s") +
                 " turned the right way out";
    errorLog.WriteSuccess("Loaded Model: %s, %u triangles; edges %u closed, %u open, %u one way, %u with three or more faces%s",
                          PrintableText(path).c_str(), static_cast<unsigned int>(mesh.facePlanes.size()), census.closed,
                          census.open, census.oneWay, census.manyFaces, notes.c_str());
}
