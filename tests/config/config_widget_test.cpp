// What the configuration window shows: pixels read back from its surface after real events, and
// how refused pictures are painted.
#include "app/Settings.h"
#include "config/DialogFixture.h"
#include "scene/Texture.h"

#include <png.h>

#include <cstdio>
#include <cstring>

namespace {

// What the frame shows behind the widgets when the background picture is refused.
constexpr Rgb kPlainBackground{0, 0, 0};

// What the frame must show at (x, y) given the widgets' states: a picture pixel with alpha above
// 0 replaces the background fully, a transparent one leaves it. `refused` pictures draw nothing.
struct FrameExpectation {
    // The defaults are the dialog's state at start: 640 radio selected, music and full screen on.
    int radio = kRadio640Widget;
    bool music = true;
    bool fullscreen = true;
    bool plainBackground = false;
    bool checkSelectedRefused = false;
};

// The widgets from kRadio640Widget to kFullScreenWidget are walked in index order, radios first,
// and the first box containing the pixel decides. Indices from kMusicWidget up are check boxes.
// For example, with the music box at 257,96, pixel (258,96) gives px 1, py 0 and alpha cycle[1] =
// 128, so the check picture's colour is expected. Pixel (257,96) lies on the diagonal, so the
// background is expected there.
Rgb expectedColourAt(const FrameExpectation& e, int x, int y) {
    const Rgb background = e.plainBackground ? kPlainBackground : backgroundColourAt(x, y);
    const ConfigWidget* widgets = configWidgets();
    for (int i = kRadio640Widget; i <= kFullScreenWidget; ++i) {
        const SDL_Rect& box = widgets[i].box;
        // Half-open bounds: a 15-pixel box covers x through box.x + 14.
        if (x < box.x || x >= box.x + box.w || y < box.y || y >= box.y + box.h)
            continue;
        const bool selected = i == kMusicWidget        ? e.music
                              : i == kFullScreenWidget ? e.fullscreen
                                                       : i == e.radio;
        // Only the selected check picture is refused, so an unselected check box still draws its
        // own picture.
        if (i >= kMusicWidget && selected && e.checkSelectedRefused)
            return background;
        const Picture picture =
            i >= kMusicWidget ? (selected ? Picture::CheckSelected : Picture::CheckUnselected)
                              : (selected ? Picture::RadioSelected : Picture::RadioUnselected);
        const int px = x - box.x, py = y - box.y;
        // Any alpha above 0 must give exactly the picture colour. If alpha 1 or 128 were blended
        // with the background, those pixels would come out wrong.
        return pictureAlphaAt(px, py) == 0 ? background : pictureColourAt(picture, px, py);
    }
    return background;
}

// Compares the whole frame and reports the number of wrong pixels and the first one.
void expectFrame(const SDL_Surface* surface, const FrameExpectation& e) {
    // Every mismatch is counted, but only the first one is described.
    int wrong = 0;
    std::string first;
    for (int y = 0; y < kFrameHeight; ++y)
        for (int x = 0; x < kFrameWidth; ++x) {
            const Rgb seen = surfaceColourAt(surface, x, y);
            const Rgb wanted = expectedColourAt(e, x, y);
            // The post-increment compares the old count, so the message is built on the first
            // mismatch only.
            if (seen != wanted && wrong++ == 0)
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                        ::testing::PrintToString(seen) + ", wanted " +
                        ::testing::PrintToString(wanted);
        }
    EXPECT_EQ(wrong, 0) << "first wrong pixel " << first;
}

struct FrameCase {
    const char* name;
    std::vector<SDL_Event> events; // ending with Enter
    FrameExpectation expected;
};

const SDL_Event kEnter = keyEvent(SDLK_RETURN);

// The expectations are brace-initialised by position: radio, music, full screen. For example,
// {kRadio640Widget, true, false} means only full screen is off.
const FrameCase kFrameCases[] = {
    {"AtStart", {kEnter}, {}},
    {"FullScreenOff", {keyEvent(SDLK_f), kEnter}, {kRadio640Widget, true, false}},
    {"FullScreenOffAndOnAgain", {keyEvent(SDLK_f), keyEvent(SDLK_f), kEnter}, {}},
    {"MusicOffAnd800", {keyEvent(SDLK_m), keyEvent(SDLK_TAB), kEnter}, {kRadio800Widget, false}},
    {"Radio1024ByClick", {buttonEvent(310, 140), kEnter}, {kRadio1024Widget}},
};

void PrintTo(const FrameCase& c, std::ostream* out) {
    *out << c.name;
}

class DialogFrame : public DialogFixture, public ::testing::WithParamInterface<FrameCase> {};

// The last repaint, after the event that ended the loop, is what the surface holds.
TEST_P(DialogFrame, ShowsBackgroundAndEachWidgetsCurrentPicture) {
    openDialog();
    ASSERT_NO_FATAL_FAILURE(pushEvents(GetParam().events));
    // The record is freed at once; deleting null is harmless if run returns none.
    delete dialog->run();
    // The screen is read after run has returned.
    expectFrame(dialog->screen, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DialogFrame, ::testing::ValuesIn(kFrameCases),
                         [](const ::testing::TestParamInfo<FrameCase>& info) {
                             return std::string(info.param.name);
                         });

class DialogPixels : public DialogFixture {};

// The repaint that follows a change already shows it; no state is carried between repaints.
TEST_F(DialogPixels, NextRepaintShowsAClickedCheckBox) {
    // The window already shows the start frame as soon as the dialog is constructed.
    openDialog();
    expectFrame(dialog->screen, {});
    // The state is changed through the widget itself, without an event, and only redraw follows.
    configWidgets()[kFullScreenWidget].click();
    dialog->redraw();
    expectFrame(dialog->screen, {kRadio640Widget, true, false});
}

// The pictures are converted once into the window's byte order, and the box holds exactly their
// bytes wherever they are not transparent.
TEST_F(DialogPixels, BoxHoldsThePicturesConvertedBytes) {
    openDialog();
    const SDL_Surface* surface = dialog->screen;
    // Covers one selected radio, one unselected radio and the music check box, which starts
    // selected.
    for (int i : {kRadio640Widget, kRadio800Widget, kMusicWidget}) {
        const ConfigWidget& widget = configWidgets()[i];
        // The picture a widget draws depends on its current state.
        const Texture* picture =
            widget.selected ? widget.selectedPicture : widget.unselectedPicture;
        ASSERT_NE(picture, nullptr);
        // The source picture each widget should be showing in its start state.
        const Picture source = i == kMusicWidget      ? Picture::CheckSelected
                               : i == kRadio640Widget ? Picture::RadioSelected
                                                      : Picture::RadioUnselected;
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 15; ++x) {
                // The textures keep 4 bytes per pixel in 15-pixel rows, with alpha left in byte 3
                // after conversion.
                const uint8_t* bytes = picture->pixels + (y * 15 + x) * 4;
                ASSERT_EQ(bytes[3], pictureAlphaAt(x, y));
                if (bytes[3] == 0)
                    continue;
                const auto* shown = static_cast<const uint8_t*>(surface->pixels) +
                                    (widget.box.y + y) * surface->pitch + (widget.box.x + x) * 3;
                // The first three texture bytes already match the surface bytes, so drawing copies
                // them without reordering.
                ASSERT_EQ(0, std::memcmp(shown, bytes, 3))
                    << "widget " << i << " at " << x << ", " << y;
                // Decoding the same bytes through the surface masks must give the colour written
                // to the PNG.
                ASSERT_EQ(surfaceColourAt(surface, widget.box.x + x, widget.box.y + y),
                          pictureColourAt(source, x, y));
            }
    }

    // Converting again to the same order must not swap the bytes back.
    ChannelOrder order;
    // Reads the byte order of the window's own format, the order the pictures were first converted
    // to.
    ASSERT_TRUE(channelOrderOf(*surface->format, &order));
    for (int i = 0; i < kConfigWidgetCount; ++i)
        configWidgets()[i].convertPictures(order);
    dialog->redraw();
    // The frame must still match the start state; a second swap would show as wrong colours.
    expectFrame(dialog->screen, {});
}

// Rows go to the surface's own pitch; padding at the end of each row is never written.
TEST_F(DialogPixels, RepaintHonoursTheSurfacePitch) {
    openDialog();
    const SDL_PixelFormat* format = dialog->screen->format;
    // Eight bytes of padding follow each row's pixel bytes.
    constexpr int kPitch = kFrameRowBytes + 8;
    // 0x55 marks every byte the repaint must not touch.
    std::vector<uint8_t> memory(size_t(kPitch) * kFrameHeight, 0x55);
    // A surface over this test's own memory with the window's masks, so only the pitch differs.
    SDL_Surface* padded =
        SDL_CreateRGBSurfaceFrom(memory.data(), kFrameWidth, kFrameHeight, 24, kPitch,
                                 format->Rmask, format->Gmask, format->Bmask, 0);
    ASSERT_NE(padded, nullptr) << SDL_GetError();
    SDL_Surface* real = dialog->screen;
    // The screen is swapped only for this repaint and restored before anything else uses the
    // dialog.
    dialog->screen = padded;
    dialog->redraw();
    dialog->screen = real;

    expectFrame(padded, {});
    for (int y = 0; y < kFrameHeight; ++y)
        for (int i = kFrameRowBytes; i < kPitch; ++i)
            ASSERT_EQ(memory[size_t(y) * kPitch + i], 0x55) << "row " << y;
    // Freeing a surface made with SDL_CreateRGBSurfaceFrom leaves the vector's memory alone; the
    // vector frees it.
    SDL_FreeSurface(padded);
}

// A widget drawing into a surface that stores red first gets its colours right there too, and
// touches nothing outside its box.
TEST_F(DialogPixels, WidgetFollowsTheSurfacesChannelOrder) {
    openDialog();
    constexpr int kPitch = kFrameRowBytes + 4;
    std::vector<uint8_t> memory(size_t(kPitch) * kFrameHeight, 0x55);
    const bool little = SDL_BYTEORDER == SDL_LIL_ENDIAN;
    // On either byte order these masks put red in the first byte of each pixel in memory.
    SDL_Surface* redFirst = SDL_CreateRGBSurfaceFrom(memory.data(), kFrameWidth, kFrameHeight, 24,
                                                     kPitch, little ? 0x0000FF : 0xFF0000, 0x00FF00,
                                                     little ? 0xFF0000 : 0x0000FF, 0);
    ASSERT_NE(redFirst, nullptr) << SDL_GetError();
    ChannelOrder order;
    ASSERT_TRUE(channelOrderOf(*redFirst->format, &order));

    // A widget outside the table, at box 100,50 and 15x15. The loop below expects it to draw the
    // selected check picture.
    ConfigWidget widget(int32_t(WidgetKind::MusicCheckBox), 100, 50, 15, 15, 1, 0, 0);
    // Only this widget is converted to the red-first order; the table's widgets keep the window's
    // order.
    widget.convertPictures(order);
    // The owner gives draw a dialog whose screen it paints into.
    widget.setOwner(dialog);
    SDL_Surface* real = dialog->screen;
    dialog->screen = redFirst;
    widget.draw();
    dialog->screen = real;

    // Outside the box, and wherever the picture is transparent, the 0x55 bytes must still be
    // there.
    for (int y = 0; y < kFrameHeight; ++y)
        for (int x = 0; x < kFrameWidth; ++x) {
            const int px = x - 100, py = y - 50;
            const bool inBox = px >= 0 && px < 15 && py >= 0 && py < 15;
            const Rgb wanted = inBox && pictureAlphaAt(px, py) != 0
                                   ? pictureColourAt(Picture::CheckSelected, px, py)
                                   : Rgb{0x55, 0x55, 0x55};
            ASSERT_EQ(surfaceColourAt(redFirst, x, y), wanted) << x << ", " << y;
        }
    // The row padding must be untouched as well.
    for (int y = 0; y < kFrameHeight; ++y)
        for (int i = kFrameRowBytes; i < kPitch; ++i)
            ASSERT_EQ(memory[size_t(y) * kPitch + i], 0x55);
    SDL_FreeSurface(redFirst);
}

TEST(ChannelOrderOf, ReadsByteOrderFromMasksAndRefusesOtherFormats) {
    // littleEndian gives each channel's byte index within a pixel on a little-endian host. For
    // example, a red mask of 0xFF0000 is byte 2.
    struct Row {
        int bytesPerPixel;
        Uint32 r, g, b;
        bool paintable;
        ChannelOrder littleEndian;
    };
    // The refused rows are: 4 bytes per pixel, a 16-bit format, red and green sharing a mask, and
    // a red mask that does not fill a whole byte.
    const Row rows[] = {
        {3, 0xFF0000, 0x00FF00, 0x0000FF, true, {2, 1, 0}},
        {3, 0x0000FF, 0x00FF00, 0xFF0000, true, {0, 1, 2}},
        {3, 0x00FF00, 0x0000FF, 0xFF0000, true, {1, 0, 2}},
        {4, 0xFF0000, 0x00FF00, 0x0000FF, false, {}},
        {2, 0xF800, 0x07E0, 0x001F, false, {}},
        {3, 0xFF0000, 0xFF0000, 0x0000FF, false, {}},
        {3, 0xFC0000, 0x00FF00, 0x0000FF, false, {}},
    };
    for (const Row& row : rows) {
        SDL_PixelFormat format{};
        format.BytesPerPixel = Uint8(row.bytesPerPixel);
        format.BitsPerPixel = Uint8(row.bytesPerPixel * 8);
        format.Rmask = row.r;
        format.Gmask = row.g;
        format.Bmask = row.b;
        // Each field is preset to -1, so a field that is never written stands out.
        ChannelOrder order{-1, -1, -1};
        ASSERT_EQ(channelOrderOf(format, &order), row.paintable) << std::hex << row.r;
        if (!row.paintable)
            continue;
        // On a big-endian host the 3 bytes are mirrored, so byte index i becomes 2 - i.
        const ChannelOrder wanted =
            SDL_BYTEORDER == SDL_LIL_ENDIAN
                ? row.littleEndian
                : ChannelOrder{2 - row.littleEndian.red, 2 - row.littleEndian.green,
                               2 - row.littleEndian.blue};
        // The three fields are compared with == and printed one by one in the message.
        EXPECT_TRUE(order == wanted)
            << std::hex << row.r << ": " << order.red << order.green << order.blue;
    }
}

// A background that is missing, undecodable or not 384 x 288 RGB gives a plain dark frame behind
// the widgets, and the dialog works as usual.
struct BackgroundCase {
    const char* name;
    // Writes the background under test to the path; Missing writes nothing.
    void (*write)(const std::string& path);
    // A decode that fails after the header leaves a zero-filled buffer of the full size, which
    // is kept and shows as the same black.
    bool keepsZeroedBuffer = false;
};

const BackgroundCase kBackgroundCases[] = {
    {"Missing", [](const std::string&) {}},
    {"NotAPng",
     [](const std::string& path) {
         // Six bytes that do not form a PNG signature.
         writeFile(path, {'n', 'o', 't', ' ', 'P', 'N'});
     }},
    {"TruncatedPng",
     [](const std::string& path) {
         // Writes a valid background, then keeps only its first half, so the header still reads
         // but the image data does not.
         writeBackground(path);
         std::vector<uint8_t> bytes = readFile(path);
         bytes.resize(bytes.size() / 2);
         writeFile(path, bytes);
     },
     true},
    {"NarrowerByOne", [](const std::string& path) { writeBackground(path, 383, 288); }},
    {"TallerByOne", [](const std::string& path) { writeBackground(path, 384, 289); }},
    {"WithAlpha",
     [](const std::string& path) {
         // The right size, but with four channels instead of three.
         writeRgbaPng(path, 384, 288, std::vector<uint8_t>(384 * 288 * 4, 0xAA));
     }},
    {"Grey",
     [](const std::string& path) {
         // The right size, with one grey byte per pixel.
         PngOptions grey;
         grey.colourType = PNG_COLOR_TYPE_GRAY;
         writePng(path, 384, 288, std::vector<uint8_t>(384 * 288, 0xAA), grey);
     }},
};

void PrintTo(const BackgroundCase& c, std::ostream* out) {
    *out << c.name;
}

class RefusedBackground : public DialogFixture,
                          public ::testing::WithParamInterface<BackgroundCase> {};

TEST_P(RefusedBackground, PaintsPlainDarkFrameAndStillWorks) {
    // Removes the fixture's valid background, so only what write produces is there.
    std::remove("data/config.png");
    GetParam().write("data/config.png");
    openDialog();
    // The truncated case keeps a zero-filled buffer, so the pointer is checked only for the other
    // cases; both show as the same black.
    if (!GetParam().keepsZeroedBuffer) {
        EXPECT_EQ(dialog->backgroundPixels, nullptr);
    }
    // Tab moves the selection to 800 and Enter accepts, showing the keys still work.
    ASSERT_NO_FATAL_FAILURE(pushEvents({keyEvent(SDLK_TAB), kEnter}));
    Settings* result = dialog->run();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->width, 800);
    delete result;
    FrameExpectation e;
    e.radio = kRadio800Widget;
    e.plainBackground = true;
    expectFrame(dialog->screen, e);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedBackground, ::testing::ValuesIn(kBackgroundCases),
                         [](const ::testing::TestParamInfo<BackgroundCase>& info) {
                             return std::string(info.param.name);
                         });

// A check box picture of the wrong size or without alpha is refused: the boxes that would show
// it show the background, and the check boxes still answer keys.
struct WidgetPictureCase {
    const char* name;
    void (*write)(const std::string& path);
    // As for the background: zero-filled, so every pixel is transparent.
    bool keepsZeroedBuffer = false;
};

const WidgetPictureCase kWidgetPictureCases[] = {
    {"Missing", [](const std::string&) {}},
    {"WiderByOne",
     [](const std::string& path) {
         // One column too many; all the other rows are refused for size or for having no alpha.
         writeRgbaPng(path, 16, 15, std::vector<uint8_t>(16 * 15 * 4, 0xCC));
     }},
    {"TallerByOne",
     [](const std::string& path) {
         writeRgbaPng(path, 15, 16, std::vector<uint8_t>(15 * 16 * 4, 0xCC));
     }},
    {"Smaller",
     [](const std::string& path) {
         writeRgbaPng(path, 14, 14, std::vector<uint8_t>(14 * 14 * 4, 0xCC));
     }},
    {"WithoutAlpha",
     [](const std::string& path) {
         writeRgbPng(path, 15, 15, std::vector<uint8_t>(15 * 15 * 3, 0xCC));
     }},
    {"TruncatedPng",
     [](const std::string& path) {
         // A valid picture with its last 30 bytes cut off, so the header still reads.
         writeRgbaPng(path, 15, 15, widgetPictureBytes(Picture::CheckSelected));
         std::vector<uint8_t> bytes = readFile(path);
         bytes.resize(bytes.size() - 30);
         writeFile(path, bytes);
     },
     true},
};

void PrintTo(const WidgetPictureCase& c, std::ostream* out) {
    *out << c.name;
}

class RefusedWidgetPicture : public DialogFixture,
                             public ::testing::WithParamInterface<WidgetPictureCase> {};

TEST_P(RefusedWidgetPicture, BoxShowsBackgroundAndKeysStillWork) {
    // Only the selected check picture is replaced; both check boxes draw it, so both are checked
    // below.
    const char* path = pictureFile(Picture::CheckSelected);
    std::remove(path);
    GetParam().write(path);
    openDialog();
    if (!GetParam().keepsZeroedBuffer) {
        EXPECT_EQ(configWidgets()[kMusicWidget].selectedPicture, nullptr);
        EXPECT_EQ(configWidgets()[kFullScreenWidget].selectedPicture, nullptr);
    }
    // At start both check boxes are selected, so both boxes show only the background.
    expectFrame(dialog->screen, [] {
        FrameExpectation e;
        e.checkSelectedRefused = true;
        return e;
    }());

    // M turns music off. The music box then shows its unselected picture, while full screen still
    // shows nothing.
    ASSERT_NO_FATAL_FAILURE(pushEvents({keyEvent(SDLK_m), kEnter}));
    Settings* result = dialog->run();
    ASSERT_NE(result, nullptr);
    EXPECT_FALSE(result->music);
    delete result;
    FrameExpectation e;
    e.music = false;
    e.checkSelectedRefused = true;
    expectFrame(dialog->screen, e);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedWidgetPicture, ::testing::ValuesIn(kWidgetPictureCases),
                         [](const ::testing::TestParamInfo<WidgetPictureCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
