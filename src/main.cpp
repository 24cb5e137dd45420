// The presentation: set-up, then the frame loop until Escape or the end of
// the soundtrack. Everything made here lives until the process exits.
#include "build_config.h"
#include "frame_loop.h"
#include "letterbox.h"
#include "platform/input.h"
#include "platform/interrupt.h"
#include "platform/process.h"
#include "platform/window.h"
#include "render_targets.h"
#include "shader_sources.h"
#include "soundtrack_player.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <span>

#if VELMORA_EDITOR
#include "editor_loop.h"
#include "editor_options.h"
#include "platform/message_box.h"
#include "shader_diagnostics.h"
#endif

namespace velmora {
namespace {

#if !VELMORA_EDITOR
// Only width and height are asked for; depth and refresh stay the driver's.
// Kept in a section of its own, as the program image has always carried it
// (like shaderSources in ".shader"): the request can be found by name in the
// program file.
__attribute__((section(".screens"), used))
const platform::DisplayMode displayModeRequest = {screenWidth, screenHeight};
#endif

#if VELMORA_EDITOR
constexpr const char* programName = "velmora2020-editor";

// The command line, checked before any window opens; times are checked
// against the soundtrack's length when it can be read (when it cannot, the
// player reports that as it always does).
EditorOptions editorOptions(std::span<const char* const> args) {
    const auto parsed = parseEditorOptions(args);
    const EditorOptions& options = optionsOrExit(parsed, programName, editorUsage(programName));
    if (options.beginAt())
        if (const auto seconds = soundtrackSeconds(soundtrackFileName))
            if (const auto why = checkAgainstTrack(options, *seconds))
                usageError(programName, *why);
    return options;
}
#else
struct WindowPresenter {
    WindowPresenter(platform::Window window, std::optional<PictureTarget> picture)
        : window(window), picture(picture) {}

    platform::Window window;
    // Only where the window is not the picture's size.
    std::optional<PictureTarget> picture;
    FramePacer pacer = realTimePacer();

    void removeOneEvent() { platform::removeOneEvent(); }
    // The next frame reads the clock once the pacer lets it start. The
    // window's size is read every frame: a window manager may still be
    // acting on the full-screen request when the first frames are drawn.
    void swapBuffers() {
        if (picture) {
            const platform::DisplayMode size = platform::drawableSize(window);
            showLetterboxed(*picture, size.width, size.height);
        }
        platform::swapBuffers(window);
        pacer.waitForNextFrame();
    }
    bool escapePressed() { return platform::keyDownOrPressed(platform::Key::escape); }
    bool interrupted() { return platform::interruptSignal() != 0; }
};
#endif

[[noreturn]] void runPresentation([[maybe_unused]] std::span<const char* const> args) {
#if VELMORA_EDITOR
    const EditorOptions options = editorOptions(args);
#endif
    // Before the window: SDL must not take these signals for itself.
    platform::catchInterrupts();
    platform::WindowRequest request;
    request.width = screenWidth;
    request.height = screenHeight;
#if !VELMORA_EDITOR
    request.fullscreenMode = &displayModeRequest;
#endif
    const platform::Window window = platform::openWindow(request);
#if VELMORA_EDITOR
    // From now on: a file saved while the programs compile is reloaded too.
    ShaderReload reload;
    for (int k = 0; k < 3; ++k)
        reload.knownTexts[k] = shaderSources[k];
    reload.watchFolder();
#endif

#if VELMORA_EDITOR
    const RenderTargets targets = createRenderTargets(screenWidth, screenHeight);
#else
    // The picture is always drawn at the build's size; where the display
    // kept a mode of another size, it is scaled onto the window. Made before
    // the render targets, which leave the bindings the frame loop expects.
    std::optional<PictureTarget> picture;
    const platform::DisplayMode shown = platform::drawableSize(window);
    if (shown.width != screenWidth || shown.height != screenHeight)
        picture = createPictureTarget(screenWidth, screenHeight);
    RenderTargets targets = createRenderTargets(screenWidth, screenHeight);
    if (picture)
        targets.picture = picture->framebuffer;
#endif
    int parity = 0;
    Programs programs = createPrograms(shaderSources);
#if VELMORA_EDITOR
    // Only reports: the presentation goes on with the programs made above,
    // and the soundtrack waits until every box has been dismissed.
    checkEmbeddedShaders(shaderSources, platform::showMessageBox);
#endif

    SoundtrackPlayer player(soundtrackFileName);
#if VELMORA_EDITOR
    const LoopEnd end = runEditorLoop(windowCalls(window, reload, programs), targets, screenWidth, screenHeight, programs,
                                      parity, playerClock(player), options);
#else
    player.play();
    WindowPresenter presenter{window, picture};
    const LoopEnd end = runFrameLoop(targets, programs, parity, player, presenter);
#endif
    if (end == LoopEnd::interrupted)
        platform::exitProcessOnSignal(platform::interruptSignal());
    // A soundtrack that could not be played is a failure, even though the
    // loop has drawn its frame.
    platform::exitProcess(player.loaded() ? 0 : 1);
}

} // namespace
} // namespace velmora

int main(int argc, char** argv) {
    // Before anything else: no window, no soundtrack.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s %s\n", velmora::editorBuild ? "velmora2020-editor" : "velmora2020-release", VELMORA_VERSION);
        return 0;
    }
#if VELMORA_EDITOR
    velmora::platform::serveMessageBox(argc, argv);
#endif
    velmora::runPresentation({argv + 1, argv + argc});
}
