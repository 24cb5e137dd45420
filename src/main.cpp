// The presentation: set-up, then the frame loop until Escape or the end of
// the soundtrack. Everything made here lives until the process exits.
#include "build_config.h"
#include "frame_loop.h"
#include "platform/input.h"
#include "platform/process.h"
#include "platform/window.h"
#include "render_targets.h"
#include "shader_sources.h"
#include "soundtrack_player.h"

#include <span>

#if VELMORA_EDITOR
#include "editor_loop.h"
#include "editor_options.h"
#include "platform/message_box.h"
#include "shader_diagnostics.h"

#include <cstdio>
#include <variant>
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

[[noreturn]] void usageError(const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", programName, message.c_str(), programName);
    platform::exitProcess(2);
}

// The command line, checked before any window opens; times are checked
// against the soundtrack's length when it can be read (when it cannot, the
// player reports that as it always does).
EditorOptions editorOptions(std::span<const char* const> args) {
    const auto parsed = parseEditorOptions(args);
    if (std::holds_alternative<EditorHelp>(parsed)) {
        std::fputs(editorUsage(programName).c_str(), stdout);
        platform::exitProcess(0);
    }
    if (const auto* error = std::get_if<EditorUsageError>(&parsed))
        usageError(error->message);
    const auto& options = std::get<EditorOptions>(parsed);
    if (options.beginAt())
        if (const auto seconds = soundtrackSeconds(soundtrackFileName))
            if (const auto why = checkAgainstTrack(options, *seconds))
                usageError(*why);
    return options;
}
#else
struct WindowPresenter {
    explicit WindowPresenter(platform::Window window) : window(window) {}

    platform::Window window;

    void removeOneEvent() { platform::removeOneEvent(); }
    void swapBuffers() { platform::swapBuffers(window); }
    bool escapePressed() { return platform::keyDownOrPressed(platform::Key::escape); }
};
#endif

[[noreturn]] void runPresentation([[maybe_unused]] std::span<const char* const> args) {
#if VELMORA_EDITOR
    const EditorOptions options = editorOptions(args);
#endif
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

    const RenderTargets targets = createRenderTargets(screenWidth, screenHeight);
    int parity = 0;
    Programs programs = createPrograms(shaderSources);
#if VELMORA_EDITOR
    // Only reports: the presentation goes on with the programs made above,
    // and the soundtrack waits until every box has been dismissed.
    checkEmbeddedShaders(shaderSources, platform::showMessageBox);
#endif

    SoundtrackPlayer player(soundtrackFileName);
#if VELMORA_EDITOR
    runEditorLoop(window, targets, programs, parity, player, options, reload);
#else
    player.play();
    WindowPresenter presenter{window};
    runFrameLoop(targets, programs, parity, player, presenter);
#endif
    // A soundtrack that could not be played is a failure, even though the
    // loop has drawn its frame.
    platform::exitProcess(player.loaded() ? 0 : 1);
}

} // namespace
} // namespace velmora

int main(int argc, char** argv) {
    velmora::runPresentation({argv + 1, argv + argc});
}
