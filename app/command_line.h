// The command line of the demo and of the shadow tour: where the frame is (animation time, light,
// camera), with which technique and debug view, and for the tour where its pictures go and what
// it measures. One table of options serves both programs and writes their --help, so that the
// demo opens exactly where a tour picture was taken.
#pragma once

#include "app/scene.h"
#include "shadow/technique.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The 32 combinations, the sixteen additive ones first, then by extrusion (CPU, vertex program,
// geometry shader, hybrid), in the order the tour draws them.
std::vector<TECHNIQUE> AllTechniques();
// "cpu-zfail-one", "vp-zpass-two", "cpu-zpass-one-mod", "hybrid-zfail-two-robust", ...
std::string TechniqueName(const TECHNIQUE& technique);
// False when name is not of that form.
bool ParseTechniqueName(const std::string& name, TECHNIQUE* technique);

// "volumes", "silhouettes", "counts": the --view names, also in the tour's file names.
const char* DebugViewName(DEBUG_VIEW view);

enum PROGRAM { PROGRAM_DEMO = 1, PROGRAM_TOUR = 2 };

struct COMMAND_LINE {
    SCENE_PLACEMENT placement;         // the tour's default time is 3000; angles reduced to (-360, 360)
    int lightCountGiven = 0;           // --lights, 0 when not given
    std::vector<TECHNIQUE> techniques; // the demo: none or one; the tour: none means every one
    DEBUG_VIEW view = DEBUG_VIEW_OFF;  // the demo starts with it; the tour draws it as well
    bool unsafeZPass = false;          // the Z key's mode: zPass for every object
    bool paused = false;               // the demo starts with the animation held
    std::string meshFile;              // the model drawn in place of each torus; empty for the tori
    std::string outDir = "tour";
    int frames = 100;                  // with --bench, the measured frames of each technique
    int segments = 24;                 // around each torus's tube and ring
    bool bench = false;
    bool verify = false;               // compare every frame's shadows with a ray-cast reference
    double minAgreement = 0.999;       // with --verify, the least agreement that passes
    bool window = false;
    bool help = false;
    bool version = false;
};

// The defaults of the program, then the arguments after the program name. False with a one-line
// reason in *error, *line left as it was.
bool ParseCommandLine(PROGRAM program, const std::vector<std::string>& args, COMMAND_LINE* line, std::string* error);

// Writes --help's text for the program. False when the stream refused it.
bool WriteUsage(PROGRAM program, FILE* stream);

// With --help or --version, writes its text to standard output and gives the exit status: 0, or
// 1 when standard output refused the text (the reason on standard error). -1 when neither was
// asked for.
int AnswerHelpOrVersion(PROGRAM program, const COMMAND_LINE& line);

// "shadow-volumes 1.0.0 (git 017aca1)": the build's version, with the revision it was built
// from when it was built from a checkout.
std::string VersionLine(PROGRAM program);
