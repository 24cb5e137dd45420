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

#if VELMORA_EDITOR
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

struct WindowPresenter {
    explicit WindowPresenter(platform::Window window) : window(window) {}

    platform::Window window;
#if VELMORA_EDITOR
    ShaderReload shaderReload;
#endif

    void removeOneEvent() { platform::removeOneEvent(); }
    void beforePasses([[maybe_unused]] Programs& programs) {
#if VELMORA_EDITOR
        shaderReload.reloadShadersOnHotkey(programs.fragment, programs.post, programs.gather);
#endif
    }
    void swapBuffers() { platform::swapBuffers(window); }
    bool escapePressed() { return platform::keyDownOrPressed(platform::Key::escape); }
};

[[noreturn]] void runPresentation() {
    platform::WindowRequest request;
    request.width = screenWidth;
    request.height = screenHeight;
#if !VELMORA_EDITOR
    request.fullscreenMode = &displayModeRequest;
#endif
    WindowPresenter presenter{platform::openWindow(request)};

    const RenderTargets targets = createRenderTargets(screenWidth, screenHeight);
    int parity = 0;
    Programs programs = createPrograms(shaderSources);
#if VELMORA_EDITOR
    // Only reports: the presentation goes on with the programs made above,
    // and the soundtrack waits until every box has been dismissed.
    checkEmbeddedShaders(shaderSources, platform::showMessageBox);
#endif

    SoundtrackPlayer player(soundtrackFileName);
    player.play();

    runFrameLoop(targets, programs, parity, player, presenter);
    // A soundtrack that could not be played is a failure, even though the
    // loop has drawn its frame.
    platform::exitProcess(player.loaded() ? 0 : 1);
}

} // namespace
} // namespace velmora

int main() {
    velmora::runPresentation();
}
