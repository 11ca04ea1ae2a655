// Arrays that never change after start-up (the room, the tori, their shadow meshes), kept by the
// driver where it can: in a buffer object (GL_ARB_vertex_buffer_object) the vertices are not
// sent again every draw. Without buffer objects the same draws read the program's own memory,
// as a GL 1.1 driver needs.
#pragma once

#include <GL/gl.h>

#include <cstddef>

class STATIC_BUFFER {
public:
    // Copies the bytes into a buffer object for target (GL_ARRAY_BUFFER_ARB or
    // GL_ELEMENT_ARRAY_BUFFER_ARB) where the driver has them; otherwise only remembers data,
    // which must then stay in place for the run. Needs the rendering context.
    void Store(GLenum target, const void* data, size_t bytes);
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

private:
    GLenum target = 0;
    GLuint id = 0;
    const char* data = nullptr;
};

// Unbinds both targets, so that the arrays given next are read from the program's memory. Every
// draw from a STATIC_BUFFER is followed by this.
void UnbindStaticBuffers();
