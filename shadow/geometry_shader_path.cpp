// Geometry-shader extrusion.
//
// The vertex-program path sends every face and a quad of no area on every edge, because a
// vertex program sees one vertex and cannot know where the silhouette is. A geometry shader
// sees a whole triangle, and with GL_TRIANGLES_ADJACENCY the three triangles across its edges
// as well: it can decide which faces are lit and emit only what the volume needs. Each caster is
// drawn once from an index list made at start-up, six indices a triangle (half the vertex
// program's input, and no degenerate quads), and the shader ("shadow volume GS.txt") emits,
// for a lit face, the side of every edge whose neighbour is unlit, the CPU path's quad B, A,
// A at infinity, B at infinity split along the same diagonal, and with zFail the face itself
// as near cap; for an unlit face, with zFail, the face at infinity as far cap (w = 0, kept by
// the projection's infinite far plane). The lit test is the CPU path's: the light more than
// 0.01 in front of the face's plane. No fragment shader: the stencil set-ups count the volume
// as they count the others.
//
// The adjacency list takes each edge's adjacent corner from its twin (CASTER_MESH), the third
// corner of the triangle across it. Every caster is welded (the torus's seams close on the
// first vertices' numbers), so an edge's ends are the same vertices as its twin's. The
// positions are the caster's own floats, drawn from a vertex buffer of the mesh's own.
//
// One decision per face. Each invocation decides its own face and its three neighbours, so
// every face is decided four times, once as itself and once from each side of its edges. If
// two of those decisions differed, a side would be emitted twice or not at all and the volume
// would open, at lights within rounding of a face's plane. They are the same decision on the
// same bits: the welded corners reach every invocation from the same vertices, the plane is
// made from them in one canonical cyclic order (from the lowest-numbered corner on, the
// winding kept), and its arithmetic is `precise` where the driver offers it, so that the
// compiler cannot fuse it differently in different places. Made from each invocation's own
// first corner instead, the plane opened the volume at lights set on a face's 0.01.
//
// Depth. The zFail count tests the near cap against the depth the ambient pass wrote, and the
// cap lies exactly on that surface. Fixed function and the vertex program each give their own
// surface the same depth twice, but primitives that come out of a geometry stage are set up
// with other depths here, whatever form the position takes (ftransform() too, so `invariant`
// cannot help), and where the cap lands a hair nearer than the surface, the surface counts
// itself into its own volume: speckles of shadow all over the lit faces, 37,789 pixels of
// shadow in the light at the tour's forty verified placements. The near cap is therefore
// pushed back by 2^-18 of the depth range (z + 2^-17 w in clip space): far more than the
// difference in rounding, far less than any gap between the torus and another surface. The
// sides meet the surface along the light's terminator, where they decide the edge of the
// torus's shadow on itself, and there the same rounding now and then puts a side a hair on the
// wrong side of the surface it leaves: a pixel of light in the shadow at one placement of the
// tour's tests. They are pushed back too, but only by 2^-25 of the depth range, half a step of
// the depth buffer: pushed as far as the cap they let a pixel through at another placement,
// and every step further moves a few more pixels of the tori's own shadows off the CPU's. The
// far cap is at infinity and needs nothing. The corners' clip positions are computed once per
// vertex, in the vertex stage, so that neighbouring sides meet on the same bits. The tour's
// --verify proves the scheme exact at its placements.
//
// Run once a volume. One-sided stencil draws each volume twice, culling the other draw's
// faces, and the shader would decide every face again for the same light. Where the driver
// offers transform feedback, the first draw keeps the triangles the shader emits, their clip
// positions as the shader wrote them, in a buffer made once for the largest volume (a closed
// caster's volume has at most a near or far cap a face and two triangles an edge: four
// triangles a face); the second draws that buffer, as many triangles as were kept, through
// shaders that pass each triangle on as it is ("captured volume VS.txt" and "captured volume
// GS.txt"). Feedback comes before culling and clipping, so the second draw gets every
// triangle, in the order emitted, each with its corners in their order, the very bits. The
// pass-through geometry stage is there for the depths above: without one the same positions
// are set up as the vertex stage's, and a pixel or so of every frame counts otherwise. With it
// the pixels are those of running the shader again, for the cost of passing three corners on.
//
// glPopAttrib does not restore the current GLSL program, so every pass that binds it unbinds
// it itself (FinishVolumes).
#include "shadow/geometry_shader_path.h"

#include "glservices/extensions.h"
#include "glservices/log_file.h"
#include "glservices/vertex_program_loader.h"
#include "shadow/caster.h"

#include <GL/gl.h>
#include <GL/glext.h>

GLuint geometryShaderProgram = 0;
GLint geometryShaderLight = -1;
GLint geometryShaderDrawCaps = -1;
bool geometryShaderCaptureOn = false;

namespace {

GLuint replayProgram = 0;
GLuint captureBuffer = 0;
GLuint capture = 0;  // the transform feedback object that writes into captureBuffer

// A closed caster's volume: with every face a cap and every edge (three halves a face) a side
// of two triangles, four triangles a face.
const size_t capturedBytesPerFace = 4 * 3 * 4 * sizeof(GLfloat);

bool Linked(GLuint program) {
    GLint linked = GL_FALSE;
    glext::glGetProgramiv(program, GL_LINK_STATUS, &linked);
    return linked == GL_TRUE;
}

// The shaders' program linked again to capture gl_Position; where the driver refuses that, as
// it was.
bool CapturePositions() {
    using namespace glext;
    const char* position = "gl_Position";
    glTransformFeedbackVaryings(geometryShaderProgram, 1, &position, GL_INTERLEAVED_ATTRIBS);
    glLinkProgram(geometryShaderProgram);
    if (Linked(geometryShaderProgram)) return true;
    errorLog.WriteError("Unable to link the shadow volume shaders to capture their output");
    glTransformFeedbackVaryings(geometryShaderProgram, 0, nullptr, GL_INTERLEAVED_ATTRIBS);
    glLinkProgram(geometryShaderProgram);
    if (!Linked(geometryShaderProgram)) {
        glDeleteProgram(geometryShaderProgram);
        geometryShaderProgram = 0;
    }
    return false;
}

// The kept triangles drawn as they are, then the shaders bound again as the volume's
// preparation left them.
void DrawCaptured() {
    using namespace glext;
    glUseProgram(replayProgram);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glDisableClientState(GL_NORMAL_ARRAY);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, captureBuffer);
    glVertexPointer(4, GL_FLOAT, 0, nullptr);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glDrawTransformFeedback(GL_TRIANGLES, capture);
    glPopClientAttrib();
    glUseProgram(geometryShaderProgram);
}

}  // namespace

bool SetUpGeometryShaderCapture() {
    using namespace glext;
    geometryShaderCaptureOn = false;
    replayProgram = captureBuffer = capture = 0;  // an earlier context's, if any, went with it
    if (!hasTransformFeedback || geometryShaderProgram == 0 || !CapturePositions()) return false;
    replayProgram = LoadShaderProgram("captured volume VS.txt", "captured volume GS.txt");
    if (replayProgram == 0) return false;
    LabelObject(GL_PROGRAM, replayProgram, "captured volume shaders");
    glGenBuffersARB(1, &captureBuffer);
    glGenTransformFeedbacks(1, &capture);
    glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, capture);
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, captureBuffer);
    glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, 0);
    LabelObject(GL_BUFFER, captureBuffer, "captured volume");
    LabelObject(GL_TRANSFORM_FEEDBACK, capture, "captured volume");
    return true;
}

bool SizeGeometryShaderCapture(unsigned int mostFaces) {
    using namespace glext;
    geometryShaderCaptureOn = false;
    if (replayProgram == 0) return false;
    const size_t bytes = mostFaces * capturedBytesPerFace;
    while (glGetError() != GL_NO_ERROR) {
    }
    glBindBufferARB(GL_TRANSFORM_FEEDBACK_BUFFER, captureBuffer);
    glBufferDataARB(GL_TRANSFORM_FEEDBACK_BUFFER, static_cast<GLsizeiptrARB>(bytes), nullptr, GL_DYNAMIC_COPY_ARB);
    glBindBufferARB(GL_TRANSFORM_FEEDBACK_BUFFER, 0);
    if (glGetError() != GL_NO_ERROR) {
        errorLog.WriteError("Unable to make a buffer of %lu bytes for the geometry shader's volumes",
                            static_cast<unsigned long>(bytes));
        return false;
    }
    geometryShaderCaptureOn = true;
    return true;
}

bool ADJACENCY_MESH::Build(const CASTER_MESH& caster) {
    *this = ADJACENCY_MESH();
    const unsigned int edges = 3 * caster.NumFaces();
    if (const unsigned int unpaired = caster.UnpairedEdges()) {
        errorLog.WriteError("The adjacency mesh is not closed: %d edges have no twin", static_cast<int>(unpaired));
        return false;
    }
    // The shaders read positions alone; the normals stay zero.
    for (const VEC3& position : caster.positions) mesh.vertices.push_back(MESH_VERTEX{position, VEC3()});
    // Corner e of the triangle, then the corner of the triangle across edge e that is not on it.
    mesh.indices.resize(2 * edges);
    for (unsigned int k = 0; k < edges; ++k) {
        const unsigned int across = static_cast<unsigned int>(caster.twins[k]);
        mesh.indices[2 * k] = caster.indices[k];
        mesh.indices[2 * k + 1] = caster.indices[across - across % 3 + (across % 3 + 2) % 3];
    }
    return true;
}

void PrepareGeometryShaderVolume(const ADJACENCY_MESH& adjacencyMesh, VEC3 light) {
    using namespace glext;
    glUseProgram(geometryShaderProgram);
    glUniform3f(geometryShaderLight, light.x, light.y, light.z);
    adjacencyMesh.mesh.PointAtVertices();
}

void DrawGeometryShaderVolume(const ADJACENCY_MESH& adjacencyMesh, bool drawCaps, VOLUME_DRAW draw) {
    using namespace glext;
    const bool keep = geometryShaderCaptureOn && draw == VOLUME_DRAWN_FIRST_OF_TWO;
    if (geometryShaderCaptureOn && draw == VOLUME_DRAWN_AGAIN) {
        DrawCaptured();
        return;
    }
    glUniform1i(geometryShaderDrawCaps, drawCaps);
    if (keep) {
        glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, capture);
        glBeginTransformFeedback(GL_TRIANGLES);
    }
    adjacencyMesh.mesh.DrawIndices(0, static_cast<unsigned int>(adjacencyMesh.mesh.indices.size()), GL_TRIANGLES_ADJACENCY);
    if (keep) {
        glEndTransformFeedback();
        glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, 0);
    }
}
