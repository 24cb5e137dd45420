#include "editor_loop.h"

#include "editor_title.h"
#include "feedback_history.h"
#include "platform/input.h"
#include "platform/interrupt.h"
#include "platform/timer.h"
#include "snapshot_cache.h"

#include <optional>

namespace velmora {
namespace {

// While the picture is held it is shown again this often, since a window
// that was covered (by a message box, say) loses what it showed; a warm-up
// shows its picture so far and its count as often.
constexpr double repaintSeconds = 0.25;
// How long a held picture waits between looks at the keys.
constexpr std::uint32_t idleMs = 10;

std::optional<Command> commandFor(const platform::KeyPress& press) {
    using platform::PressedKey;
    switch (press.key) {
    case PressedKey::space: return Command::togglePause;
    case PressedKey::left: return press.shift ? Command::frameBack : Command::back;
    case PressedKey::right: return press.shift ? Command::frameForward : Command::forward;
    case PressedKey::pageUp: return Command::pageBack;
    case PressedKey::pageDown: return Command::pageForward;
    case PressedKey::home: return Command::home;
    case PressedKey::leftBracket: return Command::setLoopStart;
    case PressedKey::rightBracket: return Command::setLoopEnd;
    case PressedKey::backslash: return Command::clearLoop;
    }
    return std::nullopt;
}

} // namespace

TransportClock playerClock(SoundtrackPlayer& player) {
    return {[&player] { return player.position(); }, [&player] { return player.duration(); },
            [&player](double seconds) { player.seek(seconds); }, [&player] { player.play(); },
            [&player] { player.pause(); }};
}

EditorCalls windowCalls(platform::Window window, ShaderReload& reload, Programs& programs) {
    platform::watchKeyPresses();
    EditorCalls calls;
    calls.interrupted = [] { return platform::interruptSignal() != 0; };
    calls.removeOneEvent = platform::removeOneEvent;
    calls.reloadShaders = [&reload, &programs] {
        const bool hotkey = reload.reloadShadersOnHotkey(programs.fragment, programs.post, programs.gather);
        const bool saved = reload.reloadShadersOnSave(programs.fragment, programs.post, programs.gather);
        return hotkey || saved;
    };
    calls.reloadFailure = [&reload] { return reload.failure(); };
    calls.keyPresses = platform::takeKeyPresses;
    calls.escapePressed = [] { return platform::keyDownOrPressed(platform::Key::escape); };
    calls.setTitle = [window](const std::string& title) { platform::setWindowTitle(window, title.c_str()); };
    calls.present = [window] { platform::swapBuffers(window); };
    calls.waitForNextFrame = [pacer = realTimePacer()]() mutable { pacer.waitForNextFrame(); };
    calls.wallSeconds = platform::monotonicSeconds;
    calls.sleepMs = platform::sleepMilliseconds;
    return calls;
}

LoopEnd runEditorLoop(const EditorCalls& calls, const RenderTargets& targets, int width, int height,
                      Programs& programs, int& parity, TransportClock clock, const EditorOptions& options) {
    constexpr int fps = Transport::framesPerSecond;
    SnapshotCache snapshots(width, height, options.snapshotBytes());
    Transport transport(clock, options.warmupFrames, [&snapshots](std::int64_t target, std::int64_t required) {
        return snapshots.plan(target, fps, required);
    });
    transport.setLoop(options.loopStart, options.loopEnd);
    transport.begin(options.beginAt());

    // What the targets hold: nothing yet is drawn on the cleared targets, so
    // that what is kept of the show from 0 is its own history.
    clearRenderTargets(targets);
    std::optional<FeedbackHistory> history;

    FrameRate rate;
    std::string title;
    const auto showTitle = [&] {
        const std::string wanted = editorTitle({transport.shownMs(), clock.duration(), rate.perSecond(),
                                                transport.paused(), transport.loop(), transport.warmupDrawn(),
                                                transport.warmupTotal(), calls.reloadFailure()});
        if (wanted != title) {
            title = wanted;
            calls.setTitle(title);
        }
    };
    int pictureTimeMs = 0;
    std::optional<double> lastShown;
    for (;;) {
        if (calls.interrupted())
            return LoopEnd::interrupted;
        calls.removeOneEvent();
        if (calls.reloadShaders()) {
            // What the targets and the snapshots hold was drawn by the old
            // programs: the history starts again with the next frame.
            snapshots.clear();
            history.reset();
            transport.redraw();
        }
        for (const platform::KeyPress& press : calls.keyPresses())
            if (const auto command = commandFor(press))
                transport.apply(*command);

        const double now = calls.wallSeconds();
        const bool showNow = !lastShown || now - *lastShown >= repaintSeconds;
        // Before the frame too: a frame can take seconds. A warm-up's count
        // only as often as its picture.
        if (transport.warmupTotal() == 0 || showNow)
            showTitle();
        const auto frame = transport.nextFrame();
        if (frame) {
            const bool shown = !frame->warmup || showNow;
            if (frame->start) {
                if (const auto index = frame->start->snapshot) {
                    snapshots.restore(*frame->start, targets, parity);
                    history = snapshots.histories().at(*index);
                } else {
                    clearRenderTargets(targets);
                    history.reset();
                }
            }
            pictureTimeMs = frame->timeMs;
            drawPasses(targets, programs, parity, pictureTimeMs);
            history = history ? history->afterFrame(pictureTimeMs, fps) : FeedbackHistory::clearedBefore(pictureTimeMs);
            snapshots.frameDrawn(targets, parity, *history);
            rate.frameDrawn(now);
            if (shown) {
                showTitle();
                calls.present();
                lastShown = now;
            }
            // Only frames meant to be seen keep the show's rate; a warm-up
            // goes as fast as it can.
            if (!frame->warmup)
                calls.waitForNextFrame();
        } else {
            rate.reset();
            // Only the post pass, which changes no target: the same picture.
            if (showNow) {
                drawPostPass(targets, programs, 1 - parity, pictureTimeMs);
                calls.present();
                lastShown = now;
            }
            calls.sleepMs(idleMs);
        }

        if (calls.escapePressed())
            return LoopEnd::escape;
        if (frame && transport.ended(frame->seconds))
            return LoopEnd::soundtrackEnded;
    }
}

} // namespace velmora
