// The GLES 3 renderer: the frame's passes with what GLES 3, OpenGL 3.3 core and WebGL 2 share.
// Shaders light and place every vertex (programs/*.txt, the same text under each GL but for
// its #version line); the matrices are the CPU's (math/transform.h), handed over as uniforms;
// every array is a buffer object read by attribute and drawn as indexed triangles, a quad as
// 0-1-2 / 0-2-3. The states are the render-state table's rows, applied the core way
// (ApplyCoreRenderState): two-sided stencil by glStencilOpSeparate, counting with the core
// wrapping operations.
//
// It draws what it was written to match, pixel for pixel, with the fixed-function renderer: the
// CPU's volumes and the vertex program's extrusion (here its GLSL twin over the same shadow
// mesh), zPass and zFail, one- and two-sided stencil, additive and modulative lighting, and the
// light spheres, the three debug views, the silhouettes' 2-pixel lines as thin quads, and the
// overlay, its glyphs as quads textured from an atlas of its own (the window's is an alpha
// texture, which a core context lacks). The geometry shader and the hybrid extrusion are the
// fixed-function renderer's alone.
#include "glservices/extensions.h"
#include "glservices/log_file.h"
#include "glservices/overlay.h"
#include "glservices/vertex_program_loader.h"
#include "platform/app_window.h"
#include "shadow/caster.h"
#include "shadow/debug_views.h"
#include "shadow/frame.h"
#include "shadow/near_plane_volume.h"
#include "shadow/render_state.h"
#include "shadow/renderer.h"
#include "shadow/room.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <cstring>
#include <string>
#include <vector>

namespace {

const COLOR4 noLight(0, 0, 0, 0);
const COLOR4 whiteColor(1, 1, 1, 1);
const COLOR4 defaultSceneAmbient(0.2f, 0.2f, 0.2f, 1);  // GL's: fixed function lights with it
const GLfloat darkening = 0.5f;  // as the fixed-function renderer darkens
const GLfloat casterShininess = 32;
const int sphereSlices = 24, sphereStacks = 24;  // the fixed-function renderer's gluSphere

const GLuint positionAttribute = 0, normalAttribute = 1;

// A linked program and the locations of the uniforms any of the three programs has (-1 where
// this one has none).
struct SHADER_PROGRAM {
    GLuint id = 0;
    GLint modelViewProjection = -1, modelView = -1, normalMatrix = -1, lightPosition = -1, lightAmbient = -1,
          lightDiffuse = -1, lightSpecular = -1, sceneAmbient = -1, materialColor = -1, materialSpecular = -1,
          shininess = -1, flatColor = -1, light = -1, viewport = -1;

    bool Load(const char* version, const char* vertexFile, const char* fragmentFile);
    void Release();
};

// The shader of one text, compiled after the version line; 0, logged, when it fails.
GLuint CompileShader(GLenum kind, const char* version, const char* fileName) {
    using namespace glext;
    std::string text;
    if (!ReadProgramText(fileName, "shader", &text)) return 0;
    const GLuint shader = glCreateShader(kind);
    const char* parts[2] = {version, text.c_str()};
    glShaderSource(shader, 2, parts, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled) return shader;
    char message[1024] = "";
    glGetShaderInfoLog(shader, sizeof message, nullptr, message);
    errorLog.WriteError("%s: %s", fileName, message);
    glDeleteShader(shader);
    return 0;
}

bool SHADER_PROGRAM::Load(const char* version, const char* vertexFile, const char* fragmentFile) {
    using namespace glext;
    const GLuint vertex = CompileShader(GL_VERTEX_SHADER, version, vertexFile);
    const GLuint fragment = vertex ? CompileShader(GL_FRAGMENT_SHADER, version, fragmentFile) : 0;
    if (!fragment) {
        if (vertex) glDeleteShader(vertex);
        return false;
    }
    id = glCreateProgram();
    glAttachShader(id, vertex);
    glAttachShader(id, fragment);
    glLinkProgram(id);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    glGetProgramiv(id, GL_LINK_STATUS, &linked);
    if (!linked) {
        char message[1024] = "";
        glGetProgramInfoLog(id, sizeof message, nullptr, message);
        errorLog.WriteError("%s with %s: %s", vertexFile, fragmentFile, message);
        Release();
        return false;
    }
    const struct {
        GLint* location;
        const char* name;
    } uniforms[] = {{&modelViewProjection, "modelViewProjection"}, {&modelView, "modelView"},
                    {&normalMatrix, "normalMatrix"}, {&lightPosition, "lightPosition"},
                    {&lightAmbient, "lightAmbient"}, {&lightDiffuse, "lightDiffuse"},
                    {&lightSpecular, "lightSpecular"}, {&sceneAmbient, "sceneAmbient"},
                    {&materialColor, "materialColor"}, {&materialSpecular, "materialSpecular"},
                    {&shininess, "shininess"}, {&flatColor, "flatColor"}, {&light, "light"},
                    {&viewport, "viewport"}};
    for (const auto& u : uniforms) *u.location = glGetUniformLocation(id, u.name);
    return true;
}

void SHADER_PROGRAM::Release() {
    if (id) glext::glDeleteProgram(id);
    *this = SHADER_PROGRAM();
}

void SetMatrix(GLint location, const MAT44& matrix) {
    if (location >= 0) glext::glUniformMatrix4fv(location, 1, GL_FALSE, matrix.entries);
}

void SetColor(GLint location, const COLOR4& color) {
    if (location >= 0) glext::glUniform4fv(location, 1, &color.r);
}

// The triangles gluSphere(radius, 24, 24) sends for the fixed-function renderer's light: its
// quad strips from pole to pole, from the same sines and cosines.
void SphereTriangles(float radius, std::vector<VEC3>& positions, std::vector<unsigned int>& indices) {
    const double pi = 3.14159265358979323846;
    float sinSlice[sphereSlices + 1], cosSlice[sphereSlices + 1], sinStack[sphereStacks + 1], cosStack[sphereStacks + 1];
    for (int i = 0; i < sphereSlices; ++i) {
        const float angle = static_cast<float>(2 * pi * i / sphereSlices);
        sinSlice[i] = static_cast<float>(std::sin(angle));
        cosSlice[i] = static_cast<float>(std::cos(angle));
    }
    for (int j = 0; j <= sphereStacks; ++j) {
        const float angle = static_cast<float>(pi * j / sphereStacks);
        sinStack[j] = static_cast<float>(radius * std::sin(angle));
        cosStack[j] = static_cast<float>(radius * std::cos(angle));
    }
    sinStack[0] = sinStack[sphereStacks] = 0;  // each pole a point
    sinSlice[sphereSlices] = sinSlice[0];
    cosSlice[sphereSlices] = cosSlice[0];
    for (int j = 0; j < sphereStacks; ++j) {
        const unsigned int first = static_cast<unsigned int>(positions.size());
        for (int i = 0; i <= sphereSlices; ++i) {
            positions.push_back(VEC3(sinStack[j + 1] * sinSlice[i], sinStack[j + 1] * cosSlice[i], cosStack[j + 1]));
            positions.push_back(VEC3(sinStack[j] * sinSlice[i], sinStack[j] * cosSlice[i], cosStack[j]));
        }
        // The strip's quad i: vertices 2i, 2i + 1, 2i + 3, 2i + 2.
        for (unsigned int i = 0; i < static_cast<unsigned int>(sphereSlices); ++i) {
            const unsigned int q[4] = {first + 2 * i, first + 2 * i + 1, first + 2 * i + 3, first + 2 * i + 2};
            const unsigned int triangles[6] = {q[0], q[1], q[2], q[0], q[2], q[3]};
            indices.insert(indices.end(), triangles, triangles + 6);
        }
    }
}

// One end of a line drawn as a thin quad ("line VS.txt").
struct LINE_VERTEX {
    VEC3 position, otherEnd;
    float side;
    COLOR4 color;
};

// A vertex and an index buffer of the renderer's own, written whenever their contents change.
struct DRAW_BUFFERS {
    GLuint vertices = 0, indices = 0;
    GLsizei count = 0;  // indices last written

    void Make() {
        glext::glGenBuffers(1, &vertices);
        glext::glGenBuffers(1, &indices);
    }
    void Release() {
        if (vertices) glext::glDeleteBuffers(1, &vertices);
        if (indices) glext::glDeleteBuffers(1, &indices);
        *this = DRAW_BUFFERS();
    }
    void WriteVertices(const void* data, size_t bytes, GLenum usage) const {
        glext::glBindBuffer(GL_ARRAY_BUFFER, vertices);
        glext::glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), data, usage);
    }
    void WriteIndices(const std::vector<unsigned int>& from, GLenum usage) {
        glext::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
        glext::glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(from.size() * sizeof(unsigned int)),
                            from.data(), usage);
        count = static_cast<GLsizei>(from.size());
    }
};

// Positions of components floats, stride bytes apart, from the buffer bound; normals beside
// them at normalOffset, or none.
void PointAttributes(GLint components, GLsizei stride, bool normals, size_t normalOffset) {
    using namespace glext;
    glVertexAttribPointer(positionAttribute, components, GL_FLOAT, GL_FALSE, stride, nullptr);
    if (normals) {
        glEnableVertexAttribArray(normalAttribute);
        glVertexAttribPointer(normalAttribute, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(normalOffset));
    } else {
        glDisableVertexAttribArray(normalAttribute);
    }
}

// A mesh the start-up stored in buffer objects, drawn by its indices from first.
void DrawStoredMesh(const INDEXED_MESH& mesh, unsigned int first, unsigned int count) {
    mesh.vertexBuffer.Bind();
    PointAttributes(3, sizeof(MESH_VERTEX), true, offsetof(MESH_VERTEX, normal));
    mesh.DrawIndices(first, count);
}

// The eye-space transforms of a draw placed on the view.
void SetTransforms(const SHADER_PROGRAM& program, const SCENE& scene, const TRANSFORM& placed) {
    SetMatrix(program.modelViewProjection, scene.projection * placed.matrix);
    SetMatrix(program.modelView, placed.matrix);
    SetMatrix(program.normalMatrix, placed.matrix.Inverted().Transposed());
}

class GLES3_RENDERER : public RENDERER {
public:
    bool StartUp() override;
    void ShutDown() override;
    void BeginFrame(const SCENE& scene, bool clearColor) override;
    void DrawScene(const SCENE& scene, const TECHNIQUE& technique, int light, SCENE_LIGHTING lighting) override;
    void ClearStencil(const GLint rectangle[4]) override;
    void BeginCount(const GLint rectangle[4]) override;
    void CountVolume(const SCENE& scene, const TECHNIQUE& technique, const SCENE_OBJECT& object, int light,
                     bool zFail) override;
    void FinishCount(const TECHNIQUE&) override {}
    void Darken(bool everywhere) override;
    void DrawDebugView(const SCENE& scene, const TECHNIQUE& technique) override;
    void DrawLightSpheres(const SCENE& scene) override;
    void DrawOverlay(const OVERLAY_LINES& lines) override;
    void EndFrame() override;

private:
    void UseVolumeProgram(const SCENE& scene, const TECHNIQUE& technique, const SCENE_OBJECT& object, int light);
    void DrawFullScreenRectangle(const COLOR4& color);
    void DrawVolumesView(const SCENE& scene, const TECHNIQUE& technique);
    void DrawCountsView(const SCENE& scene, const TECHNIQUE& technique);
    void DrawCpuVolume(const CASTER& caster, bool drawCaps, VOLUME_FACES faces);
    void DrawCpuIndices(const CASTER& caster, bool quads, unsigned int first, unsigned int end);
    void DrawVolume(const CASTER& caster, const TECHNIQUE& technique, bool zFail, VOLUME_FACES faces);

    void DrawSilhouettesView(const SCENE& scene);
    void AddCasterEdges(CASTER& caster, VEC3 light);

    SHADER_PROGRAM lighting, flat, extrusion, line, text;
    GLuint vertexArray = 0;
    DRAW_BUFFERS sphere, rectangle, volume, lines, glyphQuads;
    BITMAP_FONT glyphs;  // the overlay's atlas, red where a glyph's pixel is set; no texture: no text
    std::vector<LINE_VERTEX> lineVertices;
    std::vector<unsigned int> lineIndices;
    std::vector<unsigned int> triangles;  // the CPU volume's indices of one draw
    std::vector<unsigned int> glyphIndices;  // a run's quads, 0-1-2 / 0-2-3 each
};

bool GLES3_RENDERER::StartUp() {
    using namespace glext;
    if (!DetectCoreProfile() || !hasArbVertexBufferObject) {
        errorLog.WriteError("GLES 3 renderer: the driver has neither OpenGL 3.3 nor GLES 3");
        return false;
    }
    const char* glVersion = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* version = std::strncmp(glVersion, "OpenGL ES", 9) == 0 ? "#version 300 es\n" : "#version 330 core\n";
    if (!lighting.Load(version, "scene VS.txt", "colour FS.txt") || !flat.Load(version, "flat VS.txt", "colour FS.txt") ||
        !extrusion.Load(version, "extrusion VS.txt", "colour FS.txt") ||
        !line.Load(version, "line VS.txt", "colour FS.txt") || !text.Load(version, "text VS.txt", "text FS.txt")) {
        ShutDown();
        return false;
    }
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glEnableVertexAttribArray(positionAttribute);
    std::vector<VEC3> positions;
    std::vector<unsigned int> indices;
    SphereTriangles(static_cast<float>(lightSphereRadius), positions, indices);
    sphere.Make();
    sphere.WriteVertices(positions.data(), positions.size() * sizeof(VEC3), GL_STATIC_DRAW);
    sphere.WriteIndices(indices, GL_STATIC_DRAW);
    const GLfloat corners[4][3] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    rectangle.Make();
    rectangle.WriteVertices(corners, sizeof corners, GL_STATIC_DRAW);
    rectangle.WriteIndices({0, 1, 2, 0, 2, 3}, GL_STATIC_DRAW);
    volume.Make();
    lines.Make();
    glyphQuads.Make();
    glBindVertexArray(0);
    // As the window's font: without it the frame runs on without text.
    if (CreateOverlayFont(FONT_RED_TEXTURE, &glyphs) != FONT_CREATED)
        errorLog.WriteError("GLES 3 renderer: no glyph atlas, the overlay draws no text");
    errorLog.WriteSuccess("GLES 3 renderer: shaders %.*s", static_cast<int>(std::strlen(version) - 1), version);
    return true;
}

void GLES3_RENDERER::ShutDown() {
    lighting.Release();
    flat.Release();
    extrusion.Release();
    line.Release();
    text.Release();
    lines.Release();
    glyphQuads.Release();
    if (glyphs.texture) glDeleteTextures(1, &glyphs.texture);
    glyphs = BITMAP_FONT();
    sphere.Release();
    rectangle.Release();
    volume.Release();
    if (vertexArray) glext::glDeleteVertexArrays(1, &vertexArray);
    vertexArray = 0;
}

// The renderer's vertex array is bound from here to EndFrame.
void GLES3_RENDERER::BeginFrame(const SCENE&, bool clearColor) {
    glext::glBindVertexArray(vertexArray);
    ApplyCoreRenderState(STATE_SCENE);  // every buffer writable for the clear
    glClear((clearColor ? GL_COLOR_BUFFER_BIT : 0) | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

// The light's terms as the fixed-function renderer sets light 1 for the pass.
void GLES3_RENDERER::DrawScene(const SCENE& scene, const TECHNIQUE&, int light, SCENE_LIGHTING lighting) {
    static const RENDER_STATE_NAME states[] = {STATE_SCENE, STATE_SCENE, STATE_LIT, STATE_LIGHT_ADDED,
                                               STATE_LIGHT_ADDED_EVERYWHERE};
    ApplyCoreRenderState(states[lighting]);
    const SHADER_PROGRAM& p = this->lighting;
    glext::glUseProgram(p.id);
    const SCENE_LIGHT& shown = scene.lights[light];
    const bool added = lighting == LIGHTING_ADDED || lighting == LIGHTING_ADDED_EVERYWHERE;
    const TRANSFORM view = ViewTransform(scene);
    const VEC4 lightPosition = view.matrix * VEC4(shown.position.x, shown.position.y, shown.position.z, 1);
    SetColor(p.lightPosition, COLOR4(lightPosition.x, lightPosition.y, lightPosition.z, lightPosition.w));
    SetColor(p.sceneAmbient, added ? noLight : defaultSceneAmbient);
    SetColor(p.lightAmbient, added ? noLight : shown.color / 5);
    SetColor(p.lightDiffuse, lighting == LIGHTING_AMBIENT ? shown.color / 5 : shown.color);
    SetColor(p.lightSpecular, lighting == LIGHTING_AMBIENT ? noLight : added ? FullStrength(shown.color) : whiteColor);
    // The room has no highlight; the casters are shiny.
    SetTransforms(p, scene, view);
    SetColor(p.materialColor, COLOR4(0.2f, 0.2f, 1.0f, 1));
    SetColor(p.materialSpecular, noLight);
    glext::glUniform1f(p.shininess, 0);
    DrawStoredMesh(RoomMesh(), 0, static_cast<unsigned int>(RoomMesh().indices.size()));
    SetColor(p.materialSpecular, whiteColor);
    glext::glUniform1f(p.shininess, casterShininess);
    for (const SCENE_OBJECT& object : scene.objects) {
        const CASTER* caster = DrawnCaster(object);
        if (!caster) continue;
        SetTransforms(p, scene, PlacedOn(view, object));
        SetColor(p.materialColor, object.color);
        DrawStoredMesh(caster->drawn, 0, static_cast<unsigned int>(caster->drawn.indices.size()));
    }
}

void GLES3_RENDERER::ClearStencil(const GLint rectangle[4]) {
    ApplyCoreRenderState(STATE_STENCIL_CLEAR);
    glScissor(rectangle[0], rectangle[1], rectangle[2], rectangle[3]);
    glClear(GL_STENCIL_BUFFER_BIT);
}

void GLES3_RENDERER::BeginCount(const GLint rectangle[4]) {
    glScissor(rectangle[0], rectangle[1], rectangle[2], rectangle[3]);
}

// One range of the CPU volume's indices, its quads as two triangles each.
void GLES3_RENDERER::DrawCpuIndices(const CASTER& caster, bool quads, unsigned int first, unsigned int end) {
    if (end <= first) return;
    const unsigned int* from = caster.volumeIndices.data();
    triangles.clear();
    if (quads) {
        for (unsigned int q = first; q + 3 < end; q += 4) {
            const unsigned int split[6] = {from[q], from[q + 1], from[q + 2], from[q], from[q + 2], from[q + 3]};
            triangles.insert(triangles.end(), split, split + 6);
        }
    } else {
        triangles.assign(from + first, from + end);
    }
    volume.WriteIndices(triangles, GL_STREAM_DRAW);
    glDrawElements(GL_TRIANGLES, volume.count, GL_UNSIGNED_INT, nullptr);
}

// The ranges and polygon offsets of CASTER::DrawVolumeIndices, in its order.
void GLES3_RENDERER::DrawCpuVolume(const CASTER& caster, bool drawCaps, VOLUME_FACES faces) {
    const unsigned int capsFirst = caster.volumeSideIndices, zPassEnd = capsFirst + caster.volumeZPassCapIndices;
    const bool towards = faces != VOLUME_FACES_AWAY_FROM_EYE, away = faces != VOLUME_FACES_TOWARDS_EYE;
    DrawCpuIndices(caster, true, towards ? caster.volumeSidesPushedBefore : caster.volumeSidesTowardsEye,
                   away ? caster.volumeSidesPushedFrom : caster.volumeSidesTowardsEye);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(0, 4);
    if (towards) DrawCpuIndices(caster, true, 0, caster.volumeSidesPushedBefore);
    if (away) DrawCpuIndices(caster, true, caster.volumeSidesPushedFrom, caster.volumeSideIndices);
    const unsigned int awayFirst = capsFirst + caster.volumeZPassCapsTowardsEye;
    const unsigned int awayEnd = drawCaps ? capsFirst + caster.volumeCapsAwayEnd : zPassEnd;
    if (towards) DrawCpuIndices(caster, false, capsFirst, awayFirst);
    if (away) DrawCpuIndices(caster, false, awayFirst, awayEnd);
    if (towards && drawCaps)
        DrawCpuIndices(caster, false, capsFirst + caster.volumeCapsAwayEnd, capsFirst + caster.volumeCapIndices);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(0, 0);
}

void GLES3_RENDERER::DrawVolume(const CASTER& caster, const TECHNIQUE& technique, bool zFail, VOLUME_FACES faces) {
    if (technique.extrusion == EXTRUSION_VERTEX_PROGRAM) {
        const SHADOW_MESH& shadow = caster.shadowMesh;
        DrawStoredMesh(shadow.mesh, 0, zFail ? static_cast<unsigned int>(shadow.mesh.indices.size()) : shadow.numSideIndices);
    } else {
        volume.WriteVertices(nullptr, 0, GL_STREAM_DRAW);  // the last draw's left behind
        volume.WriteVertices(caster.volumeVertices.data(), caster.volumeVertices.size() * sizeof(VEC4), GL_STREAM_DRAW);
        PointAttributes(4, sizeof(VEC4), false, 0);
        DrawCpuVolume(caster, zFail, faces);
    }
}

// As the fixed-function renderer counts: two draws each culling the other's faces, a model's
// CPU volume in the draws that keep each polygon's count by the side the rasterizer finds it
// facing, or one draw with two-sided stencil.
void GLES3_RENDERER::CountVolume(const SCENE& scene, const TECHNIQUE& technique, const SCENE_OBJECT& object, int light,
                                 bool zFail) {
    CASTER& caster = *object.caster;
    UseVolumeProgram(scene, technique, object, light);
    const bool gpu = technique.extrusion == EXTRUSION_VERTEX_PROGRAM;
    auto count = [&](RENDER_STATE_NAME row, VOLUME_FACES faces, int times, bool wrap) {
        ApplyCoreRenderState(row, 0, wrap);
        for (; times > 0; --times) DrawVolume(caster, technique, zFail, faces);
    };
    const bool wrap = scene.modelInPlace;
    if (technique.twoSided) {
        count(zFail ? STATE_ZFAIL_TWO_SIDED : STATE_ZPASS_TWO_SIDED, VOLUME_FACES_ALL, 1, false);
    } else if (scene.modelInPlace && !gpu) {
        const VOLUME_FACES up = zFail ? VOLUME_FACES_AWAY_FROM_EYE : VOLUME_FACES_TOWARDS_EYE;
        const VOLUME_FACES down = zFail ? VOLUME_FACES_TOWARDS_EYE : VOLUME_FACES_AWAY_FROM_EYE;
        count(zFail ? STATE_ZFAIL_UP : STATE_ZPASS_UP, up, 2, wrap);
        count(zFail ? STATE_ZFAIL_UP_UNCULLED : STATE_ZPASS_UP_UNCULLED, down, 1, wrap);
        count(zFail ? STATE_ZFAIL_DOWN_UNCULLED : STATE_ZPASS_DOWN_UNCULLED, up, 1, wrap);
        count(zFail ? STATE_ZFAIL_DOWN : STATE_ZPASS_DOWN, down, 2, wrap);
    } else {
        count(zFail ? STATE_ZFAIL_UP : STATE_ZPASS_UP, VOLUME_FACES_ALL, 1, wrap);
        count(zFail ? STATE_ZFAIL_DOWN : STATE_ZPASS_DOWN, VOLUME_FACES_ALL, 1, wrap);
    }
}

// The object's volume from the light made (the CPU's part of it) and its program bound, placed.
void GLES3_RENDERER::UseVolumeProgram(const SCENE& scene, const TECHNIQUE& technique, const SCENE_OBJECT& object,
                                      int light) {
    const VEC3 from = object.objectSpaceLights[light];
    object.caster->ComputeVolume(technique, from, EyeInObject(scene, object));
    const SHADER_PROGRAM& p = technique.extrusion == EXTRUSION_VERTEX_PROGRAM ? extrusion : flat;
    glext::glUseProgram(p.id);
    SetMatrix(p.modelViewProjection, scene.projection * PlacedOn(ViewTransform(scene), object).matrix);
    SetColor(p.light, COLOR4(from.x, from.y, from.z, 1));
}

// A rectangle over the whole viewport at depth 0.5, as glRectf(-1, -1, 1, 1) under identity
// matrices draws it, in the state set.
void GLES3_RENDERER::DrawFullScreenRectangle(const COLOR4& color) {
    glext::glUseProgram(flat.id);
    SetMatrix(flat.modelViewProjection, MAT44());
    SetColor(flat.flatColor, color);
    glext::glBindBuffer(GL_ARRAY_BUFFER, rectangle.vertices);
    PointAttributes(3, 3 * sizeof(GLfloat), false, 0);
    glext::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, rectangle.indices);
    glDrawElements(GL_TRIANGLES, rectangle.count, GL_UNSIGNED_INT, nullptr);
}

void GLES3_RENDERER::Darken(bool everywhere) {
    ApplyCoreRenderState(everywhere ? STATE_DARKENED_EVERYWHERE : STATE_DARKENED);
    DrawFullScreenRectangle(COLOR4(darkening, darkening, darkening, 1));
}

// The fixed-function renderer's volumes view, step for step (what it shows is in
// shadow/debug_views.cpp): per light, the volumes counted the same way together, every face in
// front of the surface counted, then a tint per layer.
void GLES3_RENDERER::DrawVolumesView(const SCENE& scene, const TECHNIQUE& technique) {
    for (int light = 0; light < scene.lightCount; ++light) {
        for (bool zFail : {false, true}) {
            bool counted[sceneObjectCount];
            if (!VolumesCountedAlike(scene, technique, light, zFail, counted)) continue;
            ApplyCoreRenderState(STATE_VIEW_FACES);
            glClear(GL_STENCIL_BUFFER_BIT);
            for (int n = 0; n < sceneObjectCount; ++n) {
                if (!counted[n]) continue;
                UseVolumeProgram(scene, technique, scene.objects[n], light);
                DrawVolume(*scene.objects[n].caster, technique, zFail, VOLUME_FACES_ALL);
            }
            const COLOR4 tint = VolumesViewTint(scene, light, zFail);
            for (int layer = 1; layer <= volumeLayersShown; ++layer) {
                ApplyCoreRenderState(STATE_VIEW_TINT, layer);
                DrawFullScreenRectangle(tint);
            }
        }
    }
}

void GLES3_RENDERER::DrawCountsView(const SCENE& scene, const TECHNIQUE& technique) {
    const int light = CountsViewLight(scene, technique);
    if (CountsViewCountsAgain(scene, light)) {
        glClear(GL_STENCIL_BUFFER_BIT);
        CountShadowVolumes(scene, technique, light);
    }
    for (int count = 1; count <= 3; ++count) {
        ApplyCoreRenderState(count < 3 ? STATE_VIEW_COUNT : STATE_VIEW_TINT, count);  // the last: 3 <= count
        DrawFullScreenRectangle(countColors[count - 1]);
    }
}

// The edges the fixed-function renderer's silhouettes view draws, in its colours and
// directions, each as a thin quad: its two ends, each on both sides, 0-1-2 / 0-2-3.
void GLES3_RENDERER::AddCasterEdges(CASTER& caster, VEC3 light) {
    caster.ComputeClassicVolume(light);  // for faceLit
    for (const MODEL_EDGE& edge : caster.edges) {
        const EDGE_USE* uses = &caster.edgeUses[edge.firstUse];
        const COLOR4* color = edge.uses == 1 ? &openEdgeColor : edge.uses >= 3 ? &manyFacesEdgeColor : nullptr;
        bool forwards = true;
        if (!color) {
            if (caster.faceLit[uses[0].face] == caster.faceLit[uses[1].face]) continue;
            color = &silhouetteColor;
            forwards = (caster.faceLit[uses[0].face] ? uses[0] : uses[1]).direction > 0;
        }
        const VEC3& a = caster.positions[forwards ? edge.a : edge.b];
        const VEC3& b = caster.positions[forwards ? edge.b : edge.a];
        const unsigned int first = static_cast<unsigned int>(lineVertices.size());
        lineVertices.push_back(LINE_VERTEX{a, b, -1, *color});
        lineVertices.push_back(LINE_VERTEX{a, b, 1, *color});
        lineVertices.push_back(LINE_VERTEX{b, a, -1, *color});
        lineVertices.push_back(LINE_VERTEX{b, a, 1, *color});
        const unsigned int quad[6] = {first, first + 1, first + 3, first, first + 3, first + 2};
        lineIndices.insert(lineIndices.end(), quad, quad + 6);
    }
}

// As the fixed-function renderer draws it (shadow/debug_views.cpp): scaled about the eye by
// 0.998, so that a line on a surface passes the depth test against it; 2 pixels wide.
void GLES3_RENDERER::DrawSilhouettesView(const SCENE& scene) {
    using namespace glext;
    ApplyCoreRenderState(STATE_VIEW_SILHOUETTE);
    glDisable(GL_CULL_FACE);  // a line has no side: its quad faces either way
    glUseProgram(line.id);
    GLint view[4];
    glGetIntegerv(GL_VIEWPORT, view);
    const GLfloat lineWidth = renderStates[STATE_VIEW_SILHOUETTE].lineWidth;
    SetColor(line.viewport, COLOR4(static_cast<float>(view[2]), static_cast<float>(view[3]), lineWidth, 0));
    TRANSFORM nearer;
    nearer.Scale(0.998f, 0.998f, 0.998f);
    nearer.Multiply(scene.camera.viewMatrix);
    for (const SCENE_OBJECT& object : scene.objects) {
        if (!DrawnCaster(object)) continue;
        lineVertices.clear();
        lineIndices.clear();
        AddCasterEdges(*object.caster, object.objectSpaceLights[0]);
        if (lineIndices.empty()) continue;
        SetMatrix(line.modelViewProjection, scene.projection * PlacedOn(nearer, object).matrix);
        lines.WriteVertices(lineVertices.data(), lineVertices.size() * sizeof(LINE_VERTEX), GL_STREAM_DRAW);
        lines.WriteIndices(lineIndices, GL_STREAM_DRAW);
        const GLsizei stride = sizeof(LINE_VERTEX);
        glVertexAttribPointer(positionAttribute, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
        for (GLuint attribute = 1; attribute <= 3; ++attribute) glEnableVertexAttribArray(attribute);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(LINE_VERTEX, otherEnd)));
        glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(LINE_VERTEX, side)));
        glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(LINE_VERTEX, color)));
        glDrawElements(GL_TRIANGLES, lines.count, GL_UNSIGNED_INT, nullptr);
        for (GLuint attribute = 2; attribute <= 3; ++attribute) glDisableVertexAttribArray(attribute);
    }
}

void GLES3_RENDERER::DrawDebugView(const SCENE& scene, const TECHNIQUE& technique) {
    switch (technique.view) {
    case DEBUG_VIEW_OFF: break;
    case DEBUG_VIEW_VOLUMES: DrawVolumesView(scene, technique); break;
    case DEBUG_VIEW_SILHOUETTES: DrawSilhouettesView(scene); break;
    case DEBUG_VIEW_COUNTS: DrawCountsView(scene, technique); break;
    }
}

void GLES3_RENDERER::DrawLightSpheres(const SCENE& scene) {
    ApplyCoreRenderState(STATE_SCENE);
    glext::glUseProgram(flat.id);
    glext::glBindBuffer(GL_ARRAY_BUFFER, sphere.vertices);
    PointAttributes(3, sizeof(VEC3), false, 0);
    glext::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, sphere.indices);
    for (int light = 0; light < scene.lightCount; ++light) {
        const SCENE_LIGHT& shown = scene.lights[light];
        TRANSFORM at = ViewTransform(scene);
        at.Translate(shown.position.x, shown.position.y, shown.position.z);
        SetMatrix(flat.modelViewProjection, scene.projection * at.matrix);
        SetColor(flat.flatColor, shown.color);
        glDrawElements(GL_TRIANGLES, sphere.count, GL_UNSIGNED_INT, nullptr);
    }
}

// As the fixed-function overlay draws it (glservices/overlay.cpp): the same quads in window
// pixels, without depth test or culling, each glyph's set texels in its run's colour and the
// rest discarded as the alpha test drops them; the scene's state does not blend.
void GLES3_RENDERER::DrawOverlay(const OVERLAY_LINES& runs) {
    using namespace glext;
    if (glyphs.texture == 0) return;
    ApplyCoreRenderState(STATE_SCENE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);  // y runs down, which turns the quads over
    glUseProgram(text.id);
    const APP_WINDOW& window = appWindow;
    SetColor(text.viewport, COLOR4(static_cast<float>(window.width), static_cast<float>(window.height), 0, 0));
    glBindTexture(GL_TEXTURE_2D, glyphs.texture);
    glEnableVertexAttribArray(normalAttribute);  // the texel of a corner
    for (int n = 0; n < runs.count; ++n) {
        const OVERLAY_TEXT& run = runs.texts[n];
        GLfloat corners[sizeof run.text * 16];
        const int count = GlyphCorners(glyphs, run.x, run.y, run.text, static_cast<int>(std::strlen(run.text)), corners);
        if (count == 0) continue;
        glyphIndices.clear();
        for (unsigned int quad = 0; quad < static_cast<unsigned int>(count); quad += 4)
            glyphIndices.insert(glyphIndices.end(), {quad, quad + 1, quad + 2, quad, quad + 2, quad + 3});
        glyphQuads.WriteVertices(corners, static_cast<size_t>(count) * 4 * sizeof(GLfloat), GL_STREAM_DRAW);
        glyphQuads.WriteIndices(glyphIndices, GL_STREAM_DRAW);
        glVertexAttribPointer(positionAttribute, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat), nullptr);
        glVertexAttribPointer(normalAttribute, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat),
                              reinterpret_cast<const void*>(2 * sizeof(GLfloat)));
        SetColor(text.flatColor, run.color);
        glDrawElements(GL_TRIANGLES, glyphQuads.count, GL_UNSIGNED_INT, nullptr);
    }
    glDisableVertexAttribArray(normalAttribute);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// The fixed-function renderer's passes find the state they left: no program, no vertex array.
void GLES3_RENDERER::EndFrame() {
    ApplyCoreRenderState(STATE_SCENE);
    glext::glUseProgram(0);
    glext::glBindBuffer(GL_ARRAY_BUFFER, 0);
    glext::glBindVertexArray(0);
}

GLES3_RENDERER gles3;

}  // namespace

RENDERER& gles3Renderer = gles3;
