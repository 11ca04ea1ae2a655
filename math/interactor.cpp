#include "math/interactor.h"

#include "math/transform.h"
#include "platform/app_window.h"

#include <algorithm>
#include <cmath>

namespace {

const double degreesPerRadian = 57.29577951308232;

}  // namespace

void INTERACTOR::Init(VEC3 eye, float minDistance, float maxDistance, VEC3 target) {
    this->minDistance = minDistance;
    this->maxDistance = maxDistance;
    this->target = target;
    VEC3 d = eye - target;
    float squared = d.x * d.x + d.y * d.y + d.z * d.z;
    distance = std::sqrt(squared);

    if (d.z < 0) {
        float slope = d.x / d.z;
        yaw = 180.0 - static_cast<double>(std::atan(slope)) * degreesPerRadian;
    } else if (d.z > 0) {
        float slope = d.x / d.z;
        yaw = -static_cast<double>(std::atan(slope)) * degreesPerRadian;
    } else if (d.x > 0) {
        yaw = -90.0;
    } else if (d.x < 0) {
        yaw = 90.0;
    }
    // Straight above or below the target (or on it) the yaw is undefined and keeps its value.

    if (d.x == 0 && d.z == 0) {
        pitch = 90.0;
    } else {
        float elevation = d.y / std::sqrt(d.x * d.x + d.z * d.z);
        pitch = static_cast<double>(std::atan(elevation)) * degreesPerRadian;
    }
}

void INTERACTOR::Update() {
    if (appWindow.leftButtonDown) {
        yaw += (appWindow.mouseX - appWindow.lastMouseX) * rotationSpeed;
        pitch += (appWindow.mouseY - appWindow.lastMouseY) * rotationSpeed;
    }
    if (appWindow.rightButtonDown) {
        int dy = appWindow.mouseY - appWindow.lastMouseY;
        float step = static_cast<float>(zoomSpeed);
        // Each limit holds only in the direction of the drag, so a distance placed outside the
        // limits is not pulled in by a drag the other way.
        if (dy > 0) distance = std::min(maxDistance, distance + step * dy);
        if (dy < 0) distance = std::max(minDistance, distance + step * dy);
    }
}

void INTERACTOR::SetUpView() const {
    TRANSFORM view;
    view.Translate(0, 0, -distance);
    view.Rotate(static_cast<float>(pitch), 1, 0, 0);
    view.Rotate(static_cast<float>(yaw), 0, 1, 0);
    view.Translate(-target.x, -target.y, -target.z);
    viewMatrix = view.matrix;
}
