// The seven clickable elements of the configuration window and the table that holds them. Each
// widget draws itself by copying its picture's pixels straight into the dialog's window surface
// and answers a click by changing its own state and the dialog's record.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>

class ConfigDialog;
class Texture;

enum class WidgetKind : int32_t {
    Accept = 1,
    Cancel = 2,
    ResolutionRadio = 3,
    MusicCheckBox = 4,
    FullScreenCheckBox = 5,
};

// Where red, green and blue sit inside one pixel, as byte offsets from the pixel's first byte.
struct ChannelOrder {
    int red;
    int green;
    int blue;
};

inline bool operator==(ChannelOrder a, ChannelOrder b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}
inline bool operator!=(ChannelOrder a, ChannelOrder b) {
    return !(a == b);
}

// The order in which pictures come out of the decoder.
constexpr ChannelOrder kDecodedChannelOrder{0, 1, 2};

// Moves the red, green and blue bytes of `pixelCount` pixels of `bytesPerPixel` bytes each from
// one channel order to another; any fourth byte (alpha) stays where it is.
void reorderChannels(unsigned char* pixels, size_t pixelCount, int bytesPerPixel, ChannelOrder from,
                     ChannelOrder to);

class ConfigWidget {
public:
    // Decodes the kind's two pictures from data/. A picture that does not decode to 4 bytes a
    // pixel at exactly the size of the box is refused (released, left null): the widget then
    // draws nothing while that picture would be shown, and still answers clicks.
    ConfigWidget(int32_t kind, int32_t x, int32_t y, int32_t w, int32_t h, int32_t selected,
                 int32_t resolutionWidth, int32_t resolutionHeight);
    ~ConfigWidget();
    ConfigWidget(const ConfigWidget&) = delete;
    ConfigWidget& operator=(const ConfigWidget&) = delete;

    void setOwner(ConfigDialog* dialog) { owner = dialog; }
    // Brings both pictures into the window's channel order. Pictures already in that order are
    // left alone, so calling it again never swaps a picture's bytes back.
    void convertPictures(ChannelOrder order);
    void click();
    // Copies the current picture into the owner's window surface, skipping fully transparent
    // pixels. The caller holds the surface lock where SDL needs one.
    void draw();

    int32_t kind;
    bool selected = false;
    int32_t resolutionWidth = 0;
    int32_t resolutionHeight = 0;
    SDL_Rect box;
    ConfigDialog* owner = nullptr; // not owned; cleared when that dialog goes
    Texture* selectedPicture = nullptr;
    Texture* unselectedPicture = nullptr;
    unsigned char* currentPixels = nullptr; // inside one of the two pictures; not owned
    ChannelOrder pictureOrder = kDecodedChannelOrder;

private:
    Texture* loadPicture(const char* path) const;
};

// Fixed indices into the table; the dialog and the radio buttons refer to entries by them.
constexpr int kConfigWidgetCount = 7;
constexpr int kAcceptWidget = 0;
constexpr int kCancelWidget = 1;
constexpr int kRadio640Widget = 2;
constexpr int kRadio800Widget = 3;
constexpr int kRadio1024Widget = 4;
constexpr int kMusicWidget = 5;
constexpr int kFullScreenWidget = 6;

// The table of the seven widgets, in index order. It is built, and its pictures decoded from
// data/ under the current folder, on the first call (so that the program may change folder
// before opening the dialog); it lasts until the program exits, where it is destroyed in reverse
// order.
ConfigWidget* configWidgets();

// The first widget, in table order, whose box holds (px, py) with its far edges included, or
// null.
ConfigWidget* widgetAt(int32_t px, int32_t py);
