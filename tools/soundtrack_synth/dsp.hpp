#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>

// Small signal-processing building blocks shared by the instruments.
namespace synth::dsp {

inline constexpr double kTwoPi = 2.0 * std::numbers::pi;

inline double midi_to_hz(double note) { return 440.0 * std::exp2((note - 69.0) / 12.0); }

// White noise addressed by (seed, index) instead of a running generator, so any
// sample of any note can be recomputed on its own and the output never depends
// on the order in which notes are rendered.
inline float noise(std::uint32_t seed, std::uint32_t index) {
    std::uint32_t x = seed * 0x9E3779B9u ^ index;
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return static_cast<float>(x >> 8) * (2.0f / 16777216.0f) - 1.0f;
}

// Band-limited oscillator (polyBLEP): naive saw and pulse waves alias badly at
// the bright filter settings used for the arpeggio and bass.
class Oscillator {
public:
    explicit Oscillator(double start_phase = 0.0) : phase_(start_phase) {}

    // Advances by one sample of the given frequency and returns the saw value
    // in [-1, 1].
    double saw(double hz, double sample_rate) {
        const double dt = hz / sample_rate;
        const double value = 2.0 * phase_ - 1.0 - blep(phase_, dt);
        advance(dt);
        return value;
    }

    // Pulse with duty cycle `width` built from two offset saws.
    double pulse(double hz, double sample_rate, double width) {
        const double dt = hz / sample_rate;
        double shifted = phase_ + width;
        if (shifted >= 1.0) {
            shifted -= 1.0;
        }
        const double a = 2.0 * phase_ - 1.0 - blep(phase_, dt);
        const double b = 2.0 * shifted - 1.0 - blep(shifted, dt);
        advance(dt);
        return a - b + (2.0 * width - 1.0);
    }

    double sine(double hz, double sample_rate) {
        const double value = std::sin(kTwoPi * phase_);
        advance(hz / sample_rate);
        return value;
    }

private:
    static double blep(double t, double dt) {
        if (t < dt) {
            t /= dt;
            return t + t - t * t - 1.0;
        }
        if (t > 1.0 - dt) {
            t = (t - 1.0) / dt;
            return t * t + t + t + 1.0;
        }
        return 0.0;
    }

    // Frequencies stay below the sample rate, so one wrap is always enough.
    void advance(double dt) {
        phase_ += dt;
        if (phase_ >= 1.0) {
            phase_ -= 1.0;
        }
    }

    double phase_;
};

// Exponential decay by repeated multiplication: one multiply per sample
// instead of an exp() call, for the drum envelopes that run at audio rate.
class Decay {
public:
    Decay(double time_constant_seconds, double sample_rate)
        : factor_(std::exp(-1.0 / (time_constant_seconds * sample_rate))) {}

    double next() {
        const double current = value_;
        value_ *= factor_;
        return current;
    }

private:
    double factor_;
    double value_ = 1.0;
};

// Topology-preserving state-variable filter: stays stable while the cutoff is
// swept every sample, which the plucked voices rely on.
class StateVariableFilter {
public:
    struct Output {
        double low;
        double band;
        double high;
    };

    void set(double cutoff_hz, double resonance_q, double sample_rate) {
        const double nyquist_safe = std::fmin(cutoff_hz, sample_rate * 0.45);
        const double g = std::tan(std::numbers::pi * nyquist_safe / sample_rate);
        k_ = 1.0 / resonance_q;
        a1_ = 1.0 / (1.0 + g * (g + k_));
        a2_ = g * a1_;
        a3_ = g * a2_;
    }

    Output process(double in) {
        const double v3 = in - ic2_;
        const double v1 = a1_ * ic1_ + a2_ * v3;
        const double v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
        ic1_ = 2.0 * v1 - ic1_;
        ic2_ = 2.0 * v2 - ic2_;
        return {v2, v1, in - k_ * v1 - v2};
    }

private:
    double k_ = 1.0;
    double a1_ = 0.0;
    double a2_ = 0.0;
    double a3_ = 0.0;
    double ic1_ = 0.0;
    double ic2_ = 0.0;
};

// Attack/decay/sustain/release level at time t for a key held `gate` seconds.
// A closed form rather than a state machine so releases can start mid-attack
// without clicks: the release continues from the level reached at gate time.
inline double adsr(double t, double gate, double attack, double decay, double sustain,
                   double release) {
    auto held = [&](double u) {
        if (u < attack) {
            return u / attack;
        }
        return sustain + (1.0 - sustain) * std::exp(-(u - attack) / decay);
    };
    if (t < gate) {
        return held(t);
    }
    const double since_release = t - gate;
    if (since_release >= release) {
        return 0.0;
    }
    const double fall = 1.0 - since_release / release;
    return held(gate) * fall * fall;
}

struct StereoGain {
    double left;
    double right;
};

// Constant-power pan, pan in [-1, 1].
inline StereoGain pan_gains(double pan) {
    const double angle = (pan + 1.0) * std::numbers::pi / 4.0;
    return {std::cos(angle), std::sin(angle)};
}

}  // namespace synth::dsp
