/*
 * Renders a single note as stereo samples and adds them to a window of an interleaved left/right
 * buffer. The note's instrument selects a voice, built afresh for each call, and a shared loop
 * asks it for one frame per sample, starting at the note's own beginning. Voices carry oscillator
 * phases, filter memory and noise positions from one frame to the next, so frames have to be
 * requested in order and without gaps. Nothing survives between calls, which lets a piece be
 * rendered window by window with matching seams.
 */
#include "instruments.hpp"

#include <algorithm>
#include <cmath>

#include "dsp.hpp"

namespace synth {
namespace {

struct Frame {
    double left;
    double right;
};

// Frequency ratio for an interval in hundredths of a semitone: 1200 gives 2.0, and -4 gives about
// 0.9977. Multiply a frequency by it to detune.
double cents(double c) { return std::exp2(c / 1200.0); }

// What every voice needs from its note, with the per-note constants worked
// out once instead of per sample.
struct VoiceBase {
    VoiceBase(const Note& n, double sr)
        : note(n), sample_rate(sr), hz(dsp::midi_to_hz(n.midi)), gain(dsp::pan_gains(n.pan)) {}

    Frame place(double mono) const { return {mono * gain.left, mono * gain.right}; }

    // Filters with envelope-driven cutoffs are retuned every few samples:
    // tan() per sample would dominate the render time, and 8 samples
    // (0.2 ms) is far below what the ear can follow.
    bool control_tick() { return control_counter++ % 8 == 0; }

    Note note;
    double sample_rate;
    double hz;
    dsp::StereoGain gain;
    // Starting at 0 makes the very first call a tick, so voices that tune their filters or vibrato
    // in next() have valid settings before the first sample is produced.
    std::uint32_t control_counter = 0;
};

// Start phases from the seed keep stacked oscillators from lining up, which
// would otherwise give every chord the same hard attack transient.
double seeded_phase(std::uint32_t seed, std::uint32_t slot) {
    // Maps noise from [-1, 1) to [0, 1), the range in which an oscillator keeps its phase.
    return 0.5 * (dsp::noise(seed, slot) + 1.0f);
}

// Two sines an octave apart on each side, plus a low-passed saw an octave below the note that both
// sides share. The filter is tuned once, as its cutoff depends only on brightness: 0.5 gives 510
// Hz.
class DroneVoice : VoiceBase {
public:
    DroneVoice(const Note& n, double sr)
        : VoiceBase(n, sr),
          right_hz_(hz * cents(-4.0)),
          upper_left_hz_(2.0 * hz * cents(3.0)),
          upper_right_hz_(2.0 * hz * cents(-3.0)) {
        filter_.set(260.0 + 500.0 * n.brightness, 0.9, sr);
    }

    Frame next(double t) {
        // With sustain at 1.0 the decay time has no effect: the level climbs for 4 s, holds at
        // full, then falls over 5 s once the gate ends.
        const double env = dsp::adsr(t, note.gate, 4.0, 1.0, 1.0, 5.0);
        // Copies a few cents apart beat slowly: movement without rhythm.
        const double left = low_left_.sine(hz, sample_rate) + 0.5 * upper_left_.sine(upper_left_hz_, sample_rate);
        const double right =
            low_right_.sine(right_hz_, sample_rate) + 0.5 * upper_right_.sine(upper_right_hz_, sample_rate);
        const double grit = 0.4 * filter_.process(saw_.saw(hz * 0.5, sample_rate)).low;
        const double amp = note.velocity * env;
        return {amp * (left + grit) * gain.left, amp * (right + grit) * gain.right};
    }

private:
    double right_hz_, upper_left_hz_, upper_right_hz_;
    dsp::Oscillator low_left_, low_right_{0.25}, upper_left_, upper_right_{0.5}, saw_;
    dsp::StateVariableFilter filter_;
};

class PadVoice : VoiceBase {
public:
    // Seed slots must not overlap, or two parts would start in step: with a stack of 2, the left
    // saws use 0 and 1, the right ones 2 and 3, and the filter wobble 4.
    PadVoice(const Note& n, double sr) : VoiceBase(n, sr), lfo_phase_(seeded_phase(n.seed, 2 * kStack)) {
        // Different detunings per side make the stereo image wide.
        static constexpr double kLeftCents[kStack] = {-10.0, 6.0};
        static constexpr double kRightCents[kStack] = {-5.0, 11.0};
        for (std::uint32_t i = 0; i < kStack; ++i) {
            left_[i] = dsp::Oscillator(seeded_phase(n.seed, i));
            right_[i] = dsp::Oscillator(seeded_phase(n.seed, i + kStack));
            left_hz_[i] = hz * cents(kLeftCents[i]);
            right_hz_[i] = hz * cents(kRightCents[i]);
        }
    }

    Frame next(double t) {
        if (control_tick()) {
            const double wobble = 1.0 + 0.25 * std::sin(dsp::kTwoPi * (0.11 * t + lfo_phase_));
            // Squaring brightness keeps the lower half of its range dark: 0.5 gives 900 Hz rather
            // than 1550. The wobble then moves that between 675 and 1125 Hz, one cycle taking
            // about 9 s.
            const double cutoff = (250.0 + 2600.0 * note.brightness * note.brightness) * wobble;
            filter_left_.set(cutoff, 0.8, sample_rate);
            filter_right_.set(cutoff * 1.07, 0.8, sample_rate);
        }
        double left = 0.0;
        double right = 0.0;
        for (std::uint32_t i = 0; i < kStack; ++i) {
            left += left_[i].saw(left_hz_[i], sample_rate);
            right += right_[i].saw(right_hz_[i], sample_rate);
        }
        // Dividing by the stack size keeps the level steady if more saws are stacked.
        const double amp = note.velocity * dsp::adsr(t, note.gate, 1.6, 2.0, 0.75, 2.6) / kStack;
        return {amp * gain.left * filter_left_.process(left).low, amp * gain.right * filter_right_.process(right).low};
    }

private:
    static constexpr std::uint32_t kStack = 2;
    double lfo_phase_;
    dsp::Oscillator left_[kStack], right_[kStack];
    double left_hz_[kStack], right_hz_[kStack];
    dsp::StateVariableFilter filter_left_, filter_right_;
};

class BassVoice : VoiceBase {
public:
    BassVoice(const Note& n, double sr) : VoiceBase(n, sr), square_hz_(hz * cents(5.0)) {}

    Frame next(double t) {
        if (control_tick()) {
            // The cutoff opens on the attack and closes towards a floor that follows the pitch.
            // For a 55 Hz note at brightness 0.5 it starts at 1102.5 Hz and settles near 202.5 Hz.
            const double sweep = 1800.0 * note.brightness * std::exp(-t / 0.07);
            filter_.set(hz * 1.5 + 120.0 + sweep, 1.6, sample_rate);
        }
        const double raw = 0.6 * saw_.saw(hz, sample_rate) + 0.4 * square_.pulse(square_hz_, sample_rate, 0.5);
        // Added after the filter, so the fundamental keeps its weight however far the cutoff has
        // closed.
        const double body = 0.5 * sub_.sine(hz, sample_rate);
        const double env = dsp::adsr(t, note.gate, 0.003, 0.09, 0.55, 0.03);
        return place(note.velocity * env * (filter_.process(raw).low + body));
    }

private:
    double square_hz_;
    dsp::Oscillator saw_, square_{0.3}, sub_;
    dsp::StateVariableFilter filter_;
};

class ArpVoice : VoiceBase {
public:
    ArpVoice(const Note& n, double sr) : VoiceBase(n, sr), saw_hz_(hz * cents(-7.0)) {}

    Frame next(double t) {
        if (control_tick()) {
            // Unlike the bass, the floor here is a fixed 380 Hz, whatever the pitch. At brightness
            // 0.5 the pluck starts at 2980 Hz and is down to about 1336 Hz after 80 ms.
            filter_.set(380.0 + 5200.0 * note.brightness * std::exp(-t / 0.08), 2.2, sample_rate);
        }
        const double raw = pulse_.pulse(hz, sample_rate, 0.3) + 0.5 * saw_.saw(saw_hz_, sample_rate);
        const double env = dsp::adsr(t, note.gate, 0.002, 0.13, 0.25, 0.14);
        return place(note.velocity * env * filter_.process(raw).low);
    }

private:
    double saw_hz_;
    dsp::Oscillator pulse_, saw_{0.5};
    dsp::StateVariableFilter filter_;
};

class LeadVoice : VoiceBase {
public:
    LeadVoice(const Note& n, double sr) : VoiceBase(n, sr), spread_(cents(6.0)) {
        filter_left_.set(700.0 + 2600.0 * n.brightness, 1.1, sr);
        filter_right_.set(760.0 + 2600.0 * n.brightness, 1.1, sr);
    }

    Frame next(double t) {
        if (control_tick()) {
            // Vibrato fades in so short notes stay clean and long ones sing.
            const double depth = std::clamp((t - 0.25) / 0.6, 0.0, 1.0) * 14.0;
            vibrato_hz_ = hz * cents(depth * std::sin(dsp::kTwoPi * 5.2 * t));
        }
        const double sub = 0.35 * sub_.pulse(vibrato_hz_ * 0.5, sample_rate, 0.5);
        // Dividing on one side and multiplying on the other puts the saws 6 cents below and above
        // the note, so the perceived pitch stays centred.
        const double left = left_.saw(vibrato_hz_ / spread_, sample_rate) + sub;
        const double right = right_.saw(vibrato_hz_ * spread_, sample_rate) + sub;
        const double amp = note.velocity * dsp::adsr(t, note.gate, 0.05, 0.4, 0.7, 0.4);
        return {amp * gain.left * filter_left_.process(left).low, amp * gain.right * filter_right_.process(right).low};
    }

private:
    double spread_;
    double vibrato_hz_ = 0.0;
    dsp::Oscillator left_, right_{0.37}, sub_{0.12};
    dsp::StateVariableFilter filter_left_, filter_right_;
};

// A sine falling in pitch from 164 Hz towards 44 Hz, with a very short noise click on top. Each
// decay advances whenever it is read, so each must be read exactly once per sample.
class KickVoice : VoiceBase {
public:
    KickVoice(const Note& n, double sr)
        : VoiceBase(n, sr), pitch_drop_(0.032, sr), body_decay_(0.22, sr), click_decay_(0.0025, sr) {}

    Frame next(double t) {
        const double sweep_hz = 44.0 + 120.0 * pitch_drop_.next();
        // The body oscillator starts a quarter cycle in, at the sine's peak; this 0.8 ms ramp
        // keeps that from being a jump from silence.
        const double attack = std::min(1.0, t / 0.0008);
        const double body = body_.sine(sweep_hz, sample_rate) * body_decay_.next() * attack;
        const double click = dsp::noise(note.seed, index_++) * click_decay_.next() * 0.25;
        // Gentle saturation thickens the body the way an analogue kick would.
        return place(note.velocity * std::tanh(1.6 * (body + click)) / std::tanh(1.6));
    }

private:
    std::uint32_t index_ = 0;
    dsp::Oscillator body_{0.25};
    dsp::Decay pitch_drop_, body_decay_, click_decay_;
};

class HatVoice : VoiceBase {
public:
    HatVoice(const Note& n, double sr, double decay, double cutoff)
        : VoiceBase(n, sr), decay_(decay * (0.6 + 0.8 * n.brightness)) {
        filter_.set(cutoff, 0.9, sr);
    }

    Frame next(double t) {
        const double hiss = filter_.process(dsp::noise(note.seed, index_++)).high;
        return place(note.velocity * std::exp(-t / decay_) * hiss);
    }

private:
    double decay_;
    std::uint32_t index_ = 0;
    dsp::StateVariableFilter filter_;
};

class ClapVoice : VoiceBase {
public:
    ClapVoice(const Note& n, double sr) : VoiceBase(n, sr) {
        left_.set(1300.0 + 600.0 * n.brightness, 1.3, sr);
        right_.set(1450.0 + 600.0 * n.brightness, 1.3, sr);
    }

    Frame next(double t) {
        // Three rapid bursts then a short tail: several hands slightly apart.
        double env = 0.0;
        // Bursts overlap and add up. At 23 ms the first two have faded to about 0.02 and 0.14, the
        // third enters at 1 and the tail adds 0.6, so the envelope peaks near 1.76.
        for (const double offset : {0.0, 0.011, 0.023}) {
            if (t >= offset) {
                env += std::exp(-(t - offset) / 0.006);
            }
        }
        if (t >= 0.023) {
            env += 0.6 * std::exp(-(t - 0.023) / 0.11);
        }
        const std::uint32_t i = index_++;
        const double amp = note.velocity * env;
        // Neighbouring seeds give each side its own noise, which makes the clap wide. The note's
        // pan is not applied here.
        return {amp * left_.process(dsp::noise(note.seed, i)).band,
                amp * right_.process(dsp::noise(note.seed + 1, i)).band};
    }

private:
    std::uint32_t index_ = 0;
    dsp::StateVariableFilter left_, right_;
};

class SnareVoice : VoiceBase {
public:
    SnareVoice(const Note& n, double sr) : VoiceBase(n, sr) { filter_.set(2600.0, 0.8, sr); }

    Frame next(double t) {
        // The tone drops from 240.5 Hz to 185 Hz with a 10 ms time constant, giving the hit its
        // snap.
        const double drop_hz = 185.0 * (1.0 + 0.3 * std::exp(-t / 0.01));
        const double tone = tone_.sine(drop_hz, sample_rate) * std::exp(-t / 0.05);
        const double rattle = filter_.process(dsp::noise(note.seed, index_++)).band * std::exp(-t / 0.1);
        return place(note.velocity * (0.6 * tone + 1.2 * rattle));
    }

private:
    std::uint32_t index_ = 0;
    dsp::Oscillator tone_;
    dsp::StateVariableFilter filter_;
};

class RiserVoice : VoiceBase {
public:
    using VoiceBase::VoiceBase;

    Frame next(double t) {
        const double progress = std::clamp(t / note.gate, 0.0, 1.0);
        if (control_tick()) {
            // Exponential in progress, so the sweep sounds even to the ear: 250 Hz at the start,
            // 1500 Hz halfway, 9000 Hz at the gate.
            const double cutoff = 250.0 * std::pow(36.0, progress);
            left_.set(cutoff, 3.0, sample_rate);
            right_.set(cutoff * 1.12, 3.0, sample_rate);
        }
        // Rises as a square to full level at the gate, then falls in a straight line over 0.25 s,
        // the release time listed for this instrument.
        const double swell = t < note.gate ? progress * progress : std::max(0.0, 1.0 - (t - note.gate) / 0.25);
        const std::uint32_t i = index_++;
        const double amp = note.velocity * swell;
        return {amp * left_.process(dsp::noise(note.seed, i)).band,
                amp * right_.process(dsp::noise(note.seed + 1, i)).band};
    }

private:
    std::uint32_t index_ = 0;
    dsp::StateVariableFilter left_, right_;
};

// Mixes one voice into the window. Frames before the window are still computed and then dropped,
// because skipping them would leave the voice in the wrong state. For a note starting at frame
// 44100 and a window starting at 88200, the first 44100 frames are discarded and the next one
// lands at position 0.
template <class Voice>
void run(Voice voice, const Note& note, double sample_rate, std::int64_t window_start,
         std::span<float> out) {
    const auto first = static_cast<std::int64_t>(std::llround(note.start * sample_rate));
    const auto length = static_cast<std::int64_t>(
        std::ceil((note.gate + release_seconds(note.instrument)) * sample_rate));
    const auto window_frames = static_cast<std::int64_t>(out.size() / 2);
    // Stops at the end of the note or of the window, whichever comes first. A note that starts
    // after the window gives a negative end, so the loop never runs.
    const std::int64_t end = std::min(length, window_start + window_frames - first);
    for (std::int64_t i = 0; i < end; ++i) {
        const Frame frame = voice.next(static_cast<double>(i) / sample_rate);
        const std::int64_t at = first + i - window_start;
        if (at >= 0) {
            out[static_cast<std::size_t>(2 * at)] += static_cast<float>(frame.left);
            out[static_cast<std::size_t>(2 * at + 1)] += static_cast<float>(frame.right);
        }
    }
}

}  // namespace

// How long a note is rendered past its gate. For drone, pad, bass, arp, lead and riser the value
// must match the release used in the voice: a shorter one would cut the tail off with a click, a
// longer one would render silence. The drum envelopes run from the note's start and ignore the
// gate, so for them it sets how much of the fading tail is kept.
double release_seconds(Instrument instrument) {
    switch (instrument) {
        case Instrument::Drone: return 5.0;
        case Instrument::Pad: return 2.6;
        case Instrument::Bass: return 0.03;
        case Instrument::Arp: return 0.14;
        case Instrument::Lead: return 0.4;
        case Instrument::Kick: return 0.9;
        case Instrument::ClosedHat: return 0.15;
        case Instrument::OpenHat: return 0.7;
        case Instrument::Clap: return 0.6;
        case Instrument::Snare: return 0.5;
        case Instrument::Riser: return 0.25;
    }
    return 0.0;
}

// Adds to the buffer without clearing it, so overlapping notes mix and the caller decides when to
// start from zeros. Positions count stereo frames, two floats each.
void render_note(const Note& note, double sample_rate, std::int64_t window_start, std::span<float> out) {
    switch (note.instrument) {
        case Instrument::Drone: return run(DroneVoice(note, sample_rate), note, sample_rate, window_start, out);
        case Instrument::Pad: return run(PadVoice(note, sample_rate), note, sample_rate, window_start, out);
        case Instrument::Bass: return run(BassVoice(note, sample_rate), note, sample_rate, window_start, out);
        case Instrument::Arp: return run(ArpVoice(note, sample_rate), note, sample_rate, window_start, out);
        case Instrument::Lead: return run(LeadVoice(note, sample_rate), note, sample_rate, window_start, out);
        case Instrument::Kick: return run(KickVoice(note, sample_rate), note, sample_rate, window_start, out);
        case Instrument::ClosedHat:
            return run(HatVoice(note, sample_rate, 0.03, 7500.0), note, sample_rate, window_start, out);
        case Instrument::OpenHat:
            return run(HatVoice(note, sample_rate, 0.16, 6200.0), note, sample_rate, window_start, out);
        case Instrument::Clap: return run(ClapVoice(note, sample_rate), note, sample_rate, window_start, out);
        case Instrument::Snare: return run(SnareVoice(note, sample_rate), note, sample_rate, window_start, out);
        case Instrument::Riser: return run(RiserVoice(note, sample_rate), note, sample_rate, window_start, out);
    }
}

}  // namespace synth
