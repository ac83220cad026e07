#!/usr/bin/env bash
# make fuzz: builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs each in turn, seeded with the shared
# corpus; every target keeps its corpus and its crashing inputs under
# fuzz-out/<target>/.
#   FUZZ_TARGETS  the targets to run (default: all of them, in this order)
#                 fuzz_pipeline        a document through the whole batch pipeline
#                 fuzz_merge           a document merged after a real thesis
#                 fuzz_template_read   a template document read and applied
#                 fuzz_template_rules  written rules (any encoding) and JSON maps
#                 fuzz_template_check  a document checked against a real template
#   FUZZ_SECONDS  how long each target runs (default 1800)
#   FUZZ_JOBS     parallel fuzzing processes per target (default 4)
#   FUZZ_RSS_MB   memory limit of each fuzzing process (default 4096)
#   FUZZ_TIMEOUT  seconds one input may take before it counts as a hang
#                 (default 60; the corpus's largest documents take tens of
#                 seconds under the sanitizers, more on a busy machine)
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_TO_RUN=${FUZZ_SECONDS:-1800}
JOBS=${FUZZ_JOBS:-4}
TARGETS=${FUZZ_TARGETS:-"fuzz_pipeline fuzz_merge fuzz_template_read fuzz_template_rules fuzz_template_check"}
BUILD=build-fuzz
SHARED=../shared/corpus
need=""
for p in clang libclang-rt-dev python3; do dpkg -s "$p" >/dev/null 2>&1 || need="$need $p"; done
if [ -n "$need" ]; then
  SUDO=$([ "$(id -u)" = 0 ] || echo sudo)
  $SUDO apt-get update -qq && $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $need
fi
[ -f $BUILD/build.ninja ] || CC=clang CXX=clang++ cmake -S . -B $BUILD -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_CORE_ONLY=ON -DQUORVANE_FUZZ=ON
# shellcheck disable=SC2086
cmake --build $BUILD --target $TARGETS -j "${FUZZ_BUILD_JOBS:-6}"

# Copies the .docx files of the corpus folders named into a seed folder.
seed_docx() {
  local into=$1; shift
  [ -d $SHARED ] || return 0
  for d in "$@"; do cp -n $SHARED/"$d"/*.docx "$into"/ 2>/dev/null || true; done
}

# Written rules in every encoding the reader takes: the seed file, and the
# text of the corpus's templates and format guides, each as UTF-8 with and
# without a byte-order mark, UTF-16 (both byte orders) and GB18030.
seed_rules() {
  local into=$1
  python3 - "$into" tests/fuzz/seeds/rules.txt $SHARED/templates/*.docx <<'PY'
import re, sys, zipfile, os
into, sources = sys.argv[1], sys.argv[2:]
texts = []
for s in sources:
    if s.endswith('.txt'):
        texts.append((os.path.basename(s)[:-4], open(s, encoding='utf-8').read()))
    elif os.path.exists(s):
        try:
            xml = zipfile.ZipFile(s).read('word/document.xml').decode('utf-8', 'replace')
        except Exception:
            continue
        paras = [''.join(re.findall(r'<w:t(?: [^>]*)?>([^<]*)</w:t>', p)) for p in xml.split('</w:p>')]
        text = '\n'.join(p for p in paras if p.strip())[:200000]
        texts.append((os.path.basename(s)[:-5], text))
for name, text in texts:
    for tag, data in (('utf8', text.encode('utf-8')), ('utf8bom', b'\xef\xbb\xbf' + text.encode('utf-8')),
                      ('utf16le', b'\xff\xfe' + text.encode('utf-16-le')), ('utf16be', b'\xfe\xff' + text.encode('utf-16-be')),
                      ('gb18030', text.encode('gb18030', 'replace'))):
        open(os.path.join(into, f'{name}.{tag}.txt'), 'wb').write(data)
PY
  cp -n tests/fuzz/seeds/*.json "$into"/
}

for target in $TARGETS; do
  out=fuzz-out/$target
  mkdir -p $out/corpus $out/artifacts
  extra=()
  status=0
  case $target in
    fuzz_pipeline)        seed_docx $out/corpus word zh bad strict ;;
    fuzz_merge)           seed_docx $out/corpus word zh zh-real bad strict ;;
    fuzz_template_read)   seed_docx $out/corpus templates zh word bad ;;
    fuzz_template_rules)  seed_rules $out/corpus; extra=(-dict="$PWD/tests/fuzz/rules.dict") ;;
    fuzz_template_check)  seed_docx $out/corpus zh zh-real word bad strict ;;
    *) echo "unknown fuzz target: $target" >&2; exit 2 ;;
  esac
  echo "== $target: ${SECONDS_TO_RUN}s, $JOBS job(s); corpus and crashes in $out/"
  (cd $out && ../../$BUILD/tests/fuzz/$target -max_total_time="$SECONDS_TO_RUN" -timeout="${FUZZ_TIMEOUT:-60}" -rss_limit_mb="${FUZZ_RSS_MB:-4096}" \
     -max_len=4000000 -jobs="$JOBS" -workers="$JOBS" -print_final_stats=1 -artifact_prefix=artifacts/ \
     ${extra[@]+"${extra[@]}"} corpus) || status=$?
  [ "$status" = 0 ] || echo "== $target stopped with status ${status}: see $out/artifacts/ and $out/fuzz-*.log" >&2
done
