"""A headless Chromium driven through WebDriver (chromedriver), and the page
served from 127.0.0.1 by Python's own HTTP server: what the web tests and the
page's benchmark share. Standard library only.

Chromium runs on the X display of the test run, with ANGLE on the system's
OpenGL (Mesa), so that the page draws on the same driver as the native
programs; without that it would fall back to its own software renderer.
"""
import base64
import functools
import http.server
import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import sys
import urllib.request

CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"
CHROMEDRIVER = shutil.which("chromedriver") or "/usr/bin/chromedriver"

BASE_ARGUMENTS = [
    "--headless=new",
    "--no-sandbox",
    "--use-angle=gl",
    "--ignore-gpu-blocklist",
    "--autoplay-policy=no-user-gesture-required",
    "--no-first-run",
    "--disable-extensions",
    "--disable-background-timer-throttling",
    "--disable-renderer-backgrounding",
    "--window-size=640,360",
    # No crash reporter: its handler would outlive the browser.
    "--disable-breakpad",
    "--disable-crash-reporter",
]

# A run ended by a signal (ctest's timeout, Ctrl+C) still ends its browser
# and server: SystemExit unwinds through every close().
signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(128 + number))


class Page:
    """A folder served on 127.0.0.1 at a free port, until close(); by
    `handler`, a QuietHandler of the caller's, where it serves a file in a
    way of its own."""

    def __init__(self, folder, handler=None):
        handler = functools.partial(handler or QuietHandler, directory=folder)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = "http://127.0.0.1:%d/" % self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def page_folder(web_build, soundtrack=None, program_folder=None):
    """A temporary copy of the page: index.html and the program from
    `program_folder` (the build folder by default), and `soundtrack` (bytes,
    or None for none) under the soundtrack's name."""
    folder = tempfile.mkdtemp(prefix="velmora-web-")
    source = program_folder or web_build
    for name in ("index.html", "velmora2020.js", "velmora2020.wasm"):
        shutil.copy(os.path.join(source, name), folder)
    if soundtrack is not None:
        with open(os.path.join(folder, "tarvi-velmora2020.mp3"), "wb") as out:
            out.write(soundtrack)
    return folder


class WebDriverError(Exception):
    pass


class Browser:
    """One Chromium session through chromedriver; close() ends both by their
    process ids."""

    def __init__(self, extra_arguments=()):
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        self.log_file = tempfile.TemporaryFile()
        # Chromium leaves folders of its own in the temporary folder when its
        # driver ends it: they go into one that close() removes.
        self.temporary = tempfile.mkdtemp(prefix="velmora-chromium-")
        self.driver = subprocess.Popen([CHROMEDRIVER, "--port=%d" % port, "--allowed-ips=127.0.0.1"],
                                       stdout=self.log_file, stderr=subprocess.STDOUT,
                                       env=dict(os.environ, TMPDIR=self.temporary))
        self.base = "http://127.0.0.1:%d" % port
        deadline = time.monotonic() + 60
        while True:
            try:
                self._request("GET", "/status")
                break
            except (OSError, WebDriverError):
                if time.monotonic() > deadline or self.driver.poll() is not None:
                    self._end_driver()
                    raise WebDriverError("chromedriver did not start on port %d" % port)
                time.sleep(0.2)
        options = {"binary": CHROMIUM, "args": BASE_ARGUMENTS + list(extra_arguments)}
        capabilities = {"capabilities": {"alwaysMatch": {
            "goog:chromeOptions": options,
            "goog:loggingPrefs": {"browser": "ALL"},
            # A page busy drawing on a software renderer may not answer
            # for a long while; WebDriver's own 30 s would call that a failure.
            "timeouts": {"script": 600000, "pageLoad": 600000},
        }}}
        try:
            self.session = self._request("POST", "/session", capabilities)["sessionId"]
        except Exception:
            self._end_driver()
            raise

    def _request(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=600) as response:
                return json.loads(response.read() or b"{}").get("value")
        except urllib.error.HTTPError as error:
            raise WebDriverError("%s %s: %s" % (method, path, error.read().decode(errors="replace")[:2000]))

    def _session(self, method, path, body=None):
        return self._request(method, "/session/%s%s" % (self.session, path), body)

    def open(self, url):
        self._session("POST", "/url", {"url": url})

    def run_before_each_page(self, script):
        """Runs `script` in every page opened from now on, before the page's
        own scripts (through the DevTools protocol)."""
        self._session("POST", "/goog/cdp/execute", {"cmd": "Page.addScriptToEvaluateOnNewDocument",
                                                    "params": {"source": script}})

    def run(self, script, *args):
        """The value of `script`, a function body run in the page."""
        return self._session("POST", "/execute/sync", {"script": script, "args": list(args)})

    def click_page(self):
        element = self._session("POST", "/element", {"using": "css selector", "value": "#page"})
        self._session("POST", "/element/%s/click" % next(iter(element.values())), {})

    def press_escape(self):
        self._session("POST", "/actions", {"actions": [{"type": "key", "id": "keyboard", "actions": [
            {"type": "keyDown", "value": "\ue00c"}, {"type": "keyUp", "value": "\ue00c"}]}]})

    def press_keys(self, *keys, shift=False):
        """Presses and releases each key in turn (WebDriver's key values:
        KEYS below, or a character), Shift held throughout if asked."""
        actions = [{"type": "keyDown", "value": KEYS["Shift"]}] if shift else []
        for key in keys:
            value = KEYS.get(key, key)
            actions += [{"type": "keyDown", "value": value}, {"type": "keyUp", "value": value}]
        if shift:
            actions.append({"type": "keyUp", "value": KEYS["Shift"]})
        self._session("POST", "/actions", {"actions": [{"type": "key", "id": "keyboard", "actions": actions}]})

    def mouse(self, *steps):
        """Moves and presses the mouse: each step is ("move", x, y) in the
        viewport's CSS pixels, "down" or "up" (the left button). The mouse
        stays as left between calls, so a drag may be looked at midway."""
        actions = []
        for step in steps:
            if step in ("down", "up"):
                actions.append({"type": "pointer" + step.capitalize(), "button": 0})
            else:
                actions.append({"type": "pointerMove", "origin": "viewport", "x": step[1], "y": step[2],
                                "duration": 0})
        self._session("POST", "/actions", {"actions": [{"type": "pointer", "id": "mouse",
                                                        "parameters": {"pointerType": "mouse"},
                                                        "actions": actions}]})

    def screenshot_png(self):
        return base64.b64decode(self._session("GET", "/screenshot"))

    def console(self):
        """The console lines logged since the last call."""
        return [entry["message"] for entry in self._session("POST", "/se/log", {"type": "browser"})]

    def wait_for(self, script, timeout, what):
        """Polls `script` until it returns a true value; that value."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.run(script)
            if value:
                return value
            if time.monotonic() > deadline:
                raise AssertionError("%s did not happen within %d s; the page says %r" % (
                    what, timeout, self.run("return document.getElementById('message').textContent;")))
            time.sleep(0.1)

    def renderer(self):
        """The GL renderer that draws the page, as WebGL reports it."""
        return self.run("""
            const gl = document.createElement('canvas').getContext('webgl2');
            if (!gl) return 'no WebGL2';
            const info = gl.getExtension('WEBGL_debug_renderer_info');
            return info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : gl.getParameter(gl.RENDERER);""")

    def close(self):
        try:
            self._session("DELETE", "")
        except (OSError, WebDriverError):
            pass
        self.driver.terminate()
        try:
            self.driver.wait(timeout=20)
        except subprocess.TimeoutExpired:
            pass
        self._end_driver()

    def _end_driver(self):
        self.driver.kill()
        self.driver.wait()
        self.log_file.close()
        shutil.rmtree(self.temporary, ignore_errors=True)


# WebDriver's values of the keys the page's tests press.
KEYS = {"Shift": "\ue008", "Escape": "\ue00c", "PageUp": "\ue00e", "PageDown": "\ue00f", "Home": "\ue011",
        "Left": "\ue012", "Right": "\ue014", "Space": " "}

PAGE_MESSAGE = "const m = document.getElementById('message'); return m.hidden ? '' : m.textContent;"
