#pragma once
// The box visibility tests of the math library read the current rendering context through the
// culling context installed here: the frustum planes and user clip planes of the current slot, and the
// view matrix of the camera that began the frame. The renderer installs it with its first context and
// removes it at shutdown. Main thread.

class Matrix;

// The view matrix (world to eye) of the last camera that began a frame; null until one did, and then
// the identity is used. Cameras set it from their BeginFrame.
extern const Matrix* gRenderingViewMatrix;

void InstallCullingContext();
void RemoveCullingContext();
