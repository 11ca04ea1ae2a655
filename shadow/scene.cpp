#include "shadow/scene.h"

#include "shadow/caster.h"

void ApplyPlacement(const SCENE_OBJECT& object) {
    glTranslatef(object.position.x, object.position.y, object.position.z);
    glRotatef(90, 1, 0, 0);
    glRotatef(object.angle, 0, 0, 1);
}

const CASTER* DrawnCaster(const SCENE_OBJECT& object) {
    return object.caster && object.caster->IsComplete() ? object.caster : nullptr;
}
