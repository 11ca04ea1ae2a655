#include "glservices/static_buffer.h"

#include "glservices/extensions.h"

#include <cstdint>

void STATIC_BUFFER::Store(GLenum bufferTarget, const void* bytes, size_t size) {
    target = bufferTarget;
    data = static_cast<const char*>(bytes);
    id = 0;
    if (!hasArbVertexBufferObject) return;
    // A buffer that cannot be filled is dropped: the data in memory serves as well.
    while (glGetError() != GL_NO_ERROR) {
    }
    glext::glGenBuffersARB(1, &id);
    glext::glBindBufferARB(target, id);
    glext::glBufferDataARB(target, static_cast<GLsizeiptrARB>(size), bytes, GL_STATIC_DRAW_ARB);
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
    if (id != 0) return reinterpret_cast<const void*>(static_cast<uintptr_t>(offset));
    return data + offset;
}

void UnbindStaticBuffers() {
    if (!hasArbVertexBufferObject) return;
    glext::glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glext::glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
}
