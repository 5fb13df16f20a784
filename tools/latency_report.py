#!/usr/bin/env python3
"""Latency figures of one trade_probe recorder run.

Reads the start and end files the recorder wrote ("start[i]=ns" and
"end[i]=ns" lines, real-time clock in nanoseconds), pairs sample i of both,
and prints the count, min, p50, p90, p99, p99.9, max and mean of end - start
in nanoseconds. Samples missing on either side (value 0 or absent) are left
out and counted. The table also goes to the result file the recorder names
(N_result.txt beside N_start.txt) unless --result says otherwise, and a
histogram with the percentile marks is drawn to a PNG (N_latency.png).

Percentiles are nearest-rank: the p-th percentile of n sorted samples is the
sample of rank ceil(p / 100 * n) (rank 1 is the smallest).

  latency_report.py 0_start.txt 0_end.txt [--result FILE] [--plot FILE] [--no-plot]
"""
import argparse
import math
import os
import re
import sys

PERCENTILES = (50.0, 90.0, 99.0, 99.9)
LINE = re.compile(r"^\s*(start|end)\[(\d+)\]=(-?\d+)\s*$")


def read_samples(path, label):
    """The samples of one file as {index: nanoseconds}."""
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


def latencies(starts, ends):
    """end - start for every index present and non-zero on both sides, and the number left out."""
    indexes = sorted(set(starts) | set(ends))
    values = []
    missing = 0
    for i in indexes:
        start, end = starts.get(i, 0), ends.get(i, 0)
        if start <= 0 or end <= 0:
            missing += 1
            continue
        values.append(end - start)
    return values, missing


def nearest_rank(sorted_values, percentile):
    rank = max(1, math.ceil(percentile / 100.0 * len(sorted_values)))
    return sorted_values[rank - 1]


def figures(values):
    import numpy as np

    data = np.sort(np.asarray(values, dtype=np.int64))
    result = {"count": int(data.size)}
    if data.size == 0:
        return result
    result["min"] = int(data[0])
    for p in PERCENTILES:
        result[f"p{p:g}"] = int(nearest_rank(data, p))
    result["max"] = int(data[-1])
    result["mean"] = float(data.mean())
    return result


def table(result, missing):
    rows = [("count", f"{result['count']}"), ("missing", f"{missing}")]
    if result["count"]:
        rows.append(("min", f"{result['min']} ns"))
        for p in PERCENTILES:
            rows.append((f"p{p:g}", f"{result[f'p{p:g}']} ns"))
        rows.append(("max", f"{result['max']} ns"))
        rows.append(("mean", f"{result['mean']:.0f} ns"))
    return "".join(f"{name:<8}{value:>16}\n" for name, value in rows)


def plot(values, result, path, title):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    import numpy as np

    micro = np.asarray(values, dtype=np.float64) / 1000.0
    # Latencies spread over decades: logarithmic bins on a logarithmic axis
    # keep both the body and the tail readable. The bins end at p99.9; the
    # last one also counts everything above it.
    upper = result[f"p{PERCENTILES[-1]:g}"] / 1000.0
    lower = max(result["min"] / 1000.0, 0.001)
    if upper <= lower * 1.01:
        upper = lower * 2.0
    bins = np.logspace(np.log10(lower), np.log10(upper), 100)
    figure, axes = plt.subplots(figsize=(9, 5))
    axes.hist(np.clip(micro, lower, upper), bins=bins, color="#4878a8")
    colours = ("#2ca02c", "#ff7f0e", "#d62728", "#9467bd")
    for p, colour in zip(PERCENTILES, colours):
        x = result[f"p{p:g}"] / 1000.0
        axes.axvline(x, color=colour, linestyle="--", linewidth=1.2, label=f"p{p:g} = {x:,.1f} µs")
    axes.set_xscale("log")
    axes.set_xlabel("latency (µs, logarithmic); the last bin holds everything above p99.9")
    axes.set_ylabel("samples")
    axes.set_yscale("log")
    axes.set_title(title)
    axes.legend()
    figure.tight_layout()
    figure.savefig(path, dpi=100)
    plt.close(figure)


def default_beside(start_path, suffix):
    directory, name = os.path.split(start_path)
    prefix = name[: -len("_start.txt")] if name.endswith("_start.txt") else os.path.splitext(name)[0]
    return os.path.join(directory, prefix + suffix)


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
    parser.add_argument("--result", help="result file (default: N_result.txt beside the start file)")
    parser.add_argument("--plot", help="histogram PNG (default: N_latency.png beside the start file)")
    parser.add_argument("--no-plot", action="store_true", help="do not draw the histogram")
    args = parser.parse_args(argv)

    try:
        starts = read_samples(args.start, "start")
        ends = read_samples(args.end, "end")
    except (OSError, ValueError) as error:
        print(f"latency_report: {error}", file=sys.stderr)
        return 2
    values, missing = latencies(starts, ends)
    result = figures(values)
    text = table(result, missing)

    plot_path = None
    if not args.no_plot and result["count"]:
        plot_path = os.path.abspath(args.plot or default_beside(args.start, "_latency.png"))
        plot(values, result, plot_path, f"order round trip, {result['count']} samples")
        text += f"plot    {plot_path}\n"

    sys.stdout.write(text)
    result_path = args.result or default_beside(args.start, "_result.txt")
    # When the recorder redirects standard output into the result file, the
    # table is already there.
    try:
        already_there = os.path.samefile(result_path, "/dev/stdout")
    except OSError:
        already_there = False
    if not already_there:
        with open(result_path, "w", encoding="ascii") as out:
            out.write(text)
    return 0 if result["count"] else 1


if __name__ == "__main__":
    use_distribution_python()
    sys.exit(main())
