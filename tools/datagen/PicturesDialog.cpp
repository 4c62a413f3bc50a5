/*
 * Draws and saves the pictures for a settings dialog: a 384 x 288 background with title, candles,
 * an options panel, labels, key hints and two buttons, plus four 15 x 15 check box and radio
 * button images, selected and unselected. The Box constants are shared by both sides: the
 * background places labels, key caps and buttons relative to them, and the widget images are sized
 * to fill them. Widget images are pre-mixed with kPanel, so every widget box lies inside the flat
 * panel that makeBackground paints. makeDialogPictures writes the background first, then each
 * widget, and stops at the first failed write.
 */
#include "PicturesDialog.h"

#include "PngWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

// Canvas size of the background, also used for the frame around its edge.
const int kWindowWidth = 384;
const int kWindowHeight = 288;
// Side of each check box and radio box; widgetPixels paints at exactly this size, so the boxes and
// the pictures must agree.
const int kWidgetSide = 15;

// The widgets' boxes, where the dialog copies their pictures.
struct Box {
    // Top-left corner and size, in window pixels.
    int x, y, w, h;
};
const Box kStartButton = {17, 216, 61, 20};
const Box kQuitButton = {96, 216, 61, 20};
const Box kFullScreenBox = {257, 68, kWidgetSide, kWidgetSide};
const Box kMusicBox = {257, 96, kWidgetSide, kWidgetSide};
// One row of three radio boxes 40 pixels apart; index i pairs with kResolutionWidths[i] and
// kResolutionHeights[i] in makeBackground.
const Box kResolutionBoxes[3] = {{230, 140, kWidgetSide, kWidgetSide},
                                 {270, 140, kWidgetSide, kWidgetSide},
                                 {310, 140, kWidgetSide, kWidgetSide}};
// Width above height: "1024×768" on one line would not fit the 40 pixels between the buttons.
const char* const kResolutionWidths[3] = {"640", "800", "1024"};
// Each string is split into two literals so the hex escape ends before the digits; written as one
// literal, the following digits would be read as part of the escape.
const char* const kResolutionHeights[3] = {"\xC3\x97"
                                           "480",
                                           "\xC3\x97"
                                           "600",
                                           "\xC3\x97"
                                           "768"};

// The options panel is one flat colour: the dialog copies widget pixels without blending (any
// alpha above 0 replaces the window pixel), so the pictures' soft edges are mixed with this very
// colour beforehand and only match where the panel lies under them.
const Rgba kPanel = hexColour(0x231535);
// Painted as the 1-pixel ring left around the panel face.
const Rgba kPanelEdge = hexColour(0x3e2854);
const Rgba kLabel = hexColour(0xf3e4cf);
const Rgba kHint = hexColour(0xb59dc8);
const Rgba kBoxRim = hexColour(0xd4974a);
const Rgba kBoxWell = hexColour(0x120a1c);

// Example: kFullScreenBox (y 68, h 15) gives 75.5.
float boxCentreY(const Box& box) {
    return float(box.y) + float(box.h) * 0.5f;
}

// Baseline that centres lowercase-and-capital lettering of this size on centreY.
float baselineFor(float centreY, const TextStyle& style) {
    // Half the measured top of "Hx" is added to the centre, and the result is rounded to a whole
    // row so lettering lands on pixel rows; with a top of 9, a centre of 75.5 gives baseline 80.
    const TextExtent capitals = Lettering::measure("Hx", style);
    return std::round(centreY + capitals.top * 0.5f);
}

// ------------------------------------------------------------------------------------------
// Widget pictures.

enum class WidgetShape { CheckBox, RadioButton };

// Paints one 15 x 15 widget over the panel colour. Pixels that the widget touches at all are
// opaque and already mixed with the panel; the rest are fully transparent.
std::vector<uint8_t> widgetPixels(WidgetShape shape, bool selected) {
    const int side = kWidgetSide;
    const float centre = side * 0.5f;
    Canvas canvas(side, side, kPanel);
    // Signed distance, negative inside: a rounded square inset half a pixel with corner radius
    // 3.5, or a circle of radius 7 about (7.5, 7.5).
    auto outline = [&](float x, float y) {
        return shape == WidgetShape::CheckBox
                   ? distanceRoundedBox(x, y, 0.5f, 0.5f, side - 0.5f, side - 0.5f, 3.5f)
                   : std::hypot(x - centre, y - centre) - 7.0f;
    };
    const Mask whole = maskFromDistance(side, side, outline);
    // Adding 1.6 shrinks the outline by 1.6 pixels, so the rim is the band between whole and well.
    const Mask well =
        maskFromDistance(side, side, [&](float x, float y) { return outline(x, y) + 1.6f; });
    canvas.paint(whole, [&](float, float y) {
        // Rim runs light to kBoxRim from top to bottom; the 1.2 factor makes the blend reach 1 at
        // y = 12.5.
        return mix(hexColour(0xffd08a), kBoxRim, clamp01(y / side) * 1.2f);
    });
    canvas.paint(well, [&](float, float y) {
        // A selected widget gets a warmer well colour toward its bottom.
        const Rgba lit = selected ? hexColour(0x3a1f2a) : hexColour(0x1e1229);
        return mix(kBoxWell, lit, clamp01(y / side));
    });
    if (selected) {
        Mask mark;
        if (shape == WidgetShape::CheckBox) {
            // Tick made of two strokes of half-width 1.05 that meet at (6.6, 10.4); the minimum of
            // their distances joins them into one shape.
            mark = maskFromDistance(side, side, [](float x, float y) {
                return std::min(distanceSegment(x, y, 4.0f, 7.6f, 6.6f, 10.4f, 1.05f),
                                distanceSegment(x, y, 6.6f, 10.4f, 11.2f, 4.4f, 1.05f));
            });
        } else {
            // Radio dot of radius 3.4 at the centre.
            mark = maskFromDistance(side, side, [&](float x, float y) {
                return std::hypot(x - centre, y - centre) - 3.4f;
            });
        }
        // The blurred glow goes on before the mark, so the mark is painted over its own halo.
        canvas.addLight(blurred(mark, 1.2f), palette::ember, 0.5f);
        canvas.paint(mark, [&](float, float y) {
            return mix(hexColour(0xfff3d2), palette::amber, clamp01((y - 3.0f) / 9.0f));
        });
    }
    // Row-major RGBA, 4 bytes a pixel: 15 x 15 x 4 = 900 bytes.
    std::vector<uint8_t> pixels(size_t(side) * side * 4);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            uint8_t* out = &pixels[(size_t(y) * side + x) * 4];
            // A pixel counts as touched when its coverage would show as at least 1 of 255; touched
            // pixels take the canvas colour, which began as kPanel and so already holds the blend
            // with the panel.
            const bool touched = whole.at(x, y) * 255.0f >= 1.0f;
            const Rgba c = touched ? canvas.pixel(x, y) : kPanel;
            // Channels are clamped to 0..1 and rounded to 0..255.
            out[0] = uint8_t(std::lround(clamp01(c.r) * 255.0f));
            out[1] = uint8_t(std::lround(clamp01(c.g) * 255.0f));
            out[2] = uint8_t(std::lround(clamp01(c.b) * 255.0f));
            out[3] = touched ? 255 : 0;
        }
    return pixels;
}

// Writes name under outDir as a 4-channel PNG; the path is printed only after a successful write,
// and a failed write returns false without printing.
bool saveWidget(const std::string& outDir, const char* name, WidgetShape shape, bool selected) {
    const std::string path = outDir + "/" + name;
    if (!writePngFile(path, kWidgetSide, kWidgetSide, 4, widgetPixels(shape, selected)))
        return false;
    std::printf("  %s\n", path.c_str());
    return true;
}

// ------------------------------------------------------------------------------------------
// The background.

TextStyle keyCapStyle(const Fonts& fonts) {
    // Shared by measuring and rendering, so a cap's width matches the text drawn in it.
    return TextStyle{fonts.sans.get(), 9.0f, 1.0f, 0.0f, true};
}

float keyCapWidth(const Fonts& fonts, const char* key) {
    const TextExtent extent = Lettering::measure(key, keyCapStyle(fonts));
    // Text width rounded up plus 8 pixels of padding, never below 13, so a single letter such as
    // "f" gets a 13 x 13 square cap.
    return std::max(13.0f, std::ceil(extent.right - extent.left) + 8.0f);
}

// A little key cap with its key's name, for the keyboard hints beside the options.
void paintKeyCap(Canvas& canvas, const Fonts& fonts, float left, float centreY, const char* key) {
    const int w = canvas.width();
    const int h = canvas.height();
    const TextStyle style = keyCapStyle(fonts);
    const float width = keyCapWidth(fonts, key);
    // The cap is 13 pixels tall; rounding its top keeps its edges on pixel boundaries.
    const float top = std::round(centreY - 6.5f);
    // Taking the absolute distance less 0.5 leaves a 1-pixel outline along the cap's edge rather
    // than a filled cap.
    const Mask cap = maskFromDistance(w, h, [&](float x, float y) {
        return std::fabs(distanceRoundedBox(x, y, left, top, left + width, top + 13.0f, 3.0f)) -
               0.5f;
    });
    canvas.paint(cap, withAlpha(kHint, 0.75f));
    const float baseline = baselineFor(centreY, style);
    canvas.paint(Lettering::renderCentred(w, h, key, style, left + width * 0.5f, baseline), kHint);
}

void paintButton(Canvas& canvas, const Fonts& fonts, const Box& box, const char* label,
                 bool primary) {
    const int w = canvas.width();
    const int h = canvas.height();
    const float left = float(box.x);
    const float top = float(box.y);
    const float right = float(box.x + box.w);
    const float bottom = float(box.y + box.h);
    // The body is the whole rounded box, radius 4; the face is inset by 1, leaving a 1-pixel
    // border in the body colour.
    auto shape = [&](float x, float y) {
        return distanceRoundedBox(x, y, left, top, right, bottom, 4.0f);
    };
    const Mask body = maskFromDistance(w, h, shape);
    const Mask face = maskFromDistance(w, h, [&](float x, float y) { return shape(x, y) + 1.0f; });
    // The shadow is blurred, moved 2 pixels down and painted first, so the button covers all but
    // its lower fringe.
    canvas.paint(shifted(blurred(body, 2.0f), 0, 2), withAlpha(palette::shadow, 0.6f));
    if (primary) {
        // Only the primary button casts a warm glow, also painted before the body.
        canvas.addLight(blurred(body, 6.0f), palette::ember, 0.35f);
        canvas.paint(body, hexColour(0x8a4a1c));
        canvas.paint(face, [&](float, float y) {
            return mix(hexColour(0xffd48a), hexColour(0xe0852e),
                       clamp01((y - top) / (bottom - top)));
        });
    } else {
        canvas.paint(body, hexColour(0x5a3c72));
        canvas.paint(face, [&](float, float y) {
            return mix(hexColour(0x4a3062), hexColour(0x2c1a3e),
                       clamp01((y - top) / (bottom - top)));
        });
    }
    TextStyle style{fonts.sansBold.get(), 11.0f, 1.0f, 0.5f, true};
    // Centres the label vertically in the box.
    const float baseline = baselineFor(top + box.h * 0.5f, style);
    canvas.paint(Lettering::renderCentred(w, h, label, style, left + box.w * 0.5f, baseline),
                 primary ? hexColour(0x2a1206) : kLabel);
}

void paintCandle(Canvas& canvas, float centreX, float top, float bottom, float halfWidth) {
    const int w = canvas.width();
    const int h = canvas.height();
    const Mask body = maskFromDistance(w, h, [&](float x, float y) {
        return distanceRoundedBox(x, y, centreX - halfWidth, top, centreX + halfWidth, bottom,
                                  2.0f);
    });
    // Lit from its own flame above and from the side: a soft cylinder.
    canvas.paint(body, [&](float x, float y) {
        // across runs from -1 at the left edge to 1 at the right.
        const float across = (x - centreX) / halfWidth; // -1..1
        // Darkens toward both sides and more on the right: shade is 1.0 at the centre, 0.65 at the
        // left edge and 0.25 at the right.
        const float shade = 1.0f - 0.55f * across * across - 0.2f * across;
        // The wax colour moves 70% of the way to the darker tone at the bottom.
        const float down = clamp01((y - top) / (bottom - top));
        const Rgba wax = mix(hexColour(0xfff0d0), hexColour(0xc9925a), down * 0.7f);
        return Rgba{wax.r * shade, wax.g * shade, wax.b * shade, 1.0f};
    });
    // Wax pooled at the rim, and a drip down the front.
    const Mask rim = maskFromDistance(w, h, [&](float x, float y) {
        // Flattened ellipse 1.5 pixels below the top, just narrower than the candle.
        return distanceEllipse(x, y, centreX, top + 1.5f, halfWidth - 0.5f, 2.2f);
    });
    canvas.paint(rim, hexColour(0xfff8e6));
    const Mask drip = maskFromDistance(w, h, [&](float x, float y) {
        // Runs down 45% of the half-width left of centre, from 2 pixels below the top to 30% of
        // the height.
        return distanceSegment(x, y, centreX - halfWidth * 0.45f, top + 2.0f,
                               centreX - halfWidth * 0.45f, top + (bottom - top) * 0.3f, 1.6f);
    });
    canvas.paint(drip, withAlpha(hexColour(0xfff6e2), 0.85f));
    const Mask wick = maskFromDistance(w, h, [&](float x, float y) {
        // Wick leans 0.6 pixels right as it rises from top + 1 to top - 4.
        return distanceSegment(x, y, centreX, top + 1.0f, centreX + 0.6f, top - 4.0f, 0.7f);
    });
    canvas.paint(wick, hexColour(0x1a0f10));
    Flame flame;
    // Half a pixel right of centre, in the direction the wick leans.
    flame.baseX = centreX + 0.5f;
    flame.baseY = top - 2.5f;
    flame.height = 22.0f;
    flame.halfWidth = 5.0f;
    flame.lean = 0.25f;
    flame.halo = 1.0f;
    paintFlame(canvas, 1.0f, flame);
}

bool makeBackground(const std::string& outDir, const Fonts& fonts) {
    const int w = kWindowWidth;
    const int h = kWindowHeight;
    Canvas canvas(w, h, palette::night);
    // Vertical gradient plus noise clouds; smoothstep lets only noise above 0.45 lighten, by at
    // most half of the lighter colour.
    canvas.paintEverywhere([&](float x, float y) {
        const float t = y / float(h);
        const Rgba base = mix(hexColour(0x1f1130), hexColour(0x0c0714), t);
        const float s = fractalNoise(x / 70.0f, y / 70.0f, 4, 13);
        return mix(base, hexColour(0x2e1b42), 0.5f * smoothstep(0.45f, 0.8f, s));
    });

    // Candles on the left, lighting the window's left half.
    const float dishY = 200.0f;
    // Elliptical glow centred at (78, 120) with radii 120 and 110: alpha 0.28 at the centre and
    // 0.28 x e^-2, about 0.038, at (198, 120).
    canvas.addLightEverywhere([&](float x, float y) {
        const float dx = (x - 78.0f) / 120.0f;
        const float dy = (y - 120.0f) / 110.0f;
        return withAlpha(palette::ember, 0.28f * std::exp(-2.0f * (dx * dx + dy * dy)));
    });
    // Both candles end at dishY; the dish, painted after them, covers their bases.
    paintCandle(canvas, 62.0f, 118.0f, dishY, 12.0f);
    paintCandle(canvas, 102.0f, 146.0f, dishY, 10.5f);
    const Mask dish = maskFromDistance(w, h, [&](float x, float y) {
        return distanceEllipse(x, y, 82.0f, dishY + 1.0f, 58.0f, 6.0f);
    });
    canvas.paint(shifted(blurred(dish, 3.0f), 0, 3), withAlpha(palette::shadow, 0.7f));
    canvas.paint(dish, [&](float, float y) {
        // Dish colour moves from light to dark over dishY - 5 to dishY + 5.
        return mix(hexColour(0xe2a75a), hexColour(0x5a3318), clamp01((y - dishY + 5.0f) / 10.0f));
    });

    // Title bar.
    TextStyle titleStyle{fonts.serifBold.get(), 26.0f, 1.0f, 0.5f, false};
    // The title is measured so that, centred at 17 plus half its width, its left edge lines up
    // with the rule and the Start button at x = 17.
    const TextExtent titleExtent = Lettering::measure("Gl\xC4\xB1mmerw\xC4\xB1"
                                                      "ck",
                                                      titleStyle);
    TitleLook look;
    look.outlineWidth = 1.2f;
    look.shadowBlur = 2.0f;
    look.shadowDy = 2;
    look.glowBlur = 8.0f;
    look.glowStrength = 0.3f;
    look.flameDots = true;
    paintTitle(canvas,
               "Gl\xC4\xB1mmerw\xC4\xB1"
               "ck",
               titleStyle, 17.0f + (titleExtent.right - titleExtent.left) * 0.5f, 42.0f, look);
    TextStyle byline{fonts.serifItalic.get(), 11.0f, 1.0f, 0.3f, true};
    // Right-aligned at 367, the right edge shared by the rule, the panel and the text under the
    // panel.
    canvas.paint(
        Lettering::renderRightAligned(w, h, "a Tallow demo \xC2\xB7 2026", byline, 367.0f, 42.0f),
        withAlpha(palette::gold, 0.8f));
    // 1-pixel rule at y = 53.5 from x = 17 to 367.
    const Mask rule = maskFromDistance(w, h, [&](float x, float y) {
        return distanceSegment(x, y, 17.0f, 53.5f, 367.0f, 53.5f, 0.5f);
    });
    canvas.paint(rule, [&](float x, float) {
        // Alpha 0.75 over the first fifth of the rule, easing to 0 at its right end.
        return withAlpha(palette::amber,
                         0.75f * (1.0f - smoothstep(0.2f, 1.0f, (x - 17.0f) / 350.0f)));
    });

    // The options panel: flat, so the widget pictures sit on exactly the colour they expect.
    const float panelLeft = 150.0f;
    const float panelTop = 62.0f;
    const float panelRight = 367.0f;
    const float panelBottom = 198.0f;
    // Rounded box from (150, 62) to (367, 198) with corner radius 7.
    auto panel = [&](float x, float y) {
        return distanceRoundedBox(x, y, panelLeft, panelTop, panelRight, panelBottom, 7.0f);
    };
    // Shadow, then the edge colour over the whole shape, then the face inset by 1, so a 1-pixel
    // kPanelEdge ring stays visible.
    canvas.paint(shifted(blurred(maskFromDistance(w, h, panel), 4.0f), 0, 3),
                 withAlpha(palette::shadow, 0.6f));
    canvas.paint(maskFromDistance(w, h, panel), kPanelEdge);
    canvas.paint(maskFromDistance(w, h, [&](float x, float y) { return panel(x, y) + 1.0f; }),
                 kPanel);

    TextStyle label{fonts.sans.get(), 12.0f, 1.0f, 0.0f, true};
    // Labels end 8 pixels left of the boxes at x = 257.
    const float labelRight = 249.0f;
    const float fullY = boxCentreY(kFullScreenBox);
    const float musicY = boxCentreY(kMusicBox);
    canvas.paint(Lettering::renderRightAligned(w, h, "Full screen", label, labelRight,
                                               baselineFor(fullY, label)),
                 kLabel);
    canvas.paint(
        Lettering::renderRightAligned(w, h, "Music", label, labelRight, baselineFor(musicY, label)),
        kLabel);
    // Caps start 9 pixels right of each box: 257 + 15 + 9 = 281.
    paintKeyCap(canvas, fonts, float(kFullScreenBox.x + kFullScreenBox.w + 9), fullY, "f");
    paintKeyCap(canvas, fonts, float(kMusicBox.x + kMusicBox.w + 9), musicY, "m");

    const float resolutionY = boxCentreY(kResolutionBoxes[0]);
    // Ends at 222, 8 pixels left of the first radio box at 230.
    canvas.paint(Lettering::renderRightAligned(w, h, "Resolution", label, 222.0f,
                                               baselineFor(resolutionY, label)),
                 kLabel);
    TextStyle widthStyle{fonts.sansCondensed.get(), 11.0f, 1.0f, 0.0f, true};
    TextStyle heightStyle{fonts.sansCondensed.get(), 10.0f, 1.0f, 0.0f, true};
    for (int i = 0; i < 3; ++i) {
        const Box& box = kResolutionBoxes[i];
        const float centreX = float(box.x) + box.w * 0.5f;
        canvas.paint(Lettering::renderCentred(w, h, kResolutionWidths[i], widthStyle, centreX,
                                              float(box.y + box.h + 13)),
                     kLabel);
        canvas.paint(Lettering::renderCentred(w, h, kResolutionHeights[i], heightStyle, centreX,
                                              float(box.y + box.h + 25)),
                     withAlpha(kLabel, 0.7f));
    }
    // The Tab cap's right edge lines up with the label at 222, 19 pixels below the row centre:
    // 147.5 + 19 = 166.5.
    paintKeyCap(canvas, fonts, 222.0f - keyCapWidth(fonts, "Tab"), resolutionY + 19.0f, "Tab");

    // Buttons, with their keys beneath.
    paintButton(canvas, fonts, kStartButton, "Start", true);
    paintButton(canvas, fonts, kQuitButton, "Quit", false);
    // Each cap is centred under its button, for Start about 47.5 less half the cap width, rounded
    // so the cap sits on whole pixels; caps are placed at y = 251, 15 below the buttons' bottom at
    // 236.
    for (const auto& [box, key] : {std::pair<Box, const char*>{kStartButton, "Enter"},
                                   std::pair<Box, const char*>{kQuitButton, "Esc"}})
        paintKeyCap(canvas, fonts,
                    std::round(box.x + box.w * 0.5f - keyCapWidth(fonts, key) * 0.5f), 251.0f, key);
    TextStyle about{fonts.serifItalic.get(), 11.0f, 1.0f, 0.2f, true};
    // Two right-aligned lines with baselines 14 pixels apart.
    canvas.paint(Lettering::renderRightAligned(w, h, "twenty-nine seconds of candlelight,", about,
                                               367.0f, 226.0f),
                 withAlpha(kHint, 0.9f));
    canvas.paint(
        Lettering::renderRightAligned(w, h, "terrain, stone and music", about, 367.0f, 240.0f),
        withAlpha(kHint, 0.9f));

    // A thin frame: the window has no border of its own.
    const Mask frame = maskFromDistance(w, h, [&](float x, float y) {
        // Shifting the window rectangle's distance by 1 and taking abs less 0.5 gives a 1-pixel
        // ring centred one pixel inside the window edge.
        return std::fabs(distanceRoundedBox(x, y, 0.0f, 0.0f, float(w), float(h), 0.0f) + 1.0f) -
               0.5f;
    });
    canvas.paint(frame, hexColour(0x5a3a70));
    return savePicture(outDir, "config.png", canvas, false, palette::night, 601);
}

} // namespace

bool makeDialogPictures(const std::string& outDir, const Fonts& fonts) {
    // && stops at the first failure, so later pictures are not written once one fails.
    return makeBackground(outDir, fonts) &&
           saveWidget(outDir, "checkbox_selected.png", WidgetShape::CheckBox, true) &&
           saveWidget(outDir, "checkbox_unselected.png", WidgetShape::CheckBox, false) &&
           saveWidget(outDir, "radio_button_selected.png", WidgetShape::RadioButton, true) &&
           saveWidget(outDir, "radio_button_unselected.png", WidgetShape::RadioButton, false);
}
