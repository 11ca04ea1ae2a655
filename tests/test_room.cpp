#include "tests/test_support.h"

#include "shadow/room.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

struct POINT3 {
    float x, y, z;
};

struct FED_VERTEX {
    POINT3 position;  // world coordinates
    float brightness;  // red channel of the lit colour
};

// The room under an orthographic view of the cube [-6, 6]^3, lit by a white point light at
// its centre, captured through feedback and carried back to world coordinates.
class RoomTest : public OffscreenTest {
protected:
    void SetUp() override {
        OffscreenTest::SetUp();
        glEnableClientState(GL_VERTEX_ARRAY);  // as InitGLState leaves them
        glEnableClientState(GL_NORMAL_ARRAY);
    }
    std::vector<FED_VERTEX> Feedback(int* polygonCount, int* otherTokens, void (*draw)() = DrawRoom) {
        glViewport(0, 0, 640, 480);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-6, 6, -6, 6, -6, 6);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        const GLfloat centre[] = {0, 0, 0, 1}, white[] = {1, 1, 1, 1}, black[] = {0, 0, 0, 1};
        glLightfv(GL_LIGHT0, GL_POSITION, centre);
        glLightfv(GL_LIGHT0, GL_AMBIENT, black);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
        glLightfv(GL_LIGHT0, GL_SPECULAR, black);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, black);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
        glEnable(GL_LIGHT0);
        glEnable(GL_LIGHTING);

        std::vector<GLfloat> buffer(200000);
        glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
        glRenderMode(GL_FEEDBACK);
        draw();
        GLint used = glRenderMode(GL_RENDER);
        EXPECT_GT(used, 0);

        std::vector<FED_VERTEX> vertices;
        *polygonCount = *otherTokens = 0;
        for (GLint i = 0; i < used;) {
            if (buffer[i] != GL_POLYGON_TOKEN) {
                ++*otherTokens;
                break;
            }
            ++*polygonCount;
            int n = static_cast<int>(buffer[i + 1]);
            EXPECT_EQ(n, 3);
            i += 2;
            for (int k = 0; k < n; ++k, i += 7) {
                POINT3 p = {(buffer[i] / 320 - 1) * 6, (buffer[i + 1] / 240 - 1) * 6,
                            -(buffer[i + 2] * 2 - 1) * 6};
                vertices.push_back({p, buffer[i + 3]});
            }
        }
        return vertices;
    }
};

// The room as 96 triangle strips sent vertex by vertex: 3264 vertices where the indexed room
// shares 1734. Strip m of a wall pairs grid lines m and m + 1 at each grid line n.
void DrawRoomAsStrips() {
    const float normals[6][3] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
    auto g = [](int k) { return static_cast<float>(k * 10 * 0.0625 - 5); };
    auto vertex = [&](int wall, int a, int n) {
        switch (wall) {
        case 0: glVertex3f(g(a), g(n), -5); break;
        case 1: glVertex3f(g(a), g(n), 5); break;
        case 2: glVertex3f(-5, g(a), g(n)); break;
        case 3: glVertex3f(5, g(a), g(n)); break;
        case 4: glVertex3f(g(a), 5, g(n)); break;
        default: glVertex3f(g(a), -5, g(n)); break;
        }
    };
    for (int wall = 0; wall < 6; ++wall) {
        glNormal3fv(normals[wall]);
        const int firstStep = wall % 2;  // the near, right and floor walls start on line m + 1
        for (int m = 0; m < 16; ++m) {
            glBegin(GL_TRIANGLE_STRIP);
            for (int n = 0; n <= 16; ++n) {
                vertex(wall, m + firstStep, n);
                vertex(wall, m + 1 - firstStep, n);
            }
            glEnd();
        }
    }
}

bool Near(float a, float b) { return std::fabs(a - b) < 1e-3f; }
bool Near(const POINT3& a, const POINT3& b) { return Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z); }
float Dot(const POINT3& a, const POINT3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The inward normal of the wall that holds all three points, or zero when none does.
POINT3 WallOf(const POINT3& a, const POINT3& b, const POINT3& c) {
    const POINT3 inward[6] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
    for (const POINT3& n : inward)
        if (Near(Dot(a, n), -5) && Near(Dot(b, n), -5) && Near(Dot(c, n), -5)) return n;
    return {0, 0, 0};
}

}  // namespace

TEST_F(RoomTest, SixWallsOfInwardTrianglesOnTheCube) {
    int polygons = 0, others = 0;
    std::vector<FED_VERTEX> v = Feedback(&polygons, &others);
    EXPECT_EQ(polygons, 3072);
    EXPECT_EQ(others, 0);
    ASSERT_EQ(v.size(), 3u * 3072);

    // The first strip runs up the far wall's first column.
    EXPECT_TRUE(Near(v[0].position, {-5, -5, -5}));
    EXPECT_TRUE(Near(v[1].position, {-4.375f, -5, -5}));
    int lastTwoFound = 0;
    for (int k = 31 * 3; k < 32 * 3; ++k)
        lastTwoFound += Near(v[k].position, {-5, 5, -5}) + Near(v[k].position, {-4.375f, 5, -5});
    EXPECT_EQ(lastTwoFound, 2);

    // Walls in drawing order, 512 triangles each: far, near, left, right, ceiling, floor.
    const POINT3 wallOrder[6] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
    int outOfOrder = 0, clockwise = 0, wrongNormal = 0;
    for (size_t t = 0; t < v.size(); t += 3) {
        const POINT3 &a = v[t].position, &b = v[t + 1].position, &c = v[t + 2].position;
        POINT3 n = WallOf(a, b, c);
        if (!Near(n, wallOrder[t / 3 / 512])) ++outOfOrder;
        // Counter-clockwise seen from inside: the right-hand normal points into the room.
        POINT3 u = {b.x - a.x, b.y - a.y, b.z - a.z}, w = {c.x - a.x, c.y - a.y, c.z - a.z};
        POINT3 cross = {u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
        if (Dot(cross, n) <= 0) ++clockwise;
        // Lit from the centre without attenuation, a vertex shows the cosine between its normal
        // and the way to the centre: 5 / distance for the inward normal of its wall.
        for (int k = 0; k < 3; ++k) {
            const POINT3& p = v[t + k].position;
            if (!Near(v[t + k].brightness, 5 / std::sqrt(Dot(p, p)))) ++wrongNormal;
        }
    }
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_EQ(clockwise, 0);
    EXPECT_EQ(wrongNormal, 0);
}

TEST_F(RoomTest, FromOutsideTheNearWallIsCulledAndTheFarWallShows) {
    glViewport(0, 0, 640, 480);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45, 640.0 / 480.0, 1, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0, 0, 20, 0, 0, 0, 0, 1, 0);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glClearDepth(1);
    glClear(GL_DEPTH_BUFFER_BIT);
    DrawRoom();
    GLfloat depth = 1;
    glReadPixels(320, 240, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    // Window depth back to the distance from the eye: 25 to the far wall, 15 to the near one.
    const double n = 1, f = 100;
    double distance = 2 * f * n / ((f + n) - (2 * depth - 1) * (f - n));
    EXPECT_NEAR(distance, 25, 0.05);
}

// The indexed room gives the driver the strips' triangles, corner for corner: the same feedback,
// and the same pixels under the frame's perspective from inside.
TEST_F(RoomTest, TheIndexedRoomIsTheStripsTriangleForTriangle) {
    int polygons[2] = {}, others[2] = {};
    const std::vector<FED_VERTEX> strips = Feedback(&polygons[0], &others[0], DrawRoomAsStrips);
    const std::vector<FED_VERTEX> indexed = Feedback(&polygons[1], &others[1]);
    EXPECT_EQ(polygons[0], 3072);
    EXPECT_EQ(polygons[1], polygons[0]);
    ASSERT_EQ(indexed.size(), strips.size());
    int differ = 0;
    for (size_t i = 0; i < strips.size(); ++i)
        differ += std::memcmp(&strips[i], &indexed[i], sizeof(FED_VERTEX)) != 0;
    EXPECT_EQ(differ, 0);

    std::vector<unsigned char> pictures[2];
    void (*draws[2])() = {DrawRoomAsStrips, DrawRoom};
    for (int k = 0; k < 2; ++k) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(45, 640.0 / 480.0, 1, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(1, -2, 4, 0, 0, -5, 0, 1, 0);
        const GLfloat light[] = {1, 2, 0, 1};
        glLightfv(GL_LIGHT0, GL_POSITION, light);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        draws[k]();
        pictures[k] = ReadColour();
    }
    EXPECT_TRUE(pictures[0] == pictures[1]);
    EXPECT_NE(std::count(pictures[1].begin(), pictures[1].end(), 0), static_cast<long>(pictures[1].size()));
}

// The frame skips the colour clear only where the room's walls cover the picture: the eye and
// the near rectangle's corners (near plane 1, 45 degrees, 4:3) decide.
TEST(RoomCoverage, TheWallsCoverThePictureOnlyWhereEveryRayMeetsThem) {
    const float h = std::tan(22.5f * 3.14159265f / 180), w = h * 4 / 3;
    const struct {
        const char* name;
        VEC3 eye;
        float look;  // -1: down the z axis, +1: up it
        bool covered;
    } cases[] = {
        {"at the centre", VEC3(0, 0, 0), -1, true},
        {"the demo's start, through the culled near wall", VEC3(0, 0, 12), -1, true},
        {"far enough to see past the walls", VEC3(0, 0, 25), -1, false},
        {"looking away from the room", VEC3(0, 0, 12), 1, false},
        {"just outside the near wall", VEC3(0, 0, 5.5f), -1, true},
        {"beside the room", VEC3(8, 0, 12), -1, false},
    };
    for (const auto& c : cases) {
        VEC3 corners[4];
        const float x[4] = {w, -w, -w, w}, y[4] = {h, h, -h, -h};
        for (int k = 0; k < 4; ++k) corners[k] = VEC3(c.eye.x + x[k], c.eye.y + y[k], c.eye.z + c.look);
        EXPECT_EQ(RoomMeetsEveryRay(c.eye, corners), c.covered) << c.name;
    }
}
