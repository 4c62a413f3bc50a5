// The show's 2D pictures: loading screen, title cards, credits, backdrop and flat colours. The
// configuration window's pictures are in PicturesDialog.cpp.
//
// Sprites stretch their pictures over quads whose shape need not match the picture's, so each
// picture is painted with an xScale: picture pixels per display unit across, divided by those
// down. Lettering and round shapes are widened or narrowed by it, so that they look right on
// the 4:3 screen.
#include "Generators.h"
#include "PicturesDialog.h"
#include "PicturesMotifs.h"

#include <cmath>
#include <cstdio>

namespace {

// The year on the credits.
const char* const kYear = "2026";
// The show's title with dotless i's, whose dots become flames.
const char* const kFlameTitle = "Gl\xC4\xB1mmerw\xC4\xB1"
                                "ck";

// xScale of a width x height picture on a quadWidth x quadHeight quad.
float pixelStretch(int width, int height, float quadWidth, float quadHeight) {
    return (float(width) / quadWidth) / (float(height) / quadHeight);
}

bool saveFlat(const std::string& outDir, const char* name, const Rgba& colour) {
    const int side = 16;
    Canvas canvas(side, side, colour);
    return savePicture(outDir, name, canvas, false, colour, 0);
}

// A soft radial light centred on (cx, cy) pixels with a radius in display units.
ColourField radialLight(float cx, float cy, float radius, float xScale, const Rgba& colour,
                        float strength) {
    return [=](float x, float y) {
        const float dx = (x - cx) / xScale / radius;
        const float dy = (y - cy) / radius;
        const float falloff = std::exp(-2.2f * (dx * dx + dy * dy));
        return withAlpha(colour, strength * falloff);
    };
}

// Drifting smoke: warped fractal noise, 0..1.
float smoke(float x, float y, uint32_t seed) {
    const float warpX = fractalNoise(x * 1.3f + 5.2f, y * 1.3f, 3, seed + 7);
    const float warpY = fractalNoise(x * 1.3f, y * 1.3f + 1.7f, 3, seed + 11);
    return fractalNoise(x + warpX * 1.6f, y + warpY * 1.6f, 5, seed);
}

// ---------------------------------------------------------------------------------------------
// Loading screen: 8 x 6 quad at 5.8 from the eye, with the white bar drawn 0.2 nearer.

// Where the progress bar lands on the picture. The bar runs from x -2.72 to 2.0 around y -1.65
// with 0.4 of height, but it lies 0.2 in front of the picture, so perspective enlarges it about
// the screen centre by 5.8 / 5.6 compared with the picture's own units.
struct BarPlacement {
    float left, right, top, bottom; // pixels
};

BarPlacement loadingBarPlacement(int width, int height) {
    const float quadWidth = 8.0f;
    const float quadHeight = 6.0f;
    const float pictureDepth = 5.8f;
    const float barDepth = 5.6f;
    const float enlarge = pictureDepth / barDepth;
    auto toPixelX = [&](float u) { return (u * enlarge + quadWidth / 2) / quadWidth * width; };
    auto toPixelY = [&](float v) { return (quadHeight / 2 - v * enlarge) / quadHeight * height; };
    return {toPixelX(-2.72f), toPixelX(2.0f), toPixelY(-1.65f + 0.2f), toPixelY(-1.65f - 0.2f)};
}

bool makeLoading(const std::string& outDir, const Fonts& fonts) {
    const int w = 1024;
    const int h = 512;
    const float sx = pixelStretch(w, h, 8.0f, 6.0f);
    Canvas canvas(w, h, palette::night);

    canvas.paintEverywhere([&](float x, float y) {
        const float t = y / float(h);
        const Rgba sky = mix(hexColour(0x1d1030), hexColour(0x0a0610), smoothstep(0.1f, 1.0f, t));
        const float s = smoke(x / sx / 160.0f, y / 160.0f, 41);
        return mix(sky, hexColour(0x34204a), 0.45f * smoothstep(0.35f, 0.85f, s) * (1.0f - t));
    });
    canvas.addLightEverywhere(radialLight(w * 0.5f, h * 0.40f, 300.0f, sx, palette::ember, 0.20f));
    canvas.addLightEverywhere(radialLight(w * 0.5f, h * 0.40f, 140.0f, sx, palette::amber, 0.10f));

    TextStyle small{fonts.sans.get(), 17.0f, sx, 5.0f, false};
    canvas.paint(Lettering::renderCentred(w, h, "TALLOW PRESENTS", small, w * 0.5f, 128.0f),
                 withAlpha(palette::gold, 0.75f));

    TextStyle title{fonts.serifBold.get(), 0, sx, 1.0f, false};
    title.size = fittingSize(kFlameTitle, title, 96.0f, w * 0.74f);
    TitleLook look;
    look.outlineWidth = 2.5f;
    look.shadowBlur = 6.0f;
    look.shadowDy = 5;
    look.glowBlur = 22.0f;
    look.glowStrength = 0.35f;
    look.flameDots = true;
    paintTitle(canvas, kFlameTitle, title, w * 0.5f, 250.0f, look);

    paintOrnamentRule(canvas, sx, w * 0.30f, w * 0.70f, 292.0f, withAlpha(palette::amber, 0.7f));

    // The track: a sunken groove just larger than the bar, inside a lit rim, so the white bar
    // fills it from the left and the rest still reads as the way to go.
    const BarPlacement bar = loadingBarPlacement(w, h);
    const float margin = 2.0f;
    const float rimWidth = 3.0f;
    auto groove = [&](float x, float y) {
        return distanceRoundedBox(x / sx, y, (bar.left - margin) / sx, bar.top - margin,
                                  (bar.right + margin) / sx, bar.bottom + margin, 3.0f);
    };
    const Mask rim =
        maskFromDistance(w, h, [&](float x, float y) { return groove(x, y) - rimWidth; });
    const Mask inside = maskFromDistance(w, h, groove);
    canvas.paint(shifted(blurred(rim, 6.0f), 0, 4), withAlpha(palette::shadow, 0.8f));
    canvas.addLight(blurred(rim, 12.0f), palette::ember, 0.25f);
    canvas.paint(rim, [&](float, float y) {
        const float t = clamp01((y - (bar.top - margin - rimWidth)) /
                                (bar.bottom - bar.top + 2 * (margin + rimWidth)));
        return mix(palette::gold, hexColour(0x8a4a1c), t);
    });
    canvas.paint(inside, [&](float, float y) {
        // Darkest under the upper lip, a faint warm bounce at the bottom.
        const float t = clamp01((y - bar.top) / (bar.bottom - bar.top));
        return mix(hexColour(0x07040b), hexColour(0x2a1730), t * t);
    });
    // Notches under the track at each tenth, so its length reads even where the bar is not.
    for (int i = 0; i <= 10; ++i) {
        const float x = bar.left + (bar.right - bar.left) * float(i) / 10.0f;
        const float length = (i % 5 == 0) ? 8.0f : 5.0f;
        const Mask tick = maskFromDistance(w, h, [&](float px, float py) {
            return distanceSegment(px / sx, py, x / sx, bar.bottom + margin + rimWidth + 4.0f,
                                   x / sx, bar.bottom + margin + rimWidth + 4.0f + length, 0.6f);
        });
        canvas.paint(tick, withAlpha(palette::amber, 0.6f));
    }

    TextStyle label{fonts.sans.get(), 16.0f, sx, 3.0f, false};
    canvas.paint(
        Lettering::render(w, h, "loading", label, bar.left, bar.top - margin - rimWidth - 10.0f),
        withAlpha(palette::tallow, 0.85f));
    TextStyle tiny{fonts.sans.get(), 13.0f, sx, 2.0f, false};
    canvas.paint(
        Lettering::renderRightAligned(w, h, std::string("a real-time show \xC2\xB7 ") + kYear, tiny,
                                      bar.right, bar.top - margin - rimWidth - 10.0f),
        withAlpha(palette::gold, 0.55f));
    return savePicture(outDir, "loading.png", canvas, false, palette::night, 101);
}

// ---------------------------------------------------------------------------------------------
// Title cards over the terrain and sky: transparent, with dark rims so the sky cannot wash
// the letters out.

bool makeTallow(const std::string& outDir, const Fonts& fonts) {
    const int w = 512;
    const int h = 128;
    const float sx = pixelStretch(w, h, 6.0f, 1.5f);
    Canvas canvas(w, h, withAlpha(palette::outline, 0.0f));

    TextStyle logo{fonts.serifBoldItalic.get(), 0, sx, 2.0f, false};
    logo.size = fittingSize("Tallow", logo, 92.0f, 330.0f);
    const TextExtent extent = Lettering::measure("Tallow", logo);
    const float textWidth = extent.right - extent.left;
    // The flame emblem stands to the left of the word; both are centred together.
    const float emblemWidth = 50.0f;
    const float left = (w - (emblemWidth + textWidth)) * 0.5f;
    const float baseline = 92.0f;

    Flame flame;
    flame.baseX = left + 17.0f;
    flame.baseY = baseline + 2.0f;
    flame.height = 84.0f;
    flame.halfWidth = 16.0f;
    flame.lean = 0.35f;
    flame.halo = 0.0f;
    // A dark rim for the flame too, as for the letters.
    const Mask flameRim = grown(flameMask(w, h, sx, flame), 3.0f);
    canvas.paint(shifted(blurred(flameRim, 4.0f), 2, 4), withAlpha(palette::shadow, 0.7f));
    canvas.paint(flameRim, palette::outline);
    Flame lit = flame;
    lit.halo = 0.5f;
    paintFlame(canvas, sx, lit);

    TitleLook look;
    look.outlineWidth = 3.0f;
    look.shadowBlur = 4.0f;
    look.shadowDx = 2;
    look.shadowDy = 4;
    look.shadowOpacity = 0.7f;
    look.glowBlur = 10.0f;
    look.glowStrength = 0.25f;
    paintTitle(canvas, "Tallow", logo, left + emblemWidth + textWidth * 0.5f, baseline, look);
    return savePicture(outDir, "tallow.png", canvas, true, palette::outline, 201);
}

bool makePresents(const std::string& outDir, const Fonts& fonts) {
    const int w = 512;
    const int h = 128;
    const float sx = pixelStretch(w, h, 6.0f, 1.5f);
    Canvas canvas(w, h, withAlpha(palette::outline, 0.0f));
    TextStyle style{fonts.serifItalic.get(), 58.0f, sx, 1.5f, false};
    TitleLook look;
    look.top = palette::tallow;
    look.middle = hexColour(0xffe7b8);
    look.bottom = palette::gold;
    look.outlineWidth = 2.5f;
    look.shadowBlur = 4.0f;
    look.shadowDx = 2;
    look.shadowDy = 3;
    look.shadowOpacity = 0.7f;
    look.glowBlur = 8.0f;
    look.glowStrength = 0.2f;
    const float baseline = 78.0f;
    paintTitle(canvas, "presents", style, w * 0.5f, baseline, look);
    const TextExtent extent = Lettering::measure("presents", style);
    const float half = (extent.right - extent.left) * 0.5f;
    // Short rules on either side, with the dark rim of the letters.
    for (int side = -1; side <= 1; side += 2) {
        const float inner = w * 0.5f + side * (half + 18.0f);
        const float outer = w * 0.5f + side * (half + 78.0f);
        const float y = baseline - 14.0f;
        const Mask line = maskFromDistance(w, h, [&](float x, float py) {
            return distanceSegment(x, py, inner, y, outer, y, 1.3f);
        });
        auto fading = [&](const Rgba& colour, float opacity) {
            return [colour, opacity, inner, outer](float x, float) {
                const float t = std::fabs(x - inner) / std::fabs(outer - inner);
                return withAlpha(colour, opacity * (1.0f - t * t));
            };
        };
        canvas.paint(grown(line, 2.0f), fading(palette::outline, 0.8f));
        canvas.paint(line, fading(palette::gold, 1.0f));
    }
    return savePicture(outDir, "presents.png", canvas, true, palette::outline, 202);
}

bool makeTitle(const std::string& outDir, const Fonts& fonts) {
    const int w = 1024;
    const int h = 256;
    const float sx = pixelStretch(w, h, 12.0f, 3.0f);
    Canvas canvas(w, h, withAlpha(palette::outline, 0.0f));
    // At 7.86 from the eye the 12-unit card is wider than the 4:3 view (about 10.7 units), so
    // the lettering keeps to the middle three quarters.
    TextStyle style{fonts.serifBold.get(), 0, sx, 2.0f, false};
    style.size = fittingSize(kFlameTitle, style, 150.0f, w * 0.74f);
    TitleLook look;
    look.outlineWidth = 5.0f;
    look.shadowBlur = 8.0f;
    look.shadowDx = 3;
    look.shadowDy = 7;
    look.glowBlur = 24.0f;
    look.glowStrength = 0.45f;
    look.flameDots = true;
    const float baseline = 178.0f;
    paintTitle(canvas, kFlameTitle, style, w * 0.5f, baseline, look);
    // Glints on the lettering: the title's glimmer.
    const TextExtent extent = Lettering::measure(kFlameTitle, style);
    const float left = w * 0.5f - (extent.right - extent.left) * 0.5f;
    const float right = w * 0.5f + (extent.right - extent.left) * 0.5f;
    paintGlint(canvas, sx, left + 18.0f, baseline - extent.top + 10.0f, 22.0f, 0.9f);
    paintGlint(canvas, sx, right - 30.0f, baseline - 16.0f, 16.0f, 0.8f);
    paintGlint(canvas, sx, left + (right - left) * 0.62f, baseline - extent.top * 0.72f, 12.0f,
               0.6f);
    return savePicture(outDir, "glimmerwick.png", canvas, true, palette::outline, 203);
}

// ---------------------------------------------------------------------------------------------
// Credits: over a black screen, with the statue turning behind them in the lower middle, so
// the lettering keeps to the top and the sides and everything else stays clear.

void paintCredit(Canvas& canvas, const Fonts& fonts, float sx, float centreX, float y,
                 const char* role, const char* name) {
    const int w = canvas.width();
    const int h = canvas.height();
    TextStyle roleStyle{fonts.sans.get(), 15.0f, sx, 4.0f, false};
    const Mask roleMask = Lettering::renderCentred(w, h, role, roleStyle, centreX, y);
    TextStyle nameStyle{fonts.serifBoldItalic.get(), 36.0f, sx, 1.0f, false};
    const Mask nameMask = Lettering::renderCentred(w, h, name, nameStyle, centreX, y + 42.0f);
    const Mask both = maxOf(roleMask, nameMask);
    canvas.paint(blurred(grown(both, 2.0f), 4.0f), withAlpha(palette::shadow, 0.75f));
    canvas.addLight(blurred(nameMask, 10.0f), palette::ember, 0.35f);
    canvas.paint(roleMask, withAlpha(palette::amber, 0.9f));
    canvas.paint(nameMask, palette::tallow);
}

bool makeCredit(const std::string& outDir, const Fonts& fonts) {
    const int w = 1024;
    const int h = 512;
    const float sx = pixelStretch(w, h, 8.0f, 6.0f);
    Canvas canvas(w, h, withAlpha(palette::shadow, 0.0f));

    TextStyle title{fonts.serifBold.get(), 0, sx, 1.0f, false};
    title.size = fittingSize(kFlameTitle, title, 62.0f, w * 0.5f);
    TitleLook look;
    look.outlineWidth = 2.0f;
    look.shadowBlur = 5.0f;
    look.shadowDy = 3;
    look.glowBlur = 16.0f;
    look.glowStrength = 0.35f;
    look.flameDots = true;
    paintTitle(canvas, kFlameTitle, title, w * 0.5f, 92.0f, look);
    paintOrnamentRule(canvas, sx, w * 0.33f, w * 0.67f, 114.0f, withAlpha(palette::amber, 0.8f));
    TextStyle byline{fonts.serifItalic.get(), 19.0f, sx, 1.0f, false};
    const Mask bylineMask = Lettering::renderCentred(
        w, h, std::string("a Tallow production \xC2\xB7 ") + kYear, byline, w * 0.5f, 146.0f);
    canvas.paint(blurred(grown(bylineMask, 2.0f), 3.0f), withAlpha(palette::shadow, 0.7f));
    canvas.paint(bylineMask, withAlpha(palette::gold, 0.9f));

    paintCredit(canvas, fonts, sx, w * 0.19f, 226.0f, "CODE", "Tallow");
    paintCredit(canvas, fonts, sx, w * 0.19f, 326.0f, "GRAPHICS", "Tallow");
    paintCredit(canvas, fonts, sx, w * 0.81f, 226.0f, "MUSIC", "Tallow");
    paintCredit(canvas, fonts, sx, w * 0.81f, 326.0f, "RELEASED", kYear);

    // A hairline frame, faint, with its corners accented.
    const float inset = 22.0f;
    const Mask frame = maskFromDistance(w, h, [&](float x, float y) {
        const float d =
            distanceRoundedBox(x / sx, y, inset, inset, (w - sx * inset) / sx, h - inset, 6.0f);
        return std::fabs(d) - 0.6f;
    });
    canvas.paint(frame, [&](float x, float y) {
        // Brighter near the corners, fading toward the middle of each side.
        const float u = std::fabs(x / w - 0.5f) * 2.0f;
        const float v = std::fabs(y / h - 0.5f) * 2.0f;
        return withAlpha(palette::amber,
                         0.12f + 0.5f * smoothstep(0.7f, 1.0f, std::min(u, v) + 0.2f));
    });
    return savePicture(outDir, "credit.png", canvas, true, palette::shadow, 301);
}

// Drawn after the credits at their very depth, so the depth test hides it; should it ever
// show, it is a soft dark vignette with a small flame in the corner, nothing that clashes.
bool makeBah(const std::string& outDir) {
    const int w = 256;
    const int h = 256;
    const float sx = pixelStretch(w, h, 8.0f, 6.0f);
    Canvas canvas(w, h, withAlpha(palette::night, 0.0f));
    canvas.paintEverywhere([&](float x, float y) {
        const float u = (x / w - 0.5f) * 2.0f;
        const float v = (y / h - 0.5f) * 2.0f;
        const float r = std::sqrt(u * u + v * v);
        return withAlpha(palette::night, 0.7f * smoothstep(0.75f, 1.45f, r));
    });
    Flame flame;
    flame.baseX = w - 22.0f;
    flame.baseY = h - 14.0f;
    flame.height = 22.0f;
    flame.halfWidth = 5.0f;
    flame.halo = 0.4f;
    paintFlame(canvas, sx, flame);
    return savePicture(outDir, "bah.png", canvas, true, palette::night, 401);
}

// ---------------------------------------------------------------------------------------------
// The backdrop behind the statue: 100 x 75 at 65.86 from the eye, of which the middle 89 %
// across and down are on screen. The statue turns low in the middle (about four fifths down),
// so the warm light rises from there.
bool makeBackdrop(const std::string& outDir) {
    const int w = 512;
    const int h = 512;
    const float sx = pixelStretch(w, h, 100.0f, 75.0f);
    const float glowX = w * 0.5f;
    const float glowY = h * 0.74f;
    Canvas canvas(w, h, palette::night);
    canvas.paintEverywhere([&](float x, float y) {
        const float t = y / float(h);
        Rgba base = t < 0.55f ? mix(hexColour(0x140b22), hexColour(0x22123a), t / 0.55f)
                              : mix(hexColour(0x22123a), hexColour(0x0d0815), (t - 0.55f) / 0.45f);
        // Slow smoke, violet, thicker toward the top.
        const float s = smoke(x / sx / 150.0f, y / 150.0f, 77);
        base = mix(base, hexColour(0x4b2c68), 0.55f * smoothstep(0.42f, 0.8f, s) * (1.1f - t));
        return base;
    });
    // Rays rising from the light: angular bands of noise, strongest near the source.
    canvas.addLightEverywhere([&](float x, float y) {
        const float dx = (x - glowX) / sx;
        const float dy = y - glowY;
        const float angle = std::atan2(dx, -dy);
        const float distance = std::sqrt(dx * dx + dy * dy);
        const float bands = fractalNoise(angle * 9.0f + 3.0f, 0.5f, 3, 91);
        const float upward = smoothstep(1.9f, 0.2f, std::fabs(angle));
        const float strength =
            0.22f * smoothstep(0.45f, 0.8f, bands) * upward * std::exp(-distance / 260.0f);
        return withAlpha(palette::amber, strength);
    });
    canvas.addLightEverywhere(radialLight(glowX, glowY, 300.0f, sx, palette::ember, 0.22f));
    canvas.addLightEverywhere(radialLight(glowX, glowY, 130.0f, sx, palette::amber, 0.16f));
    canvas.addLightEverywhere(radialLight(glowX, glowY + 30.0f, 60.0f, sx, palette::gold, 0.10f));

    // Embers drifting up through the smoke, each a soft point of light.
    Mask embers(w, h);
    for (int i = 0; i < 70; ++i) {
        const float ex = (pixelHash(i, 1, 5) + 0.5f) * w;
        const float ey = (pixelHash(i, 2, 5) + 0.5f) * h * 0.9f;
        const float size = 0.6f + (pixelHash(i, 3, 5) + 0.5f) * 1.4f;
        const int reach = 4;
        for (int y = int(ey) - reach; y <= int(ey) + reach; ++y)
            for (int x = int(ex) - reach; x <= int(ex) + reach; ++x) {
                if (x < 0 || y < 0 || x >= w || y >= h)
                    continue;
                const float dx = (float(x) + 0.5f - ex) / sx;
                const float dy = float(y) + 0.5f - ey;
                embers(x, y) += std::exp(-(dx * dx + dy * dy) / (size * size));
            }
    }
    canvas.addLight(embers, palette::amber, 0.5f);

    // Darker toward the edges so the eye stays on the statue.
    canvas.paintEverywhere([&](float x, float y) {
        const float u = (x / w - 0.5f) * 2.0f;
        const float v = (y / h - 0.55f) * 2.0f;
        return withAlpha(palette::night, 0.75f * smoothstep(0.5f, 1.35f, std::sqrt(u * u + v * v)));
    });
    return savePicture(outDir, "backback.png", canvas, false, palette::night, 501);
}

} // namespace

bool generatePictures(const std::string& outDir) {
    Fonts fonts;
    if (!fonts.open())
        return false;
    return makeDialogPictures(outDir, fonts) && makeLoading(outDir, fonts) &&
           makeTallow(outDir, fonts) && makePresents(outDir, fonts) && makeTitle(outDir, fonts) &&
           makeCredit(outDir, fonts) && makeBah(outDir) && makeBackdrop(outDir) &&
           saveFlat(outDir, "white.png", hexColour(0xffffff));
}
