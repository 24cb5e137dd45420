#include "editor_loop.h"

#include "editor_title.h"
#include "platform/input.h"
#include "platform/interrupt.h"
#include "platform/key_presses.h"
#include "platform/timer.h"
#include "transport.h"

namespace velmora {
namespace {

// While the picture is held it is shown again this often, since a window
// that was covered (by a message box, say) loses what it showed.
constexpr double repaintSeconds = 0.25;
// How long a held picture waits between looks at the keys.
constexpr std::uint32_t idleMs = 10;

TransportClock playerClock(SoundtrackPlayer& player) {
    return {[&player] { return player.position(); }, [&player] { return player.duration(); },
            [&player](double seconds) { player.seek(seconds); }, [&player] { player.play(); },
            [&player] { player.pause(); }};
}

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

LoopEnd runEditorLoop(platform::Window window, const RenderTargets& targets, Programs& programs, int& parity,
                      SoundtrackPlayer& player, const EditorOptions& options, ShaderReload& reload) {
    platform::watchKeyPresses();
    Transport transport(playerClock(player), options.warmupFrames);
    transport.setLoop(options.loopStart, options.loopEnd);
    transport.begin(options.beginAt());

    FrameRate rate;
    std::string title;
    // Before a frame too: a frame can take seconds, a warm-up many.
    const auto showTitle = [&] {
        const std::string wanted = editorTitle({transport.shownSeconds(), player.duration(), rate.perSecond(),
                                                transport.paused(), transport.loop(), transport.warmupDrawn(),
                                                transport.warmupTotal(), reload.failure()});
        if (wanted != title) {
            title = wanted;
            platform::setWindowTitle(window, title.c_str());
        }
    };
    int pictureTimeMs = 0;
    double lastShown = 0.0;
    for (;;) {
        if (platform::interruptSignal() != 0)
            return LoopEnd::interrupted;
        platform::removeOneEvent();
        const bool hotkey = reload.reloadShadersOnHotkey(programs.fragment, programs.post, programs.gather);
        const bool saved = reload.reloadShadersOnSave(programs.fragment, programs.post, programs.gather);
        if (hotkey || saved)
            transport.redraw();
        for (const platform::KeyPress& press : platform::takeKeyPresses())
            if (const auto command = commandFor(press))
                transport.apply(*command);

        showTitle();

        const auto frame = transport.nextFrame();
        const double now = platform::monotonicSeconds();
        if (frame) {
            if (frame->clearTargets)
                clearRenderTargets(targets);
            pictureTimeMs = timeMsFromSeconds(frame->seconds);
            drawPasses(targets, programs, parity, pictureTimeMs);
            platform::swapBuffers(window);
            rate.frameDrawn(now);
            lastShown = now;
        } else {
            rate.reset();
            // Only the post pass, which changes no target: the same picture.
            if (now - lastShown >= repaintSeconds) {
                drawPostPass(targets, programs, 1 - parity, pictureTimeMs);
                platform::swapBuffers(window);
                lastShown = now;
            }
            platform::sleepMilliseconds(idleMs);
        }

        showTitle();

        if (platform::keyDownOrPressed(platform::Key::escape))
            return LoopEnd::escape;
        if (frame && transport.ended(frame->seconds))
            return LoopEnd::soundtrackEnded;
    }
}

} // namespace velmora
