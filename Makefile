# The README's commands: `make run` and `make test`. SANITIZE=1 builds and tests under
# AddressSanitizer and UndefinedBehaviorSanitizer in a build folder of its own.
SANITIZE ?= 0
JOBS ?= $(shell nproc)
ifeq ($(SANITIZE),1)
BUILD ?= build-san
CMAKE_FLAGS += -DKORVITA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
else
BUILD ?= build
CMAKE_FLAGS += -DCMAKE_BUILD_TYPE=RelWithDebInfo
endif

PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60

.PHONY: setup configure build test bench run install format fuzz

setup:
	@scripts/bootstrap

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) > /dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

bench: build
	@scripts/run-benchmarks $(BUILD)

run: build
	@scripts/run-korvita $(BUILD)

# The libFuzzer targets, built with clang in build-fuzz, each run for FUZZ_SECONDS side by side.
fuzz: setup
	@fuzz/run-fuzz --dir build-fuzz --seconds $(FUZZ_SECONDS)

install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i
