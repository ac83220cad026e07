#!/usr/bin/env python3
"""make bench: generates theses of 1,000 to 50,000 body paragraphs, times the
round trip, every module alone and all modules together (median of five
runs, each in its own process so its peak memory can be read), compares with
the heading step done by python-docx, runs a batch of 100 documents through
quorvane-cli, checks the targets and writes bench/results.md.

Side by side, round robin in one run, on both shapes of the generator
(rich: several runs and properties a paragraph; text: one plain run a
paragraph): quorvane-cli format with all modules and with none on one core
(--jobs 1), with all modules on every core, against python-docx opening and
saving the same file (whole processes, wall time and peak resident memory;
on 10,000 paragraphs also in instructions executed), and a batch of 100
thesis-sized documents with --jobs equal to the cores against --jobs 1, a
merge of ten 300-page theses and template apply / check on 40,000 paragraphs
each beside a format run of the same size. Where valgrind
is installed, the round trip and all modules on 10,000 paragraphs are also
counted in instructions executed, which load from elsewhere does not change
(BENCH_INSTRUCTIONS=0 skips that)."""
import os
import platform
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
BIN = os.path.join(ROOT, BUILD)
GEN = os.path.join(BIN, "bench", "quorvane-gen-thesis")
BENCH = os.path.join(BIN, "bench", "quorvane-bench")
CLI = os.path.join(BIN, "src", "quorvane-cli")
SIZES = [int(s) for s in os.environ.get("BENCH_SIZES", "1000,5000,10000,50000").split(",")]
RUNS = int(os.environ.get("BENCH_RUNS", "5"))
CLI_SIZES = [int(s) for s in os.environ.get("BENCH_CLI_SIZES", "5000,40000,50000").split(",")]
JOBS_DOCS = int(os.environ.get("BENCH_JOBS_DOCS", "100"))
JOBS_PARAGRAPHS = int(os.environ.get("BENCH_JOBS_PARAGRAPHS", "3000"))
# Ten 300-page theses are merged: at about 1,100 characters a page (小四 at
# 1.5 lines), 300 pages are 3,000 paragraphs of the text shape (65–155
# characters each) or 1,750 of the rich one (80–300).
MERGE_DOCS = int(os.environ.get("BENCH_MERGE_DOCS", "10"))
MERGE_PARAGRAPHS = {"text": int(os.environ.get("BENCH_MERGE_TEXT", "3000")),
                    "rich": int(os.environ.get("BENCH_MERGE_RICH", "1750"))}
TEMPLATE_PARAGRAPHS = int(os.environ.get("BENCH_TEMPLATE_PARAGRAPHS", "40000"))
TEMPLATE = os.environ.get("BENCH_TEMPLATE",
                          os.path.join(ROOT, "..", "shared", "corpus", "templates", "hubu-bachelor-template.docx"))
PY = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else "python3"
MODES = ["roundtrip", "heading", "caption", "body", "toc", "header-footer", "cover", "cleaner", "all"]


def run_measured(args):
    """Runs a command; returns (stdout, peak resident KiB of that process)."""
    proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    out = proc.stdout.read().decode()
    err = proc.stderr.read().decode()
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        raise RuntimeError("%s failed: %s" % (" ".join(args), err.strip()))
    return out, usage.ru_maxrss


def timed(args):
    """Runs a command; returns (wall milliseconds, peak resident KiB)."""
    start = time.perf_counter()
    _, peak = run_measured(args)
    return (time.perf_counter() - start) * 1000, peak


def instructions_of(args):
    """Instructions a command executes, counted by callgrind (None without
    valgrind): unlike its time, the count does not depend on the load from
    elsewhere on the machine."""
    if not shutil.which("valgrind") or os.environ.get("BENCH_INSTRUCTIONS", "1") == "0":
        return None
    proc = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + args,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    for line in proc.stderr.splitlines():
        if "Collected :" in line:
            return int(line.split(":")[-1].strip().replace(",", ""))
    return None


def side_instructions(work, n, shape):
    """The side-by-side runs on one core, counted in instructions."""
    doc = shape_doc(work, n, shape)
    out_dir = os.path.join(work, "cli-out")
    counts = {}
    for name in ("cli-all-1", "cli-none-1", "python-docx"):
        shutil.rmtree(out_dir, ignore_errors=True)
        os.makedirs(out_dir)
        if name == "python-docx":
            args = [PY, os.path.join(HERE, "python_docx_open_save.py"), doc, os.path.join(out_dir, "py.docx")]
        else:
            args = [CLI, "format", "--modules", name.split("-")[1], "--quiet", "--jobs", "1", "--output-dir",
                    out_dir, doc]
        counts[name] = instructions_of(args)
        for entry in os.listdir(work):
            if entry.startswith(".backup_"):
                shutil.rmtree(os.path.join(work, entry), ignore_errors=True)
        if counts[name] is None:
            return None
        print("%6d %-5s %-12s %14d instructions" % (n, shape, name, counts[name]), flush=True)
    return counts


SHAPES = ["rich", "text"]
SIDE = ["cli-all-1", "cli-none-1", "cli-all", "python-docx"]


def shape_doc(work, n, shape):
    """The generated thesis of `n` body paragraphs in `shape`: "rich" (several
    runs and properties a paragraph) or "text" (one plain run a paragraph)."""
    doc = os.path.join(work, "thesis-%s-%d.docx" % (shape, n))
    if not os.path.exists(doc):
        subprocess.check_call([GEN, str(n), "styled", shape, doc])
    return doc


def side_by_side(work, n, shape):
    """quorvane-cli all / none on one core, all on every core, and python-docx
    open-and-save on one file, round robin."""
    doc = shape_doc(work, n, shape)
    out_dir = os.path.join(work, "cli-out")
    runs = {name: [] for name in SIDE}
    for _ in range(RUNS):
        for name in runs:
            shutil.rmtree(out_dir, ignore_errors=True)
            os.makedirs(out_dir)
            if name == "python-docx":
                args = [PY, os.path.join(HERE, "python_docx_open_save.py"), doc, os.path.join(out_dir, "py.docx")]
            else:
                parts = name.split("-")
                args = [CLI, "format", "--modules", parts[1], "--quiet", "--output-dir", out_dir, doc]
                if len(parts) == 3:
                    args[2:2] = ["--jobs", parts[2]]
            runs[name].append(timed(args))
        # The backups the runs left beside the source.
        for entry in os.listdir(work):
            if entry.startswith(".backup_"):
                shutil.rmtree(os.path.join(work, entry), ignore_errors=True)
    result = {name: (statistics.median(t for t, _ in r), max(p for _, p in r)) for name, r in runs.items()}
    for name, (ms, peak) in result.items():
        print("%6d %-5s %-12s %10.1f ms %8.1f MiB" % (n, shape, name, ms, peak / 1024), flush=True)
    return result


def timed_quiet(args, ok=(0,)):
    """Runs a command with its output discarded; returns (wall milliseconds,
    peak resident KiB). An exit status outside `ok` fails the benchmark."""
    with tempfile.TemporaryFile() as err:
        start = time.perf_counter()
        proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=err)
        _, status, usage = os.wait4(proc.pid, 0)
        ms = (time.perf_counter() - start) * 1000
        code = os.waitstatus_to_exitcode(status)
        if code not in ok:
            err.seek(0)
            raise RuntimeError("%s failed (%d): %s" % (" ".join(args), code, err.read().decode().strip()))
    return ms, usage.ru_maxrss


def merge_and_template(work, shape):
    """A merge of ten 300-page theses and template apply / check on one of
    TEMPLATE_PARAGRAPHS paragraphs, each beside a format run (all modules,
    every core, as merge and template use) of a document of the same size,
    round robin."""
    n = MERGE_PARAGRAPHS[shape]
    folder = os.path.join(work, "merge-%s" % shape)
    os.makedirs(folder, exist_ok=True)
    parts = []
    for i in range(MERGE_DOCS):
        doc = os.path.join(folder, "thesis-%02d.docx" % i)
        subprocess.check_call([GEN, str(n), "styled", shape, str(i + 1), doc])
        parts.append(doc)
    whole = shape_doc(work, MERGE_DOCS * n, shape)
    big = shape_doc(work, TEMPLATE_PARAGRAPHS, shape)
    out_dir = os.path.join(work, "mt-out")
    merged = os.path.join(out_dir, "merged.docx")
    runs = {
        "merge": [CLI, "merge", "--quiet", "--force", "-o", merged] + parts,
        "format-merged-size": [CLI, "format", "--modules", "all", "--quiet", "--output-dir", out_dir, whole],
    }
    if os.path.exists(TEMPLATE):
        runs["template-apply"] = [CLI, "template", "apply", TEMPLATE, big, "--quiet", "--output-dir", out_dir]
        runs["template-check"] = [CLI, "template", "check", TEMPLATE, big]
        runs["format-template-size"] = [CLI, "format", "--modules", "all", "--quiet", "--output-dir", out_dir, big]
    else:
        print("template %s not found: template apply and check not run" % TEMPLATE, flush=True)
    results = {name: [] for name in runs}
    for _ in range(RUNS):
        for name, args in runs.items():
            shutil.rmtree(out_dir, ignore_errors=True)
            os.makedirs(out_dir)
            # check exits 1 when the document does not conform, as this one does not.
            results[name].append(timed_quiet(args, ok=(0, 1) if name == "template-check" else (0,)))
            for entry in os.listdir(work):
                if entry.startswith(".backup_"):
                    shutil.rmtree(os.path.join(work, entry), ignore_errors=True)
    result = {name: (statistics.median(t for t, _ in r), max(p for _, p in r)) for name, r in results.items()}
    for name, (ms, peak) in result.items():
        print("%-5s %-22s %10.1f ms %8.1f MiB" % (shape, name, ms, peak / 1024), flush=True)
    return result


def jobs_batch(work):
    """The same batch of thesis-sized documents with --jobs = cores and --jobs 1."""
    cores = usable_cores()
    doc = os.path.join(work, "thesis-%d.docx" % JOBS_PARAGRAPHS)
    if not os.path.exists(doc):
        subprocess.check_call([GEN, str(JOBS_PARAGRAPHS), "styled", doc])
    batch = os.path.join(work, "jobs")
    os.makedirs(batch)
    for i in range(JOBS_DOCS):
        shutil.copy(doc, os.path.join(batch, "doc-%03d.docx" % i))
    times = {}
    for jobs in (cores, 1, cores, 1):
        out_dir = os.path.join(work, "jobs-out")
        shutil.rmtree(out_dir, ignore_errors=True)
        os.makedirs(out_dir)
        start = time.perf_counter()
        subprocess.run([CLI, "format", "--modules", "all", "--quiet", "--jobs", str(jobs), "--output-dir", out_dir,
                        batch], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        # The scan walks hidden folders too: the backups must not join the next run.
        for entry in os.listdir(batch):
            if entry.startswith(".backup_"):
                shutil.rmtree(os.path.join(batch, entry), ignore_errors=True)
        produced = len([f for f in os.listdir(out_dir) if f.endswith(".docx")])
        if produced != JOBS_DOCS:
            raise RuntimeError("--jobs %d produced %d of %d documents" % (jobs, produced, JOBS_DOCS))
        times.setdefault(jobs, []).append(elapsed)
        print("jobs %2d: %d documents in %.2f s" % (jobs, produced, elapsed), flush=True)
    return cores, min(times[cores]), min(times[1])


def usable_cores():
    """The cores this process may run on (fewer than the machine's when the
    benchmark is pinned with taskset)."""
    try:
        return len(os.sched_getaffinity(0))
    except (AttributeError, OSError):
        return os.cpu_count() or 1


def machine():
    cpu = platform.processor() or platform.machine()
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    mem = os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES") / 2**30
    load = "%.1f" % os.getloadavg()[0] if hasattr(os, "getloadavg") else "?"
    pinned = ""
    try:
        allowed = sorted(os.sched_getaffinity(0))
        if len(allowed) < (os.cpu_count() or 0):
            pinned = "; the benchmark pinned to cores %s (%d of %d)" % (
                ",".join(str(c) for c in allowed), len(allowed), os.cpu_count())
    except (AttributeError, OSError):
        pass
    return "%s, %d cores, %.0f GiB, %s (load average %s at the start)%s" % (
        cpu, os.cpu_count(), mem, platform.platform(), load, pinned)


def main():
    work = tempfile.mkdtemp(prefix="quorvane-bench-")
    rows = {}
    xml_size = {}
    try:
        tiny = os.path.join(work, "tiny.docx")
        subprocess.check_call([GEN, "10", "styled", tiny])
        _, baseline = run_measured([BENCH, "roundtrip", tiny])
        for n in SIZES:
            doc = os.path.join(work, "thesis-%d.docx" % n)
            subprocess.check_call([GEN, str(n), "styled", doc])
            with zipfile.ZipFile(doc) as z:
                xml_size[n] = z.getinfo("word/document.xml").file_size
            # Round robin over the modes, so that a burst of load from
            # elsewhere on the machine slows one run of each, not every run
            # of one.
            times = {mode: [] for mode in MODES}
            peaks = {mode: [] for mode in MODES}
            for _ in range(RUNS):
                for mode in MODES:
                    out, peak = run_measured([BENCH, mode, doc])
                    times[mode].append(float(out.strip()))
                    peaks[mode].append(peak)
            for mode in MODES:
                rows[(n, mode)] = (statistics.median(times[mode]), max(peaks[mode]))
                print("%6d %-14s %10.1f ms %8.1f MiB" % (n, mode, rows[(n, mode)][0], max(peaks[mode]) / 1024),
                      flush=True)

        # Instructions executed, counted by callgrind: unlike the time, the
        # count does not depend on what else the machine is doing.
        instructions = {}
        if 10000 in SIZES and shutil.which("valgrind") and os.environ.get("BENCH_INSTRUCTIONS", "1") != "0":
            doc = os.path.join(work, "thesis-10000.docx")
            for mode in ("roundtrip", "all"):
                proc = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", BENCH, mode, doc],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
                for line in proc.stderr.splitlines():
                    if "Collected :" in line:
                        instructions[mode] = int(line.split(":")[-1].strip().replace(",", ""))
                if mode in instructions:
                    print("%6d %-14s %14d instructions" % (10000, mode, instructions[mode]), flush=True)

        # The same heading step with python-docx on the largest document.
        largest = max(SIZES)
        py = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else "python3"
        py_ms = None
        try:
            out = subprocess.check_output([py, os.path.join(HERE, "python_docx_heading.py"),
                                           os.path.join(work, "thesis-%d.docx" % largest),
                                           os.path.join(work, "py-out.docx")], stderr=subprocess.STDOUT)
            py_ms = float(out.decode().strip().splitlines()[-1])
            print("python-docx heading step on %d: %.1f ms" % (largest, py_ms), flush=True)
        except (subprocess.CalledProcessError, ValueError) as e:
            print("python-docx run failed: %s" % e, flush=True)

        side = {(n, shape): side_by_side(work, n, shape) for shape in SHAPES for n in CLI_SIZES}
        side_counts = {shape: side_instructions(work, 10000, shape) for shape in SHAPES}
        merge_template = {shape: merge_and_template(work, shape) for shape in SHAPES}
        cores, jobs_all, jobs_one = jobs_batch(work)
        paragraph_bytes = {}
        for shape in SHAPES:
            for n in CLI_SIZES:
                with zipfile.ZipFile(shape_doc(work, n, shape)) as z:
                    paragraph_bytes[(n, shape)] = z.getinfo("word/document.xml").file_size / n

        # A batch of 100 copies through the command line.
        batch = os.path.join(work, "batch")
        os.makedirs(batch)
        small = os.path.join(work, "thesis-%d.docx" % min(SIZES))
        for i in range(100):
            shutil.copy(small, os.path.join(batch, "doc-%03d.docx" % i))
        out_dir = os.path.join(work, "batch-out")
        os.makedirs(out_dir)
        start = time.perf_counter()
        subprocess.run([CLI, "format", "--modules", "all", "--quiet", "--output-dir", out_dir, batch],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        batch_s = time.perf_counter() - start
        produced = len([f for f in os.listdir(out_dir) if f.endswith(".docx")])
        docs_per_s = produced / batch_s if batch_s > 0 else 0
        print("batch: %d documents in %.1f s (%.1f documents/s)" % (produced, batch_s, docs_per_s), flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    # Targets.
    checks = []
    for shape in SHAPES:
        for n in CLI_SIZES:
            if n < 10000:
                continue
            row = side[(n, shape)]
            al, nm, py = row["cli-all-1"][0], row["cli-none-1"][0], row["python-docx"][0]
            what = "%s, %d paragraphs" % (shape, n)
            checks.append(("--jobs 1, all modules ≤ python-docx open-and-save, " + what,
                           al <= py, "%.0f ms vs %.0f ms (%.2f×)" % (al, py, al / py)))
            checks.append(("--jobs 1, no modules ≤ 0.6 × python-docx open-and-save, " + what,
                           nm <= 0.6 * py, "%.0f ms vs %.0f ms (%.2f×)" % (nm, py, nm / py)))
            pp = row["python-docx"][1]
            for name in ("cli-all-1", "cli-all"):
                pa = row[name][1]
                checks.append(("peak memory of all modules (%s) ≤ python-docx open-and-save, %s"
                               % ("--jobs 1" if name == "cli-all-1" else "every core", what), pa <= pp,
                               "%.1f MiB vs %.1f MiB (%.2f×)" % (pa / 1024, pp / 1024, pa / pp)))
        if 5000 in CLI_SIZES and 50000 in CLI_SIZES:
            for name in ("cli-all-1", "cli-none-1"):
                ratio = side[(50000, shape)][name][0] / side[(5000, shape)][name][0]
                checks.append(("%s, %s: 50,000 paragraphs ≤ 11 × 5,000" % (name, shape), ratio <= 11, "%.1f×" % ratio))
    for shape in SHAPES:
        c = side_counts[shape]
        if not c:
            continue
        al, nm, py = c["cli-all-1"], c["cli-none-1"], c["python-docx"]
        checks.append(("the same in instructions executed (callgrind), all modules, %s, 10000 paragraphs" % shape,
                       al <= py, "%.2f G vs %.2f G (%.2f×)" % (al / 1e9, py / 1e9, al / py)))
        checks.append(("the same in instructions executed (callgrind), no modules, %s, 10000 paragraphs" % shape,
                       nm <= 0.6 * py, "%.2f G vs %.2f G (%.2f×)" % (nm / 1e9, py / 1e9, nm / py)))
    for shape in SHAPES:
        mt = merge_template[shape]
        pairs = [("merge", "format-merged-size",
                  "merge of %d theses of %d paragraphs (%s) ≤ 2 × format of one of %d"
                  % (MERGE_DOCS, MERGE_PARAGRAPHS[shape], shape, MERGE_DOCS * MERGE_PARAGRAPHS[shape]))]
        if "template-apply" in mt:
            for name in ("template-apply", "template-check"):
                pairs.append((name, "format-template-size", "%s ≤ 2 × format, %s, %d paragraphs"
                              % (name.replace("-", " "), shape, TEMPLATE_PARAGRAPHS)))
        for name, ref, what in pairs:
            (t, p), (rt, rp) = mt[name], mt[ref]
            checks.append(("time of " + what, t <= 2 * rt, "%.0f ms vs %.0f ms (%.2f×)" % (t, rt, t / rt)))
            checks.append(("peak memory of " + what, p <= 2 * rp,
                           "%.1f MiB vs %.1f MiB (%.2f×)" % (p / 1024, rp / 1024, p / rp)))
    speedup = jobs_one / jobs_all
    checks.append(("%d documents of %d paragraphs: --jobs %d ≥ %.1f × faster than --jobs 1"
                   % (JOBS_DOCS, JOBS_PARAGRAPHS, cores, 0.6 * cores), speedup >= 0.6 * cores,
                   "%.2f s vs %.2f s (%.2f×)" % (jobs_all, jobs_one, speedup)))
    if 10000 in SIZES:
        rt, al = rows[(10000, "roundtrip")][0], rows[(10000, "all")][0]
        checks.append(("all modules on 10,000 paragraphs ≤ 1.5 × round trip", al <= 1.5 * rt,
                       "%.0f ms vs %.0f ms (%.2f×)" % (al, rt, al / rt)))
    if "roundtrip" in instructions and "all" in instructions:
        rt, al = instructions["roundtrip"], instructions["all"]
        checks.append(("the same in instructions executed (callgrind)", al <= 1.5 * rt,
                       "%.2f G vs %.2f G (%.3f×)" % (al / 1e9, rt / 1e9, al / rt)))
    if py_ms is not None:
        al = rows[(max(SIZES), "all")][0]
        checks.append(("all modules faster than python-docx's heading step on %d" % max(SIZES), al < py_ms,
                       "%.0f ms vs %.0f ms" % (al, py_ms)))
    if 5000 in SIZES and 50000 in SIZES:
        worst = max(MODES, key=lambda m: rows[(50000, m)][0] / rows[(5000, m)][0])
        ratio = rows[(50000, worst)][0] / rows[(5000, worst)][0]
        checks.append(("50,000 paragraphs ≤ 11 × 5,000 for every step", ratio <= 11,
                       "worst %s: %.1f×" % (worst, ratio)))
    mem_ok = True
    mem_note = []
    for n in SIZES:
        peak = max(rows[(n, m)][1] for m in MODES)
        extra = (peak - baseline) * 1024
        factor = extra / xml_size[n]
        mem_note.append("%d: %.1f×" % (n, factor))
        mem_ok = mem_ok and factor < 8
    checks.append(("peak memory above the program's own < 8 × document.xml", mem_ok, ", ".join(mem_note)))

    lines = ["# Benchmark results", "",
             "Machine: %s  " % machine(),
             "Date: %s  " % time.strftime("%Y-%m-%d %H:%M"),
             "Median of %d runs each, one process a run; peak resident memory is the largest of the runs "
             "(the program's own footprint with a 10-paragraph document is %.1f MiB)." % (RUNS, baseline / 1024), "",
             "| paragraphs | document.xml | " + " | ".join(MODES) + " | peak memory |",
             "|---|---|" + "---|" * len(MODES) + "---|"]
    for n in SIZES:
        peak = max(rows[(n, m)][1] for m in MODES)
        lines.append("| %d | %.1f MiB | " % (n, xml_size[n] / 2**20) +
                     " | ".join("%.0f ms" % rows[(n, m)][0] for m in MODES) + " | %.1f MiB |" % (peak / 1024))
    lines += ["", "python-docx heading step on %d paragraphs: %s" % (max(SIZES), "%.0f ms" % py_ms if py_ms else "not run"),
              "", "Batch through quorvane-cli (all modules): 100 documents of %d paragraphs, %.1f documents/s"
              % (min(SIZES), docs_per_s), "",
              "Side by side, whole processes (wall time, median of %d; peak resident memory, largest):" % RUNS, "",
              "| shape | paragraphs | document.xml a paragraph | all, --jobs 1 | none, --jobs 1 | all, every core | python-docx open-and-save |",
              "|---|---|---|---|---|---|---|"]
    for shape in SHAPES:
        for n in CLI_SIZES:
            lines.append("| %s | %d | %.0f bytes | " % (shape, n, paragraph_bytes[(n, shape)]) + " | ".join(
                "%.0f ms, %.1f MiB" % (side[(n, shape)][k][0], side[(n, shape)][k][1] / 1024) for k in SIDE) + " |")
    lines += ["", "Merge and template, whole processes on every core (wall time, median of %d; peak resident "
              "memory, largest), each beside a format run with all modules of a document of the same size:" % RUNS, "",
              "| shape | merge of %d theses | format, merged size | template apply, %d | template check, %d "
              "| format, %d |" % (MERGE_DOCS, TEMPLATE_PARAGRAPHS, TEMPLATE_PARAGRAPHS, TEMPLATE_PARAGRAPHS),
              "|---|---|---|---|---|---|"]
    for shape in SHAPES:
        mt = merge_template[shape]
        cells = []
        for name in ("merge", "format-merged-size", "template-apply", "template-check", "format-template-size"):
            cells.append("%.0f ms, %.1f MiB" % (mt[name][0], mt[name][1] / 1024) if name in mt else "not run")
        lines.append("| %s (%d a thesis, %d merged) | " % (shape, MERGE_PARAGRAPHS[shape], MERGE_DOCS * MERGE_PARAGRAPHS[shape])
                     + " | ".join(cells) + " |")
    lines += ["", "Batch of %d documents of %d paragraphs, all modules: --jobs %d %.2f s, --jobs 1 %.2f s (best of two each)"
              % (JOBS_DOCS, JOBS_PARAGRAPHS, cores, jobs_all, jobs_one),
              "", "| target | met | measured |", "|---|---|---|"]
    for name, ok, note in checks:
        lines.append("| %s | %s | %s |" % (name, "yes" if ok else "NO", note))
    report = "\n".join(lines) + "\n"
    # The profile written down by hand below the figures is kept.
    results = os.path.join(HERE, "results.md")
    if os.path.exists(results):
        with open(results) as f:
            kept = f.read()
        at = kept.find("\n## Profile")
        if at >= 0:
            report += kept[at:]
    with open(results, "w") as f:
        f.write(report)
    print()
    print(report)
    return 0 if all(ok for _, ok, _ in checks) else 1


if __name__ == "__main__":
    sys.exit(main())
