# `make fuzz`: builds the libFuzzer targets with clang (ASan + UBSan) in
# build/fuzz and runs each one for FUZZ_SECONDS seconds (default 60):
#   make fuzz FUZZ_SECONDS=600 FUZZ_TARGETS=json_reader
# Every input kept under fuzz/regressions/<target>/ is replayed first, once,
# as a plain input. Fuzzing then starts from a scratch copy of the committed
# seed corpus fuzz/corpus/<target>/, so runs never grow the committed files.
# A crash stops the run and leaves the input under build/fuzz/runs/<target>/;
# once it is fixed, the input belongs in fuzz/regressions/<target>/.
# Included by the top-level Makefile, whose `ensure` and `setup` it uses.

FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?= parse_args json_reader utf8 json_writer paths
FUZZ_BUILD := build/fuzz
FUZZ_RUNS := $(FUZZ_BUILD)/runs
DEPS_FUZZ := /usr/bin/clang++:clang \
             /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a:libclang-rt-14-dev

.PHONY: fuzz fuzz-build

fuzz-build: setup
	$(call ensure,$(DEPS_FUZZ))
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEC_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j2 --target $(addprefix fuzz_,$(FUZZ_TARGETS))

# UBSan recovers by default; a finding must stop the run like a crash.
fuzz: export UBSAN_OPTIONS = halt_on_error=1:print_stacktrace=1
fuzz: fuzz-build
	@set -e; \
	for t in $(FUZZ_TARGETS); do \
	  bin=$(FUZZ_BUILD)/fuzz/fuzz_$$t; work=$(FUZZ_RUNS)/$$t; \
	  rm -rf "$$work"; mkdir -p "$$work/corpus"; \
	  regs=$$(find fuzz/regressions/$$t -type f 2>/dev/null | sort); \
	  if [ -n "$$regs" ]; then \
	    if ! $$bin $$regs >"$$work/regressions.log" 2>&1; then \
	      tail -n 40 "$$work/regressions.log"; \
	      echo "fuzz $$t: a regression input fails again (log: $$work/regressions.log)"; exit 1; \
	    fi; \
	    echo "fuzz $$t: $$(echo "$$regs" | wc -l) regression inputs pass"; \
	  fi; \
	  if [ -d fuzz/corpus/$$t ]; then cp fuzz/corpus/$$t/* "$$work/corpus/"; fi; \
	  dict=; if [ -f fuzz/dict/$$t.dict ]; then dict=-dict=fuzz/dict/$$t.dict; fi; \
	  if ! $$bin $$dict -max_total_time=$(FUZZ_SECONDS) -timeout=10 -print_final_stats=1 \
	      -artifact_prefix="$$work/" "$$work/corpus" >"$$work/fuzz.log" 2>&1; then \
	    tail -n 60 "$$work/fuzz.log"; \
	    echo "fuzz $$t: FAILED; the input is under $$work/ (log: $$work/fuzz.log)"; exit 1; \
	  fi; \
	  echo "fuzz $$t: $$(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$$work/fuzz.log"), no findings"; \
	done
