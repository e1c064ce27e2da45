# The two commands of the README: `make run` and `make test`.
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_GEN := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
FUZZ_SECONDS ?= 10
PREFIX  ?= /usr/local
DESTDIR ?=

.PHONY: run test deps build build-asan build-fuzz fuzz-smoke bench bench-10m bench-cli-full clean

deps:
	@bash scripts/ensure-deps.sh

build/CMakeCache.txt:
	cmake -S . -B build $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps build/CMakeCache.txt
	cmake --build build -j $(JOBS)

run: build
	@bash scripts/prepare-run.sh
	@cd run && ../build/tollery

build-asan/CMakeCache.txt:
	cmake -S . -B build-asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DTL_SANITIZE=ON -DTL_BENCH=OFF

build-asan: deps build-asan/CMakeCache.txt
	cmake --build build-asan -j $(JOBS)

build-fuzz/CMakeCache.txt:
	CXX=clang++ cmake -S . -B build-fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTL_FUZZ=ON -DTL_BENCH=OFF -DTL_TESTS=OFF

build-fuzz: deps build-fuzz/CMakeCache.txt
	cmake --build build-fuzz -j $(JOBS)

fuzz-smoke: build-fuzz
	@bash scripts/fuzz-smoke.sh build-fuzz/fuzz $(FUZZ_SECONDS)

test: build build-asan
	cd build && ctest -j $(JOBS) --output-on-failure
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest -j $(JOBS) --output-on-failure -E '^script_'
	@$(MAKE) --no-print-directory fuzz-smoke

install: build
	DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

bench: build
	@bash scripts/run-benchmarks.sh build

# The command line's load at full scale: 100 generated listings of 200,000
# lines beside awk (about 5 GB of scratch files in TL_CLI_BENCH_DIR, /tmp
# by default, removed at the end).
bench-cli-full: build
	@TL_BENCH_ONLY=cli_bench TL_CLI_BENCH_LISTINGS=100 bash scripts/run-benchmarks.sh build

# The table benchmark at 10,000,000 records (several minutes, about 6 GB of disk).
bench-10m: build
	@TL_BENCH_ONLY=dbf_bench TL_BENCH_RECORDS=10000000 bash scripts/run-benchmarks.sh build

clean:
	rm -rf build build-asan build-fuzz
