"""The downloads `make dist` makes, as someone who gets them would: the
Windows zip's files and the DLLs its programs import, the Debian package's
contents, declared dependencies and lintian's verdict, and the page's folder
unpacked, served from 127.0.0.1 and played in headless Chromium. (The zip's
programs under Wine: tests/wine_e2e_test.cpp.)

Run by ctest with the dist folder and the version in the environment.
"""
import os
import re
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "web"))
import browser  # noqa: E402

DIST = os.environ["VELMORA_DIST"]
VERSION = os.environ["VELMORA_VERSION"]
SOUNDTRACK = "tarvi-velmora2020.mp3"

# The DLLs of every Windows installation that the programs may import.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "opengl32.dll", "winmm.dll", "ole32.dll",
               "oleaut32.dll", "msvcrt.dll", "advapi32.dll", "shell32.dll"}


def run(*command, **options):
    return subprocess.run(command, check=True, capture_output=True, text=True, **options).stdout


def package_of(path):
    """The installed package that holds `path`, under its own name or, where
    /lib is /usr/lib, under the other."""
    for name in (path, re.sub(r"^/usr/lib/", "/lib/", path)):
        found = subprocess.run(["dpkg", "-S", name], capture_output=True, text=True)
        if found.returncode == 0:
            return found.stdout.split(":")[0]
    raise AssertionError("no package holds " + path)


def read(path):
    with open(path) as file:
        return file.read()


class WindowsZip(unittest.TestCase):
    path = os.path.join(DIST, "velmora2020-%s-windows-x64.zip" % VERSION)
    folder = "velmora2020-%s-windows-x64/" % VERSION

    def test_holds_the_two_programs_the_soundtrack_and_a_readme_in_one_folder(self):
        with zipfile.ZipFile(self.path) as archive:
            names = sorted(n for n in archive.namelist() if not n.endswith("/"))
            readme = archive.read(self.folder + "README.txt").decode("ascii")
        expected = sorted(self.folder + n for n in
                          ("velmora2020-release.exe", "velmora2020-editor.exe", SOUNDTRACK, "README.txt"))
        self.assertEqual(names, expected)
        # Notepad's line ends; the version, how to start each, the keys and
        # what the computer needs.
        self.assertNotIn("\n", readme.replace("\r\n", ""))
        for part in (VERSION, "velmora2020-release.exe", "velmora2020-editor.exe", "Escape", "Space",
                     "OpenGL 4.3"):
            self.assertIn(part, readme)

    def test_the_programs_import_only_dlls_every_windows_has(self):
        with tempfile.TemporaryDirectory() as unpacked:
            with zipfile.ZipFile(self.path) as archive:
                archive.extractall(unpacked)
            for exe in ("velmora2020-release.exe", "velmora2020-editor.exe"):
                headers = run("x86_64-w64-mingw32-objdump", "-p", os.path.join(unpacked, self.folder, exe))
                imported = {name.lower() for name in re.findall(r"DLL Name: (\S+)", headers)}
                self.assertIn("opengl32.dll", imported, exe)
                self.assertLessEqual(imported, SYSTEM_DLLS, exe)


class DebianPackage(unittest.TestCase):
    path = os.path.join(DIST, "velmora2020_%s_amd64.deb" % VERSION)

    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="velmora-deb-")
        run("dpkg-deb", "-x", cls.path, cls.root)
        cls.fields = {}
        for line in run("dpkg-deb", "-f", cls.path).splitlines():
            if ":" in line and not line.startswith(" "):
                key, value = line.split(":", 1)
                cls.fields[key] = value.strip()

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["rm", "-rf", cls.root], check=False)

    def test_holds_the_programs_soundtrack_shaders_launchers_manuals_desktop_entry_and_icon(self):
        files = sorted(os.path.relpath(os.path.join(folder, name), self.root)
                       for folder, _, names in os.walk(self.root) for name in names)
        self.assertEqual(files, sorted([
            "usr/bin/velmora2020",
            "usr/bin/velmora2020-editor",
            "usr/lib/velmora2020/velmora2020-editor",
            "usr/lib/velmora2020/velmora2020-release",
            "usr/share/applications/velmora2020.desktop",
            "usr/share/doc/velmora2020/changelog.gz",
            "usr/share/doc/velmora2020/copyright",
            "usr/share/icons/hicolor/128x128/apps/velmora2020.png",
            "usr/share/man/man1/velmora2020-editor.1.gz",
            "usr/share/man/man1/velmora2020.1.gz",
            "usr/share/velmora2020/show/" + SOUNDTRACK,
            "usr/share/velmora2020/src/shaders/fragment.frag",
            "usr/share/velmora2020/src/shaders/gather.frag",
            "usr/share/velmora2020/src/shaders/post.frag",
        ]))
        self.assertEqual(self.fields["Package"], "velmora2020")
        self.assertEqual(self.fields["Version"], VERSION)
        self.assertEqual(self.fields["Architecture"], "amd64")

    def test_each_launcher_starts_its_program_in_the_folder_that_holds_the_soundtrack(self):
        for launcher, program in (("velmora2020", "velmora2020-release"), ("velmora2020-editor", "velmora2020-editor")):
            path = os.path.join(self.root, "usr/bin", launcher)
            self.assertTrue(os.access(path, os.X_OK), launcher)
            text = read(path)
            folder = re.search(r"^cd (\S+)", text, re.M).group(1)
            started = re.search(r"^exec (\S+)", text, re.M).group(1)
            self.assertTrue(os.path.isfile(self.root + folder + "/" + SOUNDTRACK), launcher)
            self.assertEqual(started, "/usr/lib/velmora2020/" + program)
            # The editor reloads the shaders from ../src/shaders.
            self.assertTrue(os.path.isfile(self.root + folder + "/../src/shaders/fragment.frag"), launcher)
            self.assertEqual(run(self.root + started, "--version"), "%s %s\n" % (program, VERSION))

    def test_the_desktop_entry_starts_the_launcher_with_the_packaged_icon(self):
        entry = read(os.path.join(self.root, "usr/share/applications/velmora2020.desktop"))
        executable = re.search(r"^Exec=(\S+)", entry, re.M).group(1)
        icon = re.search(r"^Icon=(\S+)", entry, re.M).group(1)
        self.assertTrue(os.path.isfile(os.path.join(self.root, "usr/bin", executable)))
        self.assertTrue(os.path.isfile(os.path.join(self.root, "usr/share/icons/hicolor/128x128/apps",
                                                    icon + ".png")))

    def test_declares_the_package_of_every_library_the_programs_link(self):
        declared = {d.strip().split(" ")[0] for d in self.fields["Depends"].split(",")}
        for program in ("velmora2020-release", "velmora2020-editor"):
            path = os.path.join(self.root, "usr/lib/velmora2020", program)
            needed = re.findall(r"NEEDED\s+(\S+)", run("objdump", "-p", path))
            self.assertIn("libSDL2-2.0.so.0", needed)
            located = run("ldconfig", "-p")
            for library in needed:
                match = re.search(r"^\s*%s \(libc6,x86-64\) => (\S+)$" % re.escape(library), located, re.M)
                self.assertIsNotNone(match, library)
                owner = package_of(os.path.realpath(match.group(1)))
                self.assertIn(owner, declared, "%s of %s" % (library, program))
        # Loaded by SDL at run time rather than linked.
        self.assertIn("libgl1", declared)

    def test_lintian_finds_no_error(self):
        result = subprocess.run(["lintian", "--fail-on", "error", self.path], capture_output=True, text=True)
        print(result.stdout, end="")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotRegex(result.stdout, r"(?m)^E: ")


class WebFolder(unittest.TestCase):
    path = os.path.join(DIST, "velmora2020-%s-web.tar.gz" % VERSION)
    folder = "velmora2020-%s-web" % VERSION

    def test_unpacked_and_served_it_loads_its_soundtrack_and_plays(self):
        with tempfile.TemporaryDirectory() as unpacked:
            with tarfile.open(self.path) as archive:
                names = sorted(m.name for m in archive.getmembers() if m.isfile())
                archive.extractall(unpacked)
            self.assertEqual(names, sorted("%s/%s" % (self.folder, n) for n in
                                           ("index.html", "velmora2020.js", "velmora2020.wasm", SOUNDTRACK)))
            page = browser.Page(os.path.join(unpacked, self.folder))
            try:
                chromium = browser.Browser()
                try:
                    chromium.open(page.url + "?size=32x18")
                    chromium.wait_for("return document.getElementById('message').textContent.startsWith('Click');",
                                      120, "the soundtrack's loading")
                    chromium.click_page()
                    chromium.wait_for("return window.velmoraAudio.playing && Module._velmora_last_frame_ms() > 300;",
                                      60, "the show's first 0.3 s")
                finally:
                    chromium.close()
            finally:
                page.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
