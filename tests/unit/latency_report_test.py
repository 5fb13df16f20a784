#!/usr/bin/env python3
"""tools/latency_report.py on sample files whose figures are worked out by hand."""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(ROOT, "tools", "latency_report.py")
sys.path.insert(0, os.path.join(ROOT, "tools"))
import latency_report  # noqa: E402


def write(path, label, values):
    with open(path, "w", encoding="ascii") as out:
        for i, value in enumerate(values):
            out.write(f"{label}[{i}]={value}\n")


class LatencyReportTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.start = os.path.join(self.dir.name, "0_start.txt")
        self.end = os.path.join(self.dir.name, "0_end.txt")

    def tearDown(self):
        self.dir.cleanup()

    def run_report(self, *extra):
        return subprocess.run([sys.executable, SCRIPT, self.start, self.end, *extra],
                              capture_output=True, text=True, cwd=self.dir.name)

    def test_ten_samples_and_one_missing(self):
        # Latencies 100..1000 ns in shuffled order; sample 10 has no end.
        base = 1_700_000_000_000_000_000
        latency = [700, 100, 1000, 300, 900, 200, 500, 800, 400, 600, 0]
        starts = [base + 10_000 * i for i in range(len(latency))]
        ends = [s + l if l else 0 for s, l in zip(starts, latency)]
        write(self.start, "start", starts)
        write(self.end, "end", ends)

        run = self.run_report()
        self.assertEqual(run.returncode, 0, run.stderr)
        rows = {line.split()[0]: line.split()[1] for line in run.stdout.splitlines()}
        # Nearest rank over 10 sorted samples: p50 rank 5, p90 rank 9, p99 and
        # p99.9 rank 10; mean (100 + ... + 1000) / 10 = 550.
        expected = {"count": "10", "missing": "1", "min": "100", "p50": "500", "p90": "900",
                    "p99": "1000", "p99.9": "1000", "max": "1000", "mean": "550"}
        for name, value in expected.items():
            self.assertEqual(rows.get(name), value, name)

        with open(os.path.join(self.dir.name, "0_result.txt"), encoding="ascii") as result:
            self.assertEqual(result.read(), run.stdout, "the result file holds the printed table")
        with open(os.path.join(self.dir.name, "0_latency.png"), "rb") as png:
            self.assertEqual(png.read(8), b"\x89PNG\r\n\x1a\n")
        self.assertIn(os.path.join(self.dir.name, "0_latency.png"), run.stdout)

    def test_nearest_rank_on_a_hundred_samples(self):
        values = list(range(1, 101))
        self.assertEqual(latency_report.nearest_rank(values, 50), 50)
        self.assertEqual(latency_report.nearest_rank(values, 90), 90)
        self.assertEqual(latency_report.nearest_rank(values, 99), 99)
        self.assertEqual(latency_report.nearest_rank(values, 99.9), 100)
        self.assertEqual(latency_report.nearest_rank([42], 50), 42)

    def test_result_redirected_by_the_recorder(self):
        write(self.start, "start", [1000, 2000])
        write(self.end, "end", [1500, 2700])
        # The recorder runs "<command> N_start.txt N_end.txt > N_result.txt".
        run = subprocess.run(f"'{sys.executable}' '{SCRIPT}' 0_start.txt 0_end.txt --no-plot > 0_result.txt",
                             shell=True, cwd=self.dir.name, capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(os.path.join(self.dir.name, "0_result.txt"), encoding="ascii") as result:
            text = result.read()
        self.assertEqual(text.count("count"), 1, text)
        self.assertIn("p50", text)

    def test_malformed_or_missing_files_fail(self):
        with open(self.start, "w", encoding="ascii") as out:
            out.write("start[0]=10\nnonsense\n")
        write(self.end, "end", [20])
        run = self.run_report("--no-plot")
        self.assertEqual(run.returncode, 2)
        self.assertIn("not a 'start[i]=ns' line", run.stderr)
        os.remove(self.end)
        self.assertEqual(self.run_report("--no-plot").returncode, 2)

    def test_no_complete_sample_is_a_failure(self):
        write(self.start, "start", [10, 20])
        write(self.end, "end", [0, 0])
        run = self.run_report()
        self.assertEqual(run.returncode, 1)
        self.assertIn("missing", run.stdout)


if __name__ == "__main__":
    unittest.main()
