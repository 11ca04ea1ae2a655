#include "shadow/room.h"

#include "shadow/indexed_mesh.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <utility>

namespace {

const int gridSquares = 16;
const int gridLines = gridSquares + 1;
const int wallCount = 6;

// Grid line k of a wall; every value is exact in single precision.
float GridCoordinate(int k) { return static_cast<float>(k * 2.0 * roomHalfSize / gridSquares - roomHalfSize); }

// One wall: its normal, its grid point (a, n), and which of the grid lines m and m + 1 a strip
// m starts each pair of vertices on, so that the wall is counter-clockwise seen from inside.
struct WALL {
    VEC3 normal;
    void (*point)(int a, int n, float* position);
    bool startsOnNextLine;
};

const WALL walls[wallCount] = {
    {{0, 0, 1}, [](int a, int n, float* p) { p[0] = GridCoordinate(a), p[1] = GridCoordinate(n), p[2] = -roomHalfSize; }, false},
    {{0, 0, -1}, [](int a, int n, float* p) { p[0] = GridCoordinate(a), p[1] = GridCoordinate(n), p[2] = roomHalfSize; }, true},
    {{1, 0, 0}, [](int a, int n, float* p) { p[0] = -roomHalfSize, p[1] = GridCoordinate(a), p[2] = GridCoordinate(n); }, false},
    {{-1, 0, 0}, [](int a, int n, float* p) { p[0] = roomHalfSize, p[1] = GridCoordinate(a), p[2] = GridCoordinate(n); }, true},
    {{0, -1, 0}, [](int a, int n, float* p) { p[0] = GridCoordinate(a), p[1] = roomHalfSize, p[2] = GridCoordinate(n); }, false},
    {{0, 1, 0}, [](int a, int n, float* p) { p[0] = GridCoordinate(a), p[1] = -roomHalfSize, p[2] = GridCoordinate(n); }, true},
};

// Each wall's grid points once, and the triangles of its strips in the order and with the
// corners a strip gives them: triangle i of a strip is s(i), s(i+1), s(i+2) for even i and
// s(i+1), s(i), s(i+2) for odd i, so that the room draws exactly the strips' pixels.
struct ROOM_MESH : INDEXED_MESH {
    ROOM_MESH() {
    for (int w = 0; w < wallCount; ++w) {
        const WALL& wall = walls[w];
        const unsigned int first = static_cast<unsigned int>(vertices.size());
        for (int a = 0; a < gridLines; ++a)
            for (int n = 0; n < gridLines; ++n) {
                MESH_VERTEX v{VEC3(), wall.normal};
                wall.point(a, n, &v.position.x);
                vertices.push_back(v);
            }
        for (int m = 0; m < gridSquares; ++m) {
            auto strip = [&](int i) {
                const int a = m + ((i % 2 == 1) != wall.startsOnNextLine ? 1 : 0);
                return first + static_cast<unsigned int>(a * gridLines + i / 2);
            };
            for (int i = 0; i + 2 < 2 * gridLines; ++i) {
                indices.push_back(strip(i % 2 == 0 ? i : i + 1));
                indices.push_back(strip(i % 2 == 0 ? i + 1 : i));
                indices.push_back(strip(i + 2));
            }
        }
    }
    StoreInBuffers("room");  // from memory until the driver is known
    }
};

ROOM_MESH room;

}  // namespace

void StoreRoom() { room.StoreInBuffers("room"); }

const INDEXED_MESH& RoomMesh() { return room; }

bool RoomMeetsEveryRay(const VEC3& eye, const VEC3 nearCorners[4]) {
    // Inside by a hair, so that a ray along a wall's edge does not count.
    const float inside = roomHalfSize - 1e-3f;
    for (int k = 0; k < 4; ++k) {
        const float origin[3] = {nearCorners[k].x, nearCorners[k].y, nearCorners[k].z};
        const float direction[3] = {origin[0] - eye.x, origin[1] - eye.y, origin[2] - eye.z};
        // The ray's stretch inside each pair of walls, cut down to where it is inside all three.
        float enter = 0, leave = 1e30f;
        for (int axis = 0; axis < 3; ++axis) {
            const float o = origin[axis], d = direction[axis];
            if (d == 0) {
                if (o < -inside || o > inside) return false;
                continue;
            }
            float t0 = (-inside - o) / d, t1 = (inside - o) / d;
            if (t0 > t1) std::swap(t0, t1);
            if (t0 > enter) enter = t0;
            if (t1 < leave) leave = t1;
        }
        if (enter > leave) return false;
    }
    return true;
}

void DrawRoom() {
    room.PointAtVertices();
    room.DrawIndices(0, static_cast<unsigned int>(room.indices.size()));
}
