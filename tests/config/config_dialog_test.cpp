// The dialog's loop driven by real events in SDL's own queue, on a real window under Xvfb.
#include "app/Settings.h"
#include "config/DialogFixture.h"
#include "support/StderrCapture.h"

#include <cstdlib>

namespace {

// One row of the table below, run as its own test case. The events go into SDL's queue before run
// starts, and pushEvents then appends the key that ends the dialog the opposite way. A row whose
// events never end the loop therefore finishes with the wrong outcome and fails rather than
// waiting for input.
struct DialogCase {
    const char* name;
    std::vector<SDL_Event> events; // the last one handled must end the dialog
    // True when the loop must end by accepting, so run returns a record; false when it must return
    // null.
    bool accepted;
    // What the widgets show when the loop ends; with `accepted`, also what the record holds.
    int width;
    // Expected state of the music check box; the dialog starts with it and full screen selected.
    bool music;
    bool fullscreen;
};

SDL_Event key(SDLKey k) {
    return keyEvent(k);
}
// A key release with state SDL_RELEASED. ReleasesIgnored expects such events to change nothing.
SDL_Event release(SDLKey k) {
    return keyEvent(k, SDL_KEYUP);
}
// A left-button press only. Hit areas reach the far edge, so the music box at x 257 with width 15
// answers x 272 but not 273, as the ClickOneRight/ClickTwoRight rows check.
SDL_Event click(int x, int y) {
    return buttonEvent(x, y);
}

// Built during static initialisation; keyEvent only fills a zeroed struct, so SDL need not be
// running yet.
const SDL_Event kEnter = keyEvent(SDLK_RETURN);
const SDL_Event kEscape = keyEvent(SDLK_ESCAPE);
const SDL_Event kTab = keyEvent(SDLK_TAB);

// Boxes: accept 17,216 61x20; cancel 96,216 61x20; radios 230/270/310,140 15x15; music 257,96
// and full screen 257,68, both 15x15. Hit areas include the far edges.
const DialogCase kCases[] = {
    {"EnterAtOnce", {kEnter}, true, 640, true, true},
    {"EscapeAfterChanges", {kTab, key(SDLK_m), key(SDLK_f), kEscape}, false, 800, false, false},
    {"TabOnceThenEnter", {kTab, kEnter}, true, 800, true, true},
    {"TabTwice", {kTab, kTab, kEnter}, true, 1024, true, true},
    {"TabThreeTimesComesBack", {kTab, kTab, kTab, kEnter}, true, 640, true, true},
    {"MTwiceRestoresMusic", {key(SDLK_m), key(SDLK_m), kEnter}, true, 640, true, true},
    {"MOnce", {key(SDLK_m), kEnter}, true, 640, false, true},
    {"FOnce", {key(SDLK_f), kEnter}, true, 640, true, false},
    {"EventsAfterEnterAreNotHandled",
     {key(SDLK_m), kEnter, key(SDLK_m), kEscape},
     true,
     640,
     false,
     true},
    {"OtherKeysIgnored",
     {key(SDLK_a), key(SDLK_KP_ENTER), key(SDLK_SPACE), kEnter},
     true,
     640,
     true,
     true},

    {"ClickAccept", {click(17, 216)}, true, 640, true, true},
    {"ClickAcceptFarCorner", {key(SDLK_m), click(78, 236)}, true, 640, false, true},
    {"ClickCancel", {click(96, 216)}, false, 640, true, true},
    {"ClickCancelFarCornerAfterChanges", {key(SDLK_f), click(157, 236)}, false, 640, true, false},
    {"ClickRadio800", {click(270, 140), kEnter}, true, 800, true, true},
    {"ClickRadio1024FarCorner", {click(325, 155), kEnter}, true, 1024, true, true},
    {"ClickRadioBackTo640", {click(310, 140), click(237, 147), kEnter}, true, 640, true, true},
    {"ClickSelectedRadioAtStart", {click(230, 140), kEnter}, true, 640, true, true},
    {"ClickSelectedRadioAgain", {click(270, 140), click(284, 154), kEnter}, true, 800, true, true},
    {"ClickMusic", {click(257, 96), kEnter}, true, 640, false, true},
    {"ClickMusicTwice", {click(257, 96), click(264, 103), kEnter}, true, 640, true, true},
    {"ClickFullScreen", {click(257, 68), kEnter}, true, 640, true, false},
    {"ClickOneRightOfMusicBox", {click(272, 100), kEnter}, true, 640, false, true},
    {"ClickOneBelowMusicBox", {click(260, 111), kEnter}, true, 640, false, true},
    {"ClickOneRightOfFullScreenBox", {click(272, 70), kEnter}, true, 640, true, false},
    {"ClickOneBelowFullScreenBox", {click(260, 83), kEnter}, true, 640, true, false},
    {"ClickTwoRightOfMusicBox", {click(273, 100), kEnter}, true, 640, true, true},
    {"ClickTwoBelowMusicBox", {click(260, 112), kEnter}, true, 640, true, true},
    {"ClickTwoRightOfFullScreenBox", {click(273, 70), kEnter}, true, 640, true, true},
    {"ClickTwoBelowFullScreenBox", {click(260, 84), kEnter}, true, 640, true, true},
    {"ClickOutsideEveryWidget",
     {click(0, 0), click(383, 287), click(79, 236), kEnter},
     true,
     640,
     true,
     true},

    {"RightAndMiddleClicksIgnored",
     {buttonEvent(257, 96, SDL_BUTTON_RIGHT), buttonEvent(257, 68, SDL_BUTTON_MIDDLE),
      buttonEvent(270, 140, SDL_BUTTON_RIGHT), buttonEvent(96, 216, SDL_BUTTON_MIDDLE),
      buttonEvent(17, 216, SDL_BUTTON_RIGHT), kEnter},
     true,
     640,
     true,
     true},
    {"ReleasesIgnored",
     {release(SDLK_ESCAPE), release(SDLK_m), release(SDLK_f), release(SDLK_TAB),
      release(SDLK_RETURN), buttonEvent(96, 216, SDL_BUTTON_LEFT, SDL_MOUSEBUTTONUP),
      buttonEvent(257, 96, SDL_BUTTON_LEFT, SDL_MOUSEBUTTONUP), kEnter},
     true,
     640,
     true,
     true},
    {"MotionIgnored",
     {motionEvent(20, 220), motionEvent(100, 220), motionEvent(257, 96), kEnter},
     true,
     640,
     true,
     true},
    {"QuitRequestIgnored", {quitEvent(), kEnter}, true, 640, true, true},
};

// Index of the one radio widget that must end selected; every width other than 800 or 1024 maps to
// the 640 widget.
int radioFor(int width) {
    return width == 800 ? kRadio800Widget : width == 1024 ? kRadio1024Widget : kRadio640Widget;
}
// Height the record must carry for a width: 800 gives 600, 1024 gives 768, anything else 480.
int heightFor(int width) {
    return width == 800 ? 600 : width == 1024 ? 768 : 480;
}

// gtest prints a parameter through this overload in failure messages, so the case name appears
// instead of the raw bytes of its events.
void PrintTo(const DialogCase& c, std::ostream* out) {
    *out << c.name;
}

class DialogEvents : public DialogFixture, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(DialogEvents, EndsWithTheExpectedRecordAndWidgets) {
    const DialogCase& c = GetParam();
    openDialog();
    // A failed ASSERT inside pushEvents only returns from that helper; this stops the test before
    // run starts with no ending key queued.
    ASSERT_NO_FATAL_FAILURE(pushEvents(c.events, c.accepted));

    Settings* result = dialog->run();

    // done is set whichever way the loop ended.
    EXPECT_TRUE(dialog->done);
    // run hands back the dialog's own pointer: the record on accept, null on cancel.
    EXPECT_EQ(result, dialog->settings);
    if (c.accepted) {
        // ASSERT rather than EXPECT, so the fields below are never read through null.
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->width, c.width);
        EXPECT_EQ(result->height, heightFor(c.width));
        // The depth is 32 in every case; no event changes it.
        EXPECT_EQ(result->depth, 32);
        EXPECT_EQ(result->music, c.music);
        EXPECT_EQ(result->fullscreen, c.fullscreen);
    } else {
        EXPECT_EQ(result, nullptr);
    }
    // The widget table is shared by the whole process and keeps its states after run, so it can be
    // read here.
    const ConfigWidget* widgets = configWidgets();
    // The radio indices run contiguously from kRadio640Widget to kRadio1024Widget, and exactly one
    // of them must be selected.
    for (int i = kRadio640Widget; i <= kRadio1024Widget; ++i)
        EXPECT_EQ(widgets[i].selected, i == radioFor(c.width)) << "radio widget " << i;
    EXPECT_EQ(widgets[kMusicWidget].selected, c.music);
    EXPECT_EQ(widgets[kFullScreenWidget].selected, c.fullscreen);
    // The accept and cancel buttons must never be left selected, whichever of them ended the loop.
    EXPECT_FALSE(widgets[kAcceptWidget].selected);
    EXPECT_FALSE(widgets[kCancelWidget].selected);
    delete result; // the record is ours once run has returned it
}

// Each row becomes a test named after it, so ctest can run each in a process of its own, as the
// fixture requires.
INSTANTIATE_TEST_SUITE_P(Cases, DialogEvents, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DialogCase>& info) {
                             return std::string(info.param.name);
                         });

class DialogWindow : public DialogFixture {};

TEST_F(DialogWindow, WindowThatCannotBeOpenedEndsWithoutARecord) {
    std::string written;
    Settings* result = nullptr;
    {
        // Points SDL at a video driver that does not exist, so the window cannot be opened.
        const ScopedVariable driver("SDL_VIDEODRIVER", "no-such-driver");
        // Collects what the dialog writes to stderr until finish is called.
        StderrCapture capture;
        dialog = new ConfigDialog();
        result = dialog->run();
        // finish is called inside the block, before the capture and the variable go out of scope.
        written = capture.finish();
    }

    // With no window, run returns at once without a record and still marks the dialog done.
    EXPECT_EQ(dialog->screen, nullptr);
    EXPECT_EQ(result, nullptr);
    EXPECT_TRUE(dialog->done);
    // The exact text, trailing newline included.
    EXPECT_EQ(written, "major fuckup\n");
}

TEST_F(DialogWindow, OpensWindowOfTheFrameSizeWithItsCaption) {
    openDialog();
    EXPECT_EQ(dialog->screen->w, kFrameWidth);
    EXPECT_EQ(dialog->screen->h, kFrameHeight);
    // 24 bits per pixel means 3 bytes per pixel, the stride surfaceColourAt assumes.
    EXPECT_EQ(dialog->screen->format->BitsPerPixel, 24);
    char* title = nullptr;
    // SDL_WM_GetCaption reports the window title; null for the icon argument skips the icon name.
    SDL_WM_GetCaption(&title, nullptr);
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(title, "Tallow - Glimmerwick");
    // Construction opens the window and fills settings, but done stays false until run.
    EXPECT_FALSE(dialog->done);
    ASSERT_NE(dialog->settings, nullptr);
    // Constructing a dialog makes it the owner of every widget in the table.
    for (int i = 0; i < kConfigWidgetCount; ++i)
        EXPECT_EQ(configWidgets()[i].owner, dialog) << "widget " << i;
}

// The widget table outlives the dialog. Once the dialog is gone no widget points at it, and a
// click or a repaint then touches nothing: a widget still holding the freed dialog would write
// into it here, which the sanitizer build reports as a use after free.
TEST_F(DialogWindow, ClosedDialogLeavesNoWidgetPointingAtIt) {
    openDialog();
    delete dialog;
    dialog = nullptr;
    // The table is still valid after the dialog is deleted, so the pointer is taken only now.
    ConfigWidget* widgets = configWidgets();
    for (int i = 0; i < kConfigWidgetCount; ++i) {
        EXPECT_EQ(widgets[i].owner, nullptr) << "widget " << i;
        // Saved so the click below can be shown to have changed nothing.
        const bool selected = widgets[i].selected;
        // With a null owner, click must leave the state alone and draw must paint nothing.
        widgets[i].click();
        widgets[i].draw();
        EXPECT_EQ(widgets[i].selected, selected) << "widget " << i << " answered a click";
    }

    // A later dialog takes the widgets over as before.
    openDialog();
    // The second dialog becomes the owner of all the widgets again.
    for (int i = 0; i < kConfigWidgetCount; ++i)
        EXPECT_EQ(widgets[i].owner, dialog) << "widget " << i;
}

} // namespace
