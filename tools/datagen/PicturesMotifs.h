// What the show's pictures share: the candle-light palette, the fonts, the flame and the lettered
// title whose i's carry flames instead of dots.
#pragma once

#include "Lettering.h"
#include "PicturesPaint.h"

#include <memory>
#include <string>

namespace palette {
const Rgba night = hexColour(0x0b0712);
const Rgba deepViolet = hexColour(0x1a0f29);
const Rgba violet = hexColour(0x3a2456);
const Rgba plum = hexColour(0x6a3f7e);
const Rgba ember = hexColour(0xd9662a);
const Rgba amber = hexColour(0xf2a541);
const Rgba gold = hexColour(0xffd27a);
const Rgba tallow = hexColour(0xfff1d6);
const Rgba outline = hexColour(0x1c0e28);
const Rgba shadow = hexColour(0x06030a);
} // namespace palette

struct Fonts {
    std::unique_ptr<Font> sans;
    std::unique_ptr<Font> sansBold;
    std::unique_ptr<Font> sansCondensed;
    std::unique_ptr<Font> serifBold;
    std::unique_ptr<Font> serifItalic;
    std::unique_ptr<Font> serifBoldItalic;

    // False (after the font's own message) when a font file is missing.
    bool open();
};

// A candle flame standing on (baseX, baseY) in pixels. Height is in pixels; the half width is in
// display units and is stretched by xScale, so the flame keeps its shape on pictures whose
// pixels are not square on screen. Paints its halo, outer flame and bright core.
struct Flame {
    float baseX = 0;
    float baseY = 0;
    float height = 20;
    float halfWidth = 5;
    float lean = 0.25f; // sideways bend of the tip, in half widths
    float halo = 1.0f;  // strength of the surrounding glow
};
void paintFlame(Canvas& canvas, float xScale, const Flame& flame);
// The flame's outer shape alone, for rims and shadows.
Mask flameMask(int width, int height, float xScale, const Flame& flame);

// How a lettered title is finished.
struct TitleLook {
    Rgba top = palette::tallow;
    Rgba middle = palette::gold;
    Rgba bottom = palette::amber;
    float outlineWidth = 0; // dark rim around the letters, pixels
    float shadowBlur = 0;   // 0: no drop shadow
    int shadowDx = 0;
    int shadowDy = 0;
    float shadowOpacity = 0.8f;
    float glowBlur = 0; // 0: no warm halo
    float glowStrength = 0;
    bool flameDots = false; // every "ı" (dotless i) gets a flame for its dot
};

// Letters text with its ink centred on centreX; returns the mask of the painted letters.
Mask paintTitle(Canvas& canvas, const std::string& text, const TextStyle& style, float centreX,
                float baseline, const TitleLook& look);

// Largest size up to maxSize at which text's ink is at most maxWidth pixels wide.
float fittingSize(const std::string& text, TextStyle style, float maxSize, float maxWidth);

// A four-pointed glint centred on (x, y) pixels with arm length in display units.
void paintGlint(Canvas& canvas, float xScale, float x, float y, float arm, float strength);

// A thin horizontal rule fading out at both ends, with a small diamond in its middle.
void paintOrnamentRule(Canvas& canvas, float xScale, float left, float right, float y,
                       const Rgba& colour);

// Writes the canvas as outDir/name, RGBA (transparent pixels get the matte colour) or RGB, and
// names the file on standard output. False after libpng's or the file's message.
bool savePicture(const std::string& outDir, const char* name, const Canvas& canvas, bool alpha,
                 const Rgba& matte, uint32_t ditherSeed);
