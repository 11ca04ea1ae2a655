// A matrix composed step by step, as OpenGL's matrix stack composes one, with the same float
// operations in the same order: it holds the very bits the stack would hold after the same calls.
// The scene's placements, the camera's view and the lights carried into each object are composed
// here, and the frame loads the results.
#pragma once

#include "math/mat44.h"

class TRANSFORM {
public:
    // The identity, as after glLoadIdentity.
    TRANSFORM() = default;

    // Each multiplies the matrix by the step on the right, as glTranslatef, glRotatef, glScalef
    // and glMultMatrixf do: the step applies first.
    void Translate(float x, float y, float z);
    // About the axis (x, y, z), which need not be of unit length; one of length 1e-4 or less
    // leaves the matrix unchanged, as does an angle of 0.
    void Rotate(float degrees, float x, float y, float z);
    void Scale(float x, float y, float z);
    void Multiply(const MAT44& step);

    MAT44 matrix;

private:
    // Whether a whole matrix has been multiplied in: from then on every product sums all four
    // terms, as the stack's does, where before it left out the terms of the known bottom row.
    bool general = false;
};
