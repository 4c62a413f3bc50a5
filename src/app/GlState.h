// The OpenGL state that every drawing operation of the show relies on, set once per window.
#pragma once

// Viewport, 54-degree projection, culling, texturing, arrays, blending, depth test; leaves the
// modelview matrix current and reset, and the clear colour transparent black.
void setFixedGlState(int width, int height);
