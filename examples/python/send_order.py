#!/usr/bin/python3
"""Logs in, sends one order, prints every answer, logs out.

    cmake --build build --target orvo_python     # the module, beside the library
    build/tools/counter_sim/counter_sim &        # prints its ports
    PYTHONPATH=build/python /usr/bin/python3 examples/python/send_order.py \\
        --manager tcp://127.0.0.1:41201 --query tcp://127.0.0.1:41202

The terminal information is given here (isAutoGetSysInfo False), so the
login works on machines whose disk serial cannot be read.
"""

import argparse
import threading

import orvo


class PrintingSpi(orvo.TraderSpi):
    def __init__(self):
        self.login = None
        self.trade_ready = threading.Event()
        self.done = threading.Event()

    def on_rsp_login(self, record, error, request_id, is_last):
        print("login:", error, record)
        self.login = record

    def on_rsp_init_trader(self, record, error, request_id, is_last):
        print("trade channel ready:", error)
        self.trade_ready.set()

    def on_rsp_insert_order(self, record, error, request_id, is_last):
        print("order answer (request %d):" % request_id, error, record)

    def on_rtn_order(self, record, error, request_id, is_last):
        print("order report:", record)

    def on_rtn_trade(self, record, error, request_id, is_last):
        print("trade:", record)
        self.done.set()

    def on_api_msg(self, code, text):
        print("library message %d: %s" % (code, text))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--manager", required=True)
    parser.add_argument("--query", required=True)
    parser.add_argument("--account", default="100200300400")
    parser.add_argument("--password", default="pw123456")
    args = parser.parse_args()

    config = orvo.ConfigParam(ManagerURL=args.manager, QueryURL=args.query, AccountId=args.account,
                              Password=args.password, ApiMode=0, CaptureSignal=0, isAutoGetSysInfo=False)
    config.sysInfo = {"mac_addr": "0a1b2c3d4e5f", "hard_disk_serial": "EXAMPLE0001", "ip_addr": "127.0.0.1",
                      "cpu_serial": "BFEBFBFF000306C3", "hostname": "example"}
    spi = PrintingSpi()
    with orvo.TraderApi() as api:
        api.register_spi(spi)
        print("library", orvo.__version__, "login returned", api.req_login_ex(config, 1))
        if not spi.trade_ready.wait(10):
            raise SystemExit("no trade channel within 10 s")
        local_id = spi.login["MaxUserLocalID"] + 1
        rc = api.req_insert_order(UserLocalID=local_id, SecuritiesID="600000", Direction="1", LimitPrice=10.5,
                                  Volume=100, OrderType="0", TimeCondition="0", Operway="1", request_id=2)
        print("order sent, returned", rc)
        spi.done.wait(5)
        api.req_logout(args.account, 3)
        threading.Event().wait(0.5)  # the logout answers


if __name__ == "__main__":
    main()
