// The real program, driven like a viewer would drive it: keys typed into its windows with
// xdotool, its windows' pixels read back from the X server, the sound it played recorded by
// SDL's disk audio driver. Each run works on its own copy of data/, watched with inotify, so the
// files the program opens and the moment loading ends are known exactly; an X client listening
// on the root window sees every window the program creates.
//
// These tests take the screen: they run alone (RUN_SERIAL), never beside other tests' windows.
#include "ProgramRun.h"
#include "ScreenMatch.h"
#include "app/Timeline.h"
#include "config/ConfigDialog.h"
#include "scene/Skybox.h"
#include "support/PngFile.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kDialogWidth = kFrameWidth;
constexpr int kDialogHeight = kFrameHeight;
constexpr double kShowLengthS = kShowLengthMs / 1000.0;
// Wine, closing a window with no window manager running, waits two seconds for one to confirm
// (its "wait_for_withdrawn_state ... wait timed out"): a Windows program under Wine ends that
// much later.
const double kWineWindowCloseS = windowsProgram() ? 2.0 : 0.0;
// A sanitized program, once its window has gone, still has LeakSanitizer scan all its memory
// (Mesa's included) before it ends: a few seconds on a busy two-core machine (4.1 s seen), all of
// it after the show has stopped.
#ifdef GLIMMERWICK_SANITIZED_PROGRAM
constexpr double kSanitizerExitS = 4.0;
#else
constexpr double kSanitizerExitS = 0.0;
#endif
// From the moment xdotool has typed Escape (its own start-up not counted) to the program's end.
const double kPromptExitS = 1.0 + kWineWindowCloseS + kSanitizerExitS;

// One buffer of the disk driver's device.
constexpr double kBufferS = 4096.0 / kSampleRate;
// The disk driver sleeps one buffer's playing time between buffers, on top of the time it takes
// to fill and write each, so it records slower than real time; on a loaded two-core machine it
// recorded 25.6 s of soundtrack during the 29 s show. What it recorded must still span most of
// the time the music played.
constexpr double kDevicePaceFloor = 0.75;

// ---------------------------------------------------------------------------------------------
// What the timeline puts on screen, checked on screenshots of a 640 x 480 window

struct References {
    Image logo, title, presents, backdrop, credits, sky, sand;

    References() {
        const std::string data = kDataDir;
        logo = readPng(data + "/tallow.png");
        title = readPng(data + "/glimmerwick.png");
        presents = readPng(data + "/presents.png");
        backdrop = readPng(data + "/backback.png");
        credits = readPng(data + "/credit.png");
        sky = readPng(data + "/skybox1.png");
        sand = readPng(data + "/sand.png");
    }
    bool complete() const {
        for (const Image* image : {&logo, &title, &presents, &backdrop, &credits, &sky, &sand})
            if (image->width == 0)
                return false;
        return true;
    }
};

// The cards as the show places them, at the script's depths: the title sprite 2 further; the
// sky's front face half the cube's side ahead.
constexpr Placement kLogoPlacement{6, 1.5, -kCardDepth};
constexpr Placement kPresentsPlacement{6, 1.5, -kCardDepth};
constexpr Placement kTitlePlacement{12, 3, -kCardDepth + 2};
constexpr Placement kCreditsPlacement{8, 6, -kCardDepth};
constexpr Placement kBackdropPlacement{100, 75, -kBackdropDepth};
const Placement kSkyPlacement{2 * skyboxCorners[1][0], 2 * skyboxCorners[1][0],
                              -skyboxCorners[1][2]};

// Terrain under the sky: the sky's front face fills the upper part of the view; the dune
// terrain, in its sand colours, covers the lower part where the face would show otherwise.
void expectTerrainAndSky(const Shot& shot, const References& refs) {
    const Match sky =
        noted("sky in the upper part",
              matchOpaque(shot.image, refs.sky, kSkyPlacement, topBandOf(shot.image, 0.3)));
    EXPECT_GT(sky.fraction(), 0.9) << "sky in the upper part: " << describe(sky);

    const Region ground = bottomBandOf(shot.image, 0.25);
    const Match skyBelow =
        noted("sky in the lower part", matchOpaque(shot.image, refs.sky, kSkyPlacement, ground));
    EXPECT_LT(skyBelow.fraction(), 0.2)
        << "the terrain should hide the sky: " << describe(skyBelow);
    double seen[3], sand[3];
    meanColour(shot.image, ground, seen);
    meanColour(refs.sand, wholeOf(refs.sand), sand);
    std::cout << "  lower part's mean colour " << seen[0] << " " << seen[1] << " " << seen[2]
              << ", sand's " << sand[0] << " " << sand[1] << " " << sand[2] << std::endl;
    // The dunes are shaded by the sand picture itself, and the part in view is brighter than
    // the whole: compare the colour's balance and, loosely, its brightness.
    const double seenSum = seen[0] + seen[1] + seen[2];
    const double sandSum = sand[0] + sand[1] + sand[2];
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(seen[c] / seenSum, sand[c] / sandSum, 0.05) << "share of channel " << c;
    EXPECT_GT(seenSum / sandSum, 0.6);
    EXPECT_LT(seenSum / sandSum, 1.6);

    // No card yet: the first one comes at 5 s.
    const struct {
        const Image& card;
        Placement placement;
        const char* name;
    } cards[] = {{refs.logo, kLogoPlacement, "logo card"},
                 {refs.presents, kPresentsPlacement, "presents card"},
                 {refs.title, kTitlePlacement, "title card"}};
    for (const auto& c : cards) {
        const Match card =
            noted(c.name, matchOpaque(shot.image, c.card, c.placement, wholeOf(shot.image)));
        EXPECT_LT(card.fraction(), 0.3) << c.name << " before its time: " << describe(card);
    }
}

void expectCard(const Shot& shot, const Image& card, const Placement& placement,
                const References& refs, const char* name) {
    const Match match = noted(name, matchOpaque(shot.image, card, placement, wholeOf(shot.image)));
    EXPECT_GT(match.compared, 2000) << name;
    EXPECT_GT(match.fraction(), 0.9) << name << ": " << describe(match);
    // Around the card, the landscape goes on.
    const Match sky = noted("sky above the card", matchOpaque(shot.image, refs.sky, kSkyPlacement,
                                                              topBandOf(shot.image, 0.2)));
    EXPECT_GT(sky.fraction(), 0.9) << "sky above the " << name << ": " << describe(sky);
}

// The statue before the backdrop: the backdrop fills the window, but for the statue, whole and
// small at the bottom middle, where it hides a good part of it.
void expectStatueBeforeBackdrop(const Shot& shot, const References& refs) {
    const Match top = noted(
        "backdrop in the upper part",
        matchOpaque(shot.image, refs.backdrop, kBackdropPlacement, topBandOf(shot.image, 0.3)));
    EXPECT_GT(top.fraction(), 0.9) << "backdrop above the statue: " << describe(top);
    const Match whole =
        noted("backdrop over the window",
              matchOpaque(shot.image, refs.backdrop, kBackdropPlacement, wholeOf(shot.image)));
    EXPECT_GT(whole.fraction(), 0.6) << "backdrop over the window: " << describe(whole);
    const int width = shot.image.width, height = shot.image.height;
    const Region statueArea = {width * 3 / 8, height * 7 / 10, width * 5 / 8, height};
    const Match lower =
        noted("backdrop at the bottom middle",
              matchOpaque(shot.image, refs.backdrop, kBackdropPlacement, statueArea));
    EXPECT_LT(lower.fraction(), 0.9) << "no statue before the backdrop: " << describe(lower);
}

// The credits over the statue: their lettering shows as drawn; where they are transparent, the
// window is black, for the backdrop lies behind them and the depth test hides it.
void expectCredits(const Shot& shot, const References& refs) {
    const Match lettering =
        noted("credits lettering",
              matchOpaque(shot.image, refs.credits, kCreditsPlacement, wholeOf(shot.image)));
    EXPECT_GT(lettering.compared, 2000);
    EXPECT_GT(lettering.fraction(), 0.9) << "credits lettering: " << describe(lettering);
    const Match black = noted("black around the credits",
                              matchTransparentIsBlack(shot.image, refs.credits, kCreditsPlacement,
                                                      topBandOf(shot.image, 0.4)));
    EXPECT_GT(black.compared, 10000);
    EXPECT_GT(black.fraction(), 0.98) << "black around the credits: " << describe(black);
}

void expectBlack(const Shot& shot) {
    long lit = 0;
    for (uint8_t byte : shot.image.bytes)
        lit += byte != 0;
    EXPECT_EQ(lit, 0) << "bytes that are not black";
}

// The dialog's window once it shows the dialog. While SDL sets the mode up it replaces the first
// window it made, and keys sent to that one would be lost: so wait for the window that shows the
// dialog's background picture, as a viewer would.
unsigned long waitForDialog(ProgramRun& run, double seconds) {
    const Image background = readPng(std::string(kDataDir) + "/config.png");
    EXPECT_EQ(background.width, kDialogWidth) << "config.png cannot be read";
    return run.waitForWindow(seconds, 0, [&](unsigned long window) {
        Image shot;
        run.capture(window, &shot);
        if (shot.width != background.width || shot.height != background.height)
            return false;
        long close = 0;
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x) {
                bool same = true;
                for (int c = 0; c < 3; ++c)
                    same = same && std::abs(shot.at(x, y)[c] - background.at(x, y)[c]) <= 8;
                close += same;
            }
        return close >= 0.9 * shot.width * shot.height;
    });
}

// With GLIMMERWICK_E2E_SHOTS naming a folder, the show's screenshots are kept there to be looked
// at (the Windows build's beside the Linux one's).
void keepShot(const Shot& shot, const std::string& what) {
    const char* folder = std::getenv("GLIMMERWICK_E2E_SHOTS");
    if (folder == nullptr || *folder == '\0' || shot.image.channels != 3)
        return;
    std::string name = what;
    std::replace(name.begin(), name.end(), ' ', '-');
    fs::create_directories(folder);
    writeRgbPng(std::string(folder) + "/" + name + ".png", static_cast<uint32_t>(shot.image.width),
                static_cast<uint32_t>(shot.image.height), shot.image.bytes);
}

struct Moment {
    double at;          // seconds of show time
    double from, until; // the scene's span: the shot must fall within it
    const char* what;
    std::function<void(const Shot&)> check;
};

class ShowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under an X server (scripts/test.sh)";
        ASSERT_TRUE(fs::exists(kProgram)) << kProgram;
    }

    // Starts the program, accepts the dialog with the given keys and waits for the end of
    // loading; returns the show window (0 on failure).
    unsigned long startShow(ProgramRun& run, const std::vector<std::string>& dialogKeys, int width,
                            int height, Clock::time_point* showStart) {
        const unsigned long dialog = waitForDialog(run, 10);
        EXPECT_NE(dialog, 0u) << "no 384 x 288 window showing the dialog";
        if (dialog == 0)
            return 0;
        run.pressKeys(dialog, dialogKeys);
        const bool loaded = run.waitForLoadingEnd(30, showStart);
        EXPECT_TRUE(loaded) << "loading did not end (the credits picture was never read); read: "
                            << testing::PrintToString(run.files().openedNames())
                            << (run.running() ? std::string()
                                              : "; the program ended with status " +
                                                    std::to_string(run.exitStatus()) +
                                                    ", standard error: " + run.standardError());
        if (!loaded)
            return 0;
        const unsigned long window = run.findWindow(width, height, 5);
        EXPECT_NE(window, 0u) << "no " << width << " x " << height << " show window";
        return window;
    }
};

// The whole show, accepted at 640 x 480 in a window: what each scene shows, the end after 29
// seconds with status 0, nothing on standard error but the designed space, and the soundtrack
// played from its first sample.
TEST_F(ShowTest, WholeShowAt640x480Windowed) {
    const References refs;
    ASSERT_TRUE(refs.complete()) << "a reference picture in data/ cannot be read";
    ProgramRun run;
    Clock::time_point showStart;
    const unsigned long window = startShow(run, {"f", "Return"}, 640, 480, &showStart);
    ASSERT_NE(window, 0u);

    const std::vector<Moment> moments = {
        {3, 0, 5, "terrain and sky", [&](const Shot& s) { expectTerrainAndSky(s, refs); }},
        {6, 5, 7, "the logo card",
         [&](const Shot& s) { expectCard(s, refs.logo, kLogoPlacement, refs, "logo"); }},
        {10, 9, 11, "the title",
         [&](const Shot& s) { expectCard(s, refs.title, kTitlePlacement, refs, "title"); }},
        {17, 15.5, 20, "the statue before the backdrop",
         [&](const Shot& s) { expectStatueBeforeBackdrop(s, refs); }},
        {22, 20, 25, "the credits", [&](const Shot& s) { expectCredits(s, refs); }},
        {27, 25, 29, "black", [&](const Shot& s) { expectBlack(s); }},
    };
    // A shot shows the last frame presented before it, which may be a frame old.
    constexpr double kFrameAgeS = 0.5;
    for (const Moment& moment : moments) {
        run.pollUntil(moment.at - secondsSince(showStart), [] { return false; });
        ASSERT_TRUE(run.running()) << "the program ended before " << moment.at << " s";
        const Shot shot = takeShot(run, window, showStart);
        SCOPED_TRACE(testing::Message() << moment.what << ", shot between " << shot.from << " and "
                                        << shot.to << " s");
        ASSERT_EQ(shot.image.width, 640);
        ASSERT_EQ(shot.image.height, 480);
        ASSERT_GE(shot.from - kFrameAgeS, moment.from) << "the shot came too early";
        ASSERT_LE(shot.to, moment.until) << "the shot came too late (machine overloaded?)";
        std::cout << moment.what << ", shot between " << shot.from << " and " << shot.to << " s"
                  << std::endl;
        keepShot(shot, moment.what);
        moment.check(shot);
    }

    ASSERT_TRUE(run.waitForExit(10)) << "the program did not end after the show";
    const double end = std::chrono::duration<double>(run.exitTime() - showStart).count();
    std::cout << "ended " << end << " s after loading" << std::endl;
    EXPECT_GE(end, kShowLengthS - 0.1);
    EXPECT_LE(end, kShowLengthS + 2.5 + kWineWindowCloseS) << "the program ended late";
    EXPECT_EQ(run.exitStatus(), 0);

    EXPECT_EQ(showStandardError(run.standardError(), run.audioPath()), " ");
    EXPECT_EQ(run.standardOutput(), "");

    const double played = checkRecordedSoundtrack(run);
    EXPECT_GT(played, kDevicePaceFloor * kShowLengthS) << "seconds of soundtrack recorded";
    // The show ends at its first frame from 29 s on, which on a loaded machine may come a
    // little later: the music plays no longer than the program ran after loading (it started
    // no earlier than the show, and it stopped with it).
    EXPECT_LT(played, end + kBufferS) << "seconds of soundtrack recorded";
}

// Escape in the middle of the show ends the program at once with status 0, and the music with
// it; up to then, the show ran its course (the second card is on screen).
TEST_F(ShowTest, EscapeMidShowEndsAtOnce) {
    const References refs;
    ASSERT_TRUE(refs.complete());
    ProgramRun run;
    Clock::time_point showStart;
    const unsigned long window = startShow(run, {"f", "Return"}, 640, 480, &showStart);
    ASSERT_NE(window, 0u);

    run.pollUntil(8 - secondsSince(showStart), [] { return false; });
    const Shot shot = takeShot(run, window, showStart);
    ASSERT_TRUE(shot.from >= 7.5 && shot.to <= 9) << "shot at " << shot.from << " s";
    const Match presents =
        noted("second card",
              matchOpaque(shot.image, refs.presents, kPresentsPlacement, wholeOf(shot.image)));
    EXPECT_GT(presents.fraction(), 0.9) << "the second card: " << describe(presents);

    ASSERT_TRUE(run.running());
    const double pressedAt = secondsSince(showStart);
    run.pressKeys(window, {"Escape"});
    const Clock::time_point pressed = Clock::now();
    ASSERT_TRUE(run.waitForExit(5)) << "Escape did not end the program";
    const double took = std::chrono::duration<double>(run.exitTime() - pressed).count();
    std::cout << "Escape at " << pressedAt << " s, ended " << took << " s after it was typed"
              << std::endl;
    EXPECT_LT(took, kPromptExitS) << "seconds from Escape to the end of the program";
    EXPECT_EQ(run.exitStatus(), 0);
    EXPECT_EQ(showStandardError(run.standardError(), run.audioPath()), " ");

    const double played = checkRecordedSoundtrack(run);
    EXPECT_GT(played, kDevicePaceFloor * pressedAt) << "seconds of soundtrack recorded";
    // It stopped with the program, which ended promptly after Escape (above).
    const double endedAt = std::chrono::duration<double>(run.exitTime() - showStart).count();
    EXPECT_LT(played, endedAt + kBufferS) << "the music went on after the program ended";
}

// Escape in the dialog: status 0 at once, no show window, and nothing read from data/ but the
// dialog's own pictures.
TEST_F(ShowTest, DialogEscapeOpensNoShowAndReadsOnlyTheDialogPictures) {
    ProgramRun run;
    ASSERT_TRUE(run.files().ok());
    ASSERT_TRUE(run.xDisplay().ok());
    const unsigned long dialog = waitForDialog(run, 10);
    ASSERT_NE(dialog, 0u) << "no 384 x 288 window showing the dialog";

    run.pressKeys(dialog, {"Escape"});
    const Clock::time_point pressed = Clock::now();
    ASSERT_TRUE(run.waitForExit(5)) << "Escape did not end the program";
    EXPECT_LT(std::chrono::duration<double>(run.exitTime() - pressed).count(), kPromptExitS);
    EXPECT_EQ(run.exitStatus(), 0);
    EXPECT_EQ(run.standardError(), "");
    EXPECT_EQ(run.standardOutput(), "");

    const std::set<std::string> dialogPictures = {
        "config.png", "checkbox_selected.png", "checkbox_unselected.png",
        "radio_button_selected.png", "radio_button_unselected.png"};
    EXPECT_EQ(run.files().openedNames(), dialogPictures);

    // SDL may make short-lived helper windows of its own (a 32 x 32 one to probe OpenGL); none is
    // mapped, and nothing larger than the dialog is ever created.
    ASSERT_FALSE(run.xDisplay().created().empty());
    for (const XDisplay::Created& window : run.xDisplay().created()) {
        EXPECT_TRUE(window.width <= kDialogWidth && window.height <= kDialogHeight)
            << "a " << window.width << " x " << window.height << " window was created";
        if (window.mapped) {
            EXPECT_TRUE(window.shownWidth == kDialogWidth && window.shownHeight == kDialogHeight)
                << "a " << window.shownWidth << " x " << window.shownHeight << " window was shown";
        }
    }
}

// Tab then Enter in the dialog: the show opens at 800 x 600 (full screen is still on; the
// virtual display keeps its own size, so the window gets the chosen one), drawn to that size.
TEST_F(ShowTest, DialogTabThenEnterShowsAt800x600) {
    const References refs;
    ASSERT_TRUE(refs.complete());
    ProgramRun run;
    Clock::time_point showStart;
    const unsigned long window = startShow(run, {"Tab", "Return"}, 800, 600, &showStart);
    ASSERT_NE(window, 0u);

    run.pollUntil(2 - secondsSince(showStart), [] { return false; });
    const Shot shot = takeShot(run, window, showStart);
    ASSERT_EQ(shot.image.width, 800);
    ASSERT_EQ(shot.image.height, 600);
    ASSERT_LE(shot.to, 5) << "shot at " << shot.to << " s";
    expectTerrainAndSky(shot, refs);

    run.pressKeys(window, {"Escape"});
    ASSERT_TRUE(run.waitForExit(5)) << "Escape did not end the program";
    EXPECT_EQ(run.exitStatus(), 0);
    EXPECT_EQ(showStandardError(run.standardError(), run.audioPath()), " ");
}

// Where no window can be shown, the program ends at once with status 1, says why in one line,
// and reads none of the show's files.
struct StartupFailure {
    const char* name;
    Changes changes;
    const char* line; // the whole of standard error
};

void PrintTo(const StartupFailure& c, std::ostream* out) {
    *out << c.name;
}

const StartupFailure kStartupFailures[] = {
    {"DisplayUnset",
     {{"DISPLAY", std::nullopt}},
     "Glimmerwick: no display to show the show on (DISPLAY is not set)\n"},
    {"DisplayEmpty",
     {{"DISPLAY", ""}},
     "Glimmerwick: no display to show the show on (DISPLAY is not set)\n"},
    // SDL would run on without a screen: nothing would ever be seen (its offscreen driver goes
    // the same way).
    {"DummyVideoDriver",
     {{"SDL_VIDEODRIVER", "dummy"}},
     "Glimmerwick: no display to show the show on (SDL chose its dummy driver)\n"},
    // The dialog's own window fails.
    {"X11DriverWithoutDisplay",
     {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", std::nullopt}},
     "major fuckup\n"},
};

class StartupFailureTest : public ::testing::TestWithParam<StartupFailure> {};

TEST_P(StartupFailureTest, OneLineAndStatusOne) {
    ProgramRun run(GetParam().changes);
    ASSERT_TRUE(run.waitForExit(10)) << "still running 10 s after start";
    EXPECT_EQ(run.exitStatus(), 1);
    EXPECT_EQ(run.standardError(), GetParam().line);
    EXPECT_EQ(run.standardOutput(), "");
    EXPECT_EQ(run.files().openedNames().count("loading.png"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Failures, StartupFailureTest, ::testing::ValuesIn(kStartupFailures),
                         [](const ::testing::TestParamInfo<StartupFailure>& info) {
                             return std::string(info.param.name);
                         });

// An X server of its own without OpenGL (GLX): the dialog works, the show's window cannot open.
TEST(StartupFailure, ServerWithoutOpenGlEndsAfterTheDialogWithStatusOne) {
    ProcessOptions serverOptions;
    serverOptions.stopSignal = SIGTERM; // the server then removes its lock file
    Process server(
        {"Xvfb", "-displayfd", "1", "-extension", "GLX", "-screen", "0", "1024x768x24", "-noreset"},
        serverOptions);
    ASSERT_TRUE(server.started()) << server.error();
    // The server writes its display number once it accepts connections.
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (server.standardOutput().find('\n') == std::string::npos && server.running() &&
           Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::string number = server.standardOutput();
    ASSERT_NE(number.find('\n'), std::string::npos)
        << "Xvfb did not start: " << server.standardError();
    number.resize(number.find('\n'));

    ProgramRun run({}, ":" + number);
    ASSERT_TRUE(run.xDisplay().ok());
    const unsigned long dialog = waitForDialog(run, 30);
    ASSERT_NE(dialog, 0u) << "no dialog window; standard error:\n" << run.standardError();
    run.pressKeys(dialog, {"Return"});
    ASSERT_TRUE(run.waitForExit(60)) << "still running";
    EXPECT_EQ(run.exitStatus(), 1);
    EXPECT_EQ(showStandardError(run.standardError(), run.audioPath()),
              " Glimmerwick: could not open a 640x480 window: GLX is not supported\n");
    EXPECT_EQ(run.files().openedNames().count("loading.png"), 0u);
}

// Shows without sound: a device that cannot be opened, or music turned off in the dialog. The show
// runs, Escape ends it with status 0, and nothing is recorded.
struct SilentShow {
    const char* name;
    std::vector<std::string> dialogKeys;
    Changes changes;
    const char* line; // standard error but the show's own space; "" for none
};

void PrintTo(const SilentShow& c, std::ostream* out) {
    *out << c.name;
}

const SilentShow kSilentShows[] = {
    {"NoAudioDevice",
     {"f", "Return"},
     {{"SDL_AUDIODRIVER", "no-such-audio-driver"}},
     "VorbisMusic:41\tCouldn't open audio: "},
    // The disk driver would record whatever an opened device played; with music off the device
    // is never opened.
    {"MusicOff", {"f", "m", "Return"}, {}, ""},
};

class SilentShowTest : public ShowTest, public ::testing::WithParamInterface<SilentShow> {};

TEST_P(SilentShowTest, RunsAndEndsWithStatusZero) {
    const SilentShow& c = GetParam();
    ProgramRun run(c.changes);
    Clock::time_point showStart;
    const unsigned long window = startShow(run, c.dialogKeys, 640, 480, &showStart);
    ASSERT_NE(window, 0u);
    run.pressKeys(window, {"Escape"});
    ASSERT_TRUE(run.waitForExit(10)) << "Escape did not end the program";
    EXPECT_EQ(run.exitStatus(), 0);

    // One space, written without a line end, leads the rest.
    std::string text = run.standardError();
    ASSERT_EQ(text.substr(0, 1), " ") << text;
    text.erase(0, 1);
    if (*c.line == '\0') {
        EXPECT_EQ(text, "");
    } else {
        EXPECT_EQ(text.compare(0, std::strlen(c.line), c.line), 0) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        EXPECT_EQ(text.back(), '\n') << text;
    }
    EXPECT_FALSE(fs::exists(run.audioPath())) << "a sound device was opened";
}

INSTANTIATE_TEST_SUITE_P(Cases, SilentShowTest, ::testing::ValuesIn(kSilentShows),
                         [](const ::testing::TestParamInfo<SilentShow>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
