/*
 * Numbers corner positions through an ordered map, by first appearance, and writes one index per
 * corner, so triangles keep their order and winding.
 */
#include "shadow/weld_by_position.h"

#include <map>
#include <tuple>

MODEL_TRIANGLES WeldByPosition(const std::vector<VEC3>& corners) {
    MODEL_TRIANGLES welded;
    std::map<std::tuple<float, float, float>, unsigned int> seen;
    welded.indices.reserve(corners.size());
    for (const VEC3& corner : corners) {
        // Adding 0 turns -0 into 0 and leaves every other value as it is.
        const VEC3 p(corner.x + 0.0f, corner.y + 0.0f, corner.z + 0.0f);
        // The size before the push is a new position's index; a repeat keeps its first: P, Q, P
        // gives 0, 1, 0.
        auto found = seen.emplace(std::make_tuple(p.x, p.y, p.z), static_cast<unsigned int>(welded.positions.size()));
        if (found.second) welded.positions.push_back(p);
        welded.indices.push_back(found.first->second);
    }
    return welded;
}
