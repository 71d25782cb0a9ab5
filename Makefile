# Front door. `make run ARGS='...'` and `make test` do all set-up on a fresh
# Debian 12 machine; nothing is fetched from anywhere but Debian's apt.

SHELL := /bin/bash
ARGS ?=
SCALE ?= 1
PREFIX ?= /usr/local

# What the build needs, as (file that proves it is there, Debian package).
DEPS_BUILD := /usr/bin/cmake:cmake /usr/bin/ninja:ninja-build /usr/bin/g++:g++
DEPS_TEST := /usr/include/gtest/gtest.h:libgtest-dev /usr/bin/git:git /usr/bin/strace:strace \
             /usr/bin/bindfs:bindfs /usr/bin/file:file /usr/bin/lintian:lintian
DEPS_CHECK := /usr/bin/clang++:clang \
              /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.asan-x86_64.a:libclang-rt-14-dev

# CI builds with warnings as errors.
ifdef CI
export TEC_WERROR := ON
endif

define ensure
	@missing=""; for pair in $(1); do \
	  f=$${pair%%:*}; p=$${pair##*:}; [ -e "$$f" ] || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing from apt:$$missing" >&2; \
	    export DEBIAN_FRONTEND=noninteractive; \
	    apt-get update -qq >/dev/null && apt-get install -y -qq --no-install-recommends $$missing >/dev/null \
	      || { echo "apt-get install$$missing failed" >&2; exit 1; }; \
	  else \
	    echo "Missing packages; run: sudo apt-get install$$missing" >&2; exit 1; \
	  fi; \
	fi
endef

.PHONY: run build deb test check bench fuzz install setup setup-test setup-check clean

setup:
	$(call ensure,$(DEPS_BUILD))

setup-test: setup
	$(call ensure,$(DEPS_TEST))

setup-check: setup-test
	$(call ensure,$(DEPS_CHECK))

build: setup
	@cmake --preset release >/dev/null
	@cmake --build --preset release 1>&2

run: build
	@./build/release/tolvo_env_copy $(ARGS)

# build/release/tolvo-env-copy_<version>_amd64.deb, from the install rules.
deb: build
	@cd build/release && cpack -G DEB

# The tests also check what is shipped: the static release binary and the
# package, which they find through TEC_RELEASE_DIR (they skip without it).
test: setup-test deb
	@cmake --preset debug >/dev/null
	@cmake --build --preset debug
	@TEC_RELEASE_DIR="$(CURDIR)/build/release" ctest --preset debug

check: setup-check
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan
	@ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --preset asan

bench: build
	@bash bench/run.sh --scale $(SCALE)
	@bash bench/copy.sh

-include dist/install.mk
-include fuzz/fuzz.mk

clean:
	rm -rf build
