// The shared player cases (../player_cases.cpp) on the DirectShow backend,
// run under Wine by wine_e2e_test in a folder holding the tones it names:
// real time through the real filter graph.
#include "platform/timer.h"
#include "player_cases.h"

#include <cstdint>

namespace velmora::test {
namespace {

// The framework's graph keeps its own clock: time passes for real.
class RealPlayerTime : public PlayerTime {
public:
    std::function<double()> source() override { return platform::monotonicSeconds; }
    void pass(double seconds) override {
        platform::sleepMilliseconds(static_cast<std::uint32_t>(seconds * 1000.0));
    }
    bool exact() const override { return false; }
};

} // namespace

PlayerTime& playerTime() {
    static RealPlayerTime time;
    return time;
}

const char* toneOneSecond() {
    return "tone-1s.mp3";
}

const char* toneTwoAndAHalfSeconds() {
    return "tone-2.5s-48k.mp3";
}

} // namespace velmora::test
