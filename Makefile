# make run | make run-host | make test | make windows   (see README.md)
.PHONY: deps debug native windows sanitize tsan fuzz-build fuzz run run-host test test-native test-windows test-sanitize test-tsan test-e2e test-browser test-ui test-fuzz clean

JOBS ?= $(shell nproc)

# Configures and builds one CMake preset.
build = @cmake --preset $(1) >/dev/null && cmake --build --preset $(1) -j $(JOBS)

deps:
	@bash scripts/install-deps.sh

native: deps
	$(call build,native)

windows: deps
	$(call build,windows)

sanitize: deps
	$(call build,sanitize)

# Only the unit tests that run threads: jobs, the saved state, the runs, the server, the
# disk's walks.
tsan: deps
	$(call build,tsan)

debug: deps
	$(call build,debug)

fuzz-build: deps
	$(call build,fuzz)

FUZZ_SECONDS ?= 60
fuzz: fuzz-build
	bash scripts/fuzz.sh run $(FUZZ_SECONDS)

# Starts build/native/vantle behind the command $(1): the app window with a display,
# otherwise the interface alone, with its URL.
start = @if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then exec $(1) build/native/vantle; \
	else echo "No display: serving the interface only."; exec $(1) build/native/vantle -dev; fi

DEMO ?= build/demo

# On the demo profile: nothing outside $(DEMO) can be changed.
run: native
	@echo "Demo profile: $(DEMO) (make run-host runs on this computer's own folders)."
	$(call start,bash scripts/demo-profile.sh '$(DEMO)' --)

# On this computer's own temp folders, caches and Trash (see README.md).
run-host: native
	$(call start,)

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

# The page's modules that need no page, in Node.
test-ui: deps
	node --test tests/unit/ui/

test-fuzz: fuzz-build
	bash scripts/fuzz.sh replay

test: test-native test-sanitize test-tsan test-windows test-e2e test-browser test-ui test-fuzz

clean:
	rm -rf build
