// The demo's scene as the two engine peers build it: the room, the light, the four tori on their
// paths at the tour's animation time, and the frame loop that times them as the tour's
// benchmark does. No engine type appears here; each peer turns these numbers into its engine's
// meshes and nodes.
#pragma once

#include "app/scene.h"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace peer {

const double pi = 3.141592653589793;
const int width = windowWidth, height = windowHeight;

// The tori: 24 segments around the tube and the ring, as the demo's meshes (625 vertices with
// the seams repeated, 1152 triangles, counter-clockwise seen from outside).
const int segments = 24;
const float torusColor[2][3] = {{1, 0, 0}, {0, 1, 0}};  // objects 0 and 1 red, 2 and 3 green
const float roomColor[3] = {0.2f, 0.2f, 1.0f};
const float lightColor = 1 / 1.5f;    // white / 1.5, at the room's centre, no attenuation
const float ambientLight = lightColor / 5;
const float shininess = 32;           // the tori's white highlight
const float darkening = 0.5f;         // what modulative lighting leaves of a shadowed colour
const double animationMs = 3000;      // the tour's default frame, drawn again every frame

struct VERTEX {
    float position[3], normal[3];
};

// Vertex (j, k): the tube's circle at tube angle 15k degrees, turned about y by 15j degrees.
inline void TorusMesh(int m, std::vector<VERTEX>* vertices, std::vector<unsigned int>* indices) {
    const int ring = segments + 1;
    for (int j = 0; j < ring; ++j)
        for (int k = 0; k < ring; ++k) {
            const double theta = 2 * pi * k / segments, phi = 2 * pi * j / segments;
            const TORUS_SHAPE& shape = torusShapes[m];
            const double x = shape.ringRadius + shape.tubeRadius * std::cos(theta), y = shape.tubeRadius * std::sin(theta);
            const double nx = std::cos(theta), ny = std::sin(theta);
            vertices->push_back({{float(x * std::cos(phi)), float(y), float(-x * std::sin(phi))},
                                 {float(nx * std::cos(phi)), float(ny), float(-nx * std::sin(phi))}});
        }
    for (int j = 0; j < segments; ++j)
        for (int k = 0; k < segments; ++k) {
            const unsigned int v = ring * j + k;
            for (unsigned int i : {v, v + ring, v + 1, v + 1, v + ring, v + ring + 1}) indices->push_back(i);
        }
}

// The room, the cube of roomHalfSize about the origin, each wall a 16 x 16 grid of squares, counter-clockwise
// seen from inside, with its normal pointing in.
inline void RoomMesh(std::vector<VERTEX>* vertices, std::vector<unsigned int>* indices) {
    // Per wall: the inward normal n and two directions u, v along it with u x v = n.
    const float walls[6][3][3] = {
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
    };
    const int grid = 16, lines = grid + 1;
    const float h = roomHalfSize;
    for (const auto& w : walls) {
        const unsigned int first = static_cast<unsigned int>(vertices->size());
        for (int a = 0; a < lines; ++a)
            for (int b = 0; b < lines; ++b) {
                VERTEX v;
                for (int c = 0; c < 3; ++c) {
                    v.position[c] = -h * w[0][c] + (2 * h * a / grid - h) * w[1][c] + (2 * h * b / grid - h) * w[2][c];
                    v.normal[c] = w[0][c];
                }
                vertices->push_back(v);
            }
        for (int a = 0; a < grid; ++a)
            for (int b = 0; b < grid; ++b) {
                const unsigned int p = first + a * lines + b, q = p + lines;
                for (unsigned int i : {p, q, q + 1, p, q + 1, p + 1}) indices->push_back(i);
            }
    }
}

// Object n's placement at time t (milliseconds), as the demo's scene update makes it: the
// position, and the rotation (row-major 3 x 3) of a turn of 90 degrees about x after a spin
// about z.
struct PLACEMENT {
    float position[3];
    float rotation[3][3];
};

inline PLACEMENT Place(int n, double t) {
    const double phase = pi * n;
    PLACEMENT p;
    double angle;
    if (n < 2) {
        p.position[0] = float(2 * std::sin(t / 1000 + phase));
        p.position[1] = 0;
        p.position[2] = float(2 * std::cos(t / 1000 + phase));
        angle = std::fmod(t / 15, 360.0);
    } else {
        p.position[0] = float(4 * std::sin(phase - t / 800));
        p.position[1] = float(std::sin(phase - t / 300));
        p.position[2] = float(4 * std::cos(phase - t / 800));
        angle = std::fmod(t / (2513.2742 / 180), 360.0);
    }
    const double c = std::cos(angle * pi / 180), s = std::sin(angle * pi / 180);
    // Rx(90) * Rz(angle)
    const double r[3][3] = {{c, -s, 0}, {0, 0, -1}, {s, c, 0}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) p.rotation[i][j] = float(r[i][j]);
    return p;
}

// Draws warm-up frames, then the measured ones, each finished with glFinish as the tour's are,
// and prints "frame_ms_median=M median_fps=F" and last "frames=N seconds=S fps=F". False when
// drawFrame does (the window was closed).
inline bool TimeFrames(long frames, const std::function<bool()>& drawFrame) {
    using Clock = std::chrono::steady_clock;
    for (int i = 0; i < 30; ++i)
        if (!drawFrame()) return false;
    glFinish();
    std::vector<double> frameMs;
    const Clock::time_point start = Clock::now();
    for (long f = 0; f < frames; ++f) {
        const Clock::time_point begin = Clock::now();
        if (!drawFrame()) return false;
        glFinish();
        frameMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::sort(frameMs.begin(), frameMs.end());
    const double median = frameMs[frameMs.size() / 2];
    std::printf("frame_ms_median=%.3f median_fps=%.2f\n", median, 1000 / median);
    std::printf("frames=%ld seconds=%.3f fps=%.2f\n", frames, seconds, static_cast<double>(frames) / seconds);
    std::fflush(stdout);
    return true;
}

// FRAMES, the first argument: a count from 1 to 100000, or 0 after a usage line.
inline long FramesArgument(int argc, char** argv, const char* usage) {
    const long frames = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
    if (frames < 1 || frames > 100000) std::fprintf(stderr, "usage: %s\n", usage);
    return frames >= 1 && frames <= 100000 ? frames : 0;
}

}  // namespace peer
