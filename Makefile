# The two commands that do everything on a fresh Debian 12 machine:
#   make run    install what is missing, build, start the editor presentation
#   make test   install what is missing, build, run every test headless
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
TSAN_BUILD ?= build-tsan
WINDOWS_BUILD ?= build-windows
WEB_BUILD ?= build-web
WEB_PORT ?= 8020
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run release windows web serve-web test test-sanitize test-tsan clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The build folder is also the run folder: it holds the soundtrack, and the
# editor finds the shader files at ../src/shaders from there. Only what the
# presentation needs is built.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target velmora2020-editor soundtrack
	cd $(BUILD) && ./velmora2020-editor

release: configure
	cmake --build $(BUILD) -j $(JOBS) --target velmora2020-release soundtrack
	cd $(BUILD) && ./velmora2020-release

# The Windows programs, cross-compiled with mingw-w64 into $(WINDOWS_BUILD)
# beside the soundtrack. The Linux build's own build-time programs embed the
# shader texts and compose the soundtrack.
windows: configure
	@scripts/install-deps.sh windows
	cmake --build $(BUILD) -j $(JOBS) --target embed-shaders soundtrack-synth
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DVELMORA_HOST_BUILD=$(abspath $(BUILD))
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# The page (index.html, velmora2020.js and .wasm, the soundtrack) in
# $(WEB_BUILD), compiled by Debian's emscripten, offline. Debian's emscripten
# finds its JavaScript modules only through NODE_PATH.
export NODE_PATH := /usr/share/nodejs
web: configure
	@scripts/install-deps.sh web
	cmake --build $(BUILD) -j $(JOBS) --target embed-shaders soundtrack-synth
	emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DVELMORA_HOST_BUILD=$(abspath $(BUILD))
	cmake --build $(WEB_BUILD) -j $(JOBS)

# The page on this machine only, at the address it prints.
serve-web: web
	@echo "The show: http://127.0.0.1:$(WEB_PORT)/ (Ctrl+C ends the server)"
	python3 -m http.server $(WEB_PORT) --bind 127.0.0.1 --directory $(WEB_BUILD)

# The downloads in $(DIST), named after the version in CMakeLists.txt: the
# Windows zip, the Debian package and the page's folder as a tar.gz
# (scripts/make-dist).
DIST ?= dist
.PHONY: dist
dist: windows web
	@scripts/install-deps.sh dist
	cmake --build $(BUILD) -j $(JOBS) --target velmora2020-release velmora2020-editor soundtrack
	scripts/make-dist $(BUILD) $(WINDOWS_BUILD) $(WEB_BUILD) $(DIST)

# Every test: the Linux build's, the Windows programs' under Wine, the
# page's in a headless browser and the downloads'.
test: dist
	cmake -S . -B $(BUILD) -DVELMORA_WINDOWS_BUILD=$(abspath $(WINDOWS_BUILD)) -DVELMORA_WEB_BUILD=$(abspath $(WEB_BUILD)) \
	  -DVELMORA_DIST=$(abspath $(DIST))
	cmake --build $(BUILD) -j $(JOBS)
	scripts/run-tests.sh $(BUILD)

test-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	scripts/run-tests.sh $(SANITIZE_BUILD)

# The whole suite with ThreadSanitizer: the player's clock is read on the
# presentation's thread while the audio device's thread feeds it.
test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVELMORA_TSAN=ON
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	scripts/run-tests.sh $(TSAN_BUILD)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(TSAN_BUILD) $(WINDOWS_BUILD) $(WEB_BUILD) $(DIST) build-fuzz

# Offline captures with velmora2020-capture (see its --help). `capture` makes
# a short video of the opening, the fade-in, at a size the CPU renders in
# minutes; `contact-sheet` remakes the README's docs/contact-sheet.png.
.PHONY: capture contact-sheet
capture: configure
	cmake --build $(BUILD) -j $(JOBS) --target velmora2020-capture soundtrack
	cd $(BUILD) && ./velmora2020-capture --size 320x180 --fps 25 --to 22 --out velmora2020-opening.mp4

contact-sheet: configure
	cmake --build $(BUILD) -j $(JOBS) --target velmora2020-capture soundtrack
	tools/contact_sheet.sh $(BUILD) docs/contact-sheet.png

# The whole show as one video, build/velmora2020-1280x720.mp4, rendered in
# runs of chunks by scripts/render-farm (see its --help): on this machine, or on the
# machines of a GNU parallel sshlogin file with HOSTS=file. Run it again after
# an interruption: complete chunks are kept. `excerpt` remakes the README's
# docs/excerpt.gif, four seconds at 320 x 180.
.PHONY: video excerpt
video: configure
	cmake --build $(BUILD) -j $(JOBS) --target velmora2020-capture velmora2020-seam velmora2020-plan soundtrack
	cd $(BUILD) && $(CURDIR)/scripts/render-farm --capture ./velmora2020-capture --size 1280x720 --fps 60 \
	  --out velmora2020-1280x720.mp4 $(if $(HOSTS),--hosts $(abspath $(HOSTS)))

excerpt: configure
	cmake --build $(BUILD) -j $(JOBS) --target velmora2020-capture velmora2020-seam velmora2020-plan soundtrack
	tools/excerpt.sh $(BUILD) docs/excerpt.gif

# Where the time of a frame goes: the three passes timed at 320x180 at
# several soundtrack times (see velmora2020-bench --help for other sizes and
# times). Not part of `make test`.
.PHONY: bench
bench: configure
	cmake --build $(BUILD) -j $(JOBS) --target velmora2020-bench
	cd $(BUILD) && ./velmora2020-bench

# The page's frame time against the native benchmark's at 320x180, on the
# same driver, in one run (docs/performance.md). Not part of `make test`.
.PHONY: bench-web
bench-web: web
	cmake --build $(BUILD) -j $(JOBS) --target velmora2020-bench
	xvfb-run -a -s "-screen 0 1920x1080x24 +extension GLX -noreset" \
	  python3 tools/web/page_bench.py $(WEB_BUILD) $(BUILD)/velmora2020-bench

# The editor's warm-up against the capture's with cheap shader texts, and
# the frames a jump back draws (docs/performance.md). Builds a copy of HEAD.
.PHONY: bench-editor-warmup
bench-editor-warmup: deps
	xvfb-run -a -s "-screen 0 1920x1080x24 +extension GLX -noreset" \
	  python3 tools/editor_warmup_bench/run.py

# The page's pace: animation frames and frames drawn per second of show time,
# with the browser's frame-rate limit on and off (docs/performance.md). Not
# part of `make test`.
.PHONY: bench-web-pace
bench-web-pace: web
	xvfb-run -a -s "-screen 0 1920x1080x24 +extension GLX -noreset" \
	  python3 tools/web/page_bench.py --pace $(WEB_BUILD) $(BUILD)/tools/soundtrack_synth/soundtrack-synth

# docs/release-2560x1440.png and docs/release-1280x800.png, the README's
# pictures of the release build letterboxed on screens of other sizes; each
# waits a minute for the show's clock.
.PHONY: letterbox-screenshots
letterbox-screenshots: configure
	cmake --build $(BUILD) -j $(JOBS) --target velmora2020-release soundtrack
	tools/letterbox_screenshots.sh $(BUILD) docs

# docs/web-page.png, the README's picture of the page: the still at 70 s in
# the headless browser's window.
.PHONY: web-screenshot
web-screenshot: web
	xvfb-run -a -s "-screen 0 1920x1080x24 +extension GLX -noreset" \
	  python3 tools/web/page_screenshot.py $(WEB_BUILD) docs/web-page.png

# docs/web-page-paused.png, the README's picture of the page as a player:
# played from 70 s, paused, with its timeline.
.PHONY: web-paused-screenshot
web-paused-screenshot: web
	xvfb-run -a -s "-screen 0 1920x1080x24 +extension GLX -noreset" \
	  python3 tools/web/page_screenshot.py --paused $(WEB_BUILD) docs/web-page-paused.png

# libFuzzer on the soundtrack loading path (open, length, decoding, seeks),
# built with clang, ASan and UBSan in a folder of its own and run for
# FUZZ_SECONDS. The committed corpus seeds it; what the fuzzer adds, and any
# input that breaks the decoder, stays in that folder. Once fixed, such an
# input joins tests/fuzz/corpus, which `make test` replays.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
.PHONY: fuzz
fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DVELMORA_FUZZER=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target soundtrack_fuzzer
	mkdir -p $(FUZZ_BUILD)/corpus
	$(FUZZ_BUILD)/tests/soundtrack_fuzzer -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
	  -dict=tests/fuzz/mp3.dict -artifact_prefix=$(FUZZ_BUILD)/ $(FUZZ_BUILD)/corpus tests/fuzz/corpus
