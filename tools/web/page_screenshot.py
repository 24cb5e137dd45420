"""A picture of the page as the headless browser shows it: the still at
70 s drawn at 640 x 360 in a 640 x 360 window.

  page_screenshot.py WEB_BUILD OUT.png
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip())
        return 2
    web_build, out = sys.argv[1], sys.argv[2]
    # A still waits for the soundtrack: its length bounds the times drawn.
    with open(os.path.join(web_build, "tarvi-velmora2020.mp3"), "rb") as mp3:
        folder = browser.page_folder(web_build, mp3.read())
    page = browser.Page(folder)
    try:
        session = browser.Browser()
        try:
            session.open(page.url + "?still=70&size=640x360")
            session.wait_for("return document.title.endsWith(': done');", 900, "the still")
            with open(out, "wb") as png:
                png.write(session.screenshot_png())
            print("%s: the page as drawn by %s" % (out, session.renderer()))
        finally:
            session.close()
    finally:
        page.close()
        subprocess.run(["rm", "-rf", folder], check=False)
    return 0


if __name__ == "__main__":
    sys.exit(main())
