# Thin wrapper over CMake. `make demo` builds tessel alone and compiles the
# bundled example; `make test` builds everything and runs the whole test
# suite, and fails when a test was skipped. Both install missing Debian packages first
# when run as root (otherwise they name the packages and stop).
BUILD_DIR ?= build
SANITIZE ?= 0
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ifeq ($(SANITIZE),1)
CMAKE_FLAGS += -DTESSEL_SANITIZE=ON
endif
CTEST_FLAGS ?=

.PHONY: all demo test build configure deps test-deps clean

all: build

deps:
	@scripts/ensure-packages.sh scripts/packages-build.txt

test-deps: deps
	@scripts/ensure-packages.sh scripts/packages-test.txt
	@scripts/setup-node.sh

CONFIGURE = cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS)

# The tests are switched on here, since `make demo` may have left them off in
# the same build folder.
configure:
	$(CONFIGURE) -DTESSEL_BUILD_TESTS=ON

build: deps configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The demo runs no test, so it is configured without the tests: it needs
# neither GoogleTest nor the player tests' tools (which configuring insists
# on when CI is set), only the build packages.
demo: deps
	env -u CI $(CONFIGURE) -DTESSEL_BUILD_TESTS=OFF
	cmake --build $(BUILD_DIR) -j $(JOBS) --target tessel
	$(BUILD_DIR)/tessel/tessel -o demo.swf examples/demo.tes

# A test that did not run fails the target (scripts/run-tests.sh).
test: test-deps build
	scripts/run-tests.sh $(BUILD_DIR) $(JOBS) $(CTEST_FLAGS)

clean:
	rm -rf $(BUILD_DIR)
