#!/usr/bin/env python3
"""Order round trip from Python against counter_sim, and what the callback
queue adds to it.

    PYTHONPATH=build/python python3 python/bench/round_trip_bench.py build/tools/counter_sim/counter_sim [N]

For each of N orders, one at a time: the time from req_insert_order to the
start of on_rsp_insert_order in Python (the Python round trip). The queue's
statistics split it: the delay from the library's callback (the point where a
C++ application's Spi would run) to the Python call is the queue's added
delay, and the round trip less that delay is the round trip a C++ Spi sees in
the same run, over the same connection.
"""

import statistics
import subprocess
import sys
import threading
import time

import orvo


class TimingSpi(orvo.TraderSpi):
    def __init__(self):
        self.ready = threading.Event()
        self.answered = threading.Event()
        self.login = None
        self.answered_at = 0

    def on_rsp_login(self, record, error, request_id, is_last):
        self.login = record

    def on_rsp_init_trader(self, record, error, request_id, is_last):
        self.ready.set()

    def on_rsp_insert_order(self, record, error, request_id, is_last):
        self.answered_at = time.perf_counter_ns()
        self.answered.set()


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(p / 100.0 * len(ordered)))]


def main():
    program = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
    sim = subprocess.Popen([program, "--quiet", "--mode", "echo"], stdout=subprocess.PIPE, text=True)
    ports = dict(item.split("=", 1) for item in sim.stdout.readline().split()[2:])
    spi = TimingSpi()
    api = orvo.TraderApi()
    try:
        api.register_spi(spi)
        config = orvo.ConfigParam(ManagerURL="tcp://127.0.0.1:" + ports["manager"],
                                  QueryURL="tcp://127.0.0.1:" + ports["query"], AccountId="100200300400",
                                  Password="pw", ApiMode=0, CaptureSignal=0, isAutoGetSysInfo=False)
        config.sysInfo = {"mac_addr": "0a1b2c3d4e5f", "hard_disk_serial": "BENCH", "ip_addr": "127.0.0.1",
                          "cpu_serial": "BFEBFBFF000306C3", "hostname": "bench"}
        api.req_login_ex(config, 1)
        if not spi.ready.wait(10):
            raise SystemExit("login failed")
        local_id = spi.login["MaxUserLocalID"] + 1
        order = {"SecuritiesID": "600000", "Direction": "1", "LimitPrice": 10.5, "Volume": 100, "OrderType": "0",
                 "TimeCondition": "0", "Operway": "1"}
        before = api.callback_queue_stats()
        trips = []
        for i in range(count):
            spi.answered.clear()
            start = time.perf_counter_ns()
            api.req_insert_order(order, 100 + i, UserLocalID=local_id + i)
            if not spi.answered.wait(5):
                raise SystemExit("order %d not answered" % i)
            trips.append((spi.answered_at - start) / 1000.0)
        after = api.callback_queue_stats()
        delivered = after["delivered"] - before["delivered"]
        # Mean delay of the events of this run (login events excluded).
        delay = (after["mean_delay_us"] * after["delivered"] - before["mean_delay_us"] * before["delivered"]) / delivered
        median = statistics.median(trips)
        print("orders: %d (counter_sim echo mode, loopback)" % count)
        print("Python round trip  median %.1f us  p99 %.1f us" % (median, percentile(trips, 99)))
        print("queue added delay  mean %.1f us  max %.1f us (library callback -> Python call)" %
              (delay, after["max_delay_us"]))
        print("C++ round trip     median %.1f us (Python round trip less the queue's delay)" % (median - delay))
    finally:
        api.release()
        sim.terminate()
        sim.wait(10)


if __name__ == "__main__":
    main()
