// The shadow tour's command line: which frame to draw (animation time, light, camera), with
// which techniques, where the pictures go, and whether to benchmark.
#pragma once

#include "shadow/debug_views.h"

#include <cstdint>
#include <string>
#include <vector>

// One combination of the three technique switches, and the lighting method.
struct TECHNIQUE {
    bool vertexProgram = false;  // vp, else cpu
    bool zFail = false;          // zfail, else zpass
    bool twoSided = false;       // two, else one
    bool modulative = false;     // -mod, else additive
};

// The sixteen combinations, the eight additive ones first and CPU first, in the order the tour
// draws them.
std::vector<TECHNIQUE> AllTechniques();
// "cpu-zfail-one", "vp-zpass-two", "cpu-zpass-one-mod", ...
std::string TechniqueName(const TECHNIQUE& technique);
// False when name is not of that form.
bool ParseTechniqueName(const std::string& name, TECHNIQUE* technique);

struct TOUR_OPTIONS {
    uint32_t timeMs = 3000;            // animation time
    float lightY = 0;                  // the light's height; the demo starts it at 0
    double yaw = 0, pitch = 0;         // the demo's starting camera
    float distance = 12;
    std::vector<TECHNIQUE> techniques; // empty: every combination the driver offers
    std::string outDir = "tour";
    int frames = 100;                  // measured frames per technique with --bench
    bool bench = false;
    bool verify = false;               // compare every frame's shadows with a ray-cast reference
    double minAgreement = 0.999;       // with --verify, the least agreement that passes
    DEBUG_VIEW view = DEBUG_VIEW_OFF;  // a second picture per technique with this view on
    bool unsafeZPass = false;          // the Z key's mode: zPass for every object
    int segments = 24;                 // around each torus's tube and ring
    bool window = false;
    bool help = false;
};

// "volumes", "silhouettes", "counts": the --view names, also in the pictures' file names.
const char* DebugViewName(DEBUG_VIEW view);

// Parses the arguments after the program name. False with a one-line reason in *error.
bool ParseTourOptions(const std::vector<std::string>& args, TOUR_OPTIONS* options, std::string* error);

// The text --help prints.
const char* TourUsage();
