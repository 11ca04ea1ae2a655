#include "app/room.h"

#include "app/scene.h"
#include "glservices/static_buffer.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <utility>

namespace {

const int gridSquares = 16;
const int gridLines = gridSquares + 1;
const int wallCount = 6;

// Grid line k of a wall; every value is exact in single precision.
float GridCoordinate(int k) { return static_cast<float>(k * 2.0 * roomHalfSize / gridSquares - roomHalfSize); }

struct ROOM_VERTEX {
    float position[3];
    float normal[3];
};

// One wall: its normal, its grid point (a, n), and which of the grid lines m and m + 1 a strip
// m starts each pair of vertices on, so that the wall is counter-clockwise seen from inside.
struct WALL {
    float normal[3];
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
class ROOM_MESH {
public:
    ROOM_MESH() {
        GLushort* index = indices;
        for (int w = 0; w < wallCount; ++w) {
            const WALL& wall = walls[w];
            const int first = w * gridLines * gridLines;
            for (int a = 0; a < gridLines; ++a)
                for (int n = 0; n < gridLines; ++n) {
                    ROOM_VERTEX& v = vertices[first + a * gridLines + n];
                    wall.point(a, n, v.position);
                    for (int c = 0; c < 3; ++c) v.normal[c] = wall.normal[c];
                }
            for (int m = 0; m < gridSquares; ++m) {
                auto strip = [&](int i) {
                    const int a = m + ((i % 2 == 1) != wall.startsOnNextLine ? 1 : 0);
                    return static_cast<GLushort>(first + a * gridLines + i / 2);
                };
                for (int i = 0; i + 2 < 2 * gridLines; ++i) {
                    *index++ = strip(i % 2 == 0 ? i : i + 1);
                    *index++ = strip(i % 2 == 0 ? i + 1 : i);
                    *index++ = strip(i + 2);
                }
            }
        }
        Store();  // from memory until the driver is known
    }

    void Store() {
        vertexBuffer.Store(GL_ARRAY_BUFFER_ARB, vertices, sizeof vertices);
        indexBuffer.Store(GL_ELEMENT_ARRAY_BUFFER_ARB, indices, sizeof indices);
    }

    static const int numVertices = wallCount * gridLines * gridLines;
    static const int numIndices = wallCount * gridSquares * 2 * gridSquares * 3;
    ROOM_VERTEX vertices[numVertices];
    GLushort indices[numIndices];
    STATIC_BUFFER vertexBuffer, indexBuffer;
};

ROOM_MESH room;

}  // namespace

void StoreRoom() { room.Store(); }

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
    room.vertexBuffer.Bind();
    glVertexPointer(3, GL_FLOAT, sizeof(ROOM_VERTEX), room.vertexBuffer.At(0));
    glNormalPointer(GL_FLOAT, sizeof(ROOM_VERTEX), room.vertexBuffer.At(sizeof ROOM_VERTEX::position));
    room.indexBuffer.Bind();
    glDrawElements(GL_TRIANGLES, ROOM_MESH::numIndices, GL_UNSIGNED_SHORT, room.indexBuffer.At(0));
    UnbindStaticBuffers();
}
