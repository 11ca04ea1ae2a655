// Models read from files: the triangles of any format the model library reads, taken from a
// process of their own, and the start-up log's line on what was read.
#pragma once

#include "shadow/caster.h"

#include <string>

// Reads the model in path: triangulated, the scene's transforms applied, welded by position,
// checked (finite coordinates, indices in range, at most a fixed number of triangles). False
// with refusal set to one line naming the file and the reason when the file is not a regular
// file, is too large, has no triangles, or the reading fails, crashes, aborts, runs out of
// memory or time. Never waits longer than the loader's time limit; writes nothing.
bool LoadModelFile(const char* path, MODEL_TRIANGLES& triangles, std::string& refusal);

// The loader's program; empty (the default) for "shadow-model-loader" beside the running program.
extern std::string modelLoaderPath;

// The start-up log's entry for a model: the file, its triangles and its edges by kind.
void LogModelLoaded(const char* path, const CASTER& mesh);
