#include "config/ConfigDialog.h"

#include "app/Settings.h"
#include "scene/Texture.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr int kBackgroundBitsPerPixel = 24;
// Shown in place of a background picture that was refused. Black, because a picture whose
// decode fails part-way comes back from the texture code at its full size but zero-filled, and
// cannot be told apart here: both then look the same. Equal channels need no reordering.
constexpr unsigned char kPlainBackgroundLevel = 0;

// Byte offset of the one whole byte that `mask` selects inside a 3-byte pixel, or -1.
int byteOfMask(Uint32 mask) {
    for (int shift = 0; shift < 24; shift += 8) {
        if (mask == (Uint32(0xFF) << shift)) {
            // SDL assembles 3-byte pixels in the machine's byte order.
            const int littleEndianByte = shift / 8;
            return SDL_BYTEORDER == SDL_LIL_ENDIAN ? littleEndianByte : 2 - littleEndianByte;
        }
    }
    return -1;
}
} // namespace

bool channelOrderOf(const SDL_PixelFormat& format, ChannelOrder* order) {
    if (format.BytesPerPixel != kFrameBytesPerPixel)
        return false;
    const ChannelOrder found{byteOfMask(format.Rmask), byteOfMask(format.Gmask),
                             byteOfMask(format.Bmask)};
    if (found.red < 0 || found.green < 0 || found.blue < 0 || found.red == found.green ||
        found.red == found.blue || found.green == found.blue)
        return false;
    *order = found;
    return true;
}

ConfigDialog::ConfigDialog() {
    done = false;
    settings = new Settings();

    // The pictures are decoded before SDL opens anything, so no context of SDL's own is current
    // while the texture code runs; only their pixel buffers are used here.
    ConfigWidget* widgets = configWidgets();
    backgroundTexture = new Texture("data/config.png");
    if (backgroundTexture->pixels != nullptr &&
        backgroundTexture->bitsPerPixel == kBackgroundBitsPerPixel &&
        backgroundTexture->width == uint32_t(kFrameWidth) &&
        backgroundTexture->height == uint32_t(kFrameHeight))
        backgroundPixels = backgroundTexture->pixelData();

    SDL_Init(SDL_INIT_VIDEO);
    screen = SDL_SetVideoMode(kFrameWidth, kFrameHeight, 24,
                              SDL_HWSURFACE | SDL_DOUBLEBUF | SDL_NOFRAME);
    if (screen == nullptr) {
        std::fprintf(stderr, "major fuckup\n");
        return;
    }
    SDL_WM_SetCaption("Tallow - Glimmerwick", nullptr);

    for (int i = 0; i < kConfigWidgetCount; ++i)
        widgets[i].setOwner(this);

    ChannelOrder order;
    canPaint = channelOrderOf(*screen->format, &order) && screen->w >= kFrameWidth &&
               screen->h >= kFrameHeight;
    if (canPaint) {
        for (int i = 0; i < kConfigWidgetCount; ++i)
            widgets[i].convertPictures(order);
        reorderChannels(backgroundPixels, size_t(kFrameWidth) * kFrameHeight, kFrameBytesPerPixel,
                        kDecodedChannelOrder, order);
    }

    redraw();
}

ConfigDialog::~ConfigDialog() {
    // The widget table outlives every dialog: none of its widgets may keep pointing here.
    ConfigWidget* widgets = configWidgets();
    for (int i = 0; i < kConfigWidgetCount; ++i)
        if (widgets[i].owner == this)
            widgets[i].setOwner(nullptr);
    if (!recordHandedOver)
        delete settings;
    if (backgroundTexture != nullptr)
        delete backgroundTexture;
    SDL_Quit();
}

void ConfigDialog::cancel() {
    delete settings;
    settings = nullptr;
    done = true;
}

Settings* ConfigDialog::run() {
    if (screen == nullptr) {
        cancel();
        return nullptr;
    }
    // Never waits: one event at most per pass, and a full repaint after it, so the pass that
    // ends the dialog still shows its final state.
    while (!done) {
        SDL_Event event;
        if (SDL_PollEvent(&event))
            handleEvent(event);
        redraw();
    }
    recordHandedOver = true;
    return settings;
}

void ConfigDialog::handleEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_LEFT) {
            ConfigWidget* widget = widgetAt(event.button.x, event.button.y);
            if (widget != nullptr)
                widget->click();
        }
        break;
    case SDL_KEYDOWN:
        pressKey(event.key.keysym.sym);
        break;
    default:
        break;
    }
}

void ConfigDialog::pressKey(SDLKey key) {
    ConfigWidget* widgets = configWidgets();
    switch (key) {
    case SDLK_ESCAPE:
        cancel();
        break;
    case SDLK_RETURN:
        done = true;
        break;
    case SDLK_TAB:
        selectNextResolution();
        break;
    case SDLK_m:
        widgets[kMusicWidget].click();
        break;
    case SDLK_f:
        widgets[kFullScreenWidget].click();
        break;
    default:
        break;
    }
}

void ConfigDialog::selectNextResolution() {
    ConfigWidget* widgets = configWidgets();
    if (widgets[kRadio640Widget].selected)
        widgets[kRadio800Widget].click();
    else if (widgets[kRadio800Widget].selected)
        widgets[kRadio1024Widget].click();
    else if (widgets[kRadio1024Widget].selected)
        widgets[kRadio640Widget].click();
}

void ConfigDialog::redraw() {
    if (screen == nullptr)
        return;
    if (canPaint) {
        const bool mustLock = SDL_MUSTLOCK(screen);
        if (!mustLock || SDL_LockSurface(screen) == 0) {
            paintFrame();
            if (mustLock)
                SDL_UnlockSurface(screen);
        }
    }
    SDL_Flip(screen);
}

void ConfigDialog::paintFrame() {
    auto* frame = static_cast<unsigned char*>(screen->pixels);
    for (int row = 0; row < kFrameHeight; ++row) {
        unsigned char* target = frame + size_t(row) * screen->pitch;
        if (backgroundPixels != nullptr)
            std::memcpy(target, backgroundPixels + size_t(row) * kFrameRowBytes, kFrameRowBytes);
        else
            std::memset(target, kPlainBackgroundLevel, kFrameRowBytes);
    }
    ConfigWidget* widgets = configWidgets();
    for (int i = 0; i < kConfigWidgetCount; ++i)
        widgets[i].draw();
}
