# make run | make test | make windows   (see README.md)
.PHONY: deps debug native windows sanitize tsan fuzz-build fuzz run test test-native test-windows test-sanitize test-tsan test-e2e test-browser test-fuzz clean

JOBS ?= $(shell nproc)

deps:
	@bash scripts/install-deps.sh

native: deps
	@cmake --preset native >/dev/null
	@cmake --build --preset native -j $(JOBS)

windows: deps
	@cmake --preset windows >/dev/null
	@cmake --build --preset windows -j $(JOBS)

sanitize: deps
	@cmake --preset sanitize >/dev/null
	@cmake --build --preset sanitize -j $(JOBS)

# Only the unit tests that run threads: jobs, the saved state, the runs, the server.
tsan: deps
	@cmake --preset tsan >/dev/null
	@cmake --build --preset tsan -j $(JOBS)

debug: deps
	@cmake --preset debug >/dev/null
	@cmake --build --preset debug -j $(JOBS)

fuzz-build: deps
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)

FUZZ_SECONDS ?= 60
fuzz: fuzz-build
	bash scripts/fuzz.sh run $(FUZZ_SECONDS)

run: native
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then exec build/native/vantle; \
	else echo "No display: serving the interface only."; exec build/native/vantle -dev; fi

test-native: native
	ctest --preset native -j $(JOBS)

test-sanitize: sanitize
	ctest --preset sanitize -j $(JOBS)

test-tsan: tsan
	ctest --preset tsan -j $(JOBS)

test-windows: windows
	ctest --preset windows

test-e2e: native windows
	node --test --test-concurrency=4 tests/e2e/

test-browser: native windows
	node --test --test-concurrency=4 tests/browser/

test-fuzz: fuzz-build
	bash scripts/fuzz.sh replay

test: test-native test-sanitize test-tsan test-windows test-e2e test-browser test-fuzz

clean:
	rm -rf build
