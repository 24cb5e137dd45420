"""The page's frame time against the native benchmark's, at 320 x 180 on the
same OpenGL driver, in one run (a benchmark, not a test: it prints figures).

  page_bench.py WEB_BUILD VELMORA2020_BENCH [SECONDS ...]

The page draws a still at each time (?still=T&size=320x180): the warm-up
frames, one per animation frame, each noted by the page when drawn. Its frame
time is the median step between those notes, leaving out the first five
(the driver compiles its code at the first draws). The native figure is the
median wall clock per frame of velmora2020-bench at the same times.
"""
import os
import re
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402

WIDTH, HEIGHT = 320, 180


def page_frame_ms(web_build, times):
    folder = browser.page_folder(web_build, None)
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


def main():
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
