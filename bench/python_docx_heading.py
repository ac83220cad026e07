#!/usr/bin/env python3
"""The heading step done with python-docx, as a yardstick for the benchmark:
recognise numbered headings (the same five patterns) and heading styles,
restyle their runs, save. Prints the milliseconds it took."""
import re
import sys
import time

import docx
from docx.shared import Pt

PATTERNS = [
    (5, re.compile(r"^(?:\d+\.\d+\.\d+\.\d+\.\d+|[A-Z][.、])")),
    (4, re.compile(r"^(?:\d+\.\d+\.\d+\.\d+|[a-z][.、])")),
    (3, re.compile(r"^(?:\d+\.\d+\.\d+|[①②③④]|\d+[)）])")),
    (2, re.compile(r"^(?:[（(][一二三四五六七八九十]+[）)]|\d+\.\d+|第[一二三四五六七八九十]+节|第\d+节)")),
    (1, re.compile(r"^(?:第[一二三四五六七八九十]+章|第\d+章|[一二三四五六七八九十]+、|\d+[.、])")),
]
SIZES = {1: 22, 2: 16, 3: 14, 4: 12, 5: 10.5}


def main():
    start = time.perf_counter()
    document = docx.Document(sys.argv[1])
    for p in document.paragraphs:
        text = p.text.strip()
        level = None
        for lvl, pat in PATTERNS:
            if pat.match(text):
                level = lvl
                break
        if level is None and p.style is not None and p.style.name.startswith("Heading "):
            try:
                level = int(p.style.name.split()[-1])
            except ValueError:
                level = None
        if level is None or level > 5:
            continue
        for run in p.runs:
            run.font.name = "黑体"
            run.font.size = Pt(SIZES[level])
            run.font.bold = True
    document.save(sys.argv[2])
    print("%.3f" % ((time.perf_counter() - start) * 1000))


if __name__ == "__main__":
    main()
