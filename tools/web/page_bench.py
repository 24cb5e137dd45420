"""The page against the native programs on the same OpenGL driver (a
benchmark, not a test: it prints figures).

  page_bench.py WEB_BUILD VELMORA2020_BENCH [SECONDS ...]
  page_bench.py --still WEB_BUILD VELMORA2020_CAPTURE [SECONDS [WxH]]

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
"""
import os
import re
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
    block = output[output.index("all times"):]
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


def main():
    if len(sys.argv) >= 4 and sys.argv[1] == "--still":
        return still_main(sys.argv[2:])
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
