// How the frame draws its shadows: the choices the keys and the command line make, as one value
// that every pass reads. The demo keeps one; the tour and the tests make their own.
#pragma once

// Where the shadow volumes are built: cpu, vp, gs, and hybrid (the CPU's silhouette, extruded by
// a vertex program).
enum EXTRUSION { EXTRUSION_CPU, EXTRUSION_VERTEX_PROGRAM, EXTRUSION_GEOMETRY_SHADER, EXTRUSION_HYBRID };

// A model's volume on the CPU: the one the demo chooses (robust where the model is not closed,
// R switching it), or the one named, so that the tour can measure both on the same model.
enum MODEL_VOLUME { MODEL_VOLUME_CHOSEN, MODEL_VOLUME_CLASSIC, MODEL_VOLUME_ROBUST };

// What the stencil counts drawn over the lit frame show; D steps through them.
enum DEBUG_VIEW { DEBUG_VIEW_OFF, DEBUG_VIEW_VOLUMES, DEBUG_VIEW_SILHOUETTES, DEBUG_VIEW_COUNTS };

// The first five are what a technique's name says ("cpu-zfail-one", "vp-zpass-two-mod", ...).
struct TECHNIQUE {
    EXTRUSION extrusion = EXTRUSION_CPU;
    bool zFail = false;       // zfail, else zpass where it counts right
    bool twoSided = false;    // two, else one
    bool modulative = false;  // -mod, else additive
    MODEL_VOLUME volume = MODEL_VOLUME_CHOSEN;  // -classic, -robust: the tour's, cpu or hybrid with --mesh only
    bool zPassEverywhere = false;  // the Z key's mode: zPass for every object, even where it fails
    DEBUG_VIEW view = DEBUG_VIEW_OFF;
    int countsLight = 0;  // the light whose count the counts view shows, 0 for light 1 (Shift and a digit)
};
