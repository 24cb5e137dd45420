# The two commands that do everything on a fresh Debian 12 machine:
#   make run    install what is missing, build, start the editor presentation
#   make test   install what is missing, build, run every test headless
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
JOBS ?= $(shell nproc)

.PHONY: all deps build run release test test-sanitize clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

# The build folder is also the run folder: it holds the soundtrack, and the
# editor finds the shader files at ../src/shaders from there.
run: build
	cd $(BUILD) && ./velmora2020-editor

release: build
	cd $(BUILD) && ./velmora2020-release

test: build
	JOBS=$(JOBS) scripts/run-tests.sh $(BUILD)

test-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	JOBS=$(JOBS) scripts/run-tests.sh $(SANITIZE_BUILD)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
