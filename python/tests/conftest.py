"""Fixtures of the binding's tests: a counter_sim program of its own per test
(ephemeral ports on loopback) and a recording Spi.

ORVO_COUNTER_SIM names the simulator program; PYTHONPATH must reach the
package (CTest sets both)."""

import collections
import os
import subprocess
import threading
import time

import pytest

import orvo


class Sim:
    def __init__(self, *options):
        program = os.environ.get("ORVO_COUNTER_SIM")
        if not program:
            pytest.skip("ORVO_COUNTER_SIM is not set")
        self.process = subprocess.Popen([program, "--quiet", "--session-seed", "7", *options],
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.process.stdout.readline().split()
        if not line or line[:2] != ["counter_sim", "ready"]:
            self.stop()
            raise RuntimeError("counter_sim did not start: %r" % line)
        self.ports = dict(item.split("=", 1) for item in line[2:])

    def url(self, channel):
        return "tcp://127.0.0.1:%s" % self.ports[channel]

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)


@pytest.fixture(autouse=True)
def release_apis():
    """Releases every TraderApi a test leaves behind, also when it failed."""
    yield
    for api in list(orvo._live):
        api.release()


@pytest.fixture
def sim_factory():
    started = []

    def start(*options):
        sim = Sim(*options)
        started.append(sim)
        return sim

    yield start
    for sim in started:
        sim.stop()


def login_config(sim, **overrides):
    """A login without a disk serial: the terminal information is supplied."""
    config = orvo.ConfigParam(ManagerURL=sim.url("manager"), QueryURL=sim.url("query"), AccountId="100200300400",
                              Password="pw123456", ApiMode=0, CaptureSignal=0, HeartBeatInterval=1,
                              HeartBeatTimeOutCnt=3, isAutoGetSysInfo=False)
    config.sysInfo = {"mac_addr": "0a1b2c3d4e5f", "hard_disk_serial": "SERIAL0001", "ip_addr": "127.0.0.1",
                      "cpu_serial": "BFEBFBFF000306C3", "hostname": "testhost"}
    for name, value in overrides.items():
        setattr(config, name, value)
    return config


class RecordingSpi(orvo.TraderSpi):
    """Records every callback as (name, args) in delivery order."""

    def __init__(self):
        self.events = []
        self.threads = set()
        self.changed = threading.Condition()

    def __getattribute__(self, name):
        if name.startswith("on_") and name in orvo.CALLBACK_NAMES:
            own = getattr(type(self), name)

            def record_then_call(*args):
                self._record(name, args)
                if own is not getattr(orvo.TraderSpi, name):
                    own(self, *args)  # a test's subclass overrides it

            return record_then_call
        return object.__getattribute__(self, name)

    def _record(self, name, args):
        with self.changed:
            self.threads.add(threading.current_thread().name)
            self.events.append((name, args))
            self.changed.notify_all()

    def named(self, name):
        with self.changed:
            return [args for event, args in self.events if event == name]

    def wait_for(self, name, count=1, timeout=10.0, where=lambda args: True):
        deadline = time.monotonic() + timeout
        with self.changed:
            while True:
                found = [args for event, args in self.events if event == name and where(args)]
                if len(found) >= count:
                    return found
                left = deadline - time.monotonic()
                if left <= 0:
                    names = collections.Counter(event for event, _ in self.events)
                    raise AssertionError("%s x%d not delivered in %.0f s; got %s" % (name, count, timeout, dict(names)))
                self.changed.wait(left)


def logged_in(sim, spi=None, api_options=None, **overrides):
    """A TraderApi (made with `api_options`) logged in to `sim` with its trade
    channel ready, and its Spi (a RecordingSpi unless given)."""
    spi = spi or RecordingSpi()
    api = orvo.TraderApi(**(api_options or {}))
    api.register_spi(spi)
    assert api.req_login_ex(login_config(sim, **overrides), 1) == 0
    spi.wait_for("on_rsp_init_trader")
    return api, spi
