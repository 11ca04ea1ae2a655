// Models read from files: the triangles of any format the model library reads, taken from a
// process of their own, and the start-up log's line on what was read.
#pragma once

#include "shadow/caster.h"

#include <chrono>
#include <ctime>
#include <string>
#include <sys/types.h>

// Reads the model in path: triangulated, the scene's transforms applied, welded by position,
// checked (finite coordinates, indices in range, at most a fixed number of triangles), with
// the triangles of vertices far out of place left out (see OUT_OF_PLACE in model_file.cpp).
// False with refusal set to one line naming the file and the reason when the file is not a
// regular file, is too large, has no triangles, names files outside its folder, or the reading
// fails, crashes, aborts, stalls, runs out of memory or time, or is interrupted by SIGINT or
// SIGTERM (ModelLoadInterruption then names it). Never waits longer than the loader's time
// limit; writes nothing but, once a run, the run log's note that the kernel cannot confine the
// loader.
bool LoadModelFile(const char* path, MODEL_TRIANGLES& triangles, std::string& refusal);

// A load that goes on beside the frame, in the same steps as LoadModelFile, which is Begin,
// Poll until it says the load has ended, and Finish. No signal is watched: a program whose
// frame loop runs meanwhile takes SIGINT and SIGTERM itself, and ends the load on its way out.
class MODEL_LOAD {
public:
    MODEL_LOAD() = default;
    ~MODEL_LOAD() { Cancel(); }
    MODEL_LOAD(const MODEL_LOAD&) = delete;
    MODEL_LOAD& operator=(const MODEL_LOAD&) = delete;

    // Ends any load under way (Cancel), checks the file and starts the loader on it. A file
    // refused before any loader starts ends the load at once, with its refusal for Finish.
    void Begin(const char* path);
    // Takes what the loader has sent, waiting for it at most waitMs (0: not at all), and ends
    // the loader at the limits. True once the load has ended, the loader reaped.
    bool Poll(int waitMs);
    // What the ended load gave: true with the triangles, or false with refusal set as
    // LoadModelFile's. A load still under way is ended first. Nothing is pending afterwards.
    bool Finish(MODEL_TRIANGLES& triangles, std::string& refusal);
    // Ends the loader, if one runs, and reaps it; the load is forgotten.
    void Cancel();
    bool Pending() const { return state != IDLE; }
    const std::string& Path() const { return path; }

private:
    friend bool LoadModelFile(const char* path, MODEL_TRIANGLES& triangles, std::string& refusal);
    enum STATE { IDLE, READING, EXITING, ENDED };
    enum READ_RESULT { READ_ON, READ_ENDED, READ_TIMED_OUT, READ_TOO_LONG, READ_STALLED, READ_INTERRUPTED };
    READ_RESULT Read(int waitMs);
    bool Interrupted() const;
    void End(READ_RESULT read);

    STATE state = IDLE;
    bool watchesSignals = false;  // LoadModelFile's own load, woken by SIGINT and SIGTERM
    std::string path;
    std::string bytes;            // what the loader sent
    std::string reason;           // why the load failed, once it has ended; empty otherwise
    int output = -1;              // the loader's standard output
    pid_t child = -1;
    int status = 0;               // the loader's wait status
    std::chrono::steady_clock::time_point deadline, lastProgress;
    bool clocked = false;         // the loader's processor time can be read, on childClock
    clockid_t childClock = {};
    long long lastProcessorNs = -1;
};

// The signal (SIGINT or SIGTERM) that ended the last LoadModelFile, else 0. The signal is
// handed on to the handler that was in place before the load once the loader is gone.
int ModelLoadInterruption();

// The model fitted to the sphere of the radius (FitInSphere) and built into mesh. False, with
// refusal as LoadModelFile's, when a coordinate is not finite once fitted, no triangle has an
// area, or memory runs out.
bool BuildFittedModel(const char* path, const MODEL_TRIANGLES& triangles, float radius, CASTER& mesh,
                      std::string& refusal);

// The limits of a load, which tests may lower. The loader's own (memory, processor time) are
// in loader/model_wire.h.
struct MODEL_LOAD_LIMITS {
    unsigned int triangles;       // the most a model may have
    unsigned int faceCorners;     // the most corners of one face before it is triangulated
    unsigned long long fileBytes; // the largest model file
    unsigned int wallSeconds;     // the longest a load may take
    unsigned int stallSeconds;    // the longest the loader may go without processor time
};
extern MODEL_LOAD_LIMITS modelLoadLimits;

// The loader's program; empty (the default) for "shadow-model-loader" beside the running
// program (RunningProgramPath), never one in the working folder.
extern std::string modelLoaderPath;

// A name or a reason as one line of printable text: a control character (a line break, an
// escape that a terminal would obey) shown as \n or \x1b, and a backslash as \\.
std::string PrintableText(const std::string& text);

// The start-up log's entry for a model: the file, its triangles and its edges by kind.
void LogModelLoaded(const char* path, const CASTER& mesh);
