#include "shadow/scene.h"

#include "shadow/caster.h"

#include <algorithm>

COLOR4 FullStrength(const COLOR4& color) {
    const float strongest = std::max(color.r, std::max(color.g, color.b));
    if (strongest <= 0) return COLOR4(0, 0, 0, 1);
    return COLOR4(color.r / strongest, color.g / strongest, color.b / strongest, 1);
}

void ApplyPlacement(const SCENE_OBJECT& object) {
    glTranslatef(object.position.x, object.position.y, object.position.z);
    glRotatef(90, 1, 0, 0);
    glRotatef(object.angle, 0, 0, 1);
}

const CASTER* DrawnCaster(const SCENE_OBJECT& object) {
    return object.caster && object.caster->IsComplete() ? object.caster : nullptr;
}
