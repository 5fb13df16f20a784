#!/usr/bin/python3
"""A flood of trade reports into slow Python callbacks, against counter_sim.

    PYTHONPATH=build/python /usr/bin/python3 python/bench/callback_flood_bench.py \\
        build/tools/counter_sim/counter_sim [ORDERS [CALLBACK_US [CAPACITY]]]

Sends ORDERS orders (default 10000) in fill mode, each answered by three
reports, into callbacks that each take CALLBACK_US microseconds (default 200)
through a callback queue of CAPACITY (default 4096). Prints the queue's peak,
the library thread's waits for room, the delay from the library's call to the
Python call, and the process's resident memory before, at the end, and after
the queue drained. An unbounded queue grows with the flood and keeps the
memory; a bounded one stays at its bound and makes the library wait.
"""

import sys
import threading
import time

import orvo
from bench_session import ORDER, logged_in


def resident_mb():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


class SlowSpi(orvo.TraderSpi):
    def __init__(self, callback_us, orders):
        self.callback_s = callback_us / 1e6
        self.orders = orders
        self.trades = 0
        self.ready = threading.Event()
        self.done = threading.Event()
        self.login = None

    def on_rsp_login(self, record, error, request_id, is_last):
        self.login = record

    def on_rsp_init_trader(self, record, error, request_id, is_last):
        self.ready.set()

    def _work(self):
        end = time.perf_counter() + self.callback_s
        while time.perf_counter() < end:
            pass

    def on_rsp_insert_order(self, record, error, request_id, is_last):
        self._work()

    on_rtn_order = on_rsp_insert_order

    def on_rtn_trade(self, record, error, request_id, is_last):
        self._work()
        self.trades += 1
        if self.trades == self.orders:
            self.done.set()


def main():
    program = sys.argv[1]
    orders = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
    callback_us = float(sys.argv[3]) if len(sys.argv) > 3 else 200
    capacity = int(sys.argv[4]) if len(sys.argv) > 4 else 4096
    spi = SlowSpi(callback_us, orders)
    with logged_in(program, "fill", spi, callback_queue_capacity=capacity) as api:
        before = resident_mb()
        first = spi.login["MaxUserLocalID"] + 1
        started = time.monotonic()
        for i in range(orders):
            api.req_insert_order(ORDER, 100 + i, UserLocalID=first + i)
        sent = time.monotonic() - started
        at_end_of_sending = resident_mb()
        if not spi.done.wait(orders * 3 * callback_us / 1e6 * 4 + 30):
            raise SystemExit("not every trade was delivered")
        elapsed = time.monotonic() - started
        stats = api.callback_queue_stats()
        print("%d orders (%d reports) in %.1f s, sent in %.1f s; callbacks of %.0f us; queue bound %d" %
              (orders, stats["delivered"], elapsed, sent, callback_us, stats["capacity"]))
        print("queue peak %d; library waits for room %d, %.1f s in all, longest %.1f ms" %
              (stats["peak"], stats["waits"], stats["waited_us"] / 1e6, stats["max_wait_us"] / 1e3))
        print("delay library call -> Python call: mean %.1f ms, max %.1f ms" %
              (stats["mean_delay_us"] / 1e3, stats["max_delay_us"] / 1e3))
        print("resident memory: %.1f MB before, %.1f MB after sending, %.1f MB drained" %
              (before, at_end_of_sending, resident_mb()))


if __name__ == "__main__":
    main()
