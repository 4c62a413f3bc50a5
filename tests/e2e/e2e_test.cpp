// The real program, driven like a viewer would drive it: keys typed into its windows with
// xdotool, its windows' pixels read back from the X server, the sound it played recorded by
// SDL's disk audio driver. Each run works on its own copy of data/, watched with inotify, so the
// files the program opens and the moment loading ends are known exactly; an X client listening
// on the root window sees every window the program creates.
//
// These tests take the screen: they run alone (RUN_SERIAL), never beside other tests' windows.
#include "support/Process.h"
#include "support/TestWindow.h"
#include "support/XDisplay.h"

#include <gtest/gtest.h>
#include <png.h>

#include <sys/inotify.h>
#include <unistd.h>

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
using Clock = std::chrono::steady_clock;

constexpr const char* kProgram = GLIMMERWICK_PROGRAM;
constexpr const char* kDataDir = GLIMMERWICK_DATA_DIR;

constexpr int kDialogWidth = 384;
constexpr int kDialogHeight = 288;
constexpr double kShowLengthS = 29.0;
constexpr double kFieldOfViewDeg = 54.0;
// From the moment xdotool has typed Escape (its own start-up not counted) to the program's end.
constexpr double kPromptExitS = 1.0;

// The soundtrack as the device gets it: 16-bit stereo at 44.1 kHz passes SDL untouched.
constexpr long kSampleRate = 44100;
constexpr int kChannels = 2;
constexpr double kBufferS = 4096.0 / kSampleRate;
// The disk driver sleeps one buffer's playing time between buffers, on top of the time it takes
// to fill and write each, so it records slower than real time; on a loaded two-core machine it
// recorded 25.6 s of soundtrack during the 29 s show. What it recorded must still span most of
// the time the music played.
constexpr double kDevicePaceFloor = 0.75;

// SDL's disk audio driver announces itself with these two lines on standard error. They are the
// audio layer's, not the show's, so the checks of standard error take them out first.
constexpr const char* kDiskDriverLine = "CRITICAL: You are using the SDL disk i/o audio driver!\n";
std::string diskDriverFileLine(const std::string& path) {
    return "CRITICAL:  Writing to file [" + path + "].\n";
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// ---------------------------------------------------------------------------------------------
// Pictures

struct Image {
    int width = 0;
    int height = 0;
    int channels = 3; // 3: RGB, 4: RGBA
    std::vector<uint8_t> bytes;

    const uint8_t* at(int x, int y) const {
        return &bytes[(static_cast<size_t>(y) * width + x) * channels];
    }
};

Image readPng(const std::string& path) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    Image image;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return image;
    png.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr)) {
        png_image_free(&png);
        return image;
    }
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.channels = 4;
    image.bytes = std::move(bytes);
    return image;
}

// Where a flat picture of `width` x `height` units, centred on the line of sight `depth` units in
// front of the eye and facing it, lands on a window of the show's perspective: the picture texel
// position (in texels, rows from the top) seen through the centre of window pixel (x, y).
struct Placement {
    double width, height, depth;

    bool texelAt(const Image& picture, int windowWidth, int windowHeight, int x, int y, double* tx,
                 double* ty) const {
        const double halfHeight =
            depth * std::tan(kFieldOfViewDeg / 2.0 * 3.14159265358979323846 / 180.0);
        const double halfWidth = halfHeight * windowWidth / windowHeight;
        const double worldX = ((x + 0.5) / windowWidth * 2.0 - 1.0) * halfWidth;
        const double worldY = (1.0 - (y + 0.5) / windowHeight * 2.0) * halfHeight;
        const double u = (worldX + width / 2.0) / width;
        const double v = (height / 2.0 - worldY) / height;
        if (u < 0 || u >= 1 || v < 0 || v >= 1)
            return false;
        *tx = u * picture.width - 0.5;
        *ty = v * picture.height - 0.5;
        return true;
    }
};

// The 4 x 4 texels around a sample position: every one that linear filtering could touch, with a
// texel to spare for rounding.
template <typename Predicate>
bool allTexelsAround(const Image& picture, double tx, double ty, Predicate predicate) {
    const int x0 = static_cast<int>(std::floor(tx)) - 1;
    const int y0 = static_cast<int>(std::floor(ty)) - 1;
    for (int y = y0; y < y0 + 4; ++y)
        for (int x = x0; x < x0 + 4; ++x) {
            const int cx = std::clamp(x, 0, picture.width - 1);
            const int cy = std::clamp(y, 0, picture.height - 1);
            if (!predicate(picture.at(cx, cy)))
                return false;
        }
    return true;
}

void bilinear(const Image& picture, double tx, double ty, double rgb[3]) {
    const int x0 = static_cast<int>(std::floor(tx));
    const int y0 = static_cast<int>(std::floor(ty));
    const double fx = tx - x0;
    const double fy = ty - y0;
    for (int c = 0; c < 3; ++c)
        rgb[c] = 0;
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
            const double weight = (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy);
            const uint8_t* texel = picture.at(std::clamp(x0 + dx, 0, picture.width - 1),
                                              std::clamp(y0 + dy, 0, picture.height - 1));
            for (int c = 0; c < 3; ++c)
                rgb[c] += weight * texel[c];
        }
}

struct Region {
    int x0, y0, x1, y1; // window pixels, x1 and y1 excluded
};

// How well a screenshot shows a picture placed as given, over the window pixels of `region`
// whose texels are all fully opaque (transparent and blended edges show what lies behind).
struct Match {
    long compared = 0;
    long close = 0; // pixels within kCloseLevels of the filtered texel in every channel
    double fraction() const { return compared ? static_cast<double>(close) / compared : 0.0; }
};
constexpr int kCloseLevels = 20;

Match matchOpaque(const Image& shot, const Image& picture, const Placement& placement,
                  const Region& region) {
    Match match;
    for (int y = region.y0; y < region.y1; ++y)
        for (int x = region.x0; x < region.x1; ++x) {
            double tx, ty;
            if (!placement.texelAt(picture, shot.width, shot.height, x, y, &tx, &ty))
                continue;
            if (!allTexelsAround(picture, tx, ty, [](const uint8_t* t) { return t[3] == 255; }))
                continue;
            double expected[3];
            bilinear(picture, tx, ty, expected);
            const uint8_t* seen = shot.at(x, y);
            ++match.compared;
            bool close = true;
            for (int c = 0; c < 3; ++c)
                close = close && std::abs(seen[c] - expected[c]) <= kCloseLevels;
            match.close += close;
        }
    return match;
}

// Window pixels of `region` whose texels are all fully transparent, and how many of them are
// black: there, nothing but the clear colour lies behind the picture.
Match matchTransparentIsBlack(const Image& shot, const Image& picture, const Placement& placement,
                              const Region& region) {
    Match match;
    for (int y = region.y0; y < region.y1; ++y)
        for (int x = region.x0; x < region.x1; ++x) {
            double tx, ty;
            if (!placement.texelAt(picture, shot.width, shot.height, x, y, &tx, &ty))
                continue;
            if (!allTexelsAround(picture, tx, ty, [](const uint8_t* t) { return t[3] == 0; }))
                continue;
            const uint8_t* seen = shot.at(x, y);
            ++match.compared;
            match.close += seen[0] == 0 && seen[1] == 0 && seen[2] == 0;
        }
    return match;
}

std::string describe(const Match& match) {
    std::ostringstream out;
    out << match.close << " of " << match.compared << " pixels match (" << match.fraction() << ")";
    return out.str();
}

// Prints a figure as it is taken, so that the log of a passing run shows its margins too.
Match noted(const std::string& what, Match match) {
    std::cout << "  " << what << ": " << describe(match) << std::endl;
    return match;
}

void meanColour(const Image& image, const Region& region, double mean[3]) {
    double sum[3] = {0, 0, 0};
    long count = 0;
    for (int y = region.y0; y < region.y1; ++y)
        for (int x = region.x0; x < region.x1; ++x) {
            const uint8_t* p = image.at(x, y);
            for (int c = 0; c < 3; ++c)
                sum[c] += p[c];
            ++count;
        }
    for (int c = 0; c < 3; ++c)
        mean[c] = count ? sum[c] / count : 0;
}

// ---------------------------------------------------------------------------------------------
// The program under test

// The files the program opens in its data/ folder, in order, each with the time it was seen.
class DataWatch {
public:
    explicit DataWatch(const std::string& folder) {
        fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd >= 0)
            inotify_add_watch(fd, folder.c_str(), IN_OPEN | IN_CLOSE_NOWRITE | IN_CLOSE_WRITE);
    }
    ~DataWatch() {
        if (fd >= 0)
            close(fd);
    }
    DataWatch(const DataWatch&) = delete;
    DataWatch& operator=(const DataWatch&) = delete;

    bool ok() const { return fd >= 0; }

    void poll() {
        alignas(inotify_event) char buffer[16384];
        ssize_t got;
        while ((got = read(fd, buffer, sizeof buffer)) > 0) {
            const Clock::time_point now = Clock::now();
            for (char* p = buffer; p < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                const std::string name = event->len ? event->name : "";
                if (event->mask & IN_OPEN)
                    opened.push_back(name);
                if (event->mask & (IN_CLOSE_NOWRITE | IN_CLOSE_WRITE))
                    closed[name] = now;
                p += sizeof(inotify_event) + event->len;
            }
        }
    }

    std::set<std::string> openedNames() const { return {opened.begin(), opened.end()}; }
    bool wasClosed(const std::string& name, Clock::time_point* when) const {
        const auto found = closed.find(name);
        if (found == closed.end())
            return false;
        *when = found->second;
        return true;
    }

private:
    int fd = -1;
    std::vector<std::string> opened;
    std::map<std::string, Clock::time_point> closed;
};
using Changes = std::vector<std::pair<std::string, std::optional<std::string>>>;

// One run of the program, from a private working folder holding a copy of the show's data/,
// with SDL's disk audio driver recording what it plays. `changes` to its environment come last;
// `display` names the X server it and the test's X connection use (empty: the test's own).
class ProgramRun {
public:
    explicit ProgramRun(const Changes& changes = {}, const std::string& display = "") {
        fs::copy(kDataDir, dataDir(), fs::copy_options::recursive);
        watch = std::make_unique<DataWatch>(dataDir());
        x = std::make_unique<XDisplay>(display);
        // A runtime folder of its own: no Wayland compositor answers there.
        fs::create_directory(runtimeDir());
        fs::permissions(runtimeDir(), fs::perms::owner_all);

        ProcessOptions options;
        options.workingDirectory = folder.path();
        options.set("SDL12COMPAT_OPENGL_SCALING", "0")
            .set("SDL_AUDIODRIVER", "disk")
            .set("SDL_DISKAUDIOFILE", audioPath())
            .unset("SDL_DISKAUDIODELAY") // the disk driver plays in real time
            .unset("SDL_VIDEODRIVER")
            .unset("WAYLAND_DISPLAY")
            .set("XDG_RUNTIME_DIR", runtimeDir());
        if (!display.empty())
            options.set("DISPLAY", display);
        options.environment.insert(options.environment.end(), changes.begin(), changes.end());
        process = std::make_unique<Process>(std::vector<std::string>{kProgram}, options);
    }

    std::string dataDir() const { return folder.file("data"); }
    std::string runtimeDir() const { return folder.file("runtime"); }
    std::string audioPath() const { return folder.file("audio.raw"); }

    std::string standardError() const { return process->standardError(); }
    std::string standardOutput() const { return process->standardOutput(); }

    bool running() { return process->running(); }
    int exitStatus() const { return process->exitStatus(); }
    Clock::time_point exitTime() const { return process->exitTime(); }

    // Reads what the watchers saw and whether the program has ended.
    void poll() {
        watch->poll();
        x->poll();
        process->running();
    }

    // Polls until `done` holds or `seconds` pass; returns whether it held.
    bool pollUntil(double seconds, const std::function<bool()>& done) {
        const Clock::time_point start = Clock::now();
        for (;;) {
            poll();
            if (done())
                return true;
            if (secondsSince(start) > seconds)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    bool waitForExit(double seconds) {
        return pollUntil(seconds, [this] { return !running(); });
    }

    // The program's window that `accept` takes, once it has settled (0 if none in time).
    unsigned long waitForWindow(double seconds, double settle,
                                const std::function<bool(unsigned long)>& accept) {
        return ::waitForWindow(*x, *process, {seconds, settle, accept, [this] { poll(); }});
    }

    // The program's window of the given size, once it exists (0 if it does not come in time).
    unsigned long findWindow(int width, int height, double seconds) {
        return waitForWindow(seconds, 0, [&](unsigned long window) {
            int w = 0, h = 0;
            return x->size(window, &w, &h) && w == width && h == height;
        });
    }

    // The end of loading: the last thing `load` reads is the credits picture, and the show's
    // clock starts right after (the picture's upload lies between, a few milliseconds).
    bool waitForLoadingEnd(double seconds, Clock::time_point* end) {
        return pollUntil(seconds, [&] { return watch->wasClosed("credit.png", end); });
    }

    // The window's pixels now; an empty image if the window has gone.
    void capture(unsigned long window, Image* image) {
        *image = Image{};
        if (!x->capture(window, &image->width, &image->height, &image->bytes))
            *image = Image{};
    }

    void pressKeys(unsigned long window, const std::vector<std::string>& keys) {
        x->pressKeys(window, keys);
    }

    const DataWatch& files() const { return *watch; }
    const XDisplay& xDisplay() const { return *x; }

private:
    TempDir folder;
    std::unique_ptr<DataWatch> watch;
    std::unique_ptr<XDisplay> x;
    std::unique_ptr<Process> process;
};

// A screenshot of one window, with the span of show time over which it was taken.
struct Shot {
    Image image;
    double from = 0, to = 0; // seconds of show time
};

Shot takeShot(ProgramRun& run, unsigned long window, Clock::time_point showStart) {
    Shot shot;
    shot.from = secondsSince(showStart);
    run.capture(window, &shot.image);
    shot.to = secondsSince(showStart);
    return shot;
}

// Standard error with the disk audio driver's own two lines taken out, once each.
std::string showStandardError(std::string text, const std::string& audioPath) {
    for (const std::string& line : {std::string(kDiskDriverLine), diskDriverFileLine(audioPath)}) {
        const size_t at = text.find(line);
        if (at != std::string::npos)
            text.erase(at, line.size());
    }
    return text;
}

std::vector<int16_t> samplesOf(const std::string& bytes) {
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

long firstNonZero(const std::vector<int16_t>& samples) {
    const auto found =
        std::find_if(samples.begin(), samples.end(), [](int16_t s) { return s != 0; });
    return found == samples.end() ? -1 : static_cast<long>(found - samples.begin());
}

// The recording against the soundtrack's own decoding. SDL's device runs paused while the show
// loads and writes silence meanwhile; from the start of the music on, the recording must be the
// decoding byte for byte. Returns the seconds of soundtrack found in the recording.
double checkRecordedSoundtrack(ProgramRun& run) {
    const CommandResult decoded =
        runCommand({"oggdec", "--quiet", "--raw", "--output", "-", run.dataDir() + "/music.ogg"});
    EXPECT_EQ(decoded.status, 0) << "oggdec could not decode the soundtrack: " << decoded.errors;
    const std::vector<int16_t> reference = samplesOf(decoded.output);
    const std::vector<uint8_t> recordedBytes = readFile(run.audioPath());
    const std::vector<int16_t> recorded =
        samplesOf(std::string(recordedBytes.begin(), recordedBytes.end()));

    const long referenceSound = firstNonZero(reference);
    const long recordedSound = firstNonZero(recorded);
    EXPECT_GE(referenceSound, 0) << "the soundtrack decodes to silence";
    EXPECT_GE(recordedSound, 0) << "the device got nothing but silence";
    if (referenceSound < 0 || recordedSound < 0)
        return 0;
    const long start = recordedSound - referenceSound;
    EXPECT_GE(start, 0) << "the recording starts inside the soundtrack";
    if (start < 0)
        return 0;
    EXPECT_EQ(start % kChannels, 0) << "the recording is out of step with the channels";

    const size_t common = std::min(recorded.size() - static_cast<size_t>(start), reference.size());
    const auto mismatch =
        std::mismatch(reference.begin(), reference.begin() + common, recorded.begin() + start);
    EXPECT_TRUE(mismatch.first == reference.begin() + common)
        << "the recording departs from the soundtrack at second "
        << static_cast<double>(mismatch.first - reference.begin()) / kChannels / kSampleRate;

    // Sound, not near-silence: the soundtrack must be audible over what was played.
    double energy = 0;
    for (size_t i = 0; i < common; ++i)
        energy += static_cast<double>(reference[i]) * reference[i];
    const double rms = common ? std::sqrt(energy / common) : 0;
    EXPECT_GT(rms, 1000.0) << "the soundtrack played is near silence";

    const double seconds = static_cast<double>(common) / kChannels / kSampleRate;
    std::cout << "  soundtrack recorded: " << seconds << " s after " << start / kChannels
              << " frames of silence, level " << rms << " RMS" << std::endl;
    return seconds;
}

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

// The cards as the show places them: 5.86 units ahead, the title 2 further; the backdrop 65.86
// ahead; the sky's front face 250 ahead, 500 across.
constexpr Placement kLogoPlacement{6, 1.5, 5.86};
constexpr Placement kPresentsPlacement{6, 1.5, 5.86};
constexpr Placement kTitlePlacement{12, 3, 7.86};
constexpr Placement kCreditsPlacement{8, 6, 5.86};
constexpr Placement kBackdropPlacement{100, 75, 65.86};
constexpr Placement kSkyPlacement{500, 500, 250};

Region wholeOf(const Image& shot) {
    return {0, 0, shot.width, shot.height};
}
Region topBandOf(const Image& shot, double fraction) {
    return {0, 0, shot.width, static_cast<int>(shot.height * fraction)};
}
Region bottomBandOf(const Image& shot, double fraction) {
    return {0, static_cast<int>(shot.height * (1 - fraction)), shot.width, shot.height};
}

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
        moment.check(shot);
    }

    ASSERT_TRUE(run.waitForExit(10)) << "the program did not end after the show";
    const double end = std::chrono::duration<double>(run.exitTime() - showStart).count();
    std::cout << "ended " << end << " s after loading" << std::endl;
    EXPECT_GE(end, kShowLengthS - 0.1);
    EXPECT_LE(end, kShowLengthS + 2.5) << "the program ended late";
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
            EXPECT_TRUE(window.width == kDialogWidth && window.height == kDialogHeight)
                << "a " << window.width << " x " << window.height << " window was shown";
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
