# The two set-up commands of README: `make run` and `make test`.
BUILD      ?= build
CI_BUILD   ?= build-ci
ASAN_BUILD ?= build-asan
TIDY_BUILD ?= build-tidy
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
# How long each fuzz target runs: in `make fuzz`, and in `make test` (over its seeds, then on).
FUZZ_SECONDS      ?= 300
FUZZ_TEST_SECONDS ?= 5

.PHONY: deps configure build ci-build ci-test run test unit-asan bench demo screenshots format format-check tidy tidy-qt \
        fuzz-build fuzz fuzz-brief install package

deps:
	@./scripts/install-deps.sh

# A build folder configured before keeps its settings.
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

# The tests' own folder: warnings as errors, and every target built, the benchmarks and the
# screenshot tool included (they are not run), so none of them rots unseen.
ci-build: deps
	@[ -f $(CI_BUILD)/build.ninja ] || cmake -S . -B $(CI_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DKIBORO_WERROR=ON $(CMAKE_ARGS)
	cmake --build $(CI_BUILD) -j $(JOBS) --target all benchmarks kiboro-screenshots

# The cheap checks first, so that a fault in them shows within a minute; the seconds each stage took
# are printed at the end, the package installs (deps) included.
test:
	@./scripts/run-stages.sh $(MAKE) deps format-check tidy fuzz-brief ci-build tidy-qt unit-asan ci-test

# Every test of the ci-build.
ci-test: ci-build
	cd $(CI_BUILD) && ctest --output-on-failure -j 2

bench: build
	cmake --build $(BUILD) --target benchmarks
	./scripts/run-benchmarks.sh $(BUILD)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

# Fails on every file that `make format` would change, and names it.
format-check: deps
	@git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

# clang-tidy (.clang-tidy) over the Qt-free layers. The compile commands come from a Qt-free
# configuration that is never built; configuring again picks up new files.
tidy: deps
	@cmake -S . -B $(TIDY_BUILD) -G Ninja -DKIBORO_UNIT_ONLY=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
	run-clang-tidy-22 -p $(TIDY_BUILD) -j $(JOBS) -quiet '/src/(text|core|net|item|order|cli)/'

# clang-tidy (.clang-tidy-qt) over the Qt code of src/, compile commands from the full build in build-ci.
tidy-qt: ci-build
	./scripts/tidy-qt.sh $(CI_BUILD)

# The fuzz targets (fuzz/), built with clang in a folder of their own.
fuzz-build: deps
	@[ -f $(FUZZ_BUILD)/build.ninja ] || cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
	    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIBORO_FUZZ=ON -DKIBORO_WERROR=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz: fuzz-build
	./fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

fuzz-brief: fuzz-build
	./fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_TEST_SECONDS)

# A whole order against the local simulator, in the desktop application (no account needed).
demo: build
	./scripts/demo.sh $(BUILD)

# PNGs of the main window, the add dialog, the notification menu, the settings dialog and a receipt
# under $(BUILD)/screenshots.
screenshots: build
	cmake --build $(BUILD) --target kiboro-screenshots
	QTWEBENGINE_DISABLE_SANDBOX=1 xvfb-run -a -s "-screen 0 1280x800x24" \
	    ./$(BUILD)/tools/screenshots/kiboro-screenshots $(BUILD)/screenshots

PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package of the build, $(BUILD)/kiboro_<version>-1_<architecture>.deb (cmake/Packaging.cmake).
package: build
	cmake --build $(BUILD) --target package
