// A caster's triangles, as they come in and as the GPU extrusions take them. The torus and a
// model are both made from MODEL_TRIANGLES, and the vertex program's and the geometry shader's
// meshes from CASTER_MESH alone, so that every caster goes through the same builders. Kept free
// of GL so that the model loader's own process can make them.
#pragma once

#include "math/vectors.h"

#include <cstddef>
#include <vector>

// A caster as it is made: positions welded (equal positions, one vertex, so that triangles that
// meet along an edge name the same two vertices) and three indices per triangle,
// counter-clockwise seen from the triangle's front.
struct MODEL_TRIANGLES {
    std::vector<VEC3> positions;
    std::vector<unsigned int> indices;
    // Per vertex, for a smooth surface such as the torus; empty for one drawn flat, each
    // triangle with its plane's normal, as a model is.
    std::vector<VEC3> normals;
};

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
