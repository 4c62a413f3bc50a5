// A white rectangle over the scene whose opacity falls by one half per second.
#pragma once

class Fader {
public:
    void advance(float step) { alpha -= step * 0.5f; }
    void draw();

    float alpha = 1.0f; // not clamped: it keeps falling below 0
};
