// Models read from files: the triangles of any format the model library reads, taken from a
// process of their own, and the start-up log's line on what was read.
#pragma once

#include "shadow/model_mesh.h"

#include <string>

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

// The signal (SIGINT or SIGTERM) that ended the last LoadModelFile, else 0. The signal is
// handed on to the handler that was in place before the load once the loader is gone.
int ModelLoadInterruption();

// The model fitted to the sphere of the radius (FitInSphere) and built into mesh. False, with
// refusal as LoadModelFile's, when a coordinate is not finite once fitted, no triangle has an
// area, or memory runs out.
bool BuildFittedModel(const char* path, const MODEL_TRIANGLES& triangles, float radius, MODEL_MESH& mesh,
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

// The loader's program; empty (the default) for "shadow-model-loader" beside the running program.
extern std::string modelLoaderPath;

// Notes where the running program is, for the loader beside it, before the working folder can
// change: /proc/self/exe, or where /proc is not mounted argv[0] resolved (through PATH for a
// bare name). Called first thing in main; without it, or when neither tells, only /proc is
// asked, at the load, and a load without it is refused: the working folder is never tried.
void NoteProgramPath(const char* argv0);

// The start-up log's entry for a model: the file, its triangles and its edges by kind.
void LogModelLoaded(const char* path, const MODEL_MESH& mesh);
