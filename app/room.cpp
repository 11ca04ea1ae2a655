#include "app/room.h"

#include <GL/gl.h>

namespace {

const int gridSquares = 16;

// Grid line k of a wall; every value is exact in single precision.
float GridCoordinate(int k) { return static_cast<float>(k * 10 * 0.0625 - 5); }

// One wall: its normal, and the two vertices of strip m at grid line n, in strip order.
struct WALL {
    float normal[3];
    void (*vertices)(int m, int n);
};

void FarWall(int m, int n) {  // z = -5
    glVertex3f(GridCoordinate(m), GridCoordinate(n), -5);
    glVertex3f(GridCoordinate(m + 1), GridCoordinate(n), -5);
}
void NearWall(int m, int n) {  // z = 5
    glVertex3f(GridCoordinate(m + 1), GridCoordinate(n), 5);
    glVertex3f(GridCoordinate(m), GridCoordinate(n), 5);
}
void LeftWall(int m, int n) {  // x = -5
    glVertex3f(-5, GridCoordinate(m), GridCoordinate(n));
    glVertex3f(-5, GridCoordinate(m + 1), GridCoordinate(n));
}
void RightWall(int m, int n) {  // x = 5
    glVertex3f(5, GridCoordinate(m + 1), GridCoordinate(n));
    glVertex3f(5, GridCoordinate(m), GridCoordinate(n));
}
void Ceiling(int m, int n) {  // y = 5
    glVertex3f(GridCoordinate(m), 5, GridCoordinate(n));
    glVertex3f(GridCoordinate(m + 1), 5, GridCoordinate(n));
}
void Floor(int m, int n) {  // y = -5
    glVertex3f(GridCoordinate(m + 1), -5, GridCoordinate(n));
    glVertex3f(GridCoordinate(m), -5, GridCoordinate(n));
}

const WALL walls[] = {
    {{0, 0, 1}, FarWall},  {{0, 0, -1}, NearWall}, {{1, 0, 0}, LeftWall},
    {{-1, 0, 0}, RightWall}, {{0, -1, 0}, Ceiling}, {{0, 1, 0}, Floor},
};

}  // namespace

void DrawRoom() {
    for (const WALL& wall : walls) {
        glNormal3f(wall.normal[0], wall.normal[1], wall.normal[2]);
        for (int m = 0; m < gridSquares; ++m) {
            glBegin(GL_TRIANGLE_STRIP);
            for (int n = 0; n <= gridSquares; ++n) wall.vertices(m, n);
            glEnd();
        }
    }
}
