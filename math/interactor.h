// The orbit camera: it looks at a fixed target from a distance, turned by left-button drags
// and moved nearer or further by vertical right-button drags.
#pragma once

#include "math/mat44.h"
#include "math/vectors.h"

class INTERACTOR {
public:
    virtual ~INTERACTOR() = default;

    // Keeps the limits and the target and derives distance, yaw and pitch from the eye point.
    // The distance is not clamped and the view is not built.
    void Init(VEC3 eye, float minDistance, float maxDistance, VEC3 target);
    // Applies the drag since the last mouse snapshot of appWindow. No OpenGL call.
    virtual void Update();
    // Fills viewMatrix = T(0, 0, -distance) Rx(pitch) Ry(yaw) T(-target), composed as GL's
    // matrix stack composes it (math/transform.h), the angles rounded to floats. No OpenGL call.
    void SetUpView() const;

    VEC3 target;
    mutable MAT44 viewMatrix;  // made by SetUpView from the fields below
    float distance = 0;
    double yaw = 0;                // degrees about the vertical through target
    double pitch = 0;              // degrees above target's horizontal plane
    double rotationSpeed = 0.5;    // degrees per pixel
    double zoomSpeed = 0.01;       // world units per pixel
    float minDistance = 0;
    float maxDistance = 0;
};

