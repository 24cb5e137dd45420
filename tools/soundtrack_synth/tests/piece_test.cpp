// Tests of the composed piece on its PCM, without encoding.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "piece.hpp"
#include "score.hpp"

namespace synth {
namespace {

// The level is in decibels relative to full scale, while the peak stays a linear sample value.
struct Level {
    double rms_db;
    double peak;
};

// Renders [from, to) seconds of the piece and measures it.
Level measure(const Piece& piece, double from, double to) {
    const auto first = std::llround(from * piece.sample_rate());
    const auto last = std::llround(to * piece.sample_rate());
    std::vector<float> pcm(static_cast<std::size_t>(2 * (last - first)));
    piece.render(first, pcm);
    double sum = 0.0;
    double peak = 0.0;
    for (const float s : pcm) {
        sum += static_cast<double>(s) * s;
        peak = std::max(peak, static_cast<double>(std::fabs(s)));
    }
    // The mean square is a power, so 10 * log10 of it equals 20 * log10 of the RMS. The added
    // 1e-30 keeps pure silence at a finite -300 dB.
    return {10.0 * std::log10(sum / static_cast<double>(pcm.size()) + 1e-30), peak};
}

class PieceTest : public ::testing::Test {
protected:
    // One composition shared by all tests; composing is cheap but rendering
    // is not, so each test renders only the windows it needs.
    static const Piece& piece() {
        static const Piece instance(kPieceSampleRate);
        return instance;
    }
};

TEST_F(PieceTest, LastsExactly190Seconds) { EXPECT_EQ(piece().frame_count(), 190 * 44100); }

TEST_F(PieceTest, QuietStartLoudMiddleSilentEnd) {
    const Level intro = measure(piece(), 0.0, 8.0);
    const Level full = measure(piece(), 30.0, 60.0);
    const Level tail = measure(piece(), 188.0, 190.0);

    EXPECT_GT(intro.rms_db, -60.0) << "the ambient start must not be silent";
    EXPECT_LT(intro.rms_db, full.rms_db - 8.0);
    // 1e-4 is -80 dBFS. The window starts at 188 s, where kFadeOutEnd puts the end of the fade.
    EXPECT_LT(tail.peak, 1e-4);

    // About 0.891 as a linear sample value, the ceiling for all three windows.
    const double minus_one_dbfs = std::pow(10.0, -1.0 / 20.0);
    for (const Level& level : {intro, full, tail}) {
        EXPECT_LT(level.peak, minus_one_dbfs);
    }
    EXPECT_GT(full.peak, 0.25) << "the full section should use the available range";
}

// The intro window skips the two-second fade-in, which would lower its level. The build-up window
// lies between bar 5 at 10 s and bar 10 at 19.375 s.
TEST_F(PieceTest, BuildUpSitsBetweenIntroAndFullSection) {
    const Level intro = measure(piece(), 2.0, 8.0);
    const Level build = measure(piece(), 13.0, 18.0);
    const Level full = measure(piece(), 30.0, 35.0);
    EXPECT_GT(build.rms_db, intro.rms_db + 2.0);
    EXPECT_LT(build.rms_db, full.rms_db - 2.0);
}

// The first window ends exactly where the fade begins, at 180 s, and the other two lie inside it.
TEST_F(PieceTest, FadeOutFallsSteadily) {
    const Level before = measure(piece(), 176.0, 180.0);
    const Level early = measure(piece(), 181.0, 183.0);
    const Level late = measure(piece(), 185.0, 187.0);
    EXPECT_LT(early.rms_db, before.rms_db);
    EXPECT_LT(late.rms_db, early.rms_db - 10.0);
}

// The program renders the piece in chunks; any split of a window must give
// the same samples as rendering it in one go.
TEST_F(PieceTest, SplitWindowsMatchOneRender) {
    const std::int64_t first = 20 * kPieceSampleRate;
    const std::int64_t frames = 3 * kPieceSampleRate;
    std::vector<float> whole(static_cast<std::size_t>(2 * frames));
    piece().render(first, whole);

    // An uneven split point, well away from whole seconds. Exact equality then requires that a
    // sample depend on its absolute frame and not on where a render call began.
    const std::int64_t split = 12345;
    std::vector<float> parts(whole.size());
    piece().render(first, std::span<float>(parts).first(static_cast<std::size_t>(2 * split)));
    piece().render(first + split, std::span<float>(parts).subspan(static_cast<std::size_t>(2 * split)));
    EXPECT_EQ(whole, parts);
}

TEST_F(PieceTest, FramesPastTheEndAreSilent) {
    // Filled with 1.0 so that the test fails if render leaves the buffer untouched instead of
    // writing zeros.
    std::vector<float> pcm(2 * 1000, 1.0f);
    piece().render(piece().frame_count(), pcm);
    EXPECT_TRUE(std::all_of(pcm.begin(), pcm.end(), [](float s) { return s == 0.0f; }));
}

TEST(ScoreTest, SectionsLandOnTheVisualCues) {
    EXPECT_DOUBLE_EQ(grid_time(5), 10.0);
    // A bar lasts 1.875 s, so bar 10 starts at 0.625 + 18.75 = 19.375 s. Bars 32 and 64 start at
    // 60.625 s and 120.625 s: the grid origin shifts them off the full minute, hence the
    // tolerance.
    EXPECT_NEAR(grid_time(10), 19.0, 0.5);
    EXPECT_NEAR(grid_time(32), 60.0, 1.0);
    EXPECT_NEAR(grid_time(64), 120.0, 1.0);
}

TEST(ScoreTest, CompositionIsSortedAndWithinThePiece) {
    const std::vector<Note> notes = compose();
    ASSERT_FALSE(notes.empty());
    // Notes may share a start time, as in a chord; only a step backwards fails.
    EXPECT_TRUE(std::is_sorted(notes.begin(), notes.end(),
                               [](const Note& a, const Note& b) { return a.start < b.start; }));
    EXPECT_GE(notes.front().start, 0.0);
    EXPECT_LT(notes.back().start, kFadeOutEnd);
}

}  // namespace
}  // namespace synth
