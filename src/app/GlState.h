// The OpenGL state that every drawing operation of the show relies on, set once per window.
#pragma once

// The vertical opening of the show's view, at every window size.
inline constexpr double kFieldOfViewDegrees = 54.0;

// Viewport, 54-degree projection, culling, texturing, arrays, blending, depth test; leaves the
// modelview matrix current and reset, and the clear colour transparent black.
void setFixedGlState(int width, int height);
