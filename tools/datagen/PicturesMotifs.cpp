/*
 * Shared picture motifs built on the software painter: a candle flame described by a point-inside
 * test, sampled into masks and painted as a halo, a coloured body and a bright core. paintTitle
 * centres lettered text and plants a flame above each dotless i. It then layers glow, drop shadow
 * and dark rim (all following letters plus flames), the graded letters, a lit upper edge and
 * finally the flames, so each layer covers the ones before it. fittingSize picks a text size, the
 * glint and ornament rule are small decorations, and savePicture turns a finished canvas into a
 * PNG file.
 */
#include "PicturesMotifs.h"

#include "PngWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Inside the flame: a round belly whose top narrows into a bent tip. Coordinates in display
// units relative to the base, y up.
bool insideFlame(float x, float y, float height, float halfWidth, float lean) {
    // The belly circle has radius halfWidth and its centre one radius up, so its lowest point
    // touches the base at y = 0.
    const float bellyY = halfWidth; // the belly circle rests on the base
    const float dx = x / halfWidth;
    const float dy = (y - bellyY) / halfWidth;
    if (dx * dx + dy * dy < 1.0f)
        return true;
    // Points outside the circle but below its centre, or above the tip, are never flame; only the
    // tapering band between them is tested further.
    if (y < bellyY || y > height)
        return false;
    // Worked example with the defaults (height 20, halfWidth 5, lean 0.25): bellyY is 5, and y =
    // 12.5 gives t = 0.5, half = 5 * 0.5^1.35 ≈ 1.96 and bend = 0.25 * 5 * 0.25 ≈ 0.31.
    const float t = (y - bellyY) / (height - bellyY); // 0 at the belly, 1 at the tip
    const float half = halfWidth * std::pow(1.0f - t, 1.35f);
    // The bend grows with t squared, so the neck stays over the base while the tip swings by up to
    // lean half widths.
    const float bend = lean * halfWidth * t * t;
    return std::fabs(x - bend) < half;
}

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx), turning a byte offset from
// std::string::find into a letter index.
size_t countLettersBefore(const std::string& text, size_t byteIndex) {
    size_t letters = 0;
    for (size_t i = 0; i < byteIndex; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            ++letters;
    return letters;
}

} // namespace

// All six opens run before the combined check, so one missing file does not stop the others from
// being tried.
bool Fonts::open() {
    sans = Font::open("DejaVuSans.ttf");
    sansBold = Font::open("DejaVuSans-Bold.ttf");
    sansCondensed = Font::open("DejaVuSansCondensed.ttf");
    serifBold = Font::open("DejaVuSerif-Bold.ttf");
    serifItalic = Font::open("DejaVuSerif-Italic.ttf");
    serifBoldItalic = Font::open("DejaVuSerif-BoldItalic.ttf");
    return sans && sansBold && sansCondensed && serifBold && serifItalic && serifBoldItalic;
}

// Pixels become flame-local units: the x offset is divided by xScale so halfWidth stays in display
// units, and y is flipped because the flame's coordinates grow upward. Each pixel is sampled 4 x 4
// times.
Mask flameMask(int width, int height, float xScale, const Flame& flame) {
    return maskFromInside(width, height, 4, [&](float x, float y) {
        return insideFlame((x - flame.baseX) / xScale, flame.baseY - y, flame.height,
                           flame.halfWidth, flame.lean);
    });
}

void paintFlame(Canvas& canvas, float xScale, const Flame& flame) {
    const int w = canvas.width();
    const int h = canvas.height();
    // The core sits low in the flame, where a real flame burns hottest.
    const float coreLift = flame.height * 0.10f;
    auto coreInside = [&](float x, float y) {
        return insideFlame((x - flame.baseX) / xScale, flame.baseY - coreLift - y,
                           flame.height * 0.55f, flame.halfWidth * 0.52f, flame.lean * 0.6f);
    };
    // Both masks are built before any painting, and the halo is drawn from the outer mask before
    // the body so the body covers the brightest part of its own glow.
    const Mask outer = flameMask(w, h, xScale, flame);
    const Mask core = maskFromInside(w, h, 4, coreInside);
    if (flame.halo > 0.0f) {
        // A wide ember glow (sigma 0.9 heights) and a tighter amber one (0.25 heights), both
        // scaled by halo; a halo of 0 skips them.
        canvas.addLight(blurred(outer, flame.height * 0.9f), palette::ember, 1.6f * flame.halo);
        canvas.addLight(blurred(outer, flame.height * 0.25f), palette::amber, 0.9f * flame.halo);
    }
    const float top = flame.baseY - flame.height;
    canvas.paint(outer, [&](float, float y) {
        // t runs from 0 at the base to 1 at the tip. The foot colour gives way to the body over
        // the lowest 12%, and the body turns from amber toward orange from 35% upward.
        const float t = clamp01((flame.baseY - y) / (flame.baseY - top));
        // A thin blue-violet foot, amber in the body, orange toward the tip.
        const Rgba body = mix(palette::amber, hexColour(0xff7a2a), smoothstep(0.35f, 1.0f, t));
        return mix(hexColour(0x6f5cc0), body, smoothstep(0.0f, 0.12f, t));
    });
    canvas.paint(blurred(core, 0.6f), [&](float, float y) {
        // The core reaches at most 0.10 + 0.55 = 0.65 of the flame height above the base, so t *
        // 1.4 stays below about 0.91 and the core never turns fully gold.
        const float t = clamp01((flame.baseY - y) / flame.height);
        return withAlpha(mix(hexColour(0xfffdf2), palette::gold, t * 1.4f), 0.95f);
    });
}

// Measures once at maxSize and returns it if the ink fits. Otherwise it guesses proportionally and
// steps down one unit at a time: maxSize 40, ink 300, maxWidth 240 gives a first guess of
// floor(32.0) = 32. The loop stops at 4, so very long text can still come out wider than maxWidth.
float fittingSize(const std::string& text, TextStyle style, float maxSize, float maxWidth) {
    style.size = maxSize;
    const TextExtent extent = Lettering::measure(text, style);
    const float width = extent.right - extent.left;
    if (width <= maxWidth)
        return maxSize;
    // Ink width grows in proportion to the size, up to hinting; shrink and check once more.
    style.size = std::floor(maxSize * maxWidth / width);
    while (style.size > 4.0f) {
        const TextExtent again = Lettering::measure(text, style);
        if (again.right - again.left <= maxWidth)
            break;
        style.size -= 1.0f;
    }
    return style.size;
}

Mask paintTitle(Canvas& canvas, const std::string& text, const TextStyle& style, float centreX,
                float baseline, const TitleLook& look) {
    const int w = canvas.width();
    const int h = canvas.height();
    const TextExtent extent = Lettering::measure(text, style);
    // Extent left and right are relative to the pen, so subtracting their midpoint puts the ink's
    // centre, not the pen, on centreX.
    const float penX = centreX - (extent.left + extent.right) * 0.5f;
    Mask letters = Lettering::render(w, h, text, style, penX, baseline);

    // Flames standing where the dots of the i's would be.
    std::vector<Flame> flames;
    if (look.flameDots) {
        const std::vector<TextExtent> each = Lettering::letterExtents(text, style);
        const std::string dotless = "\xC4\xB1";
        // The search restarts one byte past each match, so every occurrence is visited once.
        for (size_t at = text.find(dotless); at != std::string::npos;
             at = text.find(dotless, at + 1)) {
            const size_t index = countLettersBefore(text, at);
            // A letter with no measured extent gets no flame.
            if (index >= each.size())
                continue;
            Flame flame;
            // The stem of a dotless i sits a little right of its ink centre (the top serif
            // reaches left), and its top is at the x-height.
            const float inkCentre = penX + (each[index].left + each[index].right) * 0.5f;
            const float stemOffset = (each[index].right - each[index].left) * 0.06f;
            flame.baseX = inkCentre + stemOffset;
            // The flame stands on the letter's ink top (top is measured up from the baseline) plus
            // 7% of the size. At size 60 it is 27.6 pixels tall with half width 5.7.
            flame.baseY = baseline - each[index].top - style.size * 0.07f;
            flame.height = style.size * 0.46f;
            flame.halfWidth = style.size * 0.095f;
            flame.lean = 0.3f;
            // Zero halo here because these flames only shape the silhouette; the painted copies
            // get their halo later.
            flame.halo = 0.0f;
            flames.push_back(flame);
        }
    }

    // The silhouette that the rim and the shadow follow includes the flames.
    Mask silhouette = letters;
    // Merging the flame masks lets the rim, shadow and glow wrap the flames as well as the
    // letters.
    for (const Flame& flame : flames)
        silhouette = maxOf(silhouette, flameMask(w, h, style.xScale, flame));
    const Mask rim = look.outlineWidth > 0 ? grown(silhouette, look.outlineWidth) : silhouette;

    // Layer order matters: glow, shadow, rim, letters, edge highlight, flames. Each later layer is
    // painted over the earlier ones.
    if (look.glowBlur > 0)
        canvas.addLight(blurred(rim, look.glowBlur), palette::ember, look.glowStrength);
    if (look.shadowBlur > 0)
        canvas.paint(shifted(blurred(rim, look.shadowBlur), look.shadowDx, look.shadowDy),
                     withAlpha(palette::shadow, look.shadowOpacity));
    if (look.outlineWidth > 0)
        canvas.paint(rim, palette::outline);

    const float capTop = baseline - extent.top;
    canvas.paint(letters, [&](float, float y) {
        // t runs from the whole text's ink top to the baseline and is clamped, so descenders keep
        // the bottom colour. The top-to-middle blend fills the first 45% and middle-to-bottom the
        // rest, so at t = 0.45 the colour is exactly middle.
        const float t = clamp01((y - capTop) / (baseline - capTop));
        return t < 0.45f ? mix(look.top, look.middle, t / 0.45f)
                         : mix(look.middle, look.bottom, (t - 0.45f) / 0.55f);
    });
    // A lit upper edge: the letters' top rim, as if the flames shone down on them.
    const Mask upperEdge = without(letters, shifted(letters, 0, std::max(1, int(style.size / 40))));
    canvas.paint(upperEdge, withAlpha(hexColour(0xfffaf0), 0.55f));

    // Flames are painted last, with a small halo, so they sit on top of the letters and the rim.
    for (const Flame& flame : flames) {
        Flame lit = flame;
        lit.halo = 0.35f;
        paintFlame(canvas, style.xScale, lit);
    }
    // Only the letters are returned, without flames, rim or shadow.
    return letters;
}

void paintGlint(Canvas& canvas, float xScale, float x, float y, float arm, float strength) {
    const int w = canvas.width();
    const int h = canvas.height();
    // The x distance is divided by xScale so the arms keep equal display length; sqrt(u) + sqrt(v)
    // < 1 is narrow near both axes and pinched between them.
    const Mask star = maskFromInside(w, h, 4, [&](float px, float py) {
        const float u = std::fabs((px - x) / xScale) / arm;
        const float v = std::fabs(py - y) / arm;
        // An astroid: four thin arms meeting in a point.
        return std::sqrt(u) + std::sqrt(v) < 1.0f;
    });
    // A soft amber bloom first, then the sharp pale star added on top at full strength.
    canvas.addLight(blurred(star, arm * 0.35f), palette::amber, strength * 1.2f);
    canvas.addLight(star, hexColour(0xfff6e0), strength);
}

void paintOrnamentRule(Canvas& canvas, float xScale, float left, float right, float y,
                       const Rgba& colour) {
    const int w = canvas.width();
    const int h = canvas.height();
    const float centre = (left + right) * 0.5f;
    const float half = (right - left) * 0.5f;
    const float gap = 9.0f * xScale;
    // The line's distance, |py - y| - 0.6, gives a stroke about 1.2 pixels thick. Returning 1
    // inside the central gap (9 display units each side) and beyond the ends clears those pixels,
    // because 0.5 - 1 clamps to 0.
    const Mask line = maskFromDistance(w, h, [&](float px, float py) {
        const float d = std::fabs(py - y) - 0.6f;
        const float along = std::fabs(px - centre);
        return (along < gap || along > half) ? 1.0f : d;
    });
    canvas.paint(line, [&](float px, float) {
        // Opacity holds for the inner 35% of each half and fades smoothly to zero at the ends.
        const float along = std::fabs(px - centre) / half;
        return withAlpha(colour, colour.a * (1.0f - smoothstep(0.35f, 1.0f, along)));
    });
    const Mask diamond = maskFromDistance(w, h, [&](float px, float py) {
        // An L1 diamond with a 4-unit half diagonal; multiplying by 0.7071 makes it roughly a
        // distance to the slanted edges, so the anti-aliasing stays about a pixel wide.
        return (std::fabs(px - centre) / xScale + std::fabs(py - y) - 4.0f) * 0.7071f;
    });
    canvas.paint(diamond, colour);
}

bool savePicture(const std::string& outDir, const char* name, const Canvas& canvas, bool alpha,
                 const Rgba& matte, uint32_t ditherSeed) {
    const std::string path = outDir + "/" + name;
    // The RGBA path sends the matte along for transparent pixels; the RGB path flattens over black
    // and has no alpha.
    const bool written =
        alpha ? writePngFile(path, canvas.width(), canvas.height(), 4,
                             canvas.rgbaBytes(matte, ditherSeed))
              : writePngFile(path, canvas.width(), canvas.height(), 3, canvas.rgbBytes(ditherSeed));
    if (written)
        std::printf("  %s\n", path.c_str());
    return written;
}
