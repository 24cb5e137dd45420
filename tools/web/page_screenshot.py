"""Pictures of the page as the headless browser shows it:

  page_screenshot.py WEB_BUILD OUT.png            the still at 70 s, 640 x 360,
                                                  in a 640 x 360 window
  page_screenshot.py --paused WEB_BUILD OUT.png   the show played from 70 s at
                                                  320 x 180 and paused, with
                                                  its timeline, in the full
                                                  screen the click asked for
                                                  (the headless browser's
                                                  screen), in 128 colours
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402


def still(session, url):
    session.open(url + "?still=70&size=640x360")
    session.wait_for("return document.title.endsWith(': done');", 900, "the still")


def paused(session, url):
    # Drawn at 320 x 180, shown at the window's 640 x 360: the warm-up to
    # 70 s takes seconds, not minutes, on a software renderer.
    session.open(url + "?t=70&size=320x180")
    session.wait_for("return document.getElementById('message').textContent.startsWith('Click');", 120,
                     "the soundtrack's loading")
    session.click_page()
    session.wait_for("const p = window.velmoraPlayer; return p && p.state === 'playing' && p.shownMs > 71000;",
                     900, "the show playing past 71 s")
    session.press_keys("Space")
    session.wait_for("const p = window.velmoraPlayer; return p && p.state === 'paused';", 60, "the pause")


def main():
    arguments = sys.argv[1:]
    mode = still
    if arguments[:1] == ["--paused"]:
        mode = paused
        arguments = arguments[1:]
    if len(arguments) != 2:
        print(__doc__.strip())
        return 2
    web_build, out = arguments
    # The page waits for the soundtrack: its length bounds the times drawn.
    with open(os.path.join(web_build, "tarvi-velmora2020.mp3"), "rb") as mp3:
        folder = browser.page_folder(web_build, mp3.read())
    page = browser.Page(folder)
    try:
        session = browser.Browser()
        try:
            mode(session, page.url)
            screenshot = session.screenshot_png()
            if mode is paused:
                # In 128 colours (ffmpeg's palette), to keep the committed
                # file small.
                subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "png_pipe", "-i", "-", "-filter_complex",
                                "[0]split[a][b];[a]palettegen=max_colors=128[p];[b][p]paletteuse=dither=none",
                                out], input=screenshot, check=True)
            else:
                with open(out, "wb") as png:
                    png.write(screenshot)
            print("%s: the page as drawn by %s" % (out, session.renderer()))
        finally:
            session.close()
    finally:
        page.close()
        subprocess.run(["rm", "-rf", folder], check=False)
    return 0


if __name__ == "__main__":
    sys.exit(main())
