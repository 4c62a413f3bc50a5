// A minor, 120 beats a minute: beat b sounds at b / 2 seconds. The show's scene changes all fall
// on beats: the title cards at beats 10, 14, 18 and 22 (5, 7, 9, 11 s), the statue at 31
// (15.5 s), its white and blue flickers at 33 to 36 (16.5 to 18 s), the credits at 40 (20 s) and
// the black screen at 50 (25 s). Bars are counted from those points, so the bar before the
// statue is five beats long and leads into the drop with a snare roll and a breath of silence.
#include "MusicScore.h"

#include "MusicVoices.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace music {

namespace {

constexpr double kIntroBeat = 0.0;
constexpr double kGrooveBeat = 10.0;   // first title card
constexpr double kPresentsBeat = 14.0; // second card
constexpr double kTitleBeat = 18.0;    // third card
constexpr double kTerrainBeat = 22.0;  // cards gone, terrain alone
constexpr double kBreakdownBeat = 26.0;
constexpr double kGapBeat = 30.75; // everything holds its breath for a sixteenth
constexpr double kDropBeat = 31.0;
constexpr double kCreditsBeat = 40.0;
constexpr double kOutroBeat = 50.0;

double beatTime(double beat) {
    return beat * kSecondsPerBeat;
}

struct Chord {
    double beat;
    double beats;
    int bassNote;
    std::vector<int> tones; // the pad's voicing, around middle C
};

// i - VI - VII into the groove, i - VI - III - VII and a dominant bar for the build, i - iv - V at
// the drop, then VI - III - V - i for the credits and the close.
const std::vector<Chord> kChords = {
    {0, 6, 33, {57, 60, 64}},      // Am
    {6, 2, 29, {57, 60, 65}},      // F
    {8, 2, 31, {55, 59, 62}},      // G
    {10, 4, 33, {57, 60, 64}},     // Am   tallow card
    {14, 4, 29, {57, 60, 65}},     // F    presents card
    {18, 4, 36, {55, 60, 64}},     // C    title card
    {22, 4, 31, {55, 59, 62}},     // G    terrain alone
    {26, 5, 28, {56, 59, 62, 64}}, // E7   build to the drop
    {31, 4, 33, {57, 60, 64, 69}}, // Am   statue
    {35, 2, 38, {57, 62, 65}},     // Dm
    {37, 3, 28, {56, 59, 64}},     // E
    {40, 4, 29, {57, 60, 65}},     // F    credits
    {44, 4, 36, {55, 60, 64}},     // C
    {48, 2, 28, {56, 59, 64}},     // E
    {50, 8, 33, {57, 60, 64}},     // Am   black screen, to the end
};

const Chord& chordAt(double beat) {
    for (const Chord& chord : kChords)
        if (beat >= chord.beat && beat < chord.beat + chord.beats)
            return chord;
    return kChords.back();
}

// Piecewise-exponential automation through (seconds, value) points.
Curve logCurve(std::vector<std::pair<double, double>> points) {
    return [points](double t) {
        if (t <= points.front().first)
            return points.front().second;
        for (size_t i = 1; i < points.size(); ++i) {
            if (t <= points[i].first) {
                double x = (t - points[i - 1].first) / (points[i].first - points[i - 1].first);
                return points[i - 1].second * std::pow(points[i].second / points[i - 1].second, x);
            }
        }
        return points.back().second;
    };
}

struct Melody {
    double beat; // relative to the phrase start
    double beats;
    int note;
};

// The lead motif: four bars over Am, F, C and G, then an E held into the build.
const std::vector<Melody> kMotif = {
    {0.0, 0.5, 69},  {0.5, 0.5, 72},  {1.0, 1.0, 76},  {2.0, 0.5, 74},  {2.5, 0.5, 72},
    {3.0, 0.5, 71},  {3.5, 0.5, 72},  {4.0, 1.5, 69},  {5.5, 0.5, 72},  {6.0, 1.0, 77},
    {7.0, 1.0, 76},  {8.0, 1.0, 79},  {9.0, 0.5, 76},  {9.5, 0.5, 72},  {10.0, 1.0, 74},
    {11.0, 1.0, 76}, {12.0, 1.5, 74}, {13.5, 0.5, 71}, {14.0, 1.0, 67}, {15.0, 0.5, 71},
    {15.5, 0.5, 74}, {16.0, 2.0, 76},
};

// The motif's answer at the drop; it leaves the flicker beats to the stabs.
const std::vector<Melody> kDropLine = {
    {0.0, 0.5, 69}, {0.5, 0.5, 72}, {1.0, 1.0, 76}, {6.0, 1.0, 76},
    {7.0, 0.5, 74}, {7.5, 0.5, 71}, {8.0, 1.0, 68},
};

// The credits' tune on an electric piano, ending on the tonic as the screen goes black.
const std::vector<Melody> kCreditsLine = {
    {0.0, 2.0, 72}, {2.0, 1.0, 69}, {3.0, 1.0, 72}, {4.0, 2.0, 76},  {6.0, 1.0, 74},
    {7.0, 1.0, 72}, {8.0, 1.0, 71}, {9.0, 1.0, 68}, {10.0, 3.0, 69},
};

const Placement kKickPlace{0.8f, 0.0f, 0.03f, 0.0f, false};
const Placement kBoomPlace{0.65f, 0.0f, 0.0f, 0.0f, false};
const Placement kSnarePlace{0.5f, 0.05f, 0.2f, 0.0f, false};
const Placement kTomPlace{0.3f, 0.0f, 0.2f, 0.0f, false};
const Placement kClapPlace{0.45f, -0.08f, 0.28f, 0.0f, false};
const Placement kHatPlace{0.16f, 0.3f, 0.05f, 0.0f, false};
const Placement kOpenHatPlace{0.13f, 0.3f, 0.08f, 0.0f, false};
const Placement kCrashPlace{0.3f, 0.0f, 0.2f, 0.0f, false};
const Placement kRiserPlace{0.3f, 0.0f, 0.25f, 0.0f, false};
const Placement kBassPlace{0.42f, 0.0f, 0.0f, 0.0f, true};
const Placement kPadPlace{0.1f, 0.0f, 0.4f, 0.0f, true};
const Placement kPluckPlace{0.1f, -0.3f, 0.2f, 0.18f, true};
const Placement kLeadPlace{0.27f, 0.12f, 0.22f, 0.22f, false};
const Placement kPianoPlace{0.22f, -0.12f, 0.35f, 0.3f, false};
const Placement kBellPlace{0.08f, 0.35f, 0.3f, 0.3f, false};
const Placement kStabPlace{0.34f, 0.0f, 0.35f, 0.1f, false};

class Composer {
public:
    Composer() : mix(size_t(kSoundtrackSeconds * kSampleRate)) {}

    void compose() {
        writePad();
        writeArpeggio();
        writeBass();
        writeLead();
        writeIntroDrums();
        writeGrooveDrums();
        writeBreakdown();
        writeDrop();
        writeCredits();
        writeOutro();
    }

    StereoBuffer finish();

private:
    Mix mix;
    std::vector<std::pair<double, float>> kicks; // seconds, depth of the duck it causes
    uint32_t seedCounter = 0;

    uint32_t seed() { return 0x2545F491u ^ (++seedCounter * 2654435761u); }

    // The groove sits a little lower than the drop, so that the statue's entrance can rise
    // above it without the limiter flattening the difference.
    static Placement leveled(double beat, Placement where) {
        if (beat >= kGrooveBeat && beat < kTerrainBeat)
            where.gain *= 0.78f;
        else if (beat >= kTerrainBeat && beat < kBreakdownBeat)
            where.gain *= 0.88f;
        return where;
    }
    void place(double beat, const std::vector<float>& samples, const Placement& where) {
        mix.addMono(beatTime(beat), samples, leveled(beat, where));
    }
    void place(double beat, const StereoVoice& voice, const Placement& where) {
        mix.addStereo(beatTime(beat), voice.left, voice.right, leveled(beat, where));
    }
    Placement panned(Placement where, float pan) {
        where.pan = pan;
        return where;
    }

    void kickAt(double beat, float velocity, float duckDepth) {
        place(beat, kick(velocity), kKickPlace);
        kicks.emplace_back(beatTime(beat), duckDepth);
    }
    void snareAt(double beat, float velocity) { place(beat, snare(velocity, seed()), kSnarePlace); }
    void clapAt(double beat, float velocity) { place(beat, clap(velocity, seed()), kClapPlace); }
    void crashAt(double beat, float velocity, double seconds) {
        place(beat, crash(velocity, seconds, seed()), kCrashPlace);
    }
    void hatsBetween(double fromBeat, double toBeat, float level, bool sixteenths) {
        // Accent on the beat, open hat on the off-beat eighth; the sixteenths in between only
        // once the groove is complete.
        static const float kAccents[4] = {1.0f, 0.5f, 0.85f, 0.6f};
        for (double b = fromBeat; b < toBeat - 1e-9; b += 0.25) {
            int step = int(std::llround((b - std::floor(b)) * 4.0)) % 4;
            if (!sixteenths && step % 2 == 1)
                continue;
            bool open = step == 2;
            place(b, hat(level * kAccents[step], open, seed()), open ? kOpenHatPlace : kHatPlace);
        }
    }
    void melody(double startBeat, const std::vector<Melody>& line, double brightness,
                float octaveDouble) {
        for (const Melody& note : line) {
            double beat = startBeat + note.beat;
            Tone tone{beatTime(beat), beatTime(note.beats) * 0.9, double(note.note), 1.0f};
            place(beat, lead(tone, brightness), kLeadPlace);
            if (octaveDouble > 0.0f) {
                tone.note += 12.0;
                tone.velocity = octaveDouble;
                place(beat, lead(tone, brightness), panned(kLeadPlace, -0.2f));
            }
        }
    }

    void writePad();
    void writeArpeggio();
    void writeBass();
    void writeLead();
    void writeIntroDrums();
    void writeGrooveDrums();
    void writeBreakdown();
    void writeDrop();
    void writeCredits();
    void writeOutro();
};

void Composer::writePad() {
    // The filter opens through the intro, closes a little for the groove, tears open into the
    // drop and settles dark for the credits and the close.
    Curve cutoff = logCurve({{0.0, 260.0},
                             {5.0, 2600.0},
                             {13.0, 2200.0},
                             {15.37, 7000.0},
                             {15.5, 3200.0},
                             {19.8, 3200.0},
                             {20.3, 1300.0},
                             {25.0, 1300.0},
                             {28.5, 350.0}});
    for (const Chord& chord : kChords) {
        Adsr shape{0.15, 1.2, 0.85, 0.6};
        double gate = beatTime(chord.beats) - 0.05;
        float velocity = 1.0f;
        if (chord.beat == kIntroBeat)
            shape.attack = 1.6;
        if (chord.beat == kBreakdownBeat) {
            gate = beatTime(kGapBeat - chord.beat) - 0.03;
            shape.release = 0.03;
            shape.attack = 1.5;
            velocity = 1.5f; // the pad carries the build while the kick is gone
        }
        if (chord.beat >= kCreditsBeat)
            velocity = 0.9f;
        if (chord.beat == kOutroBeat) {
            gate = 1.5;
            shape.release = 2.4;
        }
        for (int note : chord.tones) {
            Tone tone{beatTime(chord.beat), gate, double(note), velocity};
            place(chord.beat, pad(tone, cutoff, shape, seed()), kPadPlace);
        }
    }
}

void Composer::writeArpeggio() {
    Curve cutoff = logCurve({{0.0, 250.0},
                             {1.0, 300.0},
                             {5.0, 2000.0},
                             {13.0, 1700.0},
                             {15.37, 5500.0},
                             {15.5, 2600.0},
                             {20.0, 2600.0}});
    // Six steps over four-sixteenth beats: the pattern turns against the bar.
    static const int kSteps[6][2] = {{0, 12}, {1, 12}, {2, 12}, {0, 24}, {2, 12}, {1, 12}};
    int step = 0;
    for (double b = 2.0; b < kCreditsBeat - 1e-9; b += 0.25, ++step) {
        if (b >= kGapBeat && b < kDropBeat)
            continue;
        const Chord& chord = chordAt(b);
        const int* pick = kSteps[step % 6];
        double note = chord.tones[size_t(pick[0])] + pick[1];
        float velocity =
            b < kGrooveBeat ? float(0.3 + 0.6 * (b - 2.0) / (kGrooveBeat - 2.0)) : 0.9f;
        if (std::fmod(b, 1.0) == 0.0)
            velocity *= 1.15f;
        Tone tone{beatTime(b), 0.09, note, velocity};
        place(b, pluck(tone, cutoff), kPluckPlace);
    }
}

void Composer::writeBass() {
    // Intro: two held notes lead into the groove.
    for (double b : {6.0, 8.0}) {
        Tone tone{beatTime(b), 0.95, double(chordAt(b).bassNote), 0.7f};
        place(b, bass(tone, 0.15), kBassPlace);
    }
    // Groove: eighth notes with octave jumps. Drop: the off-beats only, so the bass answers the
    // kick instead of piling onto it.
    constexpr int kRest = -1;
    static const int kGroovePattern[8] = {0, 0, 12, 0, 0, 0, 12, 7};
    static const int kDropPattern[8] = {kRest, 0, kRest, 12, kRest, 0, kRest, 12};
    for (double b = kGrooveBeat; b < kCreditsBeat - 1e-9; b += 0.5) {
        if (b >= kGapBeat && b < kDropBeat)
            continue;
        const Chord& chord = chordAt(b);
        int eighth = int(std::llround((b - chord.beat) * 2.0)) % 8;
        bool onBeat = std::fmod(b, 1.0) == 0.0;
        double brightness = 0.5;
        int interval = kGroovePattern[eighth];
        if (b >= kBreakdownBeat && b < kDropBeat) {
            interval = 0; // a pedal on E whose filter opens towards the drop
            brightness = 0.1 + 0.8 * (b - kBreakdownBeat) / (kGapBeat - kBreakdownBeat);
        } else if (b >= kDropBeat) {
            interval = kDropPattern[eighth];
            brightness = 0.8;
        }
        if (interval == kRest)
            continue;
        Tone tone{beatTime(b), b >= kDropBeat ? 0.24 : 0.2, double(chord.bassNote + interval),
                  onBeat || b >= kDropBeat ? 1.0f : 0.8f};
        place(b, bass(tone, brightness), kBassPlace);
    }
    // Credits: one held note per half bar, soft and dark.
    for (double b = kCreditsBeat; b < kOutroBeat - 1e-9; b += 2.0) {
        Tone tone{beatTime(b), 0.9, double(chordAt(b).bassNote), 0.85f};
        place(b, bass(tone, 0.12), kBassPlace);
    }
    Tone last{beatTime(kOutroBeat), 2.6, double(chordAt(kOutroBeat).bassNote), 0.9f};
    place(kOutroBeat, bass(last, 0.2), kBassPlace);
}

void Composer::writeLead() {
    melody(kGrooveBeat, kMotif, 1.0, 0.0f);
    melody(kDropBeat, kDropLine, 1.2, 0.45f);
    for (const Melody& note : kCreditsLine) {
        double beat = kCreditsBeat + note.beat;
        Tone tone{beatTime(beat), beatTime(note.beats) * 0.9, double(note.note), 1.0f};
        place(beat, fmBell(tone, 1.0, 2.2, 0.9), kPianoPlace);
    }
}

void Composer::writeIntroDrums() {
    // A heartbeat that quickens, a riser and a reversed cymbal pulling into the groove.
    kickAt(2.0, 0.35f, 0.15f);
    kickAt(4.0, 0.4f, 0.15f);
    for (double b : {6.0, 7.0, 8.0, 8.5, 9.0, 9.5})
        kickAt(b, float(0.4 + 0.08 * (b - 6.0)), 0.25f);
    for (double b = 8.0; b < kGrooveBeat - 1e-9; b += b < 9.0 ? 0.5 : 0.25)
        snareAt(b, float(0.12 + 0.28 * (b - 8.0) / 2.0));
    place(4.0, riser(0.5f, beatTime(6.0), 300.0, 9000.0, seed()), kRiserPlace);
    place(6.0, reverseCymbal(0.5f, beatTime(4.0), seed()), kCrashPlace);
}

void Composer::writeGrooveDrums() {
    // Each title card adds a layer: kick and off-beat hats under the first, the back beat from
    // the second, sixteenth hats from the third.
    for (double b = kGrooveBeat; b < kBreakdownBeat - 1e-9; b += 1.0) {
        kickAt(b, 1.0f, 0.5f);
        bool backBeat = int(b - kGrooveBeat) % 2 == 1;
        if (backBeat && b >= kPresentsBeat) {
            snareAt(b, 0.85f);
            clapAt(b, 0.5f);
        }
    }
    // The hats rest under each fill.
    hatsBetween(kGrooveBeat, kPresentsBeat - 0.5, 0.8f, false);
    hatsBetween(kPresentsBeat, kTitleBeat - 1.0, 0.8f, false);
    hatsBetween(kTitleBeat, kTerrainBeat - 1.0, 0.8f, true);
    hatsBetween(kTerrainBeat, kBreakdownBeat, 0.85f, true);
    // The groove starts on a big hit, and each card change gets a crash after its own fill.
    place(kGrooveBeat, boom(0.8f), kBoomPlace);
    crashAt(kGrooveBeat, 1.0f, 2.4);
    snareAt(kPresentsBeat - 0.5, 0.55f);
    snareAt(kPresentsBeat - 0.25, 0.7f);
    crashAt(kPresentsBeat, 0.8f, 2.0);
    const double kTomHz[4] = {196.0, 165.0, 131.0, 98.0};
    for (int i = 0; i < 4; ++i)
        place(kTitleBeat - 1.0 + 0.25 * i, tom(0.8f, kTomHz[i], seed()),
              panned(kTomPlace, 0.4f - 0.25f * i));
    crashAt(kTitleBeat, 0.85f, 2.0);
    for (int i = 0; i < 8; ++i)
        snareAt(kTerrainBeat - 1.0 + 0.125 * i, float(0.3 + 0.07 * i));
    crashAt(kTerrainBeat, 0.95f, 2.2);
    place(kTerrainBeat, boom(0.5f), kBoomPlace);
}

void Composer::writeBreakdown() {
    // The kick drops out; a snare roll doubles its speed twice while a riser climbs, and
    // everything stops a sixteenth before the drop.
    kickAt(kBreakdownBeat, 1.0f, 0.5f);
    crashAt(kBreakdownBeat, 0.8f, 2.0);
    for (double b = kBreakdownBeat + 0.5; b < kGapBeat - 1e-9; b += 1.0)
        place(b, hat(0.5f, false, seed()), kHatPlace);
    double b = 27.0;
    while (b < kGapBeat - 1e-9) {
        double step = b < 29.0 ? 0.5 : (b < 30.0 ? 0.25 : 0.125);
        snareAt(b, float(0.2 + 0.65 * (b - 27.0) / (kGapBeat - 27.0)));
        b += step;
    }
    place(kBreakdownBeat, riser(1.0f, beatTime(kGapBeat - kBreakdownBeat), 250.0, 10000.0, seed()),
          kRiserPlace);
}

void Composer::writeDrop() {
    // The statue arrives on the biggest hit of the show.
    place(kDropBeat, boom(1.0f), kBoomPlace);
    kickAt(kDropBeat, 1.0f, 0.6f);
    crashAt(kDropBeat, 1.0f, 3.0);
    clapAt(kDropBeat, 0.8f);
    const Chord& statueChord = chordAt(kDropBeat);
    place(kDropBeat, stab(statueChord.tones, statueChord.bassNote, 1.0f, true, seed()), kStabPlace);
    for (double b = kDropBeat + 1.0; b < kCreditsBeat - 1e-9; b += 1.0) {
        kickAt(b, 1.0f, 0.5f);
        if (int(b - kDropBeat) % 2 == 1)
            snareAt(b, 0.85f);
    }
    hatsBetween(kDropBeat, 39.0, 0.85f, true);
    // The flickers: white, blue, white, blue, each on its beat. White gets a bright stab and a
    // splash, blue a dark stab and a low tom.
    for (int i = 0; i < 4; ++i) {
        double beat = 33.0 + i;
        bool white = i % 2 == 0;
        const Chord& chord = chordAt(beat);
        std::vector<int> tones = chord.tones;
        if (white)
            for (int& note : tones)
                note += 12;
        place(beat, stab(tones, chord.bassNote, white ? 0.9f : 1.0f, white, seed()), kStabPlace);
        clapAt(beat, 0.7f);
        if (white)
            crashAt(beat, 0.45f, 0.8);
        else
            place(beat, tom(0.9f, 82.0, seed()), kTomPlace);
    }
    // A tom fill hands over to the credits.
    const double kTomHz[4] = {220.0, 175.0, 147.0, 110.0};
    for (int i = 0; i < 4; ++i)
        place(39.0 + 0.25 * i, tom(0.85f, kTomHz[i], seed()), panned(kTomPlace, 0.4f - 0.25f * i));
}

void Composer::writeCredits() {
    // Calmer: half-time kick, a soft clap on the back beats, off-beat hats, the piano and a bell.
    crashAt(kCreditsBeat, 0.55f, 2.5);
    for (double b = kCreditsBeat; b < kOutroBeat - 1e-9; b += 2.0)
        kickAt(b, 0.6f, 0.2f);
    for (double b = kCreditsBeat + 1.0; b < kOutroBeat - 1e-9; b += 2.0)
        clapAt(b, 0.3f);
    for (double b = kCreditsBeat + 0.5; b < kOutroBeat - 1e-9; b += 1.0)
        place(b, hat(0.45f, false, seed()), kHatPlace);
    for (double b = kCreditsBeat; b < kOutroBeat - 1e-9; b += 1.0) {
        const Chord& chord = chordAt(b);
        int step = int(b - kCreditsBeat) % 3;
        Tone tone{beatTime(b + 0.5), 0.2, double(chord.tones[size_t(step)] + 12), 0.8f};
        place(b + 0.5, fmBell(tone, 3.5, 1.5, 0.5), kBellPlace);
    }
    place(48.0, reverseCymbal(0.45f, beatTime(2.0), seed()), kCrashPlace);
}

void Composer::writeOutro() {
    // One last soft hit on the tonic as the screen goes black, then the bell walks down the
    // chord into the echoes and the fade.
    kickAt(kOutroBeat, 0.75f, 0.3f);
    place(kOutroBeat, boom(0.55f), kBoomPlace);
    crashAt(kOutroBeat, 0.6f, 3.0);
    const int kFall[5] = {81, 76, 72, 69, 64};
    for (int i = 0; i < 5; ++i) {
        double beat = kOutroBeat + 0.5 * i;
        Tone tone{beatTime(beat), 0.2, double(kFall[i]), float(0.9 - 0.1 * i)};
        place(beat, fmBell(tone, 3.5, 1.2, 0.7), kBellPlace);
    }
}

// How far the ducked bus is pushed down at `sinceKick` seconds after a kick, for a duck of 1.
double duckShape(double sinceKick) {
    constexpr double kDip = 0.006, kRecovery = 0.11;
    if (sinceKick < 0.0)
        return 0.0;
    if (sinceKick < kDip)
        return sinceKick / kDip;
    return std::exp(-(sinceKick - kDip) / kRecovery);
}

// Applied after the effects: the breath before the drop silences the echoes too, and the last
// echoes are faded so the soundtrack is silent before the show ends.
double masterGain(double t) {
    constexpr double kRamp = 0.008;
    const double gapStart = beatTime(kGapBeat), dropStart = beatTime(kDropBeat);
    if (t >= gapStart && t < dropStart) {
        constexpr double kBreathLevel = 0.05;
        double in = std::min(1.0, (t - gapStart) / kRamp);
        double out = std::min(1.0, (dropStart - t) / kRamp);
        return 1.0 - (1.0 - kBreathLevel) * std::min(in, out);
    }
    if (t >= kSilentFromSeconds)
        return 0.0;
    if (t > kFadeOutStartSeconds)
        return 0.5 * (1.0 + std::cos(kPi * (t - kFadeOutStartSeconds) /
                                     (kSilentFromSeconds - kFadeOutStartSeconds)));
    return 1.0;
}

StereoBuffer Composer::finish() {
    std::sort(kicks.begin(), kicks.end());
    size_t frames = mix.dry.frames();
    StereoBuffer out(frames);
    size_t firstRelevant = 0;
    for (size_t n = 0; n < frames; ++n) {
        double t = double(n) / kSampleRate;
        // Overlapping ducks multiply, so a new kick never makes the gain jump.
        while (firstRelevant < kicks.size() && t - kicks[firstRelevant].first > 1.0)
            ++firstRelevant;
        double duck = 1.0;
        for (size_t k = firstRelevant; k < kicks.size() && kicks[k].first <= t; ++k)
            duck *= 1.0 - kicks[k].second * duckShape(t - kicks[k].first);
        out.left[n] = mix.dry.left[n] + float(duck) * mix.ducked.left[n];
        out.right[n] = mix.dry.right[n] + float(duck) * mix.ducked.right[n];
    }
    applyReverb(mix.reverbSend, out, 0.84f, 0.3f, 0.9f);
    applyPingPongDelay(mix.delaySend, out, 3.0 * kSecondsPerBeat / 4.0, 0.4f, 0.7f);
    removeDc(out);
    for (size_t n = 0; n < frames; ++n) {
        double gain = masterGain(double(n) / kSampleRate);
        out.left[n] *= float(gain);
        out.right[n] *= float(gain);
    }
    return out;
}

} // namespace

StereoBuffer composeSoundtrack() {
    Composer composer;
    composer.compose();
    return composer.finish();
}

} // namespace music
