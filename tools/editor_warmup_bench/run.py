"""The editor's warm-up against the capture's, with cheap shader texts (a
benchmark: it prints figures; `make bench-editor-warmup` runs it under Xvfb).

The source tree at REV (HEAD by default) is copied to a temporary folder with the three
shader files replaced by this folder's texts, which have the real ones'
uniforms and feedback but cost a few milliseconds a frame at 1280 x 720, so
that what the editor's loop adds to the drawing shows. Then:
  - velmora2020-editor --start SECONDS: the warm-up's wall time, from the
    first window title with "warm-up" to the first without it;
  - once the show passed SECONDS + 6.2, Left: the warm-up frames the jump
    back draws (the largest N of "warm-up k/N" after the key);
  - velmora2020-capture --still SECONDS at the same size and rate: its wall
    time, for the same frames drawn offscreen.

  python3 tools/editor_warmup_bench/run.py [SECONDS [REV]]      (170, HEAD)
"""
import os
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.abspath(os.path.join(HERE, "..", ".."))
TEXTS = ("fragment.frag", "gather.frag", "post.frag")


def build(tree, revision):
    os.makedirs(tree)
    archive = subprocess.run(["git", "-C", REPO, "archive", revision], check=True, capture_output=True).stdout
    subprocess.run(["tar", "-x", "-C", tree], input=archive, check=True)
    for name in TEXTS:
        with open(os.path.join(HERE, name)) as text, open(os.path.join(tree, "src", "shaders", name), "w") as out:
            out.write(text.read())
    folder = os.path.join(tree, "build")
    subprocess.run(["cmake", "-S", tree, "-B", folder, "-DCMAKE_BUILD_TYPE=RelWithDebInfo"], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", folder, "-j", str(os.cpu_count()), "--target", "velmora2020-editor",
                    "velmora2020-capture", "soundtrack"], check=True, stdout=subprocess.DEVNULL)
    return folder


def shown_seconds(title):
    minutes, rest = title.split(" / ")[0].split(":")
    return int(minutes) * 60 + float(rest)


def editor(folder, seconds):
    program = subprocess.Popen(["./velmora2020-editor", "--start", str(seconds)], cwd=folder,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    spy = None
    try:
        window = subprocess.run(["xdotool", "search", "--sync", "--pid", str(program.pid)], check=True,
                                capture_output=True, text=True).stdout.split()[0]
        # One process that prints the title as it changes: polling with a
        # program per look would take the editor's own cores from it.
        spy = subprocess.Popen(["xprop", "-spy", "-id", window, "_NET_WM_NAME"], stdout=subprocess.PIPE, text=True)

        def titles():
            for line in spy.stdout:
                found = re.search(r'= "(.*)"$', line.strip())
                if found:
                    yield time.monotonic(), found.group(1)

        seen = titles()
        began = ended = None
        for now, title in seen:
            if "warm-up" in title and began is None:
                began = now
            elif began is not None and "warm-up" not in title:
                ended = now
                break
        jump_at = seconds + 6.2
        for _, title in seen:
            if shown_seconds(title) >= jump_at:
                break
        subprocess.run(["xdotool", "key", "--window", window, "Left"], check=True)
        largest = 0
        for _, title in seen:
            found = re.search(r"warm-up \d+/(\d+)", title)
            if found:
                largest = max(largest, int(found.group(1)))
            elif largest:
                break
        return ended - began, jump_at, largest
    finally:
        if spy:
            spy.kill()
            spy.wait()
        program.kill()
        program.wait()


def capture(folder, seconds, out):
    began = time.monotonic()
    subprocess.run(["./velmora2020-capture", "--still", str(seconds), "--size", "1280x720", "--fps", "60",
                    "--out", out], cwd=folder, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.monotonic() - began


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 170.0
    revision = sys.argv[2] if len(sys.argv) > 2 else "HEAD"
    with tempfile.TemporaryDirectory() as work:
        folder = build(os.path.join(work, "tree"), revision)
        print("the source tree at %s" % revision)
        print("load average: %s" % " ".join(open("/proc/loadavg").read().split()[:3]))
        warmup, jump_at, frames = editor(folder, seconds)
        print("editor --start %g: warm-up %.1f s; Left at %.1f s: %d warm-up frames" % (seconds, warmup, jump_at, frames))
        print("capture --still %g --size 1280x720 --fps 60: %.1f s" % (seconds, capture(folder, seconds,
                                                                                         os.path.join(work, "still.png"))))
        print("load average: %s" % " ".join(open("/proc/loadavg").read().split()[:3]))


if __name__ == "__main__":
    main()
