#include "shadow/scene.h"

#include "shadow/caster.h"

#include <algorithm>

COLOR4 FullStrength(const COLOR4& color) {
    const float strongest = std::max(color.r, std::max(color.g, color.b));
    if (strongest <= 0) return COLOR4(0, 0, 0, 1);
    return COLOR4(color.r / strongest, color.g / strongest, color.b / strongest, 1);
}

// The mesh's z axis stands up as the room's y, then the spin about it.
TRANSFORM PlacedOn(TRANSFORM on, const SCENE_OBJECT& object) {
    on.Translate(object.position.x, object.position.y, object.position.z);
    on.Rotate(90, 1, 0, 0);
    on.Rotate(object.angle, 0, 0, 1);
    return on;
}

TRANSFORM InversePlacement(const SCENE_OBJECT& object) {
    TRANSFORM inverse;
    inverse.Rotate(-object.angle, 0, 0, 1);
    inverse.Rotate(-90, 1, 0, 0);
    inverse.Translate(-object.position.x, -object.position.y, -object.position.z);
    return inverse;
}

// Multiplied in as a whole matrix, as the frame has always loaded it: every placement composed
// on it sums all four terms of each product.
TRANSFORM ViewTransform(const SCENE& scene) {
    TRANSFORM view;
    view.Multiply(scene.camera.viewMatrix);
    return view;
}

const CASTER* DrawnCaster(const SCENE_OBJECT& object) {
    return object.caster && object.caster->IsComplete() ? object.caster : nullptr;
}
