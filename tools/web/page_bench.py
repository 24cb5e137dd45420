"""The page against the native programs on the same OpenGL driver (a
benchmark, not a test: it prints figures).

  page_bench.py WEB_BUILD VELMORA2020_BENCH [SECONDS ...]
  page_bench.py --still WEB_BUILD VELMORA2020_CAPTURE [SECONDS [WxH]]
  page_bench.py --pace WEB_BUILD SOUNDTRACK_SYNTH [SECONDS [WxH]]

The first form: the frame time at 320 x 180. The page draws a still at each
time (?still=T&size=320x180): the warm-up frames, each noted by the page
when drawn (at this size a frame outlasts a batch, so one per animation
frame). Its frame time is the median step between those notes, leaving out
the first five (the driver compiles its code at the first draws). The
native figure is the median wall clock per frame of velmora2020-bench at the
same times.

The second form: the time to a still mid-show (170 s at 64x36 by default),
the page's from opening its address to done (loading and decoding the
soundtrack, compiling, the warm-up in batches), against the wall clock of
velmora2020-capture --still at 60 fps.

The third form: the page's pace. It plays a tone of SECONDS (5 by default)
at WxH (64x36) to its end three times: with the browser's frame-rate limit
on, with it off (--disable-gpu-vsync --disable-frame-rate-limit), and off
with a display that asks for a frame every 4 ms (headless Chromium keeps its
animation frames near 60 a second even with the limit off). For each it
prints the animation frames per second of wall clock while the show plays
and the frames the page drew per second of show time.
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402

WIDTH, HEIGHT = 320, 180


def soundtrack_of(web_build):
    with open(os.path.join(web_build, "tarvi-velmora2020.mp3"), "rb") as mp3:
        return mp3.read()


def page_frame_ms(web_build, times):
    folder = browser.page_folder(web_build, soundtrack_of(web_build))
    page = browser.Page(folder)
    steps = []
    try:
        session = browser.Browser()
        try:
            renderer = session.renderer()
            for seconds in times:
                session.open(page.url + "?still=%s&size=%dx%d" % (seconds, WIDTH, HEIGHT))
                session.wait_for("return document.title.endsWith(': done');", 900, "the still at %s s" % seconds)
                notes = session.run("return window.velmoraFrameTimes;")
                steps += [b - a for a, b in zip(notes[5:], notes[6:])]
        finally:
            session.close()
    finally:
        page.close()
        subprocess.run(["rm", "-rf", folder], check=False)
    return renderer, statistics.median(steps), len(steps)


def native_frame_ms(bench, times):
    output = subprocess.run([bench, "--size", "%dx%d" % (WIDTH, HEIGHT), "--times", ",".join(times),
                             "--frames", "20", "--warmup", "5"],
                            check=True, stdout=subprocess.PIPE, text=True).stdout
    # Several times end with a block over all of them; one time has only its own.
    block = output[output.index("all times"):] if "all times" in output else output
    wall = re.search(r"frame, wall clock\s+([\d.]+)", block)
    renderer = re.search(r" on (.*?), \d+ warm-up", output)
    return (renderer.group(1) if renderer else "?"), float(wall.group(1))


def page_still_seconds(web_build, seconds, size):
    """(renderer, s from opening to done, s of drawing from the first frame
    to done, warm-up frames, largest batch)."""
    folder = browser.page_folder(web_build, soundtrack_of(web_build))
    page = browser.Page(folder)
    try:
        session = browser.Browser()
        try:
            renderer = session.renderer()
            session.open(page.url + "?still=%s&size=%s" % (seconds, size))
            session.wait_for("return document.title.endsWith(': done');", 900, "the still at %s s" % seconds)
            # A page before velmoraDoneAt: its still's own frame, drawn just before.
            done, notes, batches = session.run(
                "return [window.velmoraDoneAt || window.velmoraFrameTimes.slice(-1)[0],"
                " window.velmoraFrameTimes, window.velmoraBatches || []];")
        finally:
            session.close()
    finally:
        page.close()
        subprocess.run(["rm", "-rf", folder], check=False)
    return renderer, done / 1000, (done - notes[0]) / 1000, len(notes) - 1, max(batches or [1])


def capture_still_seconds(web_build, capture, seconds, size):
    with tempfile.TemporaryDirectory() as folder:
        began = time.monotonic()
        subprocess.run([os.path.abspath(capture), "--still", seconds, "--size", size, "--fps", "60",
                        "--soundtrack", os.path.abspath(os.path.join(web_build, "tarvi-velmora2020.mp3")),
                        "--out", os.path.join(folder, "still.png")],
                       check=True, cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return time.monotonic() - began


def still_main(arguments):
    web_build, capture = arguments[0], arguments[1]
    seconds = arguments[2] if len(arguments) > 2 else "170"
    size = arguments[3] if len(arguments) > 3 else "64x36"
    renderer, page_s, drawing_s, frames, batch = page_still_seconds(web_build, seconds, size)
    capture_s = capture_still_seconds(web_build, capture, seconds, size)
    print("still at %s s, %s, %d warm-up frames" % (seconds, size, frames))
    print("| program | renderer | to done (s) |")
    print("|---|---|---|")
    print("| page, opened to done (drawing %.1f s, up to %d frames per animation frame) | %s | %.1f |" % (
        drawing_s, batch, renderer, page_s))
    print("| velmora2020-capture --still --fps 60 | Mesa llvmpipe | %.1f |" % capture_s)
    return 0


# Counts the display's animation frames, whatever draws in them.
COUNT_ANIMATION_FRAMES = """
(() => {
  let frames = 0;
  const tick = () => { frames++; window.requestAnimationFrame(tick); };
  window.requestAnimationFrame(tick);
  window.velmoraAnimationFrames = () => frames;
})();
"""

# A display far faster than 60 Hz: animation frames every 4 ms.
FAST_DISPLAY = """
window.requestAnimationFrame = (callback) => setTimeout(() => callback(performance.now()), 4);
"""

LIMIT_OFF = ["--disable-gpu-vsync", "--disable-frame-rate-limit"]

PACE_SETUPS = [
    ("frame-rate limit on", [], []),
    ("frame-rate limit off", LIMIT_OFF, []),
    ("frame-rate limit off, a 4 ms display", LIMIT_OFF, [FAST_DISPLAY]),
]

STATE = """return [window.velmoraAnimationFrames(), performance.now(), (window.velmoraFrameTimes || []).length,
                   document.getElementById('message').textContent];"""


def tone_of(synth, seconds):
    folder = tempfile.mkdtemp(prefix="velmora-tone-")
    try:
        path = os.path.join(folder, "tone.mp3")
        subprocess.run([synth, "tone", "--seconds", seconds, path], check=True, stdout=subprocess.DEVNULL)
        with open(path, "rb") as mp3:
            return mp3.read()
    finally:
        shutil.rmtree(folder)


def page_pace(web_build, tone, size, arguments, scripts):
    """(animation frames per second while playing, frames drawn, seconds of
    show, seconds of wall clock)."""
    folder = browser.page_folder(web_build, tone)
    page = browser.Page(folder)
    try:
        session = browser.Browser(arguments)
        try:
            for script in scripts + [COUNT_ANIMATION_FRAMES]:
                session.run_before_each_page(script)
            session.open(page.url + "?size=%s" % size)
            session.wait_for("return document.getElementById('message').textContent.startsWith('Click');", 60,
                             "the soundtrack's loading")
            before = session.run(STATE)
            session.click_page()
            start = session.run(STATE)
            end = session.wait_for("const s = (() => { %s })(); return s[3].startsWith('The end') ? s : null;"
                                   % STATE, 120, "the end of the show")
            duration = session.run("return window.velmoraAudio.buffer.duration;")
        finally:
            session.close()
    finally:
        page.close()
        shutil.rmtree(folder)
    wall = (end[1] - start[1]) / 1000
    # Every frame drawn from the click on, also those before the first look.
    return (end[0] - start[0]) / wall, end[2] - before[2], duration, wall


def pace_main(arguments):
    web_build, synth = arguments[0], arguments[1]
    seconds = arguments[2] if len(arguments) > 2 else "5"
    size = arguments[3] if len(arguments) > 3 else "64x36"
    tone = tone_of(synth, seconds)
    print("a tone of %s s at %s, played to its end" % (seconds, size))
    print("| browser | animation frames per second | frames drawn | per second of show |")
    print("|---|---|---|---|")
    for name, extra, scripts in PACE_SETUPS:
        display_rate, drawn, duration, wall = page_pace(web_build, tone, size, extra, scripts)
        print("| %s | %.1f | %d in %.2f s (%.2f s of wall clock) | %.1f |" % (
            name, display_rate, drawn, duration, wall, drawn / duration), flush=True)
    return 0


def main():
    if len(sys.argv) >= 4 and sys.argv[1] == "--still":
        return still_main(sys.argv[2:])
    if len(sys.argv) >= 4 and sys.argv[1] == "--pace":
        return pace_main(sys.argv[2:])
    if len(sys.argv) < 3:
        print(__doc__.strip())
        return 2
    web_build, bench = sys.argv[1], sys.argv[2]
    times = sys.argv[3:] or ["70", "100", "150"]
    page_renderer, page_ms, frames = page_frame_ms(web_build, times)
    native_renderer, native_ms = native_frame_ms(bench, times)
    print("320 x 180 at %s s" % ", ".join(times))
    print("| build | renderer | frame (ms, median) |")
    print("|---|---|---|")
    print("| page (%d frames) | %s | %.1f |" % (frames, page_renderer, page_ms))
    print("| native velmora2020-bench | %s | %.1f |" % (native_renderer, native_ms))
    print("page / native: %.2f" % (page_ms / native_ms))
    return 0


if __name__ == "__main__":
    sys.exit(main())
