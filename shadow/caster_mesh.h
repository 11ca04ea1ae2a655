// A caster's triangles as the GPU extrusions take them, whatever made them: the torus, or a
// closed model in its place. The vertex program's and the geometry shader's meshes are built
// from this alone, so that both casters go through the same builders.
#pragma once

#include "math/vectors.h"

#include <cstddef>
#include <vector>

// Edge 3f + e runs from indices[3f + e] to indices[3f + (e + 1) % 3] of triangle f.
struct CASTER_MESH {
    std::vector<VEC3> positions;        // the very floats the caster is drawn with
    std::vector<unsigned int> indices;  // three a triangle, counter-clockwise seen from outside
    std::vector<VEC3> faceNormals;      // the triangles' planes' normals
    std::vector<int> twins;             // per edge, the edge running it the other way; -1 for none

    unsigned int NumFaces() const { return static_cast<unsigned int>(faceNormals.size()); }
    // Edges whose twin does not name them back: a volume extruded from the mesh would not be closed.
    unsigned int UnpairedEdges() const {
        unsigned int unpaired = 0;
        for (size_t k = 0; k < twins.size(); ++k)
            unpaired += twins[k] < 0 || twins[static_cast<size_t>(twins[k])] != static_cast<int>(k);
        return unpaired;
    }
};
