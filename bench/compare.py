#!/usr/bin/env python3
"""Runs two builds of a Google Benchmark program in turn (A B B A A B ...)
and prints the median of one counter for each case side by side.

The machines we measure on are shared and their load drifts; alternating
the two programs within one run keeps the comparison fair where two
separate runs would not be.

  bench/compare.py --base OLD/kov3_engine_bench --new NEW/kov3_engine_bench \\
      --filter 'renderLine/mode:[245]/' --counter ns_per_sample
  bench/compare.py --base OLD/kov3_processor_bench --new NEW/kov3_processor_bench \\
      --counter instances_per_core --higher-is-better
"""
import argparse
import collections
import json
import statistics
import subprocess
import sys


def run(program, pattern, min_time):
    out = subprocess.run([program, '--benchmark_filter=' + pattern, '--benchmark_min_time=%g' % min_time,
                          '--benchmark_format=json'], capture_output=True, text=True, check=True).stdout
    return json.loads(out)['benchmarks']


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument('--base', required=True, help='benchmark program of the reference build')
    p.add_argument('--new', required=True, help='benchmark program of the build under test')
    p.add_argument('--filter', default='.', help='--benchmark_filter pattern')
    p.add_argument('--counter', default='ns_per_sample', help='user counter to compare')
    p.add_argument('--scale', type=float, default=1.0, help='factor for the printed counter (1e9: s to ns)')
    p.add_argument('--rounds', type=int, default=6, help='runs of each program')
    p.add_argument('--min-time', type=float, default=0.3, help='--benchmark_min_time of each run')
    p.add_argument('--higher-is-better', action='store_true', help='the counter is a rate, not a cost')
    a = p.parse_args()

    values = collections.defaultdict(list)
    order = []
    for r in range(a.rounds):
        for name in (('base', 'new') if r % 2 == 0 else ('new', 'base')):
            for b in run(getattr(a, name), a.filter, a.min_time):
                if b['name'] not in order:
                    order.append(b['name'])
                values[(b['name'], name)].append(b[a.counter] * a.scale)

    print('%-34s %14s %14s %9s' % ('case', 'base', 'new', 'speed-up'))
    for case in order:
        base = statistics.median(values[(case, 'base')])
        new = statistics.median(values[(case, 'new')])
        ratio = new / base if a.higher_is_better else base / new
        print('%-34s %14.2f %14.2f %8.2fx' % (case, base, new, ratio))
    print('(%s, medians of %d alternating runs each)' % (a.counter, a.rounds))
    return 0


if __name__ == '__main__':
    sys.exit(main())
