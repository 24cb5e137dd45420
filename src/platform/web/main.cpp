// The presentation in a web page: a WebGL2 canvas, the soundtrack on Web
// Audio, frames on the browser's animation frames.
//
// The page's address chooses what it does (page_options.h). Without ?still
// the page waits for a click (browsers start audio only after a gesture),
// asks for full screen and plays the show from ?t= (0 by default) on the
// audio's own clock until the end of the track or Escape; a click after the
// end plays it again. With ?still it draws the one picture at that time, as
// the capture program does, shows it and marks the page done. Every failure
// is one line on the page and on the console.
#include "frame_timeline.h"
#include "frame_loop.h"
#include "page_options.h"
#include "programs.h"
#include "render_targets.h"
#include "shader_sources.h"
#include "shader_text.h"
#include "soundtrack_load.h"
#include "soundtrack_player.h"
#include "warmup.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <variant>
#include <vector>

extern "C" {
void velmora_audio_resume();
void velmora_page_query(char* buffer, int size);
void velmora_page_say(const char* text, int isError);
void velmora_page_quiet();
void velmora_page_show_canvas();
void velmora_page_log(const char* text, int isError);
void velmora_page_keep_picture(const unsigned char* pixels, int width, int height);
void velmora_page_frame_drawn();
void velmora_page_done();
}

namespace velmora::web {
namespace {

constexpr const char* soundtrackUrl = "tarvi-velmora2020.mp3";

// The frame rate of the warm-up before a start mid-show: the capture
// program's, so that with the same warm-up policy a still here is the
// capture's still.
constexpr int warmupFps = 60;

enum class Stage { loading, waitingForClick, warmingUp, playing, ended, still, failed };

struct Show {
    PageOptions options;
    RenderTargets targets;
    Programs programs;
    int parity = 0;
    Stage stage = Stage::loading;
    // Opened once the browser has decoded the file.
    std::optional<SoundtrackPlayer> player;
    bool fullscreenAsked = false;
    bool escape = false;
    // The warm-up's frames on the fixed-rate timeline, from `next` up to,
    // not including, `kept`, the frame of the start time.
    std::int64_t next = 0;
    std::int64_t kept = 0;
    int lastFrameMs = 0;
};

Show show;

void fail(const std::string& message) {
    show.stage = Stage::failed;
    velmora_page_say(message.c_str(), 1);
}

void planWarmup(double seconds) {
    show.kept = firstFrameAtOrAfter(static_cast<Microseconds>(seconds * 1e6 + 0.5), warmupFps);
    const std::int64_t frames = warmupFrames(static_cast<double>(show.kept) / warmupFps, warmupFps);
    show.next = std::max<std::int64_t>(0, show.kept - frames);
    clearRenderTargets(show.targets);
    show.parity = 0;
}

void drawAt(int timeMs) {
    drawPasses(show.targets, show.programs, show.parity, timeMs);
    show.lastFrameMs = timeMs;
    velmora_page_frame_drawn();
}

// WebGL's glFinish returns at once; reading a pixel back waits for the frame.
void waitForFrame() {
    unsigned char pixel[4];
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
}

void keepStill() {
    const int width = show.options.width;
    const int height = show.options.height;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    velmora_page_keep_picture(pixels.data(), width, height);
    velmora_page_quiet();
    velmora_page_show_canvas();
    velmora_page_done();
}

void startPlaying() {
    velmora_page_quiet();
    velmora_page_show_canvas();
    show.player->seek(show.options.start);
    show.player->play();
    show.stage = Stage::playing;
}

void endShow(const char* message) {
    show.player->pause();
    show.stage = Stage::ended;
    velmora_page_say(message, 0);
    if (show.fullscreenAsked) {
        show.fullscreenAsked = false;
        emscripten_exit_fullscreen();
    }
}

EM_BOOL onAnimationFrame(double, void*) {
    switch (show.stage) {
    case Stage::loading:
        if (platform::soundtrackLoadEnded()) {
            // The player writes the release build's status lines.
            show.player.emplace(soundtrackUrl);
            if (show.player->loaded()) {
                show.stage = Stage::waitingForClick;
                velmora_page_say("Click to start the show.", 0);
            } else {
                fail(std::string("cannot play the soundtrack ") + soundtrackUrl + ": " +
                     platform::soundtrackLoadFailure());
            }
        }
        return EM_TRUE;
    case Stage::still:
    case Stage::warmingUp:
        // One frame per animation frame, finished before the next: the page
        // stays responsive, and the browser does not queue frames the
        // renderer is still working through (which also makes the time
        // between frames the time of one frame).
        if (show.next < show.kept) {
            drawAt(frameTimeMs(show.next++, warmupFps));
            waitForFrame();
        } else if (show.stage == Stage::still) {
            drawAt(frameTimeMs(show.kept, warmupFps));
            keepStill();
            return EM_FALSE;
        } else {
            startPlaying();
        }
        return EM_TRUE;
    case Stage::playing: {
        const double position = show.player->position();
        drawAt(timeMsFromSeconds(position));
        if (show.escape)
            endShow("The show was ended. Click to play it again.");
        else if (!(show.player->duration() > position))
            endShow("The end. Click to play it again.");
        return EM_TRUE;
    }
    case Stage::waitingForClick:
    case Stage::ended:
        return EM_TRUE;
    case Stage::failed:
        return EM_FALSE;
    }
    return EM_TRUE;
}

EM_BOOL onClick(int, const EmscriptenMouseEvent*, void*) {
    if (show.stage != Stage::waitingForClick && show.stage != Stage::ended)
        return EM_FALSE;
    // Both only work inside the click's own handler.
    velmora_audio_resume();
    show.fullscreenAsked = emscripten_request_fullscreen("#page", EM_FALSE) == EMSCRIPTEN_RESULT_SUCCESS;
    show.escape = false;
    velmora_page_say("Starting…", 0);
    planWarmup(show.options.start);
    show.stage = show.options.start > 0 ? Stage::warmingUp : Stage::playing;
    if (show.stage == Stage::playing)
        startPlaying();
    return EM_TRUE;
}

EM_BOOL onKeyDown(int, const EmscriptenKeyboardEvent* event, void*) {
    if (std::strcmp(event->key, "Escape") != 0)
        return EM_FALSE;
    show.escape = true;
    return EM_TRUE;
}

// The browser leaves full screen on Escape itself, and may keep the key from
// the page: leaving the full screen the show asked for ends it too.
EM_BOOL onFullscreenChange(int, const EmscriptenFullscreenChangeEvent* event, void*) {
    if (!event->isFullscreen && show.fullscreenAsked && show.stage == Stage::playing)
        show.escape = true;
    return EM_FALSE;
}

void start() {
    char query[1024];
    velmora_page_query(query, sizeof query);
    const auto parsed = parsePageOptions(query);
    if (const auto* why = std::get_if<std::string>(&parsed))
        return fail("cannot start the show: " + *why);
    show.options = std::get<PageOptions>(parsed);

    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = 2;
    attributes.minorVersion = 0;
    attributes.alpha = EM_FALSE;
    attributes.antialias = EM_FALSE;
    attributes.depth = EM_FALSE;
    attributes.stencil = EM_FALSE;
    const auto context = emscripten_webgl_create_context("#canvas", &attributes);
    if (context <= 0)
        return fail("cannot start the show: this browser gives the page no WebGL2 context");
    emscripten_webgl_make_context_current(context);
    emscripten_set_canvas_element_size("#canvas", show.options.width, show.options.height);
    glViewport(0, 0, show.options.width, show.options.height);

    std::string texts[3];
    for (int k = 0; k < 3; ++k)
        texts[k] = *withResolution(shaderSources[k], show.options.width, show.options.height);
    auto linked = linkPrograms(texts, shaderUniformNames);
    if (const auto* why = std::get_if<std::string>(&linked))
        return fail(*why);
    show.programs = std::get<Programs>(linked);
    show.targets = createRenderTargets(show.options.width, show.options.height);

    if (show.options.still) {
        planWarmup(*show.options.still);
        show.stage = Stage::still;
    } else {
        velmora_page_say("Loading the soundtrack…", 0);
        platform::startSoundtrackLoad(soundtrackUrl);
        emscripten_set_click_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, onClick);
        emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, onKeyDown);
        emscripten_set_fullscreenchange_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE,
                                                 onFullscreenChange);
    }
    emscripten_request_animation_frame_loop(onAnimationFrame, nullptr);
}

} // namespace
} // namespace velmora::web

// The time of the last frame drawn, in milliseconds, for tests and previews.
extern "C" EMSCRIPTEN_KEEPALIVE int velmora_last_frame_ms() {
    return velmora::web::show.lastFrameMs;
}

int main() {
    velmora::web::start();
    return 0;
}
