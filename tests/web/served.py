"""What the page's browser tests share: the paths ctest hands them, the page
folder served and opened in headless Chromium, and the soundtracks it plays.
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "web"))
import browser  # noqa: E402

WEB_BUILD = os.environ["VELMORA_WEB_BUILD"]
SYNTH = os.environ["VELMORA_SOUNDTRACK_SYNTH"]
SOUNDTRACK = os.path.join(WEB_BUILD, "tarvi-velmora2020.mp3")


def tone(seconds):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "tone.mp3")
        subprocess.run([SYNTH, "tone", "--seconds", str(seconds), path], check=True, stdout=subprocess.DEVNULL)
        with open(path, "rb") as mp3:
            return mp3.read()


def the_soundtrack():
    with open(SOUNDTRACK, "rb") as mp3:
        return mp3.read()


class Served:
    """A page folder served and opened in a browser; ends both on exit.
    `before_page` runs in the page before its own scripts; `handler` serves
    the folder (browser.Page)."""

    def __init__(self, soundtrack, query="", program_folder=None, arguments=(), before_page=None, handler=None):
        self.folder = browser.page_folder(WEB_BUILD, soundtrack, program_folder)
        self.page = browser.Page(self.folder, handler)
        self.query = query
        self.arguments = arguments
        self.before_page = before_page

    def __enter__(self):
        try:
            self.browser = browser.Browser(self.arguments)
        except Exception:
            self.page.close()
            raise
        if self.before_page:
            self.browser.run_before_each_page(self.before_page)
        self.browser.open(self.page.url + self.query)
        return self.browser

    def __exit__(self, *exc):
        self.browser.close()
        self.page.close()
        subprocess.run(["rm", "-rf", self.folder], check=False)
