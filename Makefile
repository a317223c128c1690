# SPDX-License-Identifier: GPL-3.0-or-later
# make run   installs what is missing, builds, starts the game in the project root
# make test  installs, builds, runs every test
# make install PREFIX=~/.local   installs the game (default prefix /usr/local)
# make package                   the Debian package, in build-package/
BUILD      ?= build
BUILD_SAN  ?= build-sanitize
BUILD_TSAN ?= build-tsan
BUILD_REL  ?= build-release
BUILD_FUZZ ?= build-fuzz
BUILD_PKG  ?= build-package
PREFIX     ?= /usr/local
JOBS       ?= $(shell nproc)
FUZZ_SECONDS ?= 60
CMAKE_GEN  := -G Ninja

# Tests never need a display or a sound card.
TEST_ENV := QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy

# The test programs whose code runs on several threads: sound, the simulation, the simulator
# window and the start-up's image loading (the last two in test_ui, filtered to them).
TSAN_TARGETS := test_sound_cues test_sound_sdl test_sound_capture test_sound_exit test_simulation test_ui

.PHONY: all deps build run test test-sanitize test-tsan bench fuzz install package clean

all: build

deps:
	@./tools/install-deps.sh

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/app/pingpong_slot

test: build
	$(TEST_ENV) ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-sanitize: deps
	cmake -S . -B $(BUILD_SAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DSLOT_SANITIZE=ON
	cmake --build $(BUILD_SAN) -j $(JOBS)
	$(TEST_ENV) ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --test-dir $(BUILD_SAN) --output-on-failure -j $(JOBS)

test-tsan: deps
	cmake -S . -B $(BUILD_TSAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSLOT_TSAN=ON
	cmake --build $(BUILD_TSAN) -j $(JOBS) --target $(TSAN_TARGETS)
	$(TEST_ENV) VIPS_CONCURRENCY=1 \
		TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tools/tsan.supp" \
		ctest --test-dir $(BUILD_TSAN) -L threads --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B $(BUILD_REL) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD_REL) -j $(JOBS)
	@for b in $(BUILD_REL)/bench/*/bench_*; do \
		[ -x "$$b" ] || continue; echo "== $$b"; $(TEST_ENV) "$$b" || exit 1; done

fuzz: deps
	CXX=clang++ CC=clang cmake -S . -B $(BUILD_FUZZ) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSLOT_FUZZ=ON -DSLOT_BUILD_GUI=OFF
	cmake --build $(BUILD_FUZZ) -j $(JOBS) --target fuzz_targets
	@for f in $(BUILD_FUZZ)/tests/*/fuzz_*; do \
		[ -f "$$f" ] && [ -x "$$f" ] || continue; echo "== $$f"; \
		mkdir -p $(BUILD_FUZZ)/corpus/$$(basename $$f); \
		"$$f" -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 $(BUILD_FUZZ)/corpus/$$(basename $$f) || exit 1; done

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# A build of its own with Debian's hardening flags and without the tests, laid out as Debian
# lays out a game (/usr/games, the module under the multiarch library folder), then cpack.
package: deps
	DEB_BUILD_MAINT_OPTIONS=hardening=+all; export DEB_BUILD_MAINT_OPTIONS; \
	CXXFLAGS="$$(dpkg-buildflags --get CXXFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	LDFLAGS="$$(dpkg-buildflags --get LDFLAGS)" \
	cmake -S . -B $(BUILD_PKG) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSLOT_BUILD_TESTS=OFF \
		-DCMAKE_INSTALL_PREFIX=/usr -DSLOT_INSTALL_GAME_DIR=games
	cmake --build $(BUILD_PKG) -j $(JOBS)
	cd $(BUILD_PKG) && cpack -G DEB
	./tools/check-package.sh $(BUILD_PKG)

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(BUILD_TSAN) $(BUILD_REL) $(BUILD_FUZZ) $(BUILD_PKG)
