"""The page as a player, in a real headless browser on the real shaders:
its keys, its timeline's bar (a click and a drag), full screen, Escape
during a jump's warm-up and in full screen, the address while paused, and a
jump back to a moment drawn since that starts from a snapshot.

Each page plays a short tone at a tiny size and takes a sequence of steps,
each checked against the time the page reads back (window.velmoraPlayer).
Run by ctest with the paths it needs in the environment (tests/CMakeLists.txt).
"""
import os
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from served import Served, tone  # noqa: E402

FPS = 60


def frame_ms(frame):
    return frame * 1000 // FPS


def frame_of(ms):
    """The frame of the 60 fps timeline drawn at `ms`."""
    return next(n for n in range(ms * FPS // 1000 + 2, -1, -1) if frame_ms(n) <= ms)


def clock(ms):
    return "%d:%02d" % divmod(ms // 1000, 60)


PLAYER = "return window.velmoraPlayer || {};"


def wait_for_state(page, state, what, timeout=60):
    return page.wait_for("const p = window.velmoraPlayer; return p && p.state === %r ? p : null;" % state,
                         timeout, what)


def start(page):
    page.wait_for("return document.getElementById('message').textContent.startsWith('Click');", 60,
                  "the soundtrack's loading")
    page.click_page()
    page.wait_for("const p = window.velmoraPlayer; return p && p.state === 'playing' && p.shownMs > 200;", 60,
                  "the show playing past 0.2 s")


class Keys(unittest.TestCase):
    def test_each_key_and_the_bar_move_the_show_and_the_address_holds_the_moment_paused(self):
        # 40 s: Page Down moves 30 s and then meets the end.
        with Served(tone(40.0), "?size=16x9") as page:
            start(page)
            page.run("window.velmoraKeys = [];"
                     "window.addEventListener('keydown', (e) => velmoraKeys.push([e.key, e.defaultPrevented]));"
                     "window.velmoraStartingSeen = false;"
                     "new MutationObserver(() => { const m = document.getElementById('message');"
                     "  velmoraStartingSeen ||= !m.hidden && m.textContent.startsWith('Starting'); })"
                     ".observe(document.getElementById('message'), {attributes: true, childList: true});")
            last = page.run("return window.velmoraAudio.buffer.length * 60 / window.velmoraAudio.buffer.sampleRate;")
            last_frame = int(last - 1e-9)

            page.press_keys("Space")
            paused = wait_for_state(page, "paused", "the pause")
            held = frame_of(paused["shownMs"])
            self.assertEqual(frame_ms(held), paused["shownMs"], "paused off the 60 fps timeline")
            self.assertFalse(page.run("return window.velmoraAudio.playing;"), "the music went on")
            self.assertEqual(page.run("return location.search;"), "?size=16x9&t=%d.%03d" % divmod(paused["shownMs"], 1000))
            self.assertEqual(page.run("return document.getElementById('time').textContent;"),
                             "%s / 0:40" % clock(paused["shownMs"]))

            # (keys, shift, the frame it lands on from the one before), all
            # paused: each shows the picture at the new moment and stays so.
            steps = [
                (("Right",), False, held + 300),
                (("Right",), False, held + 600),
                (("Left",), False, held + 300),
                (("Right",), True, held + 301),
                (("Left",), True, held + 300),
                (("PageDown",), False, held + 2100),
                (("PageDown",), False, last_frame),
                (("Right",), False, last_frame),
                (("PageUp",), False, last_frame - 1800),
                (("Home",), False, 0),
                (("Left",), False, 0),
                (("Right", "Right"), False, 600),
                (("PageUp",), False, 0),
            ]
            for keys, shift, frame in steps:
                with self.subTest(keys=keys, shift=shift):
                    drawn = page.run("return window.velmoraFrameTimes.length;")
                    page.press_keys(*keys, shift=shift)
                    now = page.wait_for("const p = window.velmoraPlayer;"
                                        "return p.state === 'paused' && p.shownMs === %d ? p : null;" % frame_ms(frame),
                                        60, "the picture at frame %d" % frame)
                    self.assertEqual(page.run("return Module._velmora_last_frame_ms();"), frame_ms(frame))
                    self.assertEqual(page.run("return location.search;"),
                                     "?size=16x9&t=%d.%03d" % divmod(frame_ms(frame), 1000))
                    self.assertFalse(page.run("return window.velmoraAudio.playing;"))
                    if shift and keys == ("Right",):
                        # One frame on draws that one frame, no warm-up.
                        self.assertEqual(page.run("return window.velmoraFrameTimes.length;"), drawn + 1)
                    if keys == ("Left",) and frame == held + 300:
                        # Back to a moment drawn since: from the snapshot
                        # kept within 2 s before it, and no start's progress.
                        self.assertLessEqual(now["lastWarmup"], 120, now)
                        self.assertFalse(page.run("return window.velmoraStartingSeen;"))

            kept = page.run("return window.velmoraKeys;")
            # Shift itself is left to the browser.
            kept = [key for key in kept if key[0] != "Shift"]
            self.assertTrue(kept and all(prevented for _, prevented in kept), kept)

            # The bar: a click at half the track while paused, then a drag
            # that jumps only on release, showing the time under the pointer.
            bar = page.run("const r = document.getElementById('bar').getBoundingClientRect();"
                           "return [r.left, r.top + r.height / 2, r.width];")
            x_of = lambda fraction: int(bar[0] + fraction * bar[2])  # noqa: E731
            frame_at = lambda x: min(int((x - bar[0]) / bar[2] * last), last_frame)  # noqa: E731
            page.mouse(("move", x_of(0.5), int(bar[1])), "down", "up")
            clicked = frame_at(x_of(0.5))
            page.wait_for("const p = window.velmoraPlayer; return p.state === 'paused' && p.shownMs === %d;"
                          % frame_ms(clicked), 60, "the picture at the click on the bar")

            drawn = page.run("return window.velmoraFrameTimes.length;")
            page.mouse(("move", x_of(0.2), int(bar[1])), "down", ("move", x_of(0.6), int(bar[1])))
            dragged = frame_at(x_of(0.6))
            self.assertEqual(page.run("return document.getElementById('time').textContent;"),
                             "%s / 0:40" % clock(frame_ms(dragged)))
            self.assertEqual(page.run(PLAYER)["shownMs"], frame_ms(clicked), "a jump before the release")
            self.assertEqual(page.run("return window.velmoraFrameTimes.length;"), drawn, "drawn before the release")
            page.mouse(("move", x_of(0.8), int(bar[1])), "up")
            released = frame_at(x_of(0.8))
            page.wait_for("const p = window.velmoraPlayer; return p.state === 'paused' && p.shownMs === %d;"
                          % frame_ms(released), 60, "the picture where the drag was released")

            # Space plays on from the moment shown and drops t= from the
            # address; a click on the picture pauses again.
            page.press_keys("Space")
            page.wait_for("const p = window.velmoraPlayer; return p.state === 'playing' && p.shownMs > %d;"
                          % (frame_ms(released) + 100), 30, "the show playing on")
            self.assertEqual(page.run("return location.search;"), "?size=16x9")
            self.assertTrue(page.run("return window.velmoraAudio.playing;"))
            page.click_page()
            paused = wait_for_state(page, "paused", "the pause by a click")
            self.assertGreater(paused["shownMs"], frame_ms(released))


class Ending(unittest.TestCase):
    def test_full_screen_comes_and_goes_with_f_and_the_button_and_escape_ends_the_show_there_and_in_a_warm_up(self):
        # The browser sets fullscreenElement before it tells the page (the
        # change event comes with a later frame): a key in between would
        # meet a page that does not know yet. Both must agree.
        fullscreen = "return !!document.fullscreenElement && window.velmoraPlayer.fullscreen;"
        windowed = "return !document.fullscreenElement && !window.velmoraPlayer.fullscreen;"
        with Served(tone(40.0), "?size=64x36") as page:
            start(page)
            # The click that starts the show asks for full screen.
            self.assertTrue(page.wait_for(fullscreen, 10, "full screen"))
            page.press_keys("f")
            page.wait_for(windowed, 10, "full screen left by F")
            self.assertEqual(page.run(PLAYER)["state"], "playing", "leaving by F ended the show")
            page.press_keys("f")
            page.wait_for(fullscreen, 10, "full screen again by F")
            page.press_keys("f")
            page.wait_for(windowed, 10, "full screen left by F")
            page.run("document.getElementById('page').classList.add('pointer-moved');")
            page.wait_for("return document.getElementById('fullscreen').getBoundingClientRect().width > 0;", 10,
                          "the timeline")
            button = page.run("const r = document.getElementById('fullscreen').getBoundingClientRect();"
                              "return [r.left + r.width / 2, r.top + r.height / 2];")
            page.mouse(("move", int(button[0]), int(button[1])), "down", "up")
            page.wait_for(fullscreen, 10, "full screen by the button")
            self.assertEqual(page.run(PLAYER)["state"], "playing", "the button's click paused the show")

            page.press_keys("Escape")
            ended = wait_for_state(page, "ended", "the end by Escape in full screen", 10)
            page.wait_for(windowed, 10, "full screen left at the end")
            self.assertFalse(page.run("return window.velmoraAudio.playing;"))
            self.assertIn("ended", page.run("return document.getElementById('message').textContent;"))

            # Played again, paused, then 30 s on: a warm-up from cleared
            # targets, ended by Escape before it is through.
            page.click_page()
            page.wait_for("const p = window.velmoraPlayer; return p.state === 'playing' && p.shownMs < %d;"
                          % ended["shownMs"], 30, "the show playing again")
            page.press_keys("Space")
            wait_for_state(page, "paused", "the pause")
            page.press_keys("PageDown")
            self.assertEqual(page.run(PLAYER)["state"], "warming-up")
            page.press_keys("Escape")
            stopped = wait_for_state(page, "ended", "the end by Escape during a warm-up", 10)
            drawn = page.run("return window.velmoraFrameTimes.length;")
            time.sleep(0.3)
            self.assertLess(stopped["warmupDrawn"], stopped["lastWarmup"], "the warm-up ran to its end")
            self.assertFalse(page.run("return window.velmoraAudio.playing;"))
            self.assertEqual(page.run("return window.velmoraFrameTimes.length;"), drawn, "drawing went on")


if __name__ == "__main__":
    unittest.main(verbosity=2)
