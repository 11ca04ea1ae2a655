// Models read from files: the triangles of any format the model library reads, taken from a
// process of their own, and the start-up log's line on what was read.
#pragma once

#include "shadow/caster.h"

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

// The start-up log's entry for a model: the file, its triangles and its edges by kind.
void LogModelLoaded(const char* path, const CASTER& mesh);
