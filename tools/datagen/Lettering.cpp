/*
 * Turns UTF-8 text into anti-aliased coverage masks with FreeType. Each Font owns its own FreeType
 * library and face, and a TextStyle points at one Font. Every public Lettering call first sets
 * that face's size from the style, lays the glyphs out with kerning and tracking through layOut,
 * then reloads each glyph to measure its outline box or to rasterise it. The face's size and glyph
 * slot are shared state on the Font, so calls with different styles on one Font must not
 * interleave. measure joins letterExtents with a second layout for the advance, and the centred
 * and right-aligned renders shift the pen start by the measured ink.
 */
#include "Lettering.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Fonts are looked up only here: Font::open appends the given file name to this folder as it
// stands.
const char* const kFontFolder = "/usr/share/fonts/truetype/dejavu/";

// Each lead byte sets how many continuation bytes follow, and each of those adds six bits. For
// example "é", bytes C3 A9, gives (0x03 << 6) | 0x29 = 0xE9.
std::vector<uint32_t> decodeUtf8(const std::string& text) {
    std::vector<uint32_t> codes;
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        int extra = 0;
        uint32_t code = lead;
        if (lead >= 0xF0) {
            extra = 3;
            code = lead & 0x07;
        } else if (lead >= 0xE0) {
            extra = 2;
            code = lead & 0x0F;
        } else if (lead >= 0xC0) {
            extra = 1;
            code = lead & 0x1F;
        }
        ++i;
        for (int k = 0; k < extra && i < text.size(); ++k, ++i)
            code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
        codes.push_back(code);
    }
    return codes;
}

FT_Face faceOf(const TextStyle& style) {
    return static_cast<FT_Face>(style.font->faceHandle());
}

// NO_BITMAP keeps glyphs as outlines, which render() translates and letterExtents() boxes. Hinted
// styles get light hinting and others none.
FT_Int32 loadFlags(const TextStyle& style) {
    return FT_LOAD_NO_BITMAP | (style.hinted ? FT_LOAD_TARGET_LIGHT : FT_LOAD_NO_HINTING);
}

bool setSize(const TextStyle& style) {
    const FT_F26Dot6 height = FT_F26Dot6(std::lround(style.size * 64.0f));
    const FT_F26Dot6 width = FT_F26Dot6(std::lround(style.size * style.xScale * 64.0f));
    return FT_Set_Char_Size(faceOf(style), width, height, 72, 72) == 0;
}

// One placed glyph: its index and its pen position in pixels from the line's start.
struct PlacedGlyph {
    FT_UInt index;
    float penX;
};

// Lays out the line; the slot is left loaded with nothing in particular.
std::vector<PlacedGlyph> layOut(const std::vector<uint32_t>& codes, const TextStyle& style,
                                float* advance) {
    FT_Face face = faceOf(style);
    std::vector<PlacedGlyph> glyphs;
    float pen = 0.0f;
    FT_UInt previous = 0;
    for (uint32_t code : codes) {
        const FT_UInt index = FT_Get_Char_Index(face, code);
        // Kerning needs a previous glyph and a found one, so the first letter and glyph index 0
        // are skipped. The delta is in 26.6 units, hence the division by 64.
        if (previous != 0 && index != 0 && FT_HAS_KERNING(face)) {
            FT_Vector delta;
            if (FT_Get_Kerning(face, previous, index, FT_KERNING_UNFITTED, &delta) == 0)
                pen += float(delta.x) / 64.0f;
        }
        glyphs.push_back({index, pen});
        if (FT_Load_Glyph(face, index, loadFlags(style)) == 0)
            pen += float(face->glyph->linearHoriAdvance) / 65536.0f;
        pen += style.tracking;
        previous = index;
    }
    *advance = pen - (codes.empty() ? 0.0f : style.tracking);
    return glyphs;
}

} // namespace

// The face belongs to the library, so it is released first.
Font::~Font() {
    if (face)
        FT_Done_Face(static_cast<FT_Face>(face));
    if (library)
        FT_Done_FreeType(static_cast<FT_Library>(library));
}

// The library is stored before the face is opened, so an early return still lets the destructor
// release it.
std::unique_ptr<Font> Font::open(const std::string& fileName) {
    std::unique_ptr<Font> font(new Font());
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        std::fprintf(stderr, "lettering: FreeType cannot start\n");
        return nullptr;
    }
    font->library = library;
    const std::string path = std::string(kFontFolder) + fileName;
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0) {
        std::fprintf(stderr,
                     "lettering: cannot open font %s (install fonts-dejavu-core and "
                     "fonts-dejavu-extra)\n",
                     path.c_str());
        return nullptr;
    }
    font->face = face;
    return font;
}

// A failed setSize gives an empty vector. Each glyph is loaded again because layOut leaves the
// slot holding whatever glyph it loaded last.
std::vector<TextExtent> Lettering::letterExtents(const std::string& text, const TextStyle& style) {
    std::vector<TextExtent> extents;
    if (!setSize(style))
        return extents;
    FT_Face face = faceOf(style);
    float advance = 0.0f;
    const std::vector<PlacedGlyph> glyphs = layOut(decodeUtf8(text), style, &advance);
    for (const PlacedGlyph& glyph : glyphs) {
        TextExtent letter;
        letter.left = letter.right = glyph.penX;
        if (FT_Load_Glyph(face, glyph.index, loadFlags(style)) == 0) {
            letter.advance = float(face->glyph->linearHoriAdvance) / 65536.0f;
            FT_BBox box;
            FT_Outline_Get_CBox(&face->glyph->outline, &box);
            // A glyph without ink keeps left == right == penX and zero top and bottom, which
            // measure() takes for a space.
            if (box.xMax > box.xMin) {
                letter.left = glyph.penX + float(box.xMin) / 64.0f;
                letter.right = glyph.penX + float(box.xMax) / 64.0f;
                // FreeType's y axis points up, so yMax is the height above the baseline and the
                // negated yMin is the depth below it.
                letter.top = float(box.yMax) / 64.0f;
                letter.bottom = -float(box.yMin) / 64.0f;
            }
        }
        extents.push_back(letter);
    }
    return extents;
}

// The extent is the union of all inked letters' boxes. Text with no ink leaves everything but the
// advance at zero.
TextExtent Lettering::measure(const std::string& text, const TextStyle& style) {
    TextExtent extent;
    bool any = false;
    for (const TextExtent& letter : letterExtents(text, style)) {
        if (letter.right <= letter.left)
            continue; // a space
        if (!any) {
            extent.left = letter.left;
            extent.right = letter.right;
            extent.top = letter.top;
            extent.bottom = letter.bottom;
            any = true;
        } else {
            extent.left = std::min(extent.left, letter.left);
            extent.right = std::max(extent.right, letter.right);
            extent.top = std::max(extent.top, letter.top);
            extent.bottom = std::max(extent.bottom, letter.bottom);
        }
    }
    // letterExtents does not return the line's advance, so the line is laid out once more for it.
    if (setSize(style))
        layOut(decodeUtf8(text), style, &extent.advance);
    return extent;
}

Mask Lettering::render(int width, int height, const std::string& text, const TextStyle& style,
                       float x, float baseline) {
    Mask mask(width, height);
    if (!setSize(style))
        return mask;
    FT_Face face = faceOf(style);
    float advance = 0.0f;
    const std::vector<PlacedGlyph> glyphs = layOut(decodeUtf8(text), style, &advance);
    if (style.hinted) {
        // Hinted outlines are fitted to whole pixels vertically; a fractional baseline would
        // undo that and blur every horizontal stem.
        baseline = std::round(baseline);
    }
    for (const PlacedGlyph& glyph : glyphs) {
        if (FT_Load_Glyph(face, glyph.index, loadFlags(style)) != 0 ||
            face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
            continue;
        // Place the outline at its exact sub-pixel position before it is rasterised.
        const float penX = x + glyph.penX;
        // The pen is split into a whole pixel and a fraction, and only the fraction moves the
        // outline, in 26.6 units. A penX of 10.25 gives whole 10 and a shift of 16. The y shift is
        // negated because mask rows grow downward.
        const float wholeX = std::floor(penX);
        const float wholeY = std::floor(baseline);
        FT_Outline_Translate(&face->glyph->outline, FT_Pos(std::lround((penX - wholeX) * 64.0f)),
                             -FT_Pos(std::lround((baseline - wholeY) * 64.0f)));
        if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
            continue;
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        const int originX = int(wholeX) + face->glyph->bitmap_left;
        // bitmap_top counts rows above the baseline, so the bitmap's first row lies that far above
        // it.
        const int originY = int(wholeY) - face->glyph->bitmap_top;
        for (unsigned row = 0; row < bitmap.rows; ++row)
            for (unsigned column = 0; column < bitmap.width; ++column) {
                const int px = originX + int(column);
                const int py = originY + int(row);
                // Pixels outside the mask are dropped, so text may run off its edges.
                if (px < 0 || py < 0 || px >= width || py >= height)
                    continue;
                const float value = float(bitmap.buffer[row * bitmap.pitch + column]) / 255.0f;
                // Taking the maximum keeps overlapping glyphs at or below full coverage instead of
                // adding them up.
                mask(px, py) = std::max(mask(px, py), value);
            }
    }
    return mask;
}

Mask Lettering::renderCentred(int width, int height, const std::string& text,
                              const TextStyle& style, float centreX, float baseline) {
    const TextExtent extent = measure(text, style);
    // The pen start is moved so that the ink's midpoint lands on centreX. Ink from 1 to 41 centred
    // on 100 starts the pen at 79.
    return render(width, height, text, style, centreX - (extent.left + extent.right) * 0.5f,
                  baseline);
}

Mask Lettering::renderRightAligned(int width, int height, const std::string& text,
                                   const TextStyle& style, float rightX, float baseline) {
    const TextExtent extent = measure(text, style);
    // Only the ink's right edge is matched, so trailing tracking or side bearing does not count.
    return render(width, height, text, style, rightX - extent.right, baseline);
}
