// The soundtrack player's cases that hold on every backend, written once and
// run by each backend's build: the Linux player natively (with a time source
// the test sets, so positions are exact) and the Windows player under Wine
// (on real time, through the framework's own clock).
#pragma once

#include <functional>

namespace velmora::test {

// How one backend's test build lets time pass for its players.
class PlayerTime {
public:
    virtual ~PlayerTime() = default;
    // The time source a new player follows.
    virtual std::function<double()> source() = 0;
    // Lets `seconds` pass for the players that follow source().
    virtual void pass(double seconds) = 0;
    // Whether positions follow source() exactly, or real time at the pace
    // the audio framework keeps.
    virtual bool exact() const = 0;
};

// What the build provides: its time, and the tones made by the soundtrack
// synthesizer (1 s at 44.1 kHz, 2.5 s at 48 kHz).
PlayerTime& playerTime();
const char* toneOneSecond();
const char* toneTwoAndAHalfSeconds();

} // namespace velmora::test
