// The whole program under faults: every data file missing, replaced by garbage or cut short in
// turn, no audio device, music off. Each case runs the real dialog and the real show
// in this process on a clock that moves half a second per reading, so a whole show is a few dozen
// frames through every scene. It must end as designed, with only the designed lines on standard
// error; the sanitizer build adds "without a bad access or a leak". What only the built program
// can tell (its exit status, the start-up failures) is checked end to end, in tests/e2e.
#include "app/Demo.h"
#include "app/Settings.h"
#include "config/ConfigDialog.h"
#include "support/StderrCapture.h"
#include "support/TestWindow.h"

#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Every file the program reads, with the number of times it decodes it: each radio button and
// check box loads its own pair of pictures.
struct ShowFile {
    const char* name;
    int loads;
};
const ShowFile kShowFiles[] = {
    {"config.png", 1},
    {"checkbox_selected.png", 2},
    {"checkbox_unselected.png", 2},
    {"radio_button_selected.png", 3},
    {"radio_button_unselected.png", 3},
    {"loading.png", 1},
    {"white.png", 1},
    {"music.ogg", 1},
    {"skybox1.png", 1},
    {"skybox2.png", 1},
    {"skybox3.png", 1},
    {"skybox4.png", 1},
    {"skybox5.png", 1},
    {"skybox6.png", 1},
    {"glimmerwick.png", 1},
    {"presents.png", 1},
    {"tallow.png", 1},
    {"bah.png", 1},
    {"backback.png", 1},
    {"credit.png", 1},
    {"medusa.3ds", 1},
    {"tingenmin.png", 1},
    {"terrain.3ds", 1},
    {"sand.png", 1},
    {"blue.png", 1},
};

enum class Fault { None, Missing, Garbage, Truncated };

struct FaultCase {
    const char* file; // null: every file intact
    Fault fault;
    bool music;
    bool audioDevice;
};

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string caseName(const FaultCase& c) {
    std::string name;
    switch (c.fault) {
    case Fault::None:
        name = "Intact";
        break;
    case Fault::Missing:
        name = "Missing_";
        break;
    case Fault::Garbage:
        name = "Garbage_";
        break;
    case Fault::Truncated:
        name = "Truncated_";
        break;
    }
    if (c.file != nullptr) {
        for (const char* p = c.file; *p != '\0'; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    if (!c.music)
        name += "_MusicOff";
    if (!c.audioDevice)
        name += "_NoAudioDevice";
    return name;
}

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << caseName(c);
}

std::vector<FaultCase> allCases() {
    std::vector<FaultCase> cases = {
        {nullptr, Fault::None, true, true},
        {nullptr, Fault::None, false, true},
        {nullptr, Fault::None, true, false},
    };
    for (const ShowFile& file : kShowFiles)
        for (Fault fault : {Fault::Missing, Fault::Garbage, Fault::Truncated})
            cases.push_back({file.name, fault, true, true});
    return cases;
}

// A line the run may write: `count` times exactly, or any number of times when `count` is -1.
struct ExpectedLine {
    std::string text;
    bool prefix;
    int count;
};

// What each file in its state adds to standard error: a damaged picture, one line of libpng's
// per decode; a mesh that cannot be opened, the reader's line; the music, its player's lines.
void addExpectedLines(const ShowFile& file, Fault fault, bool music,
                      std::vector<ExpectedLine>& lines) {
    const std::string name = file.name;
    const std::string path = "data/" + name;
    if (endsWith(name, ".png")) {
        if (fault == Fault::Garbage || fault == Fault::Truncated)
            lines.push_back({"libpng error: ", true, file.loads});
    } else if (endsWith(name, ".3ds")) {
        if (fault == Fault::Missing)
            lines.push_back({"fuckup, could not load model " + path, false, 1});
    } else if (music) {
        if (fault == Fault::Missing)
            lines.push_back({"VorbisMusic:22\tERROR: couldn't open " + path, true, 1});
        else if (fault == Fault::Garbage)
            lines.push_back({"VorbisMusic:24\tERROR: ov_open() failed", false, 1});
        else if (fault == Fault::Truncated)
            lines.push_back({"Error: ", true, -1}); // if decoding reaches the cut
    }
}

// Checks every line against the expected ones and each expected line's count; returns what is
// wrong, or an empty string.
std::string compareLines(const std::vector<std::string>& actual,
                         std::vector<ExpectedLine> expected) {
    std::ostringstream wrong;
    for (const std::string& line : actual) {
        bool matched = false;
        for (ExpectedLine& e : expected) {
            const bool fits =
                e.prefix ? line.compare(0, e.text.size(), e.text) == 0 : line == e.text;
            if (fits && e.count != 0) {
                if (e.count > 0)
                    --e.count;
                matched = true;
                break;
            }
        }
        if (!matched)
            wrong << "unexpected line: \"" << line << "\"\n";
    }
    for (const ExpectedLine& e : expected)
        if (e.count > 0)
            wrong << e.count << " line(s) missing: \"" << e.text << (e.prefix ? "..." : "")
                  << "\"\n";
    return wrong.str();
}

// Splits standard error into lines, taking out the show object's single space, which it writes
// without a line end so that it leads the next line. Returns false when there is not exactly one.
bool splitOffTheSpace(const std::string& text, std::vector<std::string>* lines) {
    int spaces = 0;
    std::string line;
    bool atLineStart = true;
    for (char c : text) {
        if (atLineStart && c == ' ') {
            ++spaces;
            atLineStart = false;
            continue;
        }
        atLineStart = false;
        if (c == '\n') {
            lines->push_back(line);
            line.clear();
            atLineStart = true;
        } else {
            line += c;
        }
    }
    if (!line.empty())
        lines->push_back(line);
    return spaces == 1;
}

// Bytes that no reader takes for its format, the same on every run.
std::vector<uint8_t> garbage(size_t size, const std::string& seed) {
    uint32_t state = 2166136261u;
    for (char c : seed)
        state = (state ^ uint8_t(c)) * 16777619u;
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = uint8_t(state >> 24);
    }
    return bytes;
}

// The show's clock: half a second later at every reading, so that the frames fall into every
// scene and every flicker window, and the show reaches its end after 58 frames.
constexpr Uint32 kClockStepMs = 500;
Uint32 fakeNow = 0;
Uint32 steppingClock() {
    fakeNow += kClockStepMs;
    return fakeNow;
}

// Any more frames than a whole show takes on this clock means the show did not end.
constexpr int kFrameLimit = 200;

class ShowUnderFault : public ::testing::TestWithParam<FaultCase> {
protected:
    void SetUp() override {
        // The dialog's widget table decodes its pictures at first use and keeps them for the
        // process, so a second case would see the first one's pictures.
        static bool usedInThisProcess = false;
        ASSERT_FALSE(usedInThisProcess)
            << "run one case per process (ctest does), e.g. with --gtest_filter";
        usedInThisProcess = true;
        source = fs::current_path() / "data";
        home = fs::current_path();
        fs::create_directory(folder.file("data"));
    }

    void TearDown() override {
        std::error_code error;
        fs::current_path(home, error);
    }

    // Copies the show's files into the temporary data/ with the case's fault applied, and returns
    // the lines the run may write. A file the source folder lacks counts as missing.
    std::vector<ExpectedLine> prepareData(const FaultCase& c) {
        std::vector<ExpectedLine> lines;
        for (const ShowFile& file : kShowFiles) {
            const fs::path from = source / file.name;
            const std::string to = folder.file(std::string("data/") + file.name);
            Fault fault =
                c.file != nullptr && std::string(c.file) == file.name ? c.fault : Fault::None;
            if (!fs::exists(from)) {
                std::cout << "note: " << from << " does not exist yet; it counts as missing\n";
                fault = Fault::Missing;
            }
            switch (fault) {
            case Fault::None:
                fs::copy_file(from, to);
                break;
            case Fault::Missing:
                break;
            case Fault::Garbage:
                writeFile(to, garbage(fs::file_size(from), file.name));
                break;
            case Fault::Truncated: {
                std::vector<uint8_t> bytes = readFile(from.string());
                bytes.resize(bytes.size() / 2);
                writeFile(to, bytes);
                break;
            }
            }
            addExpectedLines(file, fault, c.music, lines);
        }
        if (c.music && !c.audioDevice)
            lines.push_back({"VorbisMusic:41\tCouldn't open audio: ", true, 1});
        return lines;
    }

    // The dialog as the viewer uses it: windowed (a full-screen mode change is not what these
    // cases are about), music as the case says, then Return.
    Settings* runDialog(bool music) {
        ConfigDialog* dialog = new ConfigDialog();
        if (dialog->screen == nullptr) {
            delete dialog;
            return nullptr;
        }
        std::vector<SDLKey> keys = {SDLK_f};
        if (!music)
            keys.push_back(SDLK_m);
        keys.push_back(SDLK_RETURN);
        for (SDLKey key : keys) {
            SDL_Event event{};
            event.type = SDL_KEYDOWN;
            event.key.type = SDL_KEYDOWN;
            event.key.state = SDL_PRESSED;
            event.key.keysym.sym = key;
            SDL_PushEvent(&event);
        }
        Settings* settings = dialog->run();
        delete dialog;
        return settings;
    }

    TempDir folder;
    fs::path source;
    fs::path home;
};

TEST_P(ShowUnderFault, RunsToItsEndWithOnlyTheDesignedLines) {
    const FaultCase& c = GetParam();
    setenv("SDL_AUDIODRIVER", c.audioDevice ? "dummy" : "no-such-audio-driver", 1);
    const std::vector<ExpectedLine> expected = prepareData(c);
    fs::current_path(folder.path());

    std::set<uint32_t> scenesShown;
    int frames = 0;
    bool ended = false;
    Uint32 elapsedAtEnd = 0;
    StderrCapture stderrText;
    Settings* settings = runDialog(c.music);
    if (settings != nullptr) {
        ASSERT_EQ(settings->music, c.music);
        Demo* demo = new Demo(settings);
        if (demo->windowOpen()) {
            demo->tickSource = steppingClock;
            demo->beforePresent = [&]() {
                scenesShown.insert(demo->scene);
                // Escape when the show runs away: the case then fails on its frame count.
                if (++frames == kFrameLimit) {
                    SDL_Event escape{};
                    escape.type = SDL_KEYDOWN;
                    escape.key.keysym.sym = SDLK_ESCAPE;
                    SDL_PushEvent(&escape);
                }
            };
            demo->load();
            demo->run();
            ended = demo->quit;
            elapsedAtEnd = demo->nowTicks - demo->startTicks;
        }
        delete demo;
        delete settings;
    }
    const std::string text = stderrText.finish();
    fs::current_path(home);

    ASSERT_NE(settings, nullptr) << "the dialog did not open\n" << text;
    EXPECT_TRUE(ended);
    EXPECT_LT(frames, kFrameLimit);
    EXPECT_GE(elapsedAtEnd, 29000u) << "the show stopped before its end";
    // Loading screens (scene 0 until loading ends), then every scene of the script.
    EXPECT_EQ(scenesShown, (std::set<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 98}));

    std::vector<std::string> lines;
    EXPECT_TRUE(splitOffTheSpace(text, &lines)) << "not exactly one space:\n" << text;
    EXPECT_EQ(compareLines(lines, expected), "") << "standard error was:\n" << text;
}

INSTANTIATE_TEST_SUITE_P(Faults, ShowUnderFault, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             return caseName(info.param);
                         });

} // namespace
