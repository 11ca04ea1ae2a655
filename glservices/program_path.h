// Where the running program is: the folder its loader and its program texts are found beside.
#pragma once

#include <string>

// Notes where the running program is before the working folder can change: /proc/self/exe,
// or where /proc is not mounted argv[0] resolved (through PATH for a bare name). Called first
// thing in main.
void NoteProgramPath(const char* argv0);

// The running program's path as noted, or without a note as /proc/self/exe tells now; empty
// when neither tells. Never a guess from the working folder.
std::string RunningProgramPath();
