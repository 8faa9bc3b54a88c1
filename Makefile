# The two front doors: `make run` and `make test`. Everything else is what they need.
#   make install PREFIX=~/.local  the program, its desktop entry and icon under PREFIX (DESTDIR honoured)
#   make test SANITIZE=address   ASan + UBSan build in build-address/
#   make test SANITIZE=thread    TSan build in build-thread/

SANITIZE ?=
ifeq ($(SANITIZE),)
BUILD_DIR ?= build
else
BUILD_DIR ?= build-$(SANITIZE)
endif
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
CTEST_ARGS ?=

.PHONY: all run test install deps configure build format-check format clean

all: build

deps:
	@scripts/install-deps

$(BUILD_DIR)/build.ninja: CMakeLists.txt
	cmake -S . -B $(BUILD_DIR) -G Ninja -DTESSARON_SANITIZE=$(SANITIZE)

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/apps/sstv/tessaron-sstv

install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

test: build format-check
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) $(CTEST_ARGS)

SOURCES = $(shell git ls-files --cached --others --exclude-standard -- '*.cpp' '*.hpp')

format-check:
	@clang-format --dry-run --Werror $(SOURCES) && echo "format-check: clean"

format:
	@clang-format -i $(SOURCES)

clean:
	rm -rf build build-address build-thread
