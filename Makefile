# make run   — install what is missing, build, start the program
# make test  — install what is missing, build, run every test (and again
#              the document layer and core tests under ASan/UBSan)
# make bench — the benchmarks under bench/
# make fuzz  — the libFuzzer target over the corpus

BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)

# What building and running need; the tests need a little more.
BUILD_PACKAGES = cmake make g++ pkg-config ninja-build \
  qt6-base-dev qt6-svg-dev libgl-dev libxml2-dev libzip-dev zlib1g-dev libdeflate-dev \
  libgtest-dev googletest fonts-noto-cjk fonts-noto-color-emoji qt6-translations-l10n
TEST_PACKAGES = python3 python3-lxml xvfb xauth libreoffice-writer-nogui poppler-utils

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: run test build deps test-deps bench fuzz clean

# Installs the named packages that are missing (nothing when all are there).
define install_missing
	@missing=$$(for p in $(1); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing: $$missing"; \
	  $(SUDO) apt-get update -qq && $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	fi
endef

deps:
	$(call install_missing,$(BUILD_PACKAGES))

test-deps:
	$(call install_missing,$(TEST_PACKAGES))

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/src/quorvane

$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVANE_SANITIZE=ON -DQUORVANE_CORE_ONLY=ON

test: build test-deps $(ASAN_BUILD)/build.ninja
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && QUORVANE_SKIP_OFFICE=1 QUORVANE_SKIP_CHECKER=1 ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

bench: build
	$(call install_missing,python3-docx valgrind heaptrack)
	cmake --build $(BUILD) -j $(JOBS) --target bench_all
	/usr/bin/python3 bench/run.py $(BUILD)

fuzz: deps
	./bench/fuzz.sh

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
