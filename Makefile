# The two set-up commands of the README, and a few more for developers.
BUILD ?= build
JOBS ?= $(shell nproc)
ASAN_OPTIONS ?= detect_stack_use_after_return=1
# WERROR=ON makes test-sanitize treat compiler warnings as errors (CI does).
WERROR ?= OFF
# The one build that make run, make test and make deb share, with the flags
# Debian builds its packages with.
CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTAVOR_DEB_BUILDFLAGS=ON
# CTest, then why each test it skipped was skipped (CTest itself does not say).
CTEST = ctest --output-on-failure -j $(JOBS) --output-junit ctest-results.xml; status=$$?; \
	$(CURDIR)/scripts/skipped-tests ctest-results.xml; exit $$status

.PHONY: all build run test test-sanitize bench fuzz format check-format install deb deb-check deps clean

all: build

deps:
	scripts/install-deps

build: deps
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS)

# Only the program: the tests are built by make test.
run: deps
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS) --target kestavor40
	scripts/run-bar $(BUILD)/kestavor40

test:
	scripts/install-deps test
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && $(CTEST)

# The whole suite once more, built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize:
	scripts/install-deps sanitize
	cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=Debug -DKESTAVOR_SANITIZE=ON -DKESTAVOR_WERROR=$(WERROR)
	cmake --build $(BUILD)-asan -j $(JOBS)
	cd $(BUILD)-asan && export ASAN_OPTIONS=$(ASAN_OPTIONS) UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp && $(CTEST)

# With the Wayland layer surface where its packages are, for the start-up benchmark's case under sway,
# and with the package's build flags, so that the program is timed as it is shipped.
bench:
	scripts/install-deps bench wayland
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DKESTAVOR_BENCH=ON -DKESTAVOR_TESTS=OFF -DKESTAVOR_WAYLAND=AUTO \
	  -DKESTAVOR_DEB_BUILDFLAGS=ON
	cmake --build $(BUILD)-bench -j $(JOBS)
	scripts/run-bench $(BUILD)-bench

fuzz:
	scripts/install-deps fuzz
	CXX=clang++ cmake -S . -B $(BUILD)-fuzz -DKESTAVOR_FUZZ=ON -DKESTAVOR_TESTS=OFF
	cmake --build $(BUILD)-fuzz -j $(JOBS)

# Formats the tracked C++ sources with .clang-format; check-format only reports what differs.
format:
	scripts/install-deps format
	scripts/check-format --apply

check-format:
	scripts/install-deps format
	scripts/check-format

install: build
	cmake --install $(BUILD)

# The Debian package, $(BUILD)/kestavor40_4.0-1_amd64.deb, from the same build as make test.
deb:
	scripts/install-deps deb
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && cpack -G DEB

# lintian and the metadata's validators on the package, then its install and
# removal in a fresh Debian 12 root (CI too). Where that root cannot be made
# (not root, no debootstrap) deb-check says so and exits 77: a skip, not a failure.
deb-check: deb
	packaging/deb-check $(BUILD) || [ $$? -eq 77 ]

# Never across a file system boundary, such as a mount left in deb-check's root.
clean:
	rm -rf --one-file-system $(BUILD) $(BUILD)-asan $(BUILD)-bench $(BUILD)-fuzz
