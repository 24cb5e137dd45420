// A copy of everything the show remembers from frame to frame: the three
// render targets (level 0, where the passes write and read) and parity,
// with the history they were drawn with. Taken and restored on the
// graphics card by framebuffer blits, with no read-back; restoring one and
// drawing on gives the same bytes as drawing on without the detour.
//
// A snapshot owns its textures and framebuffers and releases them when it
// goes; it must go while its context is current.
#pragma once

#include "feedback_history.h"
#include "render_targets.h"

#include <cstddef>

namespace velmora {

class Snapshot {
public:
    // Storage for width x height targets, on the current context.
    Snapshot(int width, int height);
    ~Snapshot();
    Snapshot(Snapshot&& other) noexcept;
    Snapshot& operator=(Snapshot&& other) noexcept;
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    // Copies `targets` (of this size) after a frame, with the parity the
    // next frame starts with.
    void take(const RenderTargets& targets, int parity, FeedbackHistory history);

    // Copies the snapshot into `targets` and sets `parity`; binds texture k
    // on unit k, where the next frame expects them.
    void restore(const RenderTargets& targets, int& parity) const;

    const FeedbackHistory& history() const { return kept; }
    // The graphics memory it holds.
    std::size_t bytes() const;

private:
    void release();

    int width = 0;
    int height = 0;
    GLuint texture[3] = {};
    GLuint framebuffer[3] = {};
    int keptParity = 0;
    FeedbackHistory kept;
};

// Copies level 0 of the three targets of `from` into those of `to`, both
// width x height; leaves framebuffer 0 bound. (Snapshots, and tests that
// compare two sets of targets, use it.)
void copyTargets(const GLuint (&from)[3], const GLuint (&to)[3], int width, int height);

} // namespace velmora
