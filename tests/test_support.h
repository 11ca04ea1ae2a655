// Shared fixtures: a scratch working directory per test, the run log read back, the
// program's window made on SDL's offscreen driver, the frame read back and compared with the
// tour's ray-cast reference.
#pragma once

#include "app/command_line.h"
#include "platform/headless.h"
#include "tools/shadow_reference.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// Every test runs in a fresh, empty working directory of its own.
class ScratchTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string directory;
    std::string previous;
};

// The lines of "Error Log.txt" in the working directory.
std::vector<std::string> LogLines();
// Its lines after the first count of them: what was logged since the log had count lines.
std::vector<std::string> LogLinesSince(size_t count);

// A part of the run log the demo writes as it starts and ends, by its name in
// tests/data/start_up_log.txt ("window created", "extensions", ...); empty for a name not there.
std::vector<std::string> ExpectedLogPart(const std::string& name);

// The GL errors that the frames reported in the run log: for each "OpenGL Error:" entry, the
// line after it (the error's name). DrawFrame takes GL's error flag itself, so this, not
// glGetError, is how a test learns that a frame raised one.
std::vector<std::string> GLErrorsLogged();

// Copies the vertex-program and shader texts from the source tree into the working directory,
// where the program looks for them.
void CopyProgramTexts();

// A scratch directory and the window with its context, made offscreen as the demo makes it.
class OffscreenTest : public ScratchTest {
protected:
    void SetUp() override;
    void TearDown() override;
};

// A scratch directory holding the vertex-program texts, and the program's own start-up
// (InitDemo, InitGLState) run offscreen with the millisecond counter at 0.
class DemoTest : public ScratchTest {
protected:
    void SetUp() override;
    void TearDown() override;
};

// A frame to draw, for a DemoTest: the animation time, the camera and the light's height.
struct PLACEMENT {
    const char* name;
    uint32_t ms;
    double yaw, pitch;
    float distance;
    float lightY;
};

SCENE_PLACEMENT ScenePlacementOf(const PLACEMENT& placement);
// The counter at the placement's time, and the scene placed there (PlaceScene).
void Place(const PLACEMENT& placement);

// The scene lit by one of its lights alone, as its light 1: the copy that draws that light's
// count and light as a one-light frame would.
SCENE OneLightOf(const SCENE& scene, int light);

// Light 2 in the colour given at the table's place, and the scene updated (no key held) so that
// the objects carry it: the scene lit by light 1 and light 2.
void AddSecondLight(const COLOR4& color);

// The object's placement composed on GL's modelview stack, on whatever the stack holds: the
// driver's own arithmetic, for the tests that check the CPU's against it.
void PlaceOnTheStack(const SCENE_OBJECT& object);

// The window's frame read back whole, in GL's rows from the bottom: RGBA, the stencil counts,
// the depths.
std::vector<unsigned char> ReadColour();
std::vector<unsigned char> ReadStencil();
std::vector<float> ReadDepth();
// The frame's RGB in rows from the top, as the tour's pictures and its comparison with the
// reference take it.
std::vector<unsigned char> ReadRGBFromTheTop();
// The RGBA of a band of whole rows, from the row bottom (counted from the bottom) up.
std::vector<unsigned char> ReadRows(int bottom, int rows);

// An overlay line on its own: the frame cleared and the text printed at the left edge on the
// baseline given (rows from the top), in the colour; for a null text, nothing printed.
void PrintOverlayLineAlone(const char* text, int baseline, const unsigned char (&rgb)[3]);
// The pixels of exactly the colour in the rows that an overlay line on the baseline covers.
std::vector<bool> OverlayLinePixels(int baseline, const unsigned char (&rgb)[3]);

// The tour's reference cast for the scene: the tests' one ray caster.
SHADOW_REFERENCE CastReference(const REFERENCE_SCENE& scene);

// The surfaces whose shadows a test compares with the reference.
enum COMPARED_SURFACES { COMPARE_ROOM, COMPARE_ROOM_AND_TORI };

// Adds 1 to a pixel's count where the reference shadows the point of a compared surface that it
// sees, and sets the count to -1, compared no more, where it sees anything else, where the
// reference lets either shade stand, or within two pixels of an edge of the reference's shadows
// or surfaces: there rasterisation and the rays through the pixels' centres may part. Counts in
// GL's rows from the bottom.
void AddReferenceShadows(const SHADOW_REFERENCE& reference, COMPARED_SURFACES compared, std::vector<int>& counts);

// Runs a shell command in the working directory and returns its standard output.
std::string RunCommand(const std::string& command);

// The four extrusions, for tests that go through them; UseExtrusion sets the switches for one.
const EXTRUSION extrusions[] = {EXTRUSION_CPU, EXTRUSION_VERTEX_PROGRAM, EXTRUSION_GEOMETRY_SHADER, EXTRUSION_HYBRID};
const char* ExtrusionName(EXTRUSION extrusion);  // "CPU", "vertex program", "geometry shader", "hybrid"
void UseExtrusion(EXTRUSION extrusion);

// One of assimp-testmodels' files in the tori's place, as --mesh and start-up put it there,
// its meshes handed to the driver; false where the package is not installed.
bool LoadTestModel(const char* file);
