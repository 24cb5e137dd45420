/*
 * Writes the whole soundtrack as a list of timed notes, without producing any audio. compose()
 * hands one Composer to a series of writer functions, each of which walks the bars of the song map
 * and adds the notes of one layer. Small predicates and lookups on the bar number decide which
 * chord, pattern and layers are active, so the sections stay aligned across writers. The Composer
 * numbers the notes as they arrive and finally sorts them by start time, the order Piece::render
 * relies on for its search.
 */
#include "score.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace synth {
namespace {

// Song map in bars (bar 5 = 10 s, bar 10 ≈ 19.4 s, bar 32 ≈ 60.6 s,
// bar 64 ≈ 120.6 s, bar 96 ≈ 180.6 s).
constexpr int kBuildStart = 5;
constexpr int kArpEntry = 7;
constexpr int kDrop = 10;
constexpr int kClapsIn = 26;
// The climbing arpeggio and the lead both enter here.
constexpr int kRotation = 32;
constexpr int kTurnaround = 48;
// Drums and bass stop from here until kReturn, while pads, arpeggio and lead carry on.
constexpr int kBreakdown = 64;
constexpr int kReturn = 68;
constexpr int kSecondTurn = 80;
constexpr int kSecondTurnEnd = 88;
constexpr int kOutro = 96;
// Exclusive end of the pad and arpeggio loops: the last pad chord starts at bar 98, the last
// arpeggio bar is 99.
constexpr int kLastBar = 100;

// Pitches are MIDI note numbers. `arp` has to stay at four tones, because pattern values are
// reduced modulo 4 to index it.
struct Chord {
    int bass;
    std::array<int, 4> pad;
    std::array<int, 4> arp;
};

// D minor with a harmonic-minor dominant: dark but not static.
constexpr Chord kDm{38, {50, 57, 62, 65}, {62, 65, 69, 74}};
constexpr Chord kBb{34, {50, 53, 58, 62}, {58, 62, 65, 70}};
constexpr Chord kGm{31, {50, 55, 58, 62}, {55, 58, 62, 67}};
constexpr Chord kA{33, {49, 52, 57, 61}, {57, 61, 64, 69}};
constexpr Chord kF{41, {48, 53, 57, 60}, {57, 60, 65, 69}};
constexpr Chord kC{36, {48, 52, 55, 60}, {55, 60, 64, 67}};

constexpr std::array<Chord, 4> kMainProgression{kDm, kBb, kGm, kA};
// Ends on the same chord as the main progression, so either one leads back into the next cycle
// alike.
constexpr std::array<Chord, 4> kTurnProgression{kBb, kF, kC, kA};

// The range is half-open: bar 64 is outside in(bar, 48, 64), so neighbouring sections can share a
// boundary constant without overlapping.
bool in(int bar, int from, int to) { return bar >= from && bar < to; }

bool is_turn(int bar) { return in(bar, kTurnaround, kBreakdown) || in(bar, kSecondTurn, kSecondTurnEnd); }

// Two bars per chord, four chords per 8-bar cycle; cycles start on multiples of
// 8 so every section boundary is also a cycle boundary.
const Chord& chord_at(int bar) {
    const auto& progression = is_turn(bar) ? kTurnProgression : kMainProgression;
    // Bar 53 gives 53 % 8 = 5 and 5 / 2 = 2, the third chord. The drop at bar 10 likewise lands on
    // the second chord of its cycle.
    return progression[static_cast<std::size_t>((bar % 8) / 2)];
}

// Arpeggio step values 0..3 pick a chord tone, 4..7 the same tone an octave up.
using ArpPattern = std::array<int, 16>;
constexpr ArpPattern kArpRocking{0, 2, 1, 2, 3, 2, 1, 2, 0, 2, 1, 2, 3, 2, 4, 2};
constexpr ArpPattern kArpClimbing{0, 4, 1, 5, 2, 6, 3, 7, 0, 4, 2, 5, 3, 7, 6, 1};
constexpr ArpPattern kArpFalling{7, 3, 6, 2, 5, 1, 4, 0, 7, 3, 6, 2, 5, 1, 4, 2};

// Climbing covers bars 32-47 and 68-79, falling covers 48-63 and 80-87, and every other bar rocks.
// The ranges do not overlap, so the order of the tests does not matter.
const ArpPattern& arp_pattern_at(int bar) {
    if (in(bar, kRotation, kTurnaround) || in(bar, kReturn, kSecondTurn)) {
        return kArpClimbing;
    }
    if (is_turn(bar)) {
        return kArpFalling;
    }
    return kArpRocking;
}

struct MelodyNote {
    double beat;  // within the 8-bar cycle
    int midi;
    double beats;
};

// Slow lead line over the main progression; long notes keep it hypnotic.
constexpr std::array<MelodyNote, 13> kMelody{{
    {0, 69, 3},  {3, 72, 1},  {4, 74, 4},                      // Dm
    {8, 74, 2},  {10, 77, 2}, {12, 76, 2}, {14, 74, 2},        // Bb
    {16, 74, 3}, {19, 70, 1}, {20, 67, 4},                     // Gm
    {24, 69, 2}, {26, 73, 2}, {28, 76, 3.5},                   // A
}};

// Bars 32-47, 64-79 and 88-95. None of them is a turn bar, since the melody is written over the
// main progression and would not fit the other chords.
bool lead_plays(int bar) {
    return in(bar, kRotation, kTurnaround) || in(bar, kBreakdown, kSecondTurn) ||
           in(bar, kSecondTurnEnd, kOutro);
}

// Open hats drop out for the first half of each new section to give it air.
bool open_hats(int bar) {
    // Gives bars 26-31, 40-63 and 72-95; write_drums also requires drums_play(), which silences
    // the breakdown.
    return in(bar, kClapsIn, kRotation) || in(bar, kRotation + 8, kBreakdown) || in(bar, kReturn + 4, kOutro);
}

bool drums_play(int bar) { return in(bar, kDrop, kOutro) && !in(bar, kBreakdown, kReturn); }

// Slow filter movement over 16 bars so repeated patterns keep evolving.
double swell(int bar, double sixteenth) {
    // The result stays within 0..1 and repeats every 16 bars: 0.5 at bar 0, 1 at bar 4, 0 at bar
    // 12.
    const double bars = bar + sixteenth / 16.0;
    return 0.5 + 0.5 * std::sin(2.0 * std::numbers::pi * bars / 16.0);
}

double ramp(double from, double to, double progress) {
    // Clamping holds the end values outside the ramp. It also runs downwards: ramp(0.12, 0.02,
    // 0.5) is 0.07.
    return from + (to - from) * std::clamp(progress, 0.0, 1.0);
}

// Collects notes in any time order; finish() is called once, after the last add(), because it
// moves the list out.
class Composer {
public:
    std::vector<Note> finish() {
        // Stable, so notes with equal starts keep the order in which they were written and the
        // score comes out the same on each run.
        std::stable_sort(notes_.begin(), notes_.end(),
                         [](const Note& a, const Note& b) { return a.start < b.start; });
        return std::move(notes_);
    }

    void add(Note note) {
        // Nothing is audible after the fade-out, so nothing is scheduled there
        // (late echoes of the last arpeggio notes would be).
        if (note.start >= kFadeOutEnd) {
            return;
        }
        // Replaces the 0 that the writers pass as a placeholder. Seeds follow the order of add()
        // calls, so inserting a note or reordering the writers changes the seed of every note
        // added later. Dropped notes use up no number.
        note.seed = next_seed_++;
        notes_.push_back(note);
    }

    // Ping-pong echoes a dotted eighth apart, written into the score (instead of
    // a delay line) so every sample stays computable from the score alone.
    void add_with_echoes(Note note) {
        add(note);
        // Accumulates over the repeats: the echoes play at 0.4 and 0.16 of the original velocity.
        double gain = 1.0;
        for (int repeat = 1; repeat <= 2; ++repeat) {
            gain *= 0.4;
            // Each echo is copied from the original, not from the previous echo, so the delays are
            // 3 and 6 sixteenths and both have 0.6 of its brightness.
            Note echo = note;
            echo.start += repeat * 3.0 * kBarSeconds / 16.0;
            echo.velocity *= gain;
            echo.pan = repeat % 2 == 1 ? -0.5 : 0.5;
            echo.brightness *= 0.6;
            // Goes through add(), so each echo gets its own seed and late ones are dropped.
            add(echo);
        }
    }

private:
    std::vector<Note> notes_;
    std::uint32_t next_seed_ = 1;
};

void write_drone(Composer& c) {
    const auto drone = [&](double start, double end, double velocity) {
        c.add({Instrument::Drone, start, end - start, 38.0, velocity, 0.0, 0.3, 0});
    };
    // Three spans: the opening until two bars after the drop, the breakdown with one bar of
    // lead-in, and the outro from one bar early until the fade ends.
    drone(0.0, grid_time(12), 0.16);
    drone(grid_time(kBreakdown - 1), grid_time(kReturn), 0.12);
    drone(grid_time(kOutro - 1), kFadeOutEnd, 0.14);
}

void write_pads(Composer& c) {
    constexpr std::array<double, 4> kSpread{-0.45, -0.15, 0.15, 0.45};
    // Steps two bars at a time to match chord_at(), and each gate lasts two bars, so one chord's
    // release sounds under the next.
    for (int bar = 0; bar < kLastBar; bar += 2) {
        double velocity = 0.2;
        double brightness = 0.45 + 0.12 * swell(bar, 0);
        if (bar < kBuildStart) {
            velocity = 0.14;
            brightness = 0.22;
        } else if (bar < kDrop) {
            // The loop visits even bars only, so the build has two steps: bar 6 gives 0.29 and bar
            // 8 gives 0.37.
            brightness = ramp(0.25, 0.45, (bar - kBuildStart) / 5.0);
        } else if (in(bar, kBreakdown, kReturn)) {
            velocity = 0.22;
            brightness = 0.7;
        } else if (bar >= kOutro) {
            brightness = 0.3;
        }
        const Chord& chord = chord_at(bar);
        for (std::size_t i = 0; i < chord.pad.size(); ++i) {
            // Chord tones run from low to high, so the lowest sits on the left and the highest on
            // the right.
            c.add({Instrument::Pad, grid_time(bar), 2.0 * kBarSeconds, static_cast<double>(chord.pad[i]),
                   velocity, kSpread[i], brightness, 0});
        }
    }
}

void write_bass(Composer& c) {
    for (int bar = kBuildStart; bar < kOutro; ++bar) {
        if (in(bar, kBreakdown, kReturn)) {
            continue;
        }
        const Chord& chord = chord_at(bar);
        for (int step = 0; step < 16; ++step) {
            const bool building = bar < kDrop;
            // During the build only the off-beat eighths play; afterwards a
            // rolling line fills every sixteenth the kick leaves free.
            if (building ? step % 4 != 2 : step % 4 == 0) {
                continue;
            }
            // Runs from 0 at bar 5 to just under 1 at the end of bar 9; bar 7, step 8 gives 2.5 /
            // 5 = 0.5. It is used during the build alone.
            const double progress = (bar - kBuildStart + step / 16.0) / (kDrop - kBuildStart);
            const double brightness = building ? ramp(0.05, 0.45, progress)
                                               : (step % 4 == 2 ? 0.5 : 0.3) + 0.25 * swell(bar, step);
            const double velocity = building ? ramp(0.3, 0.55, progress) : (step % 4 == 2 ? 0.6 : 0.48);
            // Steps 7 and 15 jump up an octave. The build never plays those steps, so the jump
            // belongs to the rolling line.
            const int octave = step % 8 == 7 ? 12 : 0;
            c.add({Instrument::Bass, grid_time(bar, step), 0.085, static_cast<double>(chord.bass + octave),
                   velocity, 0.0, brightness, 0});
        }
    }
}

void write_arpeggio(Composer& c) {
    for (int bar = kArpEntry; bar < kLastBar; ++bar) {
        const Chord& chord = chord_at(bar);
        const ArpPattern& pattern = arp_pattern_at(bar);
        for (int step = 0; step < 16; ++step) {
            double velocity = 0.13;
            // The four-bar offset is a quarter of the swell's period, so the arpeggio is brightest
            // at bars 0, 16, 32 and so on, four bars before the pads peak.
            double brightness = 0.3 + 0.45 * swell(bar + 4, step);
            if (bar < kDrop) {
                const double progress = (bar - kArpEntry + step / 16.0) / (kDrop - kArpEntry);
                velocity = ramp(0.03, 0.13, progress);
                brightness = ramp(0.1, 0.5, progress);
            } else if (in(bar, kBreakdown, kReturn)) {
                velocity = 0.11;
                brightness = ramp(0.15, 0.8, (bar - kBreakdown + step / 16.0) / (kReturn - kBreakdown));
            } else if (bar >= kOutro) {
                // Fades the layer over the last four bars, on top of the master envelope applied
                // at rendering.
                velocity = ramp(0.12, 0.02, (bar - kOutro + step / 16.0) / (kLastBar - kOutro));
            }
            const int value = pattern[static_cast<std::size_t>(step)];
            // Value 6 in a kDm bar picks arp[2] = 69 and adds 12, giving 81.
            const int midi = chord.arp[static_cast<std::size_t>(value % 4)] + (value >= 4 ? 12 : 0);
            const double pan = step % 2 == 0 ? -0.3 : 0.3;
            c.add_with_echoes({Instrument::Arp, grid_time(bar, step), 0.08, static_cast<double>(midi),
                               velocity, pan, brightness, 0});
        }
    }
}

void write_lead(Composer& c) {
    for (int cycle = 0; cycle < kLastBar; cycle += 8) {
        for (const MelodyNote& m : kMelody) {
            // The bar is worked out per note, so velocity can change inside a cycle: in the one
            // starting at bar 64, the note on beat 16 falls in bar 68 and already gets 0.18
            // instead of 0.13.
            const int bar = cycle + static_cast<int>(m.beat / 4.0);
            if (!lead_plays(bar)) {
                continue;
            }
            const double velocity = in(bar, kBreakdown, kReturn) ? 0.13 : 0.18;
            const double start = grid_time(cycle) + m.beat * kBeatSeconds;
            // Closing the gate 0.05 s early separates consecutive notes, including the repeated 74
            // at beats 4 and 8.
            c.add_with_echoes({Instrument::Lead, start, m.beats * kBeatSeconds - 0.05,
                               static_cast<double>(m.midi), velocity, 0.05, 0.45, 0});
        }
    }
}

void write_drums(Composer& c) {
    for (int bar = kBuildStart; bar < kOutro; ++bar) {
        const bool full = drums_play(bar);
        // Bars 31, 63 and 67. Bar 67 still lies in the breakdown, so there the snare roll plays
        // without the other drums.
        const bool fill_bar = bar == kRotation - 1 || bar == kBreakdown - 1 || bar == kReturn - 1;
        for (int step = 0; step < 16; ++step) {
            const double t = grid_time(bar, step);
            const bool beat = step % 4 == 0;
            // The last two beats of a fill bar drop the kick to let the roll lead in.
            if (full && beat && !(fill_bar && step >= 8)) {
                // Drum hits have a gate of 0, so their whole sound comes from the release; the
                // pitch of 0 is ignored.
                c.add({Instrument::Kick, t, 0.0, 0.0, 0.55, 0.0, 0.5, 0});
            }
            if (bar >= kBuildStart + 3 && bar < kDrop) {
                // Covers bars 8 and 9, before the full kit enters: velocity climbs from 0.05 and
                // reaches 0.175 at the start of bar 9.
                const double progress = (bar - kBuildStart - 3 + step / 16.0) / 2.0;
                c.add({Instrument::ClosedHat, t, 0.0, 0.0, ramp(0.05, 0.3, progress), 0.25, 0.3, 0});
            }
            if (full) {
                const double accent = step % 4 == 2 ? 0.4 : 0.22;
                c.add({Instrument::ClosedHat, t, 0.0, 0.0, accent, 0.25, 0.3 + 0.4 * swell(bar, step), 0});
                if (open_hats(bar) && step % 4 == 2) {
                    c.add({Instrument::OpenHat, t, 0.0, 0.0, 0.25, -0.2, 0.5, 0});
                }
                // Steps 4 and 12 are the second and fourth beats. Fill bars skip both claps,
                // leaving room for the roll.
                if (bar >= kClapsIn && (step == 4 || step == 12) && !fill_bar) {
                    c.add({Instrument::Clap, t, 0.0, 0.0, 0.5, 0.0, 0.5, 0});
                }
            }
            if (fill_bar && step >= 8) {
                // Goes from 0 to 7/8 over the eight hits, so the last snare reaches about 0.54
                // rather than the full 0.6.
                const double roll = (step - 8) / 8.0;
                c.add({Instrument::Snare, t, 0.0, 0.0, ramp(0.15, 0.6, roll), 0.1, 0.5, 0});
            }
        }
    }
    // One last kick marks the end of the beat before the outro.
    c.add({Instrument::Kick, grid_time(kOutro), 0.0, 0.0, 0.55, 0.0, 0.5, 0});
}

void write_risers(Composer& c) {
    for (const int land : {kDrop, kRotation, kBreakdown, kReturn}) {
        // Starts two bars ahead, at bars 8, 30, 62 and 66, so the gate closes where the new
        // section begins.
        c.add({Instrument::Riser, grid_time(land - 2), 2.0 * kBarSeconds, 0.0, 0.18, 0.0, 0.5, 0});
    }
}

}  // namespace

// The order of these calls is part of the result: it determines the seeds and the order of
// simultaneous notes.
std::vector<Note> compose() {
    Composer c;
    write_drone(c);
    write_pads(c);
    write_bass(c);
    write_arpeggio(c);
    write_lead(c);
    write_drums(c);
    write_risers(c);
    return c.finish();
}

}  // namespace synth
