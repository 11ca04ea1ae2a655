// Reading a model in a child process.
//
// The model library is a large parser fed files from anywhere, and it is known to crash,
// abort and run without end on some. So the program never calls it: it starts the loader's
// own program (loader/) with posix_spawn, which is safe with a rendering context and its
// driver's threads alive, where a fork that went on to run the library would not be. The
// loader limits itself before it opens the file; this side gives it no environment and no
// input, reads its pipe for a bounded time and number of bytes, then kills it if it is still
// there, and believes nothing it sends until it has been checked.
#include "app/model_file.h"

#include "glservices/log_file.h"
#include "loader/model_wire.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

std::string modelLoaderPath;

namespace {

using CLOCK_TYPE = std::chrono::steady_clock;

std::string LoaderBesideProgram() {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "shadow-model-loader";
    std::string path(self, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/') + 1) + "shadow-model-loader";
}

// Reads the loader's output until it ends, the deadline passes or it is too long.
enum READ_RESULT { READ_ENDED, READ_TIMED_OUT, READ_TOO_LONG };
READ_RESULT ReadOutput(int fd, CLOCK_TYPE::time_point deadline, std::string& output) {
    char buffer[65536];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - CLOCK_TYPE::now()).count();
        if (left <= 0) return READ_TIMED_OUT;
        pollfd ready = {fd, POLLIN, 0};
        const int polled = poll(&ready, 1, static_cast<int>(left));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) return polled == 0 ? READ_TIMED_OUT : READ_ENDED;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return READ_ENDED;
        if (output.size() + static_cast<size_t>(n) > loaderOutputByteLimit) return READ_TOO_LONG;
        output.append(buffer, static_cast<size_t>(n));
    }
}

// Waits for the loader to end until the deadline, then ends it. Its wait status.
int Reap(pid_t child, CLOCK_TYPE::time_point deadline, bool kill) {
    int status = 0;
    for (;;) {
        if (kill || CLOCK_TYPE::now() >= deadline) {
            ::kill(child, SIGKILL);
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
            return status;
        }
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child || (done < 0 && errno != EINTR)) return status;
        usleep(5000);
    }
}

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
        return false;
    }
    if (bytes.size() < 12 || WordAt(bytes, 0) != wireMeshTag || status != 0) {
        reason = status != 0 ? Reason(status) : "the loader sent no mesh";
        return false;
    }
    const uint64_t numPositions = WordAt(bytes, 4), numIndices = WordAt(bytes, 8);
    if (numIndices / 3 > modelTriangleLimit) {
        reason = std::to_string(numIndices / 3) + " triangles, more than " + std::to_string(modelTriangleLimit);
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
    const std::string loader = modelLoaderPath.empty() ? LoaderBesideProgram() : modelLoaderPath;
    char* const arguments[] = {const_cast<char*>(loader.c_str()), const_cast<char*>(path), nullptr};
    char* const environment[] = {nullptr};
    const int failed = posix_spawn(&child, loader.c_str(), &actions, nullptr, arguments, environment);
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

bool Load(const char* path, MODEL_TRIANGLES& triangles, std::string& reason) {
    // A FIFO or a device would block the reader or never end; only a file of known size is read.
    struct stat file;
    if (stat(path, &file) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(file.st_mode)) {
        reason = "not a regular file";
        return false;
    }
    if (static_cast<unsigned long long>(file.st_size) > modelFileByteLimit) {
        reason = std::to_string(file.st_size) + " bytes, more than " + std::to_string(modelFileByteLimit);
        return false;
    }
    pid_t child;
    int output;
    if (!Spawn(path, child, output, reason)) return false;
    const auto deadline = CLOCK_TYPE::now() + std::chrono::seconds(loaderWallSecondsLimit);
    std::string bytes;
    const READ_RESULT read = ReadOutput(output, deadline, bytes);
    close(output);
    const int status = Reap(child, deadline, read != READ_ENDED);
    if (read == READ_TIMED_OUT) {
        reason = "the loader took more than " + std::to_string(loaderWallSecondsLimit) + " s";
        return false;
    }
    if (read == READ_TOO_LONG) {
        reason = "the loader sent more than " + std::to_string(loaderOutputByteLimit) + " bytes";
        return false;
    }
    return ReadMesh(bytes, status, triangles, reason);
}

}  // namespace

bool LoadModelFile(const char* path, MODEL_TRIANGLES& triangles, std::string& refusal) {
    std::string reason;
    if (Load(path, triangles, reason)) return true;
    triangles = MODEL_TRIANGLES();
    refusal = std::string("Unable to load model ") + path + ": " + reason;
    // One line, whatever the file's name holds.
    for (char& c : refusal)
        if (c == '\n' || c == '\r') c = ' ';
    return false;
}

void LogModelLoaded(const char* path, const CASTER& mesh) {
    const EDGE_CENSUS census = mesh.CountEdges();
    char turned[64] = "";
    if (mesh.partsTurned > 0)
        std::snprintf(turned, sizeof turned, "; %u closed part%s turned the right way out", mesh.partsTurned,
                      mesh.partsTurned == 1 ? "" : "s");
    errorLog.WriteSuccess("Loaded Model: %s, %u triangles; edges %u closed, %u open, %u one way, %u with three or more faces%s",
                          path, static_cast<unsigned int>(mesh.facePlanes.size()), census.closed, census.open, census.oneWay,
                          census.manyFaces, turned);
}
