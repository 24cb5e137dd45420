// The presentation in a web page: a WebGL2 canvas, the soundtrack on Web
// Audio, frames on the browser's animation frames.
//
// The page's address chooses what it does (page_options.h). Without ?still
// the page waits for a click (browsers start audio only after a gesture),
// asks for full screen and plays the show from ?t= (0 by default) on the
// audio's own clock until the end of the track or Escape; a click after the
// end plays it again. While it plays the page is a player with the editor's
// keys where they fit (player_commands.h) and a timeline with a bar to
// click or drag; paused, its address holds the moment shown. With ?still it
// draws the one picture at that time, as the capture program does, shows it
// and marks the page done. Both need the decoded track first: like the
// capture program, the page draws nothing at or past its end. Every failure
// is one line on the page and on the console.
//
// A start mid-show (?t=, ?still=, playing again) and each move of the
// player is a jump: the one start plan (start_plan.h) over the snapshots the
// page keeps while it draws (snapshot_cache.h), its warm-up drawn unseen in
// tasks of its own between the animation frames, in batches of about 12 ms
// drawn back to back, so that the page stays responsive.
#include "feedback_history.h"
#include "frame_loop.h"
#include "frame_timeline.h"
#include "page_address.h"
#include "page_options.h"
#include "player_commands.h"
#include "render_targets.h"
#include "shader_sources.h"
#include "shader_text.h"
#include "snapshot_cache.h"
#include "soundtrack_player.h"
#include "timeline_text.h"
#include "warmup.h"
#include "webgl_programs.h"

#include "platform/page_canvas.h"
#include "platform/page_frames.h"
#include "platform/page_fullscreen.h"
#include "platform/page_input.h"
#include "platform/page_tasks.h"
#include "platform/page_text.h"
#include "platform/page_timeline.h"
#include "platform/soundtrack_load.h"
#include "platform/timer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmora::page {
namespace {

constexpr const char* soundtrackUrl = "tarvi-velmora2020.mp3";

// The show's rate: the capture program's, so that with the same warm-up
// policy a still here is the capture's still, and the rate the feedback
// between frames was authored at, which the page holds to while playing.
constexpr int showFps = 60;

// Graphics memory for snapshots: a browser shares the card with everything
// else. A snapshot is three targets, so this keeps about ten at 1920 x 1080
// (20 s of the timeline) and many more at smaller sizes.
constexpr std::size_t snapshotBudget = std::size_t{256} << 20;

// The work of one warm-up task, in milliseconds: keys, clicks and animation
// frames wait at most that long for the page.
constexpr double batchMs = 12.0;

// `still` draws the still's warm-up, `shown` has it on the page.
enum class Stage { loading, waitingForClick, warmingUp, playing, paused, ended, still, shown, failed };

struct Show {
    PageOptions options;
    // The address's query as the page was opened with it.
    std::string query;
    RenderTargets targets;
    Programs programs;
    int parity = 0;
    Stage stage = Stage::loading;
    // Opened once the browser has decoded the file.
    std::optional<SoundtrackPlayer> player;
    std::optional<SnapshotCache> snapshots;
    // What the targets hold; nothing after a clear.
    std::optional<FeedbackHistory> history;
    std::int64_t trackFrames = 0;
    // Full screen as the browser last said; leaving it ends the show unless
    // the page itself asked to leave (F, the button).
    bool fullscreen = false;
    bool leavingFullscreen = false;
    bool escape = false;
    // Held: the show stays paused after a jump's warm-up, and while paused
    // the picture is of heldFrame.
    bool paused = false;
    std::int64_t heldFrame = 0;
    // The frame under the pointer while the bar is dragged.
    std::optional<std::int64_t> dragFrame;
    // Whether the warm-up says its progress on the page (a start) or only
    // on the timeline (a player's jump), and the warm-up frames of the last
    // jump.
    bool announce = true;
    int lastWarmup = 0;
    // Warm-up frames per task, adapted to what the last batch cost; whether
    // a warm-up task is posted.
    int batchFrames = 1;
    bool warmupPosted = false;
    // Warm-up frames drawn since the last animation frame.
    int warmupSinceFrame = 0;
    // A jump's warm-up: the frames on the show's timeline from `next` up
    // to, not including, `target`, drawn unseen; `first` is where it began.
    std::int64_t first = 0;
    std::int64_t next = 0;
    std::int64_t target = 0;
    // The page's clock (ms) at which the next played frame is due.
    double nextFrameDueMs = 0.0;
    int lastFrameMs = 0;
};

Show show;

double nowMs() {
    return platform::monotonicSeconds() * 1000.0;
}

void fail(const std::string& message) {
    show.stage = Stage::failed;
    platform::say(message, true);
}

void drawAt(int timeMs) {
    drawPasses(show.targets, show.programs, show.parity, timeMs);
    show.history = show.history ? show.history->afterFrame(timeMs, showFps) : FeedbackHistory::clearedBefore(timeMs);
    show.snapshots->frameDrawn(show.targets, show.parity, *show.history);
    show.lastFrameMs = timeMs;
    platform::frameDrawn();
}

// WebGL's glFinish returns at once; reading a pixel back waits for the frame.
void waitForFrame() {
    unsigned char pixel[4];
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
}

// Sets the targets up for the way to `frame` the start plan finds with the
// snapshots kept: restored from one, or cleared; the warm-up frames are
// then drawn by drawWarmup. A player's seek, a replay and a start mid-show
// all come here.
void jumpTo(std::int64_t frame) {
    const auto required = warmupFrames(static_cast<double>(frame) / showFps, showFps);
    const StartPlan plan = show.snapshots->plan(frame, showFps, required);
    if (plan.snapshot) {
        show.snapshots->restore(plan, show.targets, show.parity);
        show.history = show.snapshots->histories()[*plan.snapshot];
    } else {
        clearRenderTargets(show.targets);
        show.parity = 0;
        show.history.reset();
    }
    show.first = plan.firstDrawn;
    show.next = plan.firstDrawn;
    show.target = plan.target;
}

// Draws a batch of warm-up frames back to back, then waits for them once (a
// one-pixel read-back: WebGL's glFinish returns at once), so that the
// batch's cost is known and the next batch fits batchMs; returns whether
// the warm-up is done.
bool drawWarmup() {
    const double began = nowMs();
    int drawn = 0;
    while (show.next < show.target && drawn < show.batchFrames) {
        drawAt(frameTimeMs(show.next++, showFps));
        ++drawn;
    }
    if (drawn > 0) {
        waitForFrame();
        const double frameMs = (nowMs() - began) / drawn;
        show.batchFrames = std::clamp(static_cast<int>(batchMs / std::max(frameMs, 0.01)), 1, 1000);
        show.warmupSinceFrame += drawn;
    }
    return show.next >= show.target;
}

// The warm-up frames drawn since the last animation frame, for tests and
// the benchmark.
void noteWarmupFrames() {
    if (show.warmupSinceFrame > 0)
        platform::batchDrawn(show.warmupSinceFrame);
    show.warmupSinceFrame = 0;
}

void keepStill() {
    const int width = show.options.width;
    const int height = show.options.height;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    platform::keepPicture(pixels.data(), width, height);
    platform::quiet();
    platform::showCanvas(true);
    platform::markDone();
}

bool running() {
    return show.stage == Stage::warmingUp || show.stage == Stage::playing || show.stage == Stage::paused;
}

// The frame of the picture shown, or warmed up for.
std::int64_t shownFrame() {
    if (show.stage == Stage::warmingUp)
        return show.target;
    if (show.stage == Stage::paused)
        return show.heldFrame;
    return std::min(lastFrameAtOrBefore(show.lastFrameMs, showFps), std::max<std::int64_t>(show.trackFrames - 1, 0));
}

int shownMs() {
    return show.stage == Stage::playing ? show.lastFrameMs : frameTimeMs(shownFrame(), showFps);
}

// Paused, the address holds the moment shown; otherwise it has no t=.
void updateAddress() {
    platform::replaceQuery(queryWithTime(show.query, show.stage == Stage::paused
                                                         ? std::optional<std::int64_t>(show.heldFrame)
                                                         : std::nullopt));
}

// The timeline and the tests' marks, after every change and animation frame.
void publish() {
    platform::TimelineView view;
    switch (show.stage) {
    case Stage::playing:
        view.view = platform::PlayerView::playing;
        break;
    case Stage::paused:
        view.view = platform::PlayerView::paused;
        break;
    case Stage::warmingUp:
        view.view = platform::PlayerView::warmingUp;
        view.warmup = show.target > show.first
                          ? static_cast<double>(show.next - show.first) / static_cast<double>(show.target - show.first)
                          : 1.0;
        break;
    default:
        break;
    }
    const int ms = show.dragFrame ? frameTimeMs(*show.dragFrame, showFps) : shownMs();
    const double length = show.player ? show.player->duration() : 0.0;
    view.text = timelineText(ms / 1000.0, length);
    view.played = length > 0.0 ? std::clamp(ms / 1000.0 / length, 0.0, 1.0) : 0.0;
    platform::showTimeline(view);

    const char* state = "";
    switch (show.stage) {
    case Stage::waitingForClick:
        state = "waiting";
        break;
    case Stage::warmingUp:
        state = "warming-up";
        break;
    case Stage::playing:
        state = "playing";
        break;
    case Stage::paused:
        state = "paused";
        break;
    case Stage::ended:
        state = "ended";
        break;
    default:
        return;
    }
    platform::markPlayer({shownMs(), state, show.lastWarmup, static_cast<int>(show.next - show.first), show.fullscreen});
}

// The warm-up has led up to the jump's frame: the music from there, or,
// paused, that frame drawn and held.
void arrive() {
    platform::quiet();
    platform::showCanvas(true);
    show.player->seek(frameSeconds(show.target, showFps));
    if (show.paused) {
        drawAt(frameTimeMs(show.target, showFps));
        show.heldFrame = show.target;
        show.stage = Stage::paused;
        updateAddress();
        return;
    }
    show.player->play();
    show.nextFrameDueMs = 0.0;
    show.stage = Stage::playing;
}

void warmupTask();

void postWarmup() {
    if (show.warmupPosted)
        return;
    show.warmupPosted = true;
    platform::runSoon(warmupTask);
}

// The warm-up between animation frames as well as during them: one batch
// per task, posted again until it is done, so that frames are drawn back to
// back while keys, clicks and the animation frames (progress, Escape, the
// arrival) are still answered between batches.
void warmupTask() {
    show.warmupPosted = false;
    if (show.escape || (show.stage != Stage::warmingUp && show.stage != Stage::still))
        return;
    if (!drawWarmup())
        return postWarmup();
    if (show.stage == Stage::still) {
        noteWarmupFrames();
        drawAt(frameTimeMs(show.target, showFps));
        keepStill();
        show.stage = Stage::shown;
    }
    // A jump arrives in the animation frames (onAnimationFrame).
}

void endShow(const char* message) {
    show.player->pause();
    show.stage = Stage::ended;
    show.paused = false;
    show.dragFrame.reset();
    platform::say(message, false);
    updateAddress();
    if (show.fullscreen) {
        show.leavingFullscreen = true;
        platform::exitFullscreen();
    }
}

void showProgress() {
    const std::int64_t all = show.target - show.first;
    const std::int64_t done = show.next - show.first;
    char text[64];
    std::snprintf(text, sizeof text, "Starting… %lld%%", static_cast<long long>(all > 0 ? done * 100 / all : 100));
    platform::showText(text);
}

// Every move of the show comes here: the start, playing again, each key and
// the bar. The music waits; the warm-up is drawn unseen, never the history
// of the picture in silence: a start says its progress on the page, a
// player's jump on the timeline. A jump near a moment drawn since starts
// from its snapshot, so at once or nearly.
void jump(std::int64_t frame, bool announce) {
    show.player->pause();
    jumpTo(frame);
    show.lastWarmup = static_cast<int>(show.target - show.next);
    show.announce = announce;
    if (show.next < show.target) {
        platform::showCanvas(false);
        show.stage = Stage::warmingUp;
        postWarmup();
    } else {
        arrive();
    }
}

// Pausing goes on to the next frame of the timeline and holds it, as the
// editor does, so that picture, address and music agree.
void pause() {
    show.player->pause();
    const auto position = static_cast<Microseconds>(std::llround(show.player->position() * 1e6));
    const std::int64_t frame =
        std::min(firstFrameAtOrAfter(position, showFps), std::max<std::int64_t>(show.trackFrames - 1, 0));
    if (frameTimeMs(frame, showFps) > show.lastFrameMs)
        drawAt(frameTimeMs(frame, showFps));
    show.player->seek(frameSeconds(frame, showFps));
    show.heldFrame = frame;
    show.paused = true;
    show.stage = Stage::paused;
    updateAddress();
}

// The held frame is drawn: the next one played is a period later.
void resume() {
    show.paused = false;
    show.player->seek(frameSeconds(show.heldFrame, showFps));
    show.player->play();
    show.nextFrameDueMs = nowMs() + 1000.0 / showFps;
    show.stage = Stage::playing;
    updateAddress();
}

void togglePause() {
    if (show.stage == Stage::playing)
        pause();
    else if (show.stage == Stage::paused)
        resume();
    else if (show.stage == Stage::warmingUp)
        show.paused = !show.paused;
}

void toggleFullscreen() {
    if (show.fullscreen) {
        show.leavingFullscreen = true;
        platform::exitFullscreen();
    } else {
        platform::requestFullscreen();
    }
}

// Inside a click or a key: the audio may start and full screen be asked for.
void startShow() {
    platform::resumeAudio();
    if (!show.fullscreen)
        platform::requestFullscreen();
    show.escape = false;
    show.paused = false;
    platform::say("Starting…", false);
    jump(firstFrameAtOrAfter(show.options.start, showFps), true);
}

void apply(PlayerCommand command) {
    switch (command) {
    case PlayerCommand::none:
    case PlayerCommand::ignored:
        return;
    case PlayerCommand::end:
        show.escape = true;
        return;
    case PlayerCommand::fullscreen:
        toggleFullscreen();
        return;
    case PlayerCommand::togglePause:
        if (show.stage == Stage::waitingForClick || show.stage == Stage::ended)
            startShow();
        else
            togglePause();
        return;
    default:
        break;
    }
    if (!running())
        return;
    const auto frame = movedFrame(command, shownFrame(), show.trackFrames);
    if (command == PlayerCommand::frameForward && show.stage == Stage::paused && *frame == show.heldFrame + 1) {
        // One frame on follows the feedback as the show drawn in sequence.
        drawAt(frameTimeMs(*frame, showFps));
        show.heldFrame = *frame;
        show.player->seek(frameSeconds(*frame, showFps));
        updateAddress();
    } else if (*frame != shownFrame() || show.stage == Stage::playing) {
        jump(*frame, false);
    }
}

// The soundtrack is decoded: its length bounds what the page may draw.
void soundtrackLoaded() {
    // The player writes the release build's status lines.
    show.player.emplace(soundtrackUrl);
    if (!show.player->loaded())
        return fail(std::string("cannot play the soundtrack ") + soundtrackUrl + ": " +
                    platform::soundtrackLoadFailure());
    const std::int64_t samples = platform::decodedSamples();
    const long rate = platform::decodedRate();
    const Microseconds length = rate > 0 ? samples * 1'000'000 / rate : 0;
    show.trackFrames = framesInTrack(samples, rate, showFps);
    if (const auto why = refusedByTrack(show.options, show.trackFrames, length, showFps))
        return fail("cannot start the show: " + *why);
    if (show.options.still) {
        jumpTo(firstFrameAtOrAfter(*show.options.still, showFps));
        show.stage = Stage::still;
        postWarmup();
    } else {
        show.stage = Stage::waitingForClick;
        platform::say("Click to start the show.", false);
    }
}

// One played frame per 60th of a second at most, on the page's clock (the
// audio clock moves in steps as coarse as that): a faster display would
// otherwise run the feedback between frames more often than the show was
// made for. A frame may come a quarter of a period early, since animation
// frames jitter around the display's period; one that is late starts the
// grid anew from itself, as the native pacer does.
bool frameDue(double nowMs) {
    constexpr double periodMs = 1000.0 / showFps;
    if (nowMs < show.nextFrameDueMs - periodMs / 4)
        return false;
    show.nextFrameDueMs = nowMs >= show.nextFrameDueMs + periodMs ? nowMs + periodMs : show.nextFrameDueMs + periodMs;
    return true;
}

bool onAnimationFrame(double nowMs) {
    switch (show.stage) {
    case Stage::loading:
        if (platform::soundtrackLoadEnded())
            soundtrackLoaded();
        return true;
    case Stage::still:
        noteWarmupFrames();
        showProgress();
        return true;
    case Stage::shown:
        return false;
    case Stage::warmingUp:
        // The warm-up tasks draw; the animation frames say how far.
        noteWarmupFrames();
        if (show.escape) {
            endShow("The show was ended. Click to play it again.");
        } else if (show.next < show.target) {
            if (show.announce)
                showProgress();
        } else {
            arrive();
        }
        break;
    case Stage::playing: {
        const double position = show.player->position();
        const bool ending = show.escape || !(show.player->duration() > position);
        // The frame that ends the show is drawn at once, as natively.
        if (frameDue(nowMs) || ending)
            drawAt(timeMsFromSeconds(position));
        if (show.escape)
            endShow("The show was ended. Click to play it again.");
        else if (ending)
            endShow("The end. Click to play it again.");
        break;
    }
    case Stage::paused:
        if (show.escape)
            endShow("The show was ended. Click to play it again.");
        break;
    case Stage::waitingForClick:
    case Stage::ended:
        break;
    case Stage::failed:
        return false;
    }
    publish();
    return true;
}

void onClick(platform::ClickTarget target) {
    if (target == platform::ClickTarget::fullscreenButton)
        toggleFullscreen();
    else if (target == platform::ClickTarget::picture)
        apply(PlayerCommand::togglePause);
    publish();
}

bool onKeyDown(const platform::PageKey& key) {
    const PlayerCommand command = playerCommand(key.key, key.shift, key.modified, show.paused);
    apply(command);
    publish();
    return command != PlayerCommand::none;
}

// A drag shows the time under the pointer and jumps only on release: a
// warm-up for every move would keep the page from answering.
void onBarPointer(platform::BarPointer what, double fraction) {
    if (!running())
        return;
    const std::int64_t frame = frameAtFraction(fraction, show.trackFrames);
    switch (what) {
    case platform::BarPointer::press:
    case platform::BarPointer::move:
        show.dragFrame = frame;
        break;
    case platform::BarPointer::release:
        show.dragFrame.reset();
        jump(frame, false);
        break;
    case platform::BarPointer::cancel:
        show.dragFrame.reset();
        break;
    }
    publish();
}

// The browser leaves full screen on Escape itself, and may keep the key from
// the page: leaving full screen ends the show too, unless F or the button
// asked for it.
void onFullscreenChange(bool fullscreen) {
    const bool left = show.fullscreen && !fullscreen;
    show.fullscreen = fullscreen;
    if (left && !show.leavingFullscreen && running())
        show.escape = true;
    if (!fullscreen)
        show.leavingFullscreen = false;
    publish();
}

// Why this browser's WebGL cannot draw the picture size asked for, or
// nothing. WebGL2 promises sides of 2048 only; what a card offers beyond
// that differs, and a canvas too large is quietly made smaller.
std::optional<std::string> sizeRefused(int width, int height) {
    GLint texture = 0;
    GLint renderbuffer = 0;
    GLint viewport[2] = {};
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    const int widest = std::min({texture, renderbuffer, viewport[0]});
    const int tallest = std::min({texture, renderbuffer, viewport[1]});
    const std::string size = "size=" + std::to_string(width) + "x" + std::to_string(height);
    if (width > widest || height > tallest)
        return size + " is larger than this browser's graphics can draw (at most " + std::to_string(widest) +
               "x" + std::to_string(tallest) + ")";
    const platform::CanvasSize made = platform::setCanvasSize(width, height);
    if (made.width != width || made.height != height)
        return size + " is more than this browser gives a canvas (it made " + std::to_string(made.width) + "x" +
               std::to_string(made.height) + ")";
    return std::nullopt;
}

// Whether the three targets were made: out of memory, a card leaves them
// incomplete rather than failing aloud.
std::optional<std::string> targetsRefused(int width, int height) {
    const GLenum error = glGetError();
    for (int k = 0; k < 3; ++k) {
        glBindFramebuffer(GL_FRAMEBUFFER, show.targets.framebuffer[k]);
        const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        if (status != GL_FRAMEBUFFER_COMPLETE || error != GL_NO_ERROR) {
            char code[32];
            std::snprintf(code, sizeof code, "0x%04X", status != GL_FRAMEBUFFER_COMPLETE ? status : error);
            return "the graphics card cannot make the render targets of " + std::to_string(width) + "x" +
                   std::to_string(height) + " (" + (status != GL_FRAMEBUFFER_COMPLETE ? "framebuffer status " : "error ") +
                   code + ")";
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, show.targets.framebuffer[gatherTarget]);
    return std::nullopt;
}

void start() {
    const platform::PageQuery query = platform::pageQuery(maxQueryBytes);
    if (query.bytes > maxQueryBytes)
        return fail("cannot start the show: the address's query is " + std::to_string(query.bytes) +
                    " bytes long; the page reads at most " + std::to_string(maxQueryBytes));
    const auto parsed = parsePageOptions(query.text);
    if (const auto* why = std::get_if<std::string>(&parsed))
        return fail("cannot start the show: " + *why);
    show.options = std::get<PageOptions>(parsed);
    show.query = query.text;
    const int width = show.options.width;
    const int height = show.options.height;

    if (!platform::createCanvasContext())
        return fail("cannot start the show: this browser gives the page no WebGL2 context");
    if (const auto why = sizeRefused(width, height))
        return fail("cannot start the show: " + *why);
    glViewport(0, 0, width, height);

    std::string texts[3];
    for (int k = 0; k < 3; ++k)
        texts[k] = *withResolution(shaderSources[k], width, height);
    auto linked = linkPrograms(texts, shaderUniformNames);
    if (const auto* why = std::get_if<std::string>(&linked))
        return fail(*why);
    show.programs = std::get<Programs>(linked);
    show.targets = createRenderTargets(width, height);
    if (const auto why = targetsRefused(width, height))
        return fail("cannot start the show: " + *why);
    show.snapshots.emplace(width, height, snapshotBudget);

    platform::say("Loading the soundtrack…", false);
    platform::startSoundtrackLoad(soundtrackUrl);
    if (!show.options.still) {
        platform::onClick(onClick);
        platform::onKeyDown(onKeyDown);
        platform::onFullscreenChange(onFullscreenChange);
        platform::onBarPointer(onBarPointer);
    }
    platform::onEachAnimationFrame(onAnimationFrame);
}

// FNV-1a of the pixels of the framebuffer bound for reading.
std::uint32_t checksum(int width, int height) {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    std::uint32_t sum = 2166136261u;
    for (const unsigned char byte : pixels)
        sum = (sum ^ byte) * 16777619u;
    return sum;
}

} // namespace
} // namespace velmora::page

// The time of the last frame drawn, in milliseconds, for tests and previews.
extern "C" int velmora_last_frame_ms() {
    return velmora::page::show.lastFrameMs;
}

// For the tests, in one call: a jump to `frame` (its warm-up drawn at once),
// then `count` frames from it, each followed by the checksums of the three
// targets and of the picture (window.velmoraChecksums, four per frame).
// Returns the warm-up's frames, which tell whether a snapshot served.
extern "C" int velmora_test_frames(int frame, int count) {
    using namespace velmora::page;
    jumpTo(frame);
    const auto warmup = static_cast<int>(show.target - show.next);
    while (show.next < show.target)
        drawAt(velmora::frameTimeMs(show.next++, showFps));
    std::vector<std::uint32_t> sums;
    for (int k = 0; k < count; ++k) {
        drawAt(velmora::frameTimeMs(frame + k, showFps));
        for (int target = 0; target < 3; ++target) {
            glBindFramebuffer(GL_FRAMEBUFFER, show.targets.framebuffer[target]);
            sums.push_back(checksum(show.options.width, show.options.height));
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        sums.push_back(checksum(show.options.width, show.options.height));
    }
    velmora::platform::keepChecksums(sums.data(), static_cast<int>(sums.size()));
    return warmup;
}

int main() {
    velmora::page::start();
    return 0;
}
