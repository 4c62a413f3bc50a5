#include "config/ConfigWidget.h"

#include "app/Settings.h"
#include "config/ConfigDialog.h"
#include "scene/Texture.h"

namespace {
constexpr int kPictureBytesPerPixel = 4;
constexpr int kPictureBitsPerPixel = 32;
constexpr int kAlphaByte = 3;

bool hasPictures(int32_t kind) {
    return kind == int32_t(WidgetKind::ResolutionRadio) ||
           kind == int32_t(WidgetKind::MusicCheckBox) ||
           kind == int32_t(WidgetKind::FullScreenCheckBox);
}
} // namespace

void reorderChannels(unsigned char* pixels, size_t pixelCount, int bytesPerPixel, ChannelOrder from,
                     ChannelOrder to) {
    if (pixels == nullptr || from == to)
        return;
    for (size_t i = 0; i < pixelCount; ++i) {
        unsigned char* pixel = pixels + i * size_t(bytesPerPixel);
        const unsigned char red = pixel[from.red];
        const unsigned char green = pixel[from.green];
        const unsigned char blue = pixel[from.blue];
        pixel[to.red] = red;
        pixel[to.green] = green;
        pixel[to.blue] = blue;
    }
}

ConfigWidget::ConfigWidget(int32_t kind, int32_t x, int32_t y, int32_t w, int32_t h,
                           int32_t selected, int32_t resolutionWidth, int32_t resolutionHeight)
    : kind(kind) {
    box.x = Sint16(x);
    box.y = Sint16(y);
    box.w = Uint16(w);
    box.h = Uint16(h);

    if (kind == int32_t(WidgetKind::ResolutionRadio)) {
        selectedPicture = loadPicture("data/radio_button_selected.png");
        unselectedPicture = loadPicture("data/radio_button_unselected.png");
    } else if (hasPictures(kind)) {
        selectedPicture = loadPicture("data/checkbox_selected.png");
        unselectedPicture = loadPicture("data/checkbox_unselected.png");
    }

    if (resolutionWidth != 0)
        this->resolutionWidth = resolutionWidth;
    if (resolutionHeight != 0)
        this->resolutionHeight = resolutionHeight;
    if (selected != 0)
        this->selected = true;
}

ConfigWidget::~ConfigWidget() {
    if (selectedPicture != nullptr)
        delete selectedPicture;
    if (unselectedPicture != nullptr)
        delete unselectedPicture;
}

Texture* ConfigWidget::loadPicture(const char* path) const {
    Texture* picture = new Texture(path);
    // draw reads box.w * box.h pixels of 4 bytes as one run, so anything else would be read out
    // of bounds or drawn sheared.
    if (picture->pixels == nullptr || picture->bitsPerPixel != kPictureBitsPerPixel ||
        picture->width != box.w || picture->height != box.h) {
        delete picture;
        return nullptr;
    }
    return picture;
}

void ConfigWidget::convertPictures(ChannelOrder order) {
    const size_t pixelCount = size_t(box.w) * box.h;
    if (selectedPicture != nullptr) {
        currentPixels = selectedPicture->pixelData();
        reorderChannels(currentPixels, pixelCount, kPictureBytesPerPixel, pictureOrder, order);
    }
    if (unselectedPicture != nullptr) {
        currentPixels = unselectedPicture->pixelData();
        reorderChannels(currentPixels, pixelCount, kPictureBytesPerPixel, pictureOrder, order);
    }
    pictureOrder = order;
}

void ConfigWidget::click() {
    if (owner == nullptr)
        return;
    switch (static_cast<WidgetKind>(kind)) {
    case WidgetKind::Accept:
        owner->done = true;
        break;
    case WidgetKind::Cancel:
        owner->cancel();
        break;
    case WidgetKind::ResolutionRadio: {
        if (selected)
            return;
        // The three radio buttons sit at fixed indices; exactly one of them stays selected.
        ConfigWidget* table = configWidgets();
        table[kRadio640Widget].selected = false;
        table[kRadio800Widget].selected = false;
        table[kRadio1024Widget].selected = false;
        selected = true;
        if (owner->settings != nullptr) {
            owner->settings->width = resolutionWidth;
            owner->settings->height = resolutionHeight;
        }
        break;
    }
    case WidgetKind::MusicCheckBox:
        selected = !selected;
        if (owner->settings != nullptr)
            owner->settings->music = selected;
        break;
    case WidgetKind::FullScreenCheckBox:
        selected = !selected;
        if (owner->settings != nullptr)
            owner->settings->fullscreen = selected;
        break;
    default:
        break;
    }
}

void ConfigWidget::draw() {
    // The push buttons are part of the background picture.
    if (kind == int32_t(WidgetKind::Accept) || kind == int32_t(WidgetKind::Cancel))
        return;
    Texture* picture = selected ? selectedPicture : unselectedPicture;
    currentPixels = picture != nullptr ? picture->pixelData() : nullptr;
    if (currentPixels == nullptr || owner == nullptr || owner->screen == nullptr)
        return;
    SDL_Surface* surface = owner->screen;
    if (surface->format->BytesPerPixel != kFrameBytesPerPixel)
        return;

    auto* frame = static_cast<unsigned char*>(surface->pixels);
    // The picture is one run of w x h pixels; its rows are exactly as long as the box is wide.
    const unsigned char* source = currentPixels;
    for (int row = box.y; row < box.y + box.h; ++row) {
        for (int column = box.x; column < box.x + box.w; ++column, source += 4) {
            if (source[kAlphaByte] == 0)
                continue;
            if (row < 0 || row >= surface->h || column < 0 || column >= surface->w)
                continue;
            // Any alpha above 0 replaces the window pixel: the dialog does no blending.
            unsigned char* target =
                frame + size_t(row) * surface->pitch + size_t(column) * kFrameBytesPerPixel;
            target[0] = source[0];
            target[1] = source[1];
            target[2] = source[2];
        }
    }
}

ConfigWidget* configWidgets() {
    // Built at first use rather than before main, so that pictures are read from whatever folder
    // the program has chosen by then. Array elements are constructed in index order and
    // destroyed in reverse order at exit.
    static ConfigWidget table[kConfigWidgetCount] = {
        {int32_t(WidgetKind::Accept), 17, 216, 61, 20, 0, 0, 0},
        {int32_t(WidgetKind::Cancel), 96, 216, 61, 20, 0, 0, 0},
        {int32_t(WidgetKind::ResolutionRadio), 230, 140, 15, 15, 1, 640, 480},
        {int32_t(WidgetKind::ResolutionRadio), 270, 140, 15, 15, 0, 800, 600},
        {int32_t(WidgetKind::ResolutionRadio), 310, 140, 15, 15, 0, 1024, 768},
        {int32_t(WidgetKind::MusicCheckBox), 257, 96, 15, 15, 1, 0, 0},
        {int32_t(WidgetKind::FullScreenCheckBox), 257, 68, 15, 15, 1, 0, 0},
    };
    return table;
}

ConfigWidget* widgetAt(int32_t px, int32_t py) {
    ConfigWidget* table = configWidgets();
    for (int i = 0; i < kConfigWidgetCount; ++i) {
        const SDL_Rect& box = table[i].box;
        // Far edges included: the hit area is one pixel wider and taller than the box.
        if (box.x <= px && px <= box.x + box.w && box.y <= py && py <= box.y + box.h)
            return &table[i];
    }
    return nullptr;
}
