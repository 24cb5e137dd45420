"""The page in a real headless browser (Chromium through WebDriver), served
from 127.0.0.1: its stills against the capture program's, the real-time show
on its audio clock, Escape and playing again, and its error messages.

Run by ctest with the paths it needs in the environment (tests/CMakeLists.txt).
"""
import math
import os
import shutil
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "web"))
import browser  # noqa: E402
import pictures  # noqa: E402
from served import SOUNDTRACK, WEB_BUILD, Served, the_soundtrack, tone  # noqa: E402

CAPTURE = os.environ["VELMORA_CAPTURE"]
NOISE_FLOOR = os.environ["VELMORA_STILL_NOISE_FLOOR"]
# Small enough to be cheap, large enough that the floor stays well above zero
# at each moment and a still 0.1 s off or without its warm-up stands at
# several times it (docs/performance.md, the browser test's stills).
WIDTH, HEIGHT = 96, 54
MOMENTS = (70, 100, 150)


class Stills(unittest.TestCase):
    def test_stills_match_the_capture_programs_within_the_noise_floor(self):
        allowance = pictures.NOISE_ALLOWANCE
        query = "?still=%d&size=" + "%dx%d" % (WIDTH, HEIGHT)
        stills = {}
        # One browser draws the three stills, one after another.
        served = Served(the_soundtrack(), query % MOMENTS[0])
        with served as page:
            for seconds in MOMENTS:
                if seconds != MOMENTS[0]:
                    page.open(served.page.url + query % seconds)
                page.wait_for("return document.title.endsWith(': done');", 600, "the still at %d s" % seconds)
                stills[seconds] = page.run("return window.velmoraPicture;")
            renderer = page.renderer()
        print("page drawn by:", renderer)
        for seconds in MOMENTS:
            with self.subTest(seconds=seconds):
                still = stills[seconds]
                self.assertEqual((still["width"], still["height"]), (WIDTH, HEIGHT))
                drawn = pictures.rgb_from_page(still)
                captured = pictures.capture_still(CAPTURE, SOUNDTRACK, seconds, WIDTH, HEIGHT)
                moved = [pictures.noise_floor_still(NOISE_FLOOR, seconds, WIDTH, HEIGHT),
                         pictures.capture_still(CAPTURE, SOUNDTRACK, seconds, WIDTH, HEIGHT, nudge=True)]
                floor, samples = pictures.floor_of(moved, captured, WIDTH, HEIGHT)
                difference = pictures.measure(drawn, captured, WIDTH, HEIGHT)
                identical = sum(a == b for a, b in zip(drawn, captured)) / len(drawn)
                multiple = pictures.multiple_of_floor(difference, floor)
                print("%d s: page vs capture %s, floor %s (PI moved %s, time nudged %s), x floor %.2f, "
                      "identical bytes %.4f" % (seconds, difference, floor, samples[0], samples[1], multiple,
                                                identical))
                for sample in samples:
                    self.assertGreater(sample[0], 0, "a last-bit change should move the picture")
                self.assertLessEqual(multiple, allowance)


class Jumps(unittest.TestCase):
    def test_a_snapshot_restored_and_drawn_on_gives_the_bytes_drawn_in_sequence(self):
        # Frame 700 (11.67 s) is past the black opening; its warm-up, 480
        # frames from cleared targets, keeps snapshots every 2 s, and the
        # same jump again starts from the one at frame 600 (10 s).
        with Served(tone(1.0), "?size=64x36") as page:
            page.wait_for("return document.getElementById('message').textContent.startsWith('Click');", 60,
                          "the soundtrack's loading")
            cold, in_sequence = page.run("return [Module._velmora_test_frames(700, 4), window.velmoraChecksums];")
            warm, restored = page.run("return [Module._velmora_test_frames(700, 4), window.velmoraChecksums];")
        print("warm-up frames: %d from cleared targets, %d from a snapshot" % (cold, warm))
        self.assertEqual(cold, 480)
        self.assertEqual(warm, 99)
        # Four checksums a frame: the three targets and the picture; the
        # picture moves from frame to frame, so equal sums are no accident.
        frames = [tuple(in_sequence[k:k + 4]) for k in range(0, len(in_sequence), 4)]
        self.assertEqual(len(frames), 4)
        self.assertEqual(len(set(frame[3] for frame in frames)), 4, frames)
        self.assertEqual(restored, in_sequence)

    def test_the_warm_up_draws_several_cheap_frames_per_animation_frame(self):
        with Served(tone(2.0), "?still=1.5&size=16x9") as page:
            page.wait_for("return document.title.endsWith(': done');", 120, "the still")
            batches = page.run("return window.velmoraBatches;")
            drawn = page.run("return window.velmoraFrameTimes.length;")
        print("warm-up frames per animation frame:", batches)
        # 1.5 s: the 90 frames before it from the start, then the still.
        self.assertEqual(sum(batches), 90)
        self.assertEqual(drawn, 91)
        self.assertGreater(max(batches), 1)


# A display far faster than 60 Hz, which headless Chromium cannot be made
# into (its animation frames stay near 60 a second with --disable-gpu-vsync
# and --disable-frame-rate-limit): animation frames every 4 ms.
FAST_DISPLAY = """
(() => {
  let frames = 0;
  window.velmoraDisplayFrames = () => frames;
  window.requestAnimationFrame = (callback) => setTimeout(() => { frames++; callback(performance.now()); }, 4);
})();
"""


class Pace(unittest.TestCase):
    def test_a_fast_display_gets_60_frames_a_second_of_show_time(self):
        with Served(tone(3.0), "?size=16x9", arguments=["--disable-gpu-vsync", "--disable-frame-rate-limit"],
                    before_page=FAST_DISPLAY) as page:
            page.wait_for("return document.getElementById('message').textContent.startsWith('Click');", 60,
                          "the soundtrack's loading")
            page.click_page()
            page.wait_for("return document.getElementById('message').textContent.startsWith('The end');", 60,
                          "the end of the show")
            display = page.run("return window.velmoraDisplayFrames();")
            drawn = page.run("return window.velmoraFrameTimes.length;")
            duration = page.run("return window.velmoraAudio.buffer.duration;")
        print("%d animation frames, %d frames drawn in %.3f s of show" % (display, drawn, duration))
        self.assertGreater(display, 2 * 60 * duration, "the display was not faster than the show")
        # One frame per 60th of a second, the first at 0 and one more at the end.
        self.assertLessEqual(drawn, 60 * duration + 2)
        self.assertGreater(drawn, 10)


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
            while True:
                # Both in one look: the page may start playing between two.
                playing, drawn = page.run("return [window.velmoraAudio.playing, Module._velmora_last_frame_ms()];")
                if playing:
                    break
                warmup.append(drawn)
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


class Stopping(unittest.TestCase):
    def test_escape_ends_a_warm_up_and_a_replay_draws_its_warm_up_unseen(self):
        # 20 s: 8 s of warm-up, 480 frames, from 12 s; Escape once it has
        # kept the snapshot at 14 s.
        with Served(tone(25.0), "?t=20&size=64x36") as page:
            page.wait_for("return document.getElementById('message').textContent.startsWith('Click');", 60,
                          "the soundtrack's loading")
            page.click_page()
            page.wait_for("return Module._velmora_last_frame_ms() > 14100;", 60, "the warm-up past 14 s")
            page.press_escape()
            message = page.wait_for("const m = document.getElementById('message').textContent;"
                                    "return m.includes('ended') ? m : '';", 10, "the end after Escape")
            stopped = page.run("return [Module._velmora_last_frame_ms(), window.velmoraAudio.source,"
                               " window.velmoraFrameTimes.length];")
            time.sleep(0.5)
            self.assertEqual(page.run("return window.velmoraFrameTimes.length;"), stopped[2], "drawing went on")
            page.click_page()
            during = []
            while True:
                playing, seen, text = page.run("return [window.velmoraAudio.playing,"
                                               " document.getElementById('canvas').style.visibility,"
                                               " document.getElementById('message').textContent];")
                if playing:
                    break
                during.append((seen, text))
                self.assertLess(len(during), 3000, "the replay's warm-up never ended")
                time.sleep(0.05)
            replayed = page.run("return window.velmoraFrameTimes.length;") - stopped[2]
            offset = page.run("return window.velmoraAudio.offset;")
        print("Escape after a warm-up to %d ms: %r; the replay drew %d frames, %d looks at it unseen" % (
            stopped[0], message, replayed, len(during)))
        self.assertLess(stopped[0], 20000, "the warm-up ran to its end")
        self.assertIsNone(stopped[1], "the music started")
        self.assertTrue(during, "the replay started at once")
        self.assertTrue(all(seen == "hidden" and text.startswith("Starting") for seen, text in during), during)
        # The replay starts from the snapshot at 14 s (frame 840), kept
        # during the first warm-up: 359 frames, and the first few played.
        self.assertLess(replayed, 400)
        self.assertEqual(offset, 20)


class BrokenDownload(browser.QuietHandler):
    """Promises the whole soundtrack in its headers, sends 1,000 bytes and
    closes the connection."""

    def do_GET(self):
        if not self.path.startswith("/tarvi-velmora2020.mp3"):
            return super().do_GET()
        with open(os.path.join(self.directory, "tarvi-velmora2020.mp3"), "rb") as mp3:
            data = mp3.read()
        self.send_response(200)
        self.send_header("Content-Type", "audio/mpeg")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data[:1000])
        self.wfile.flush()
        self.close_connection = True


class Budget(unittest.TestCase):
    def test_the_program_of_the_page_stays_under_a_megabyte(self):
        size = sum(os.path.getsize(os.path.join(WEB_BUILD, name)) for name in ("velmora2020.js", "velmora2020.wasm"))
        print("velmora2020.js and .wasm: %d bytes" % size)
        self.assertLess(size, 1 << 20)


class Errors(unittest.TestCase):
    def expect_message(self, session, soundtrack, query, program_folder, handler, expected):
        folder = browser.page_folder(WEB_BUILD, soundtrack, program_folder)
        page = browser.Page(folder, handler)
        try:
            # The console lines of the page before are not this page's.
            session.console()
            session.open(page.url + query)
            message = session.wait_for("const m = document.getElementById('message');"
                                       "return m.className === 'error' ? m.textContent : '';", 60,
                                       "an error message")
            lines = session.console()
        finally:
            page.close()
            shutil.rmtree(folder)
        for part in expected:
            self.assertIn(part, message)
        self.assertTrue(any(expected[0] in line for line in lines), lines)
        return message

    def test_each_failure_gives_its_message_on_the_page_and_the_console(self):
        with open(SOUNDTRACK, "rb") as mp3:
            damaged = bytes(b ^ 0x5A for b in mp3.read(60000))
        broken_shader = os.path.join(WEB_BUILD, "broken-shader")
        # (what, soundtrack, query, browser's arguments, program folder, server's handler, expected)
        cases = [
            ("a damaged soundtrack", damaged, "", (), None, None,
             ["cannot play the soundtrack tarvi-velmora2020.mp3", "cannot decode"]),
            ("a missing soundtrack", None, "", (), None, None,
             ["cannot play the soundtrack tarvi-velmora2020.mp3", "404"]),
            ("a shader that does not compile", None, "?size=64x36", (), broken_shader, None,
             ["cannot build the fragment shader", "0:11: 'undeclaredColour'"]),
            ("a browser without WebGL2", None, "", ("--disable-webgl2",), None, None,
             ["no WebGL2"]),
            ("a size that is not one", None, "?size=wide", (), None, None,
             ["cannot start the show: size=wide is not a picture size"]),
            ("a download that breaks off", tone(3.0), "", (), None, BrokenDownload,
             ["cannot play the soundtrack tarvi-velmora2020.mp3: its download broke off"]),
            ("a time of more digits than a double holds", tone(1.0), "?size=64x36&t=" + "9" * 400, (), None, None,
             ["cannot start the show: t=999", "is not a time in seconds"]),
            ("a still beyond a day", tone(1.0), "?size=64x36&still=40000000", (), None, None,
             ["cannot start the show: still=40000000 is not a time in seconds"]),
            ("a start past the track", tone(2.0), "?size=64x36&t=86400", (), None, None,
             ["cannot start the show: t=86400.000 is not before the end of the soundtrack (2.0"]),
            ("a still past the track", tone(2.0), "?size=64x36&still=3", (), None, None,
             ["cannot start the show: still=3.000 is not before the end of the soundtrack (2.0"]),
            ("an address longer than the page reads", tone(1.0), "?size=64x36&note=" + "a" * 1100, (), None, None,
             ["cannot start the show: the address's query is 1117 bytes long; the page reads at most 1023"]),
            ("a size beyond the card", tone(1.0), "?size=4100x9", ("--webgl_or_caps_max_texture_size_limit_4096",),
             None, None,
             ["cannot start the show: size=4100x9 is larger than this browser's graphics can draw (at most 4096x"]),
        ]
        # The cases that need the same browser share one: each opens its
        # page in a fresh document served from a folder of its own.
        for arguments in dict.fromkeys(case[3] for case in cases):
            session = browser.Browser(arguments)
            try:
                for what, soundtrack, query, _, program_folder, handler, expected in (
                        case for case in cases if case[3] == arguments):
                    with self.subTest(what):
                        print(what + ":", self.expect_message(session, soundtrack, query, program_folder, handler,
                                                              expected))
            finally:
                session.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
