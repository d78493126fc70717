# The two set-up commands of the README:
#   make run   installs what is missing, builds and starts Brivane
#   make test  installs what is missing, builds and runs every test
BUILD ?= build
JOBS  ?= $(shell nproc)

.PHONY: all deps configure build run test bench clean format tsan asan

all: build

deps:
	@bash tools/install-deps.sh

# `make build` asks apt and CMake only when what they read changed: the
# package list (tools/install-deps.sh) for the first, and for the second a
# build folder without build.ninja. The test runner's job count is a cache
# setting that only `make test` reads: it alone configures the tree again
# when another JOBS than its cache holds is asked for; `make build` and
# `make run` take the tree as it was configured, whatever the processor
# count. Ninja itself runs CMake again when a CMakeLists.txt or a globbed
# folder changed. `make deps` and `make configure` always run.
DEPS_STAMP   := $(BUILD)/.brv-deps-installed
CONFIG_STAMP := $(BUILD)/.brv-configured
# The job count the cache holds decides, not the stamp: a configure by hand
# (cmake -DBRV_TEST_JOBS=...) changes it without the stamp.
CACHED_JOBS := $(shell sed -n 's/^BRV_TEST_JOBS:[A-Z]*=//p' $(BUILD)/CMakeCache.txt 2>/dev/null)
JOBS_DIFFER := $(if $(filter test,$(MAKECMDGOALS)),$(if $(filter $(JOBS),$(CACHED_JOBS)),,yes))
FORCE_CONFIGURE := $(if $(and $(wildcard $(BUILD)/build.ninja),$(if $(JOBS_DIFFER),,yes)),,force-configure)

$(DEPS_STAMP): tools/install-deps.sh
	@bash tools/install-deps.sh
	@mkdir -p $(BUILD) && touch $@

# A tree configured before this stamp existed is taken as it is.
$(CONFIG_STAMP): $(DEPS_STAMP) $(FORCE_CONFIGURE)
	@if [ -n "$(FORCE_CONFIGURE)" ] || [ -e $@ ]; then \
	  cmake -S . -B $(BUILD) -G Ninja -DBRV_TEST_JOBS=$(JOBS) >/dev/null; fi
	@rm -f $(BUILD)/.brv-configured-jobs-* && touch $@

.PHONY: force-configure
force-configure:

# It leaves the stamps `make build` checks, so that a build after it runs
# neither the script nor CMake again.
configure:
	@bash tools/install-deps.sh
	@mkdir -p $(BUILD) && touch $(DEPS_STAMP)
	@cmake -S . -B $(BUILD) -G Ninja -DBRV_TEST_JOBS=$(JOBS) >/dev/null
	@rm -f $(BUILD)/.brv-configured-jobs-* && touch $(CONFIG_STAMP)

# A compiler warning fails the build (tools/build.sh).
build: $(CONFIG_STAMP)
	@bash tools/build.sh $(BUILD) $(JOBS)

run: build
	@bash tools/run.sh $(BUILD)

# One Xvfb for the whole run: the drawing tests (label gl) and the tests
# that start the application draw on it; the rest stay offscreen. After a
# failed run, why each test failed is repeated in a few lines at the end,
# where the tail of a long log shows it. Ctrl-C, SIGTERM or a time limit
# ends the whole run, ctest and every test first, then the X server, and
# says so (tools/run-tests.py). CTEST_ARGS='-R <regex>' runs some tests only.
CTEST_ARGS ?=

test: build
	@exec python3 tools/run-tests.py $(BUILD) $(JOBS) $(CTEST_ARGS)

# ThreadSanitizer: the test programs of every folder that hands work from
# one thread to another (the doors: net, control, the call; the way back:
# app; the engine; the outputs and their encoders; the audio engine; the
# sources and the custom sources; the meetings, each client and the layers
# under them; the show: replay, rundown, scheduler, scoreboard, the score
# readers; the data sources' loader; insight (the loudness self-test, the
# as-run exports); the updater; the tools' job runner; the drawing
# programs' render and compositor; the windows, but for ui_views'), built
# with it in a folder of their own
# (TSAN_BUILD) and each run whole, JOBS at a time, on an Xvfb of its own
# (tools/test-orders.py). A race fails its program; the logs of failed runs
# stay in the folder printed at the end.
# tests/tsan/qt.supp names only the uninstrumented Qt's, GLib's and the
# system's own functions, never a frame of ours: a race in a slot or a
# queued call is reported. Last, a race planted through the outputs' threads
# and their queued call (OutputsTsanPlanted in tests/outputs/delivery_test.cpp)
# and one through the call's job queue and its door's queued handler, after a
# process start (CallTsanPlanted in tests/call/call_client_test.cpp), both in
# that build only, must each be reported, both its ends named (a longer
# history keeps the older one's stack), or the run fails.
TSAN_BUILD    ?= build-tsan
# A segmentation fault is left to the system (handle_segv=0), so a child
# that crashes (a plug-in under scan) still reads as one, not as a report.
TSAN_OPTIONS_RUN := suppressions=$(CURDIR)/tests/tsan/qt.supp second_deadlock_stack=1 die_after_fork=0 handle_segv=0
TSAN_PROGRAMS := brv_tests_net brv_tests_control brv_tests_app brv_tests_engine \
                 brv_tests_outputs brv_tests_audio brv_tests_sources \
                 brv_tests_meetings_rtc brv_tests_meetings_media brv_tests_meetings_kit \
                 brv_tests_meetings_jitsi brv_tests_meetings_telemost brv_tests_meetings_mtslink \
                 brv_tests_meetings_teams brv_tests_meetings_zoom \
                 brv_tests_call brv_tests_show brv_tests_show_scoreboard brv_tests_show_scoreocr \
                 brv_tests_custom brv_tests_titles_datasources brv_tests_insight brv_tests_updater \
                 brv_tests_ui_tools brv_tests_render brv_tests_compositor brv_tests_ui brv_tests_ui_outputs
empty :=
space := $(empty) $(empty)

tsan: $(DEPS_STAMP)
	@cmake -S . -B $(TSAN_BUILD) -G Ninja -DBRV_TSAN=ON -DBRV_TEST_JOBS=$(JOBS) >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(TSAN_PROGRAMS)
	@TSAN_OPTIONS="$(TSAN_OPTIONS_RUN)" GTEST_DEATH_TEST_STYLE=threadsafe \
	  python3 tools/test-orders.py $(TSAN_BUILD) --only '^($(subst $(space),|,$(TSAN_PROGRAMS)))$$' \
	    --runs whole --jobs $(JOBS) --timeout 3600
	@cd $(TSAN_BUILD)/tests && TSAN_OPTIONS="$(TSAN_OPTIONS_RUN) history_size=7" QT_QPA_PLATFORM=offscreen \
	  python3 $(CURDIR)/tools/expect_output.py --exit 66 \
	    --pass 'WARNING: ThreadSanitizer: data race.*delivery_test\.cpp.*by main thread.*Outputs::onError.*app/queued_call\.h' \
	    -- ./brv_tests_outputs --gtest_also_run_disabled_tests --gtest_filter='OutputsTsanPlanted.*' \
	  && echo "tsan: the race planted through the outputs' queued call is reported"
	@cd $(TSAN_BUILD)/tests && TSAN_OPTIONS="$(TSAN_OPTIONS_RUN) history_size=7" QT_QPA_PLATFORM=offscreen \
	  python3 $(CURDIR)/tools/expect_output.py --exit 66 \
	    --pass 'WARNING: ThreadSanitizer: data race.*call_client_test\.cpp.*call/job_queue\.cpp.*by main thread.*call_client_test\.cpp.*call/https_server\.cpp.*app/queued_call\.h' \
	    -- ./brv_tests_call --gtest_also_run_disabled_tests --gtest_filter='CallTsanPlanted.*' \
	  && echo "tsan: the race planted through the call's job queue and its door's queued call is reported"

# AddressSanitizer and UndefinedBehaviorSanitizer: the application, the
# tools and every test program built with them in a folder of their own
# (ASAN_BUILD; no benchmarks), and the whole suite run there as `make test`
# runs it. A use of freed memory, a write out of bounds or undefined
# behaviour ends the program that did it with its report, and the test that
# ran it fails. Leaks are not judged (Qt and the system libraries keep what
# they allocate until the end). A preloaded library (the clocks' fake time)
# may come before the sanitizer's runtime. A report ends its program by
# abort, so a child that crashes (a plug-in under scan) still reads as one.
# A delete whose size is not the allocation's is not judged either: Qt
# WebEngine's own code does that as a page is taken down, and in ours the
# compiler warns of a delete through a base without a virtual destructor.
# A report's stacks of where the block was allocated and freed keep their
# innermost 10 frames (of 30: each allocation records its stack, and 5
# frames instead of 30 took a twelfth off a test program that allocates
# much), and freed blocks wait in a
# quarantine of 64 MB (of 256) before they are given out again: a use of a
# block freed longer ago than that is no longer seen, and every program
# holds about half the memory (0.35 GB instead of 0.75 for brv_tests_state).
ASAN_BUILD   ?= build-asan
ASAN_OPTIONS_RUN := detect_leaks=0:new_delete_type_mismatch=0:verify_asan_link_order=0:halt_on_error=1:abort_on_error=1:malloc_context_size=10:quarantine_size_mb=64
UBSAN_OPTIONS_RUN := halt_on_error=1:print_stacktrace=1

asan: $(DEPS_STAMP)
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DBRV_ASAN=ON -DBRV_TEST_JOBS=$(JOBS) >/dev/null
	@ASAN_OPTIONS=$(ASAN_OPTIONS_RUN) UBSAN_OPTIONS=$(UBSAN_OPTIONS_RUN) cmake --build $(ASAN_BUILD) -j $(JOBS)
	@ASAN_OPTIONS=$(ASAN_OPTIONS_RUN) UBSAN_OPTIONS=$(UBSAN_OPTIONS_RUN) \
	  exec python3 tools/run-tests.py $(ASAN_BUILD) $(JOBS) $(CTEST_ARGS)

# Formats only the lines this branch changed since it left main (committed,
# staged or not yet staged; a file new to git whole; a moved file only where
# it changed), so a commit carries no unrelated reformatting. On main with a
# clean tree it changes nothing. FORMAT_BASE=<commit> formats against another
# starting point.
FORMAT_BASE ?=

format:
	@python3 tools/format-changed.py $(FORMAT_BASE)

clean:
	@rm -rf $(BUILD)
