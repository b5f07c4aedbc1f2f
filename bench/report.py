#!/usr/bin/env python3
"""Prints the results table of bench/run.sh from the rows the benchmarks wrote.

Usage: report.py RESULTS_TSV HEADER_LINE [EXTRA_FILE ...]
Each EXTRA_FILE is appended below the table as it is (e.g. decode_bench's own report).
"""

import sys

import benchlib


def main():
    rows_file, header = sys.argv[1], sys.argv[2]
    rows = [list(benchlib.RESULT_FIELDS)]
    with open(rows_file, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            rows.append((fields + [""] * len(benchlib.RESULT_FIELDS))[: len(benchlib.RESULT_FIELDS)])
    widths = [max(len(r[i]) for r in rows) for i in range(len(benchlib.RESULT_FIELDS))]

    def line(r):
        return " | ".join(v.ljust(w) for v, w in zip(r, widths)).rstrip()

    print(header)
    print()
    print(line(rows[0]))
    print("-+-".join("-" * w for w in widths))
    for r in rows[1:]:
        print(line(r))
    print()
    print("ratio = ours / reference. Each reference was measured in the same run.")
    for extra in sys.argv[3:]:
        print()
        with open(extra, encoding="utf-8", errors="replace") as f:
            print(f.read().rstrip("\n"))


if __name__ == "__main__":
    main()
