#include "glservices/static_buffer.h"

#include "glservices/extensions.h"

#include <cstdint>

void STATIC_BUFFER::StoreFor(GLenum bufferTarget, const void* bytes, size_t size, GLenum usage) {
    target = bufferTarget;
    data = static_cast<const char*>(bytes);
    id = 0;
    if (!hasArbVertexBufferObject) return;
    // A buffer that cannot be filled is dropped: the data in memory serves as well.
    while (glGetError() != GL_NO_ERROR) {
    }
    glext::glGenBuffersARB(1, &id);
    glext::glBindBufferARB(target, id);
    glext::glBufferDataARB(target, static_cast<GLsizeiptrARB>(size), bytes, usage);
    glext::glBindBufferARB(target, 0);
    if (glGetError() != GL_NO_ERROR) id = 0;
}

void STATIC_BUFFER::Release() {
    if (id != 0) glext::glDeleteBuffersARB(1, &id);
    id = 0;
    data = nullptr;
}

void STATIC_BUFFER::Label(const char* label) const { LabelObject(GL_BUFFER, id, label); }

void STATIC_BUFFER::Bind() const {
    if (id != 0) glext::glBindBufferARB(target, id);
}

const void* STATIC_BUFFER::At(size_t offset) const {
    // With a buffer bound, GL takes the pointer as a byte offset: 12 becomes address 12, never
    // dereferenced here.
    if (id != 0) return reinterpret_cast<const void*>(static_cast<uintptr_t>(offset));
    return data + offset;
}

// Into the same storage: a buffer made or orphaned per draw would have the driver allocate per
// frame. The software rasterizer has read the indices by the time the draw returns, so the
// write never waits; a driver whose GPU may still be reading the previous ones copies them
// aside (or waits), as it must.
void STREAM_BUFFER::Write(size_t bytes) const {
    if (id == 0 || bytes == 0) return;
    glext::glBindBufferARB(target, id);
    glext::glBufferSubDataARB(target, 0, static_cast<GLsizeiptrARB>(bytes), data);
    glext::glBindBufferARB(target, 0);
}

void UnbindStaticBuffers() {
    if (!hasArbVertexBufferObject) return;
    glext::glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glext::glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
}
