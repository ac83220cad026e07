#!/usr/bin/env bash
# make fuzz: builds the pipeline fuzz target with clang and libFuzzer
# (AddressSanitizer on) and runs it seeded with the shared corpus.
#   FUZZ_SECONDS  how long to run (default 1800)
#   FUZZ_JOBS     parallel fuzzing processes (default 4)
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_TO_RUN=${FUZZ_SECONDS:-1800}
JOBS=${FUZZ_JOBS:-4}
BUILD=build-fuzz
need=""
for p in clang libclang-rt-dev; do dpkg -s "$p" >/dev/null 2>&1 || need="$need $p"; done
if [ -n "$need" ]; then
  SUDO=$([ "$(id -u)" = 0 ] || echo sudo)
  $SUDO apt-get update -qq && $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $need
fi
[ -f $BUILD/build.ninja ] || CC=clang CXX=clang++ cmake -S . -B $BUILD -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_CORE_ONLY=ON -DQUORVANE_FUZZ=ON
cmake --build $BUILD --target fuzz_pipeline -j "$(nproc)"
mkdir -p fuzz-out/corpus fuzz-out/artifacts
if [ -d ../shared/corpus ]; then
  for d in word zh bad strict; do cp -n ../shared/corpus/$d/*.docx fuzz-out/corpus/ 2>/dev/null || true; done
fi
cp -n tests/fixtures/fuzz/*.docx fuzz-out/corpus/ 2>/dev/null || true
cd fuzz-out
exec ../$BUILD/tests/fuzz/fuzz_pipeline -max_total_time="$SECONDS_TO_RUN" -timeout=10 -rss_limit_mb=4096 \
  -max_len=4000000 -jobs="$JOBS" -workers="$JOBS" -artifact_prefix=artifacts/ corpus
