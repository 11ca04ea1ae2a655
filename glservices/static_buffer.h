// Arrays that never change after start-up (the room, the tori, their shadow meshes), kept by the
// driver where it can: in a buffer object (GL_ARB_vertex_buffer_object) the vertices are not
// sent again every draw; and an array rewritten between draws into a buffer object made once.
// Without buffer objects the same draws read the program's own memory, as a GL 1.1 driver needs.
#pragma once

#include <GL/gl.h>

#include <cstddef>

class STATIC_BUFFER {
public:
    // Copies the bytes into a buffer object for target (GL_ARRAY_BUFFER_ARB or
    // GL_ELEMENT_ARRAY_BUFFER_ARB) where the driver has them; otherwise only remembers data,
    // which must then stay in place for the run. Needs the rendering context.
    void Store(GLenum target, const void* data, size_t bytes) { StoreFor(target, data, bytes, GL_STATIC_DRAW_ARB); }
    // Deletes the buffer object, if one was made, and forgets the data: what a caster built
    // again calls before it stores its new arrays. Needs the rendering context.
    void Release();
    // Names the buffer object in a GL capture, where the driver offers labels.
    void Label(const char* label) const;
    // Binds the buffer to its target (nothing without a buffer object).
    void Bind() const;
    // What a gl*Pointer or glDrawElements call takes, with the buffer bound, for the byte at
    // offset in the data: an offset into the buffer object, or the address in memory.
    const void* At(size_t offset) const;

protected:
    void StoreFor(GLenum target, const void* data, size_t bytes, GLenum usage);
    GLenum target = 0;
    GLuint id = 0;
    const char* data = nullptr;
};

// An array the program rewrites between draws (the hybrid extrusion's volume indices): stored
// once at its largest, then each Write copies the first bytes of the memory Store was given
// over the start of the buffer object, which is never made again. Without buffer objects the
// draws read that memory, as a STATIC_BUFFER's do.
class STREAM_BUFFER : public STATIC_BUFFER {
public:
    void Store(GLenum target, const void* data, size_t bytes) { StoreFor(target, data, bytes, GL_STREAM_DRAW_ARB); }
    void Write(size_t bytes) const;
};

// Unbinds both targets, so that the arrays given next are read from the program's memory. Every
// draw from a STATIC_BUFFER is followed by this.
void UnbindStaticBuffers();
