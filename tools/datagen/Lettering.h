// Anti-aliased lettering with FreeType into coverage masks, for the generator's pictures.
#pragma once

#include "PicturesPaint.h"

#include <memory>
#include <string>
#include <vector>

// One typeface file. Fonts are opened from the system's DejaVu folder.
class Font {
public:
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Null (after printing why) when FreeType or the file cannot be opened.
    static std::unique_ptr<Font> open(const std::string& fileName);

    // The FT_Face, kept opaque so that callers need no FreeType headers.
    void* faceHandle() const { return face; }

private:
    Font() = default;
    void* library = nullptr; // FT_Library
    void* face = nullptr;    // FT_Face
};

struct TextStyle {
    const Font* font = nullptr;
    float size = 16.0f;    // em height in picture pixels
    float xScale = 1.0f;   // horizontal stretch, to pre-compensate pictures shown non-square
    float tracking = 0.0f; // extra space after every letter, in pixels
    bool hinted = false;   // snap outlines to the pixel grid: for small dialog lettering
};

// Where the ink of a line of text lies, relative to its pen start and baseline.
struct TextExtent {
    float left = 0;    // ink start, from the pen start
    float right = 0;   // ink end, from the pen start
    float top = 0;     // ink top, above the baseline (positive up)
    float bottom = 0;  // ink bottom, below the baseline (positive down)
    float advance = 0; // pen travel: of the line, or of the one letter
};

class Lettering {
public:
    // UTF-8 text measured with kerning and tracking.
    static TextExtent measure(const std::string& text, const TextStyle& style);
    // The ink of each letter of the line (one entry per code point, empty for spaces).
    static std::vector<TextExtent> letterExtents(const std::string& text, const TextStyle& style);
    // Renders text with its pen starting at (x, baseline) into a width x height mask.
    static Mask render(int width, int height, const std::string& text, const TextStyle& style,
                       float x, float baseline);
    // Renders text with its ink centred horizontally on centreX.
    static Mask renderCentred(int width, int height, const std::string& text,
                              const TextStyle& style, float centreX, float baseline);
    // Renders text with its ink ending at rightX.
    static Mask renderRightAligned(int width, int height, const std::string& text,
                                   const TextStyle& style, float rightX, float baseline);
};
