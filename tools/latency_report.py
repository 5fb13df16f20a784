#!/usr/bin/env python3
"""Latency figures of one trade_probe recorder run, optionally beside another.

A run is the files the recorder wrote for one loop of orders, one line per
order i, times on the real-time clock in nanoseconds:

  N_start.txt    "start[i]=ns"    when the call sending order i began
  N_end.txt      "end[i]=ns"      when its first answer arrived (0: none came)
  N_due.txt      "due[i]=ns"      when the schedule wanted it sent (optional:
                                  without it the call time stands in)
  N_refused.txt  "refused[i]=code" orders not answered normally (optional): a
                                  positive code is the counter's error answer,
                                  a negative one the library's refusal of the
                                  call (the order never left)

Every order is accounted for: answered, refused by the counter, refused by
the library, or never answered. Two latencies are given for the orders the
counter was asked to take (answered or never answered): from the due time,
what a strategy keeping its own schedule waits, a late call included; and
from the call, the library's service time. A never answered order is slower
than every answered one: a percentile that falls among them reads "not
answered". Refused orders are counted apart and take no part in the
percentiles.

Percentiles are nearest rank, in integer arithmetic: the p-th percentile of
n values is the value of rank ceil(p * n / 100), rank 1 the smallest.
Latencies are shown in microseconds to 0.1, counts as they are.

The table goes to standard output and to the result file (N_result.txt beside
N_start.txt unless --result says otherwise); a plot of the distributions to a
PNG (N_latency.png unless --plot says otherwise).

  latency_report.py 0_start.txt 0_end.txt [--label NAME]
                    [--beside 1_start.txt [--beside-label NAME]]
                    [--result FILE] [--plot FILE] [--no-plot]
"""
import argparse
import datetime
import os
import platform
import re
import sys
from fractions import Fraction

PERCENTILES = ("50", "90", "99", "99.9")
LINE = re.compile(r"^\s*([a-z]+)\[(\d+)\]=(-?\d+)\s*$")
NOT_ANSWERED = "not answered"


def read_samples(path, label):
    """The samples of one file as {index: value}."""
    samples = {}
    with open(path, encoding="ascii") as lines:
        for number, line in enumerate(lines, 1):
            if not line.strip():
                continue
            match = LINE.match(line)
            if not match or match.group(1) != label:
                raise ValueError(f"{path}:{number}: not a '{label}[i]=ns' line: {line.strip()!r}")
            samples[int(match.group(2))] = int(match.group(3))
    return samples


def read_optional(path, label):
    return read_samples(path, label) if os.path.exists(path) else {}


def nearest_rank(count, percentile):
    """The 1-based rank of the percentile (a number or its decimal text) among count values."""
    p = Fraction(str(percentile))
    rank = -((-p * count) // 100)  # ceil(p * count / 100) without floating point
    return max(1, int(rank))


def percentile_of(sorted_answered, unanswered, percentile):
    """The percentile over the answered values (sorted) and the unanswered ones
    (slower than all of them): a number, or NOT_ANSWERED."""
    count = len(sorted_answered) + unanswered
    if count == 0:
        return None
    rank = nearest_rank(count, percentile)
    return sorted_answered[rank - 1] if rank <= len(sorted_answered) else NOT_ANSWERED


class Run:
    """One loop of orders, every order in one of four groups."""

    def __init__(self, start_path, end_path, label):
        self.label = label
        starts = read_samples(start_path, "start")
        ends = read_samples(end_path, "end")
        dues = read_optional(beside(start_path, "_due.txt"), "due")
        refusals = read_optional(beside(start_path, "_refused.txt"), "refused")
        indexes = sorted(set(starts) | set(ends) | set(dues) | set(refusals))
        self.planned = len(indexes)
        self.from_due, self.from_call = [], []
        self.unanswered = 0
        self.counter_refused = 0
        self.library_refused = 0
        self.late = 0
        interval = self._interval(dues)
        for i in indexes:
            start, end = starts.get(i, 0), ends.get(i, 0)
            due = dues.get(i, 0) or start
            code = refusals.get(i, 0)
            if interval and start and due and start - due > interval:
                self.late += 1
            if code < 0:
                self.library_refused += 1
            elif code > 0:
                self.counter_refused += 1
            elif end <= 0 or start <= 0:
                self.unanswered += 1
            else:
                self.from_due.append(end - due)
                self.from_call.append(end - start)
        self.from_due.sort()
        self.from_call.sort()
        self.interval = interval

    @staticmethod
    def _interval(dues):
        """The schedule's spacing, when the due times give one."""
        if len(dues) < 2:
            return 0
        first = sorted(dues)[:2]
        return dues[first[1]] - dues[first[0]]

    @property
    def answered(self):
        return len(self.from_due)

    def figures(self, values):
        """min, the percentiles, max and mean of one latency: numbers, NOT_ANSWERED or None."""
        result = {"min": percentile_of(values, self.unanswered, 0)}
        for p in PERCENTILES:
            result[f"p{p}"] = percentile_of(values, self.unanswered, p)
        result["max"] = percentile_of(values, self.unanswered, 100)
        result["mean (answered)"] = sum(values) / len(values) if values else None
        return result


def beside(start_path, suffix):
    directory, name = os.path.split(start_path)
    prefix = name[: -len("_start.txt")] if name.endswith("_start.txt") else os.path.splitext(name)[0]
    return os.path.join(directory, prefix + suffix)


def show(value, micro=False):
    """A count as it stands, a latency (ns) in microseconds to 0.1."""
    if value is None:
        return "-"
    if isinstance(value, str):
        return value
    return f"{value / 1000.0:.1f}" if micro else f"{value:.0f}"


def quotient(a, b):
    if isinstance(a, (int, float)) and isinstance(b, (int, float)) and b > 0:
        return f"{a / b:.2f}"
    return "-"


def table(runs):
    """The table of one run, or of two with their ratio."""
    width = 14
    header = "".join(f"{run.label:>{width}}" for run in runs)
    if len(runs) == 2:
        header += f"{'ratio':>{width}}"
    lines = [f"{'orders':<24}{header}"]

    def row(name, values, latency=False):
        text = "".join(f"{show(v, micro=latency):>{width}}" for v in values)
        if latency and len(values) == 2:
            text += f"{quotient(values[0], values[1]):>{width}}"
        lines.append(f"{name:<24}{text}")

    row("planned", [r.planned for r in runs])
    row("answered", [r.answered for r in runs])
    row("refused by the counter", [r.counter_refused for r in runs])
    row("refused by the library", [r.library_refused for r in runs])
    row("never answered", [r.unanswered for r in runs])
    row("late calls", [r.late for r in runs])
    for title, pick in (("from the due time (µs)", lambda r: r.from_due), ("from the call (µs)", lambda r: r.from_call)):
        lines.append(title)
        figures = [r.figures(pick(r)) for r in runs]
        for name in figures[0]:
            row(f"  {name}", [f[name] for f in figures], latency=True)
    return "".join(line.rstrip() + "\n" for line in lines)


def machine():
    """What the figures were measured on, in one line."""
    cpu = platform.processor() or "unknown processor"
    try:
        with open("/proc/cpuinfo", encoding="ascii", errors="replace") as info:
            for line in info:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    load = os.getloadavg()[0]
    return f"{platform.node()}: {cpu}, {os.cpu_count()} cores, Linux {platform.release()}, load average {load:.1f}"


def plot(runs, path):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    import numpy as np

    figure, (histogram, curve) = plt.subplots(1, 2, figsize=(13, 5.5))
    colours = ("#1f77b4", "#d62728")
    every = [v for run in runs for v in run.from_due + run.from_call if v > 0]
    lower = max(min(every) / 1000.0, 0.001) if every else 0.001
    upper = max(every) / 1000.0 if every else 1.0
    if upper <= lower * 1.01:
        upper = lower * 2.0
    bins = np.logspace(np.log10(lower), np.log10(upper), 120)
    for run, colour in zip(runs, colours):
        due = np.asarray(run.from_due, dtype=np.float64) / 1000.0
        histogram.hist(np.clip(due, lower, upper), bins=bins, histtype="step", color=colour, linewidth=1.4,
                       label=f"{run.label}, from the due time")
        for p, style in zip(("50", "99", "99.9"), (":", "--", "-.")):
            value = percentile_of(run.from_due, run.unanswered, p)
            if isinstance(value, int):
                histogram.axvline(value / 1000.0, color=colour, linestyle=style, linewidth=1,
                                  label=f"{run.label} p{p} = {value / 1000.0:,.1f} µs")
        # Latency by percentile: the tail on a scale of nines.
        for values, style, what in ((run.from_due, "-", "from the due time"), (run.from_call, "--", "from the call")):
            count = len(values) + run.unanswered
            if not values:
                continue
            ranks = np.arange(1, len(values) + 1)
            nines = 1.0 / (1.0 - (ranks - 0.5) / count)
            curve.plot(nines, np.asarray(values) / 1000.0, style, color=colour, linewidth=1.3,
                       label=f"{run.label}, {what}")
        if run.unanswered:
            curve.axvline(1.0 / (1.0 - run.answered / (run.answered + run.unanswered)), color=colour, linewidth=0.8,
                          label=f"{run.label}: {run.unanswered} never answered beyond here")
    histogram.set_xscale("log")
    histogram.set_yscale("log")
    histogram.set_xlabel("latency from the due time to the answer callback (µs, logarithmic)")
    histogram.set_ylabel("orders")
    histogram.legend(fontsize=7)
    ticks = [2, 10, 100, 1000, 10000]
    curve.set_xscale("log")
    curve.set_yscale("log")
    curve.set_xticks(ticks)
    curve.set_xticklabels(["p50", "p90", "p99", "p99.9", "p99.99"])
    curve.set_xlabel("percentile")
    curve.set_ylabel("latency (µs, logarithmic)")
    curve.grid(True, which="major", alpha=0.3)
    curve.legend(fontsize=7)
    interval = runs[0].interval
    pace = f", one every {interval / 1000.0:g} µs" if interval else ""
    figure.suptitle(f"order round trip reqInsertOrder → onRspInsertOrder against counter_sim on loopback, "
                    f"{runs[0].planned} orders{pace}\n{machine()}, "
                    f"{datetime.datetime.now().strftime('%Y-%m-%d %H:%M')}", fontsize=9)
    figure.tight_layout()
    figure.savefig(path, dpi=100)
    plt.close(figure)


def use_distribution_python():
    """numpy and matplotlib come from the distribution's packages, which serve
    the distribution's interpreter: when another python3 comes first on the
    PATH (pyenv, a virtual environment) and lacks them, run again under
    /usr/bin/python3."""
    try:
        import matplotlib  # noqa: F401
        import numpy  # noqa: F401
    except ImportError:
        system = "/usr/bin/python3"
        if os.path.exists(system) and os.path.realpath(sys.executable) != os.path.realpath(system):
            os.execv(system, [system, os.path.abspath(__file__), *sys.argv[1:]])
        raise


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("start")
    parser.add_argument("end")
    parser.add_argument("--label", default="library", help="column heading of this run (default: library)")
    parser.add_argument("--beside", metavar="START", help="another run's start file, shown in a second column")
    parser.add_argument("--beside-label", default="raw client", help="its column heading (default: raw client)")
    parser.add_argument("--result", help="result file (default: N_result.txt beside the start file)")
    parser.add_argument("--plot", help="plot PNG (default: N_latency.png beside the start file)")
    parser.add_argument("--no-plot", action="store_true", help="do not draw the plot")
    args = parser.parse_args(argv)
    if hasattr(sys.stdout, "reconfigure"):
        sys.stdout.reconfigure(encoding="utf-8")

    try:
        runs = [Run(args.start, args.end, args.label)]
        if args.beside:
            runs.append(Run(args.beside, beside(args.beside, "_end.txt"), args.beside_label))
    except (OSError, ValueError) as error:
        print(f"latency_report: {error}", file=sys.stderr)
        return 2
    text = table(runs)

    if not args.no_plot and any(run.answered for run in runs):
        plot_path = os.path.abspath(args.plot or beside(args.start, "_latency.png"))
        plot(runs, plot_path)
        text += f"plot    {plot_path}\n"

    sys.stdout.write(text)
    result_path = args.result or beside(args.start, "_result.txt")
    # When the recorder redirects standard output into the result file, the
    # table is already there.
    try:
        already_there = os.path.samefile(result_path, "/dev/stdout")
    except OSError:
        already_there = False
    if not already_there:
        with open(result_path, "w", encoding="utf-8") as out:
            out.write(text)
    return 0 if runs[0].answered else 1


if __name__ == "__main__":
    if "--no-plot" not in sys.argv:
        use_distribution_python()
    sys.exit(main())
