#!/usr/bin/python3
"""Order round trip from Python against counter_sim, and what the callback
queue adds to it.

    PYTHONPATH=build/python /usr/bin/python3 python/bench/round_trip_bench.py build/tools/counter_sim/counter_sim [N]

For each of N orders, one at a time, over the same connection in one run:
the C++ round trip, from req_insert_order to the moment the library called
the Spi with the answer (where a C++ application's on-callback runs:
delivering_since_ns()), and the Python round trip, to the start of
on_rsp_insert_order in Python. Their difference is the callback queue's
added delay.
"""

import statistics
import sys
import threading
import time

import orvo
from bench_session import ORDER, logged_in


class TimingSpi(orvo.TraderSpi):
    def __init__(self):
        self.ready = threading.Event()
        self.answered = threading.Event()
        self.login = None
        self.answered_at = 0
        self.library_at = 0
        self.api = None

    def on_rsp_login(self, record, error, request_id, is_last):
        self.login = record

    def on_rsp_init_trader(self, record, error, request_id, is_last):
        self.ready.set()

    def on_rsp_insert_order(self, record, error, request_id, is_last):
        self.answered_at = time.monotonic_ns()
        self.library_at = self.api.delivering_since_ns()
        self.answered.set()


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(p / 100.0 * len(ordered)))]


def main():
    program = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
    spi = TimingSpi()
    with logged_in(program, "echo", spi) as api:
        spi.api = api
        local_id = spi.login["MaxUserLocalID"] + 1
        python_trips, cpp_trips = [], []
        for i in range(count):
            spi.answered.clear()
            start = time.monotonic_ns()
            api.req_insert_order(ORDER, 100 + i, UserLocalID=local_id + i)
            if not spi.answered.wait(5):
                raise SystemExit("order %d not answered" % i)
            python_trips.append((spi.answered_at - start) / 1000.0)
            cpp_trips.append((spi.library_at - start) / 1000.0)
        delays = [p - c for p, c in zip(python_trips, cpp_trips)]
        print("orders: %d, one at a time (counter_sim echo mode, loopback)" % count)
        for name, values in (("C++ round trip", cpp_trips), ("Python round trip", python_trips),
                             ("queue added delay", delays)):
            print("%-18s median %8.1f us  p90 %8.1f us  p99 %8.1f us" %
                  (name, statistics.median(values), percentile(values, 90), percentile(values, 99)))


if __name__ == "__main__":
    main()
