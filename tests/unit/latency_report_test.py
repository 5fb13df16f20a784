#!/usr/bin/env python3
"""tools/latency_report.py on sample files whose figures are worked out by hand."""
import contextlib
import io
import os
import random
import subprocess
import sys
import tempfile
import unittest
from fractions import Fraction

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(ROOT, "tools", "latency_report.py")
sys.path.insert(0, os.path.join(ROOT, "tools"))
import latency_report  # noqa: E402

BASE = 1_700_000_000_000_000_000


def write(path, label, values):
    """One line per sample; a dict writes only its indexes, a list every index."""
    items = values.items() if isinstance(values, dict) else enumerate(values)
    with open(path, "w", encoding="ascii") as out:
        for i, value in items:
            out.write(f"{label}[{i}]={value}\n")


def reference_percentile(values, percentile):
    """The smallest value that at least p percent of the values do not exceed, found by walking the sorted values."""
    ordered = sorted(values)
    p = Fraction(percentile)
    for rank, value in enumerate(ordered, 1):
        if rank * 100 * p.denominator >= p.numerator * len(ordered):
            return value
    return ordered[-1]


def rows_of(text):
    """{(section, name): [values]} of a printed table."""
    rows, section = {}, "orders"
    for line in text.splitlines():
        if not line.startswith(" ") and line.endswith(")"):
            section = line
            continue
        name, *values = [part for part in line.split("  ") if part.strip()]
        rows[(section, name.strip())] = [v.strip() for v in values]
    return rows


class NearestRankTest(unittest.TestCase):
    def test_against_a_reference_by_sorting(self):
        random.seed(7)
        cases = [
            list(range(1, 2)),  # one order
            list(range(1, 11)),
            list(range(1, 1001)),  # a multiple of 1000: p99.9 is rank 999, not 1000
            list(range(1, 10001)),
            list(range(1, 1002)),
            [5, 5, 5, 7, 7, 9],  # ties
            [random.randrange(1, 200) for _ in range(777)],
        ]
        for values in cases:
            shuffled = values[:]
            random.shuffle(shuffled)
            ordered = sorted(shuffled)
            for p in ("0.1", "1", "50", "90", "99", "99.9", "99.99", "100"):
                with self.subTest(n=len(values), p=p):
                    self.assertEqual(latency_report.percentile_of(ordered, 0, p), reference_percentile(values, p))

    def test_worked_examples(self):
        self.assertEqual(latency_report.percentile_of(list(range(1, 1001)), 0, "99.9"), 999)
        self.assertEqual(latency_report.percentile_of(list(range(1, 10001)), 0, "99.9"), 9990)
        self.assertEqual(latency_report.percentile_of([42], 0, "50"), 42)
        self.assertEqual(latency_report.percentile_of([42], 0, "99.9"), 42)

    def test_percentiles_among_unanswered_orders_are_not_numbers(self):
        answered = list(range(1, 991))  # 990 answered, 10 never
        self.assertEqual(latency_report.percentile_of(answered, 10, "99"), 990)
        self.assertEqual(latency_report.percentile_of(answered, 10, "99.9"), latency_report.NOT_ANSWERED)
        self.assertEqual(latency_report.percentile_of([], 3, "50"), latency_report.NOT_ANSWERED)


class LatencyReportTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def run_report(self, *extra, start="0_start.txt", end="0_end.txt"):
        return subprocess.run([sys.executable, SCRIPT, start, end, *extra],
                              capture_output=True, text=True, cwd=self.dir.name)

    def report(self, *extra):
        """The report run in this process (no plot): its status, standard output and error."""
        out, err = io.StringIO(), io.StringIO()
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
            status = latency_report.main([self.path("0_start.txt"), self.path("0_end.txt"), "--no-plot", *extra])
        return status, out.getvalue(), err.getvalue()

    def write_run(self, prefix, dues, calls, answers, refused=None):
        write(self.path(f"{prefix}_due.txt"), "due", dues)
        write(self.path(f"{prefix}_start.txt"), "start", calls)
        write(self.path(f"{prefix}_end.txt"), "end", answers)
        if refused:
            write(self.path(f"{prefix}_refused.txt"), "refused", refused)

    def test_every_order_is_accounted_for(self):
        # Ten orders due every 1000 ns. Order 2 is called 3500 ns late. Order 6
        # is refused by the counter (an error answer), 7 by the library (never
        # sent); 8 and 9 are never answered.
        dues = [BASE + 1000 * i for i in range(10)]
        calls = [d + (3500 if i == 2 else 100) for i, d in enumerate(dues)]
        service = [400, 100, 300, 200, 600, 500, 50, 0, 0, 0]  # ns; the table shows µs
        answers = [c + s if s else 0 for c, s in zip(calls, service)]
        self.write_run("0", dues, calls, answers, {6: 55115, 7: -1})

        run = self.run_report()
        self.assertEqual(run.returncode, 0, run.stderr)
        rows = rows_of(run.stdout)
        counts = {"planned": "10", "answered": "6", "refused by the counter": "1", "refused by the library": "1",
                  "never answered": "2", "late calls": "1"}
        for name, value in counts.items():
            self.assertEqual(rows[("orders", name)], [value], name)
        # The percentiles rank 8 orders: the 6 answered and the 2 never answered.
        # From the call: 100 200 300 400 500 600, then two not answered.
        # From the due time: order 2 carries its late call (3800), the others +100.
        due, call = "from the due time (µs)", "from the call (µs)"
        self.assertEqual(rows[(call, "min")], ["0.1"])
        self.assertEqual(rows[(call, "p50")], ["0.4"])  # rank 4 of 8
        self.assertEqual(rows[(call, "p90")], ["not answered"])  # rank 8 of 8
        self.assertEqual(rows[(call, "max")], ["not answered"])
        self.assertEqual(rows[(call, "mean (answered)")], ["0.3"])  # 350 ns
        self.assertEqual(rows[(due, "p50")], ["0.6"])  # 200 300 500 600 700 3800: rank 4
        self.assertEqual(rows[(due, "max")], ["not answered"])
        self.assertEqual(rows[(due, "mean (answered)")], ["1.0"])
        self.assertIn("0_latency.png", run.stdout)
        with open(self.path("0_result.txt"), encoding="utf-8") as result:
            self.assertEqual(result.read(), run.stdout, "the result file holds the printed table")
        with open(self.path("0_latency.png"), "rb") as png:
            self.assertEqual(png.read(8), b"\x89PNG\r\n\x1a\n")

    def test_a_run_beside_another_with_their_ratio(self):
        dues = [BASE + 1000 * i for i in range(4)]
        self.write_run("0", dues, dues, [d + l for d, l in zip(dues, [3000, 6000, 9000, 12000])])
        self.write_run("1", dues, dues, [d + l for d, l in zip(dues, [1000, 2000, 3000, 4000])])
        status, out, err = self.report("--beside", self.path("1_start.txt"))
        self.assertEqual(status, 0, err)
        lines = out.splitlines()
        self.assertEqual(lines[0].split(), ["orders", "library", "raw", "client", "ratio"])
        rows = rows_of(out)
        self.assertEqual(rows[("orders", "answered")], ["4", "4"])
        self.assertEqual(rows[("from the call (µs)", "p50")], ["6.0", "2.0", "3.00"])
        self.assertEqual(rows[("from the due time (µs)", "max")], ["12.0", "4.0", "3.00"])

    def test_without_due_times_the_call_stands_in(self):
        write(self.path("0_start.txt"), "start", [1000, 2000])
        write(self.path("0_end.txt"), "end", [1500, 2700])
        # The recorder runs "<command> N_start.txt N_end.txt > N_result.txt".
        run = subprocess.run(f"'{sys.executable}' '{SCRIPT}' 0_start.txt 0_end.txt --no-plot > 0_result.txt",
                             shell=True, cwd=self.dir.name, capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(self.path("0_result.txt"), encoding="utf-8") as result:
            text = result.read()
        self.assertEqual(text.count("planned"), 1, text)
        rows = rows_of(text)
        self.assertEqual(rows[("from the due time (µs)", "max")], rows[("from the call (µs)", "max")])

    def test_malformed_or_missing_files_fail(self):
        with open(self.path("0_start.txt"), "w", encoding="ascii") as out:
            out.write("start[0]=10\nnonsense\n")
        write(self.path("0_end.txt"), "end", [20])
        status, _, err = self.report()
        self.assertEqual(status, 2)
        self.assertIn("not a 'start[i]=ns' line", err)
        os.remove(self.path("0_end.txt"))
        self.assertEqual(self.report()[0], 2)

    def test_no_answer_at_all_is_a_failure(self):
        write(self.path("0_start.txt"), "start", [10, 20])
        write(self.path("0_end.txt"), "end", [0, 0])
        status, out, _ = self.report()
        self.assertEqual(status, 1)
        self.assertEqual(rows_of(out)[("orders", "never answered")], ["2"])


if __name__ == "__main__":
    unittest.main()
