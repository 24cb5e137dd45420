"""The page in a real headless browser (Chromium through WebDriver), served
from 127.0.0.1: its stills against the capture program's, the real-time show
on its audio clock, Escape and playing again, and its error messages.

Run by ctest with the paths it needs in the environment (tests/CMakeLists.txt).
"""
import math
import os
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "web"))
import browser  # noqa: E402
import pictures  # noqa: E402

WEB_BUILD = os.environ["VELMORA_WEB_BUILD"]
CAPTURE = os.environ["VELMORA_CAPTURE"]
NOISE_FLOOR = os.environ["VELMORA_STILL_NOISE_FLOOR"]
SYNTH = os.environ["VELMORA_SOUNDTRACK_SYNTH"]
SOUNDTRACK = os.path.join(WEB_BUILD, "tarvi-velmora2020.mp3")
WIDTH, HEIGHT = 320, 180


def tone(seconds):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "tone.mp3")
        subprocess.run([SYNTH, "tone", "--seconds", str(seconds), path], check=True, stdout=subprocess.DEVNULL)
        with open(path, "rb") as mp3:
            return mp3.read()


class Served:
    """A page folder served and opened in a browser; ends both on exit."""

    def __init__(self, soundtrack, query="", program_folder=None, arguments=()):
        self.folder = browser.page_folder(WEB_BUILD, soundtrack, program_folder)
        self.page = browser.Page(self.folder)
        self.query = query
        self.arguments = arguments

    def __enter__(self):
        try:
            self.browser = browser.Browser(self.arguments)
        except Exception:
            self.page.close()
            raise
        self.browser.open(self.page.url + self.query)
        return self.browser

    def __exit__(self, *exc):
        self.browser.close()
        self.page.close()
        subprocess.run(["rm", "-rf", self.folder], check=False)


class Stills(unittest.TestCase):
    def test_stills_match_the_capture_programs_within_the_noise_floor(self):
        allowance = pictures.NOISE_ALLOWANCE
        with Served(None, "?still=0&size=%dx%d" % (WIDTH, HEIGHT)) as page:
            renderer = page.renderer()
        print("page drawn by:", renderer)
        for seconds in (70, 100, 150):
            with self.subTest(seconds=seconds):
                with Served(None, "?still=%d&size=%dx%d" % (seconds, WIDTH, HEIGHT)) as page:
                    page.wait_for("return document.title.endsWith(': done');", 600, "the still")
                    still = page.run("return window.velmoraPicture;")
                self.assertEqual((still["width"], still["height"]), (WIDTH, HEIGHT))
                drawn = pictures.rgb_from_page(still)
                captured = pictures.capture_still(CAPTURE, SOUNDTRACK, seconds, WIDTH, HEIGHT)
                moved = pictures.noise_floor_still(NOISE_FLOOR, seconds, WIDTH, HEIGHT)
                floor = pictures.measure(moved, captured, WIDTH, HEIGHT)
                difference = pictures.measure(drawn, captured, WIDTH, HEIGHT)
                identical = sum(a == b for a, b in zip(drawn, captured)) / len(drawn)
                multiple = pictures.multiple_of_floor(difference, floor)
                print("%d s: page vs capture %s, floor %s, x floor %.2f, identical bytes %.4f" % (
                    seconds, difference, floor, multiple, identical))
                self.assertGreater(floor[0], 0, "a last-bit change should move the picture")
                self.assertLessEqual(multiple, allowance)


class RealTime(unittest.TestCase):
    def test_the_page_clock_follows_the_audio_to_the_end(self):
        with Served(tone(2.0), "?size=64x36") as page:
            page.wait_for("return document.getElementById('message').textContent.startsWith('Click');", 60,
                          "the soundtrack's loading")
            loading = page.console()
            page.click_page()
            samples = []
            while True:
                sample = page.run("""
                    const a = window.velmoraAudio;
                    const heard = a.playing ? a.offset + a.context.currentTime - (a.context.outputLatency || 0)
                        - a.startedAt : null;
                    return [Module._velmora_last_frame_ms() / 1000, heard, performance.now() / 1000,
                            document.getElementById('message').hidden ? '' :
                            document.getElementById('message').textContent];""")
                samples.append(sample)
                if sample[3].startswith("The end") or len(samples) > 400:
                    break
                time.sleep(0.05)
            duration = page.run("return window.velmoraAudio.buffer.duration;")
            fetched = page.run("return [location.href].concat("
                               "performance.getEntriesByType('resource').map((e) => e.name));")
        # Everything the page loaded came from the server it was loaded from.
        origin = fetched[0].split("?")[0]
        self.assertTrue(all(url.startswith(origin) for url in fetched), fetched)
        self.assertIn(origin + "tarvi-velmora2020.mp3", fetched)
        self.assertTrue(samples[-1][3].startswith("The end"), samples[-1])
        self.assertTrue(any("Song succesfully rendered!" in line for line in loading), loading)
        playing = [s for s in samples if s[1] is not None and s[1] > 0.05]
        self.assertGreater(len(playing), 5, samples)
        frame_times = [s[0] for s in playing]
        self.assertEqual(frame_times, sorted(frame_times), "the page's clock went back")
        # Each sample's audio position lies within the frame shown: from its
        # time to the time of the next frame drawn (a frame that takes long to
        # draw, like the first, where the driver compiles, is a long frame),
        # give or take the audio clock's own step of a 60th of a second.
        slack = 1 / 60
        drawn_times = sorted(set(frame_times))
        print("(drawn, heard) s:", " ".join("(%.3f, %.3f)" % (s[0], s[1]) for s in playing))
        for drawn, heard, _, _ in playing:
            later = [t for t in drawn_times if t > drawn]
            frame_end = later[0] if later else duration
            self.assertGreaterEqual(heard, drawn - slack, "the picture ran ahead of the music")
            self.assertLessEqual(min(heard, duration), frame_end + slack, "the picture fell behind the music")
        first, last = playing[0], playing[-1]
        self.assertAlmostEqual((last[0] - first[0]) / (last[2] - first[2]), 1.0, delta=0.25)
        # The last frame is drawn at the end of the track, as in the release
        # build, and the track is the file's two seconds.
        self.assertAlmostEqual(duration, 2.0, delta=0.03)
        self.assertEqual(round(samples[-1][0] * 1000), math.floor(duration * 1000))


class StartMidShow(unittest.TestCase):
    def test_t_warms_up_with_the_music_held_then_plays_from_there(self):
        with Served(tone(3.0), "?t=1.5&size=64x36") as page:
            page.wait_for("return document.getElementById('message').textContent.startsWith('Click');", 60,
                          "the soundtrack's loading")
            page.click_page()
            warmup = []
            while not page.run("return window.velmoraAudio.playing;"):
                warmup.append(page.run("return Module._velmora_last_frame_ms();"))
                self.assertLess(len(warmup), 3000, "the warm-up never ended")
                time.sleep(0.05)
            drawn_before = page.run("return window.velmoraFrameTimes.length;")
            page.wait_for("return Module._velmora_last_frame_ms() > 1600;", 30, "the show running on from 1.5 s")
            first_heard = page.run("return window.velmoraAudio.offset;")
        # The warm-up: the policy's frames at 60 fps before the frame at 1.5 s
        # (frame 90), drawn while the music waits; the opening is black, so
        # it goes back to the start of the track, 90 frames.
        self.assertEqual(first_heard, 1.5)
        self.assertGreaterEqual(drawn_before, 90)
        self.assertTrue(all(ms < 1500 for ms in warmup), warmup)


class Controls(unittest.TestCase):
    def test_escape_ends_the_show_and_a_click_plays_it_again(self):
        with Served(tone(5.0), "?size=64x36") as page:
            page.wait_for("return document.getElementById('message').textContent.startsWith('Click');", 60,
                          "the soundtrack's loading")
            page.click_page()
            page.wait_for("return Module._velmora_last_frame_ms() > 300;", 30, "the show's first 0.3 s")
            page.press_escape()
            message = page.wait_for(browser.PAGE_MESSAGE, 10, "the end after Escape")
            self.assertIn("ended", message)
            stopped = page.run("return Module._velmora_last_frame_ms();")
            time.sleep(0.5)
            self.assertEqual(page.run("return Module._velmora_last_frame_ms();"), stopped)
            self.assertLess(stopped, 5000)
            self.assertFalse(page.run("return window.velmoraAudio.playing;"))
            page.click_page()
            page.wait_for("return window.velmoraAudio.playing && Module._velmora_last_frame_ms() < %d;" % stopped,
                          30, "the show playing again from its start")
            page.wait_for("return Module._velmora_last_frame_ms() > 300;", 30, "the show running again")


class Budget(unittest.TestCase):
    def test_the_program_of_the_page_stays_under_a_megabyte(self):
        size = sum(os.path.getsize(os.path.join(WEB_BUILD, name)) for name in ("velmora2020.js", "velmora2020.wasm"))
        print("velmora2020.js and .wasm: %d bytes" % size)
        self.assertLess(size, 1 << 20)


class Errors(unittest.TestCase):
    def expect_message(self, served, expected):
        with served as page:
            message = page.wait_for("const m = document.getElementById('message');"
                                    "return m.className === 'error' ? m.textContent : '';", 60, "an error message")
            lines = page.console()
        for part in expected:
            self.assertIn(part, message)
        self.assertTrue(any(expected[0] in line for line in lines), lines)
        return message

    def test_each_failure_gives_its_message_on_the_page_and_the_console(self):
        with open(SOUNDTRACK, "rb") as mp3:
            damaged = bytes(b ^ 0x5A for b in mp3.read(60000))
        cases = [
            ("a damaged soundtrack", Served(damaged),
             ["cannot play the soundtrack tarvi-velmora2020.mp3", "cannot decode"]),
            ("a missing soundtrack", Served(None),
             ["cannot play the soundtrack tarvi-velmora2020.mp3", "404"]),
            ("a shader that does not compile",
             Served(None, "?size=64x36", program_folder=os.path.join(WEB_BUILD, "broken-shader")),
             ["cannot build the fragment shader", "0:11: 'undeclaredColour'"]),
            ("a browser without WebGL2", Served(None, arguments=["--disable-webgl2"]),
             ["no WebGL2"]),
            ("a size that is not one", Served(None, "?size=wide"),
             ["cannot start the show: size=wide is not a picture size"]),
        ]
        for what, served, expected in cases:
            with self.subTest(what):
                print(what + ":", self.expect_message(served, expected))


if __name__ == "__main__":
    unittest.main(verbosity=2)
