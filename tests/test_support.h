// Shared fixtures: a scratch working directory per test, the run log read back, and the
// program's window made on SDL's offscreen driver.
#pragma once

#include "app/command_line.h"
#include "platform/headless.h"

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

// A part of the run log the demo writes as it starts and ends, by its name in
// tests/data/start_up_log.txt ("window created", "extensions", ...); empty for a name not there.
std::vector<std::string> ExpectedLogPart(const std::string& name);

// The GL errors that the frames reported in the run log: for each "OpenGL Error:" entry, the
// line after it (the error's name). DrawFrame takes GL's error flag itself, so this, not
// glGetError, is how a test learns that a frame raised one.
std::vector<std::string> GLErrorsLogged();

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

// Runs a shell command in the working directory and returns its standard output.
std::string RunCommand(const std::string& command);

// The four extrusions, for tests that go through them; UseExtrusion sets the switches for one.
const EXTRUSION extrusions[] = {EXTRUSION_CPU, EXTRUSION_VERTEX_PROGRAM, EXTRUSION_GEOMETRY_SHADER, EXTRUSION_HYBRID};
const char* ExtrusionName(EXTRUSION extrusion);  // "CPU", "vertex program", "geometry shader", "hybrid"
void UseExtrusion(EXTRUSION extrusion);
