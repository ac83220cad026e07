#!/usr/bin/env python3
"""The yardstick of the benchmark: python-docx opening a document and saving
it again, nothing else. Prints the milliseconds it took."""
import sys
import time

import docx


def main():
    start = time.perf_counter()
    document = docx.Document(sys.argv[1])
    document.save(sys.argv[2])
    print("%.3f" % ((time.perf_counter() - start) * 1000))


if __name__ == "__main__":
    main()
