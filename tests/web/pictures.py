"""Pictures of the show as rows of RGB bytes from the top, and the measure by
which the scene tests judge two pictures of the chaotic path tracer: the mean
absolute difference of 8 x 8 block means of luma, and the largest difference
of a channel's mean level, both in 8-bit steps, each taken as a multiple of
the same measure between the capture and the capture with a last-bit change
(the noise floor: the mean over two such changes, since one alone may by
chance land near the capture), and the two multiples averaged."""
import base64
import os
import subprocess
import tempfile

BLOCK = 8
# As in the scene program's equivalence test: an equal picture stands at
# about 1 x the floor, a real change at 2.4 x or more.
NOISE_ALLOWANCE = 2.0


def rgb_from_page(still):
    """The page's RGBA picture (rows from the bottom, as GL reads them)."""
    rgba = base64.b64decode(still["rgba"])
    width, height = still["width"], still["height"]
    rows = [rgba[y * width * 4:(y + 1) * width * 4] for y in range(height)]
    out = bytearray()
    for row in reversed(rows):
        for x in range(width):
            out += row[x * 4:x * 4 + 3]
    return bytes(out)


def _rgb_of_png(png, width, height):
    result = subprocess.run(["ffmpeg", "-v", "error", "-i", png, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                            check=True, stdout=subprocess.PIPE)
    assert len(result.stdout) == width * height * 3, "unexpected picture size in " + png
    return result.stdout


def capture_still(capture, soundtrack, seconds, width, height, nudge=False):
    """`velmora2020-capture --still SECONDS --size WxH` as RGB bytes; with
    `nudge`, drawn with the scene time changed in its last bits."""
    with tempfile.TemporaryDirectory() as folder:
        png = os.path.join(folder, "still.png")
        subprocess.run([capture, "--still", str(seconds), "--size", "%dx%d" % (width, height),
                        "--soundtrack", soundtrack, "--out", png] + (["--nudge"] if nudge else []),
                       check=True, cwd=folder, stdout=subprocess.DEVNULL)
        return _rgb_of_png(png, width, height)


def noise_floor_still(tool, seconds, width, height):
    """The capture's still drawn with the scene program's PI changed in its
    last bit."""
    with tempfile.TemporaryDirectory() as folder:
        raw = os.path.join(folder, "moved.rgb")
        subprocess.run([tool, str(seconds), "%dx%d" % (width, height), raw], check=True,
                       stdout=subprocess.DEVNULL)
        with open(raw, "rb") as picture:
            return picture.read()


def measure(a, b, width, height):
    """(blocks, level) between two RGB pictures of width x height."""
    def luma(p, at):
        return 0.2126 * p[at] + 0.7152 * p[at + 1] + 0.0722 * p[at + 2]

    blocks, count = 0.0, 0
    for by in range(0, height - BLOCK + 1, BLOCK):
        for bx in range(0, width - BLOCK + 1, BLOCK):
            total = 0.0
            for y in range(by, by + BLOCK):
                for x in range(bx, bx + BLOCK):
                    at = (y * width + x) * 3
                    total += luma(a, at) - luma(b, at)
            blocks += abs(total) / (BLOCK * BLOCK)
            count += 1
    level = max(abs(sum(a[c::3]) - sum(b[c::3])) / (width * height) for c in range(3))
    return (round(blocks / count, 4), round(level, 4))


def floor_of(moved, reference, width, height):
    """The noise floor: the mean of the measures between `reference` and each
    of the pictures in `moved`, each drawn with a last-bit change; and
    those measures."""
    measures = [measure(picture, reference, width, height) for picture in moved]
    return tuple(round(sum(parts) / len(measures), 4) for parts in zip(*measures)), measures


def multiple_of_floor(difference, floor):
    """The mean of the two measures as multiples of their floors (0 for none
    at all)."""
    return sum(d / f if f > 0 else (0.0 if d == 0 else float("inf")) for d, f in zip(difference, floor)) / 2
