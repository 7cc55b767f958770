# The two set-up commands of README: `make run` and `make test`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: deps configure build run test unit-asan bench demo screenshots format install

deps:
	@./scripts/install-deps.sh

configure: deps
	@[ -f $(BUILD)/build.ninja ] || cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/src/app/kiboro $(ARGS)

unit-asan: deps
	@[ -f $(ASAN_BUILD)/build.ninja ] || cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	    -DKIBORO_UNIT_ONLY=ON -DKIBORO_SANITIZE=ON -DKIBORO_WERROR=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest -L unit --output-on-failure

test: CMAKE_ARGS += -DKIBORO_WERROR=ON
test: build unit-asan
	cd $(BUILD) && ctest --output-on-failure -j 2

bench: build
	cmake --build $(BUILD) --target benchmarks
	./scripts/run-benchmarks.sh $(BUILD)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

# A whole order against the local simulator, in the desktop application (no account needed).
demo: build
	./scripts/demo.sh $(BUILD)

# PNGs of the main window, the add dialog and the notification menu under $(BUILD)/screenshots.
screenshots: build
	cmake --build $(BUILD) --target kiboro-screenshots
	KIBORO_TEST_NO_SANDBOX=1 xvfb-run -a -s "-screen 0 1280x800x24" \
	    ./$(BUILD)/tools/screenshots/kiboro-screenshots $(BUILD)/screenshots

PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)
