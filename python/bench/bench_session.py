"""What the Python benchmarks share: a counter_sim of their own and a login
whose trade channel is ready."""

import contextlib
import subprocess

import orvo

ORDER = {"SecuritiesID": "600000", "Direction": "1", "LimitPrice": 10.5, "Volume": 100, "OrderType": "0",
         "TimeCondition": "0", "Operway": "1"}


@contextlib.contextmanager
def logged_in(program, mode, spi, **api_options):
    """Starts counter_sim in `mode`, logs a TraderApi in with `spi` (which sets
    spi.ready on onRspInitTrader and keeps spi.login) and yields the api."""
    sim = subprocess.Popen([program, "--quiet", "--mode", mode], stdout=subprocess.PIPE, text=True)
    ports = dict(item.split("=", 1) for item in sim.stdout.readline().split()[2:])
    api = orvo.TraderApi(**api_options)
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
        yield api
    finally:
        api.release()
        sim.terminate()
        sim.wait(10)
