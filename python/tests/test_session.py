"""The binding against counter_sim: login, orders, queries, a dropped
connection, release with callbacks pending."""

import subprocess
import sys
import textwrap
import threading
import time

import pytest

import orvo
from conftest import RecordingSpi, logged_in, login_config


def next_local_id(spi):
    record, _, _, _ = spi.named("on_rsp_login")[-1]
    return record["MaxUserLocalID"] + 1


def order(local_id, volume=100):
    return {"UserLocalID": local_id, "SecuritiesID": "600000", "Direction": "1", "CmbOffsetFlag": "0",
            "LimitPrice": 10.5, "Volume": volume, "OrderType": "0", "TimeCondition": "0", "SecuritiesType": 0,
            "Operway": "1"}


def test_login_delivers_records_as_dicts_on_the_module_thread(sim_factory):
    sim = sim_factory()
    api, spi = logged_in(sim)
    try:
        record, error, request_id, is_last = spi.wait_for("on_rsp_login")[0]
        assert error["ErrorID"] == 0 and isinstance(error["ErrorMsg"], str)
        assert record["AccountID"] == "100200300400"
        assert request_id == 1 and is_last is True
        assert "Reserved" not in record
        manager, _, _, _ = spi.wait_for("on_rsp_login_manager")[0]
        assert len(manager["TradingDay"]) == 8
        assert spi.threads == {"orvo-callbacks"}
    finally:
        api.release()


def test_order_is_answered_and_filled_in_order(sim_factory):
    sim = sim_factory("--mode", "fill")
    api, spi = logged_in(sim)
    try:
        first = next_local_id(spi)
        for i in range(5):
            assert api.req_insert_order(order(first + i), request_id=100 + i) == 0
        spi.wait_for("on_rtn_trade", 5)
        answers = spi.named("on_rsp_insert_order")
        assert [args[2] for args in answers] == [100, 101, 102, 103, 104]
        assert [args[0]["UserLocalID"] for args in answers] == list(range(first, first + 5))
        trade = spi.named("on_rtn_trade")[0][0]
        assert trade["SecuritiesID"] == "600000"
        stats = api.callback_queue_stats()
        assert stats["delivered"] >= 10 and stats["discarded"] == 0
        assert api.callback_queue_depth() == stats["depth"]
    finally:
        api.release()


def test_resting_order_is_cancelled(sim_factory):
    sim = sim_factory("--mode", "rest")
    api, spi = logged_in(sim)
    try:
        local_id = next_local_id(spi)
        assert api.req_insert_order(order(local_id), 7) == 0
        accepted = spi.wait_for("on_rsp_insert_order")[0][0]
        assert api.req_cancel_order({"UserLocalID": local_id + 1, "OrigSysID": accepted["OrderSysID"],
                                     "OrigUserLocalID": local_id, "Operway": "1"}, 8) == 0
        record, error, request_id, _ = spi.wait_for("on_rsp_cancel_order")[0]
        assert error["ErrorID"] == 0 and request_id == 8
        assert record["OrigSysID"] == accepted["OrderSysID"] or record["OrderSysID"] == accepted["OrderSysID"]
    finally:
        api.release()


def test_multi_frame_query_ends_with_the_last_flag(sim_factory):
    sim = sim_factory("--default-positions", "600000:100000,000001:5000,600519:300")
    api, spi = logged_in(sim)
    try:
        assert api.req_qry_position(AccountID="100200300400", request_id=30) == 0
        answers = spi.wait_for("on_rsp_qry_position", where=lambda args: args[3])
        answers = spi.named("on_rsp_qry_position")
        assert len(answers) == 3
        assert [args[3] for args in answers] == [False, False, True]
        assert {args[0]["SecuritiesID"] for args in answers} == {"600000", "000001", "600519"}
        assert all(args[2] == 30 for args in answers)
    finally:
        api.release()


def test_dropped_connection_is_reported_and_logged_in_again(sim_factory):
    # Every query connection is closed after its third answered frame; with
    # automatic re-login the library connects and logs in again.
    sim = sim_factory("--close-after", "query:3")
    spi = RecordingSpi()
    api = orvo.TraderApi()
    api.register_spi(spi)
    try:
        assert api.req_login_ex(login_config(sim, AutoReLogin=1, AutoReLoginRspSwitch=1), 1) == 0
        spi.wait_for("on_rsp_login")
        spi.wait_for("on_front_query_disconnected", timeout=15)
        spi.wait_for("on_rsp_login", 2, timeout=15)
    finally:
        api.release()


def test_library_threads_go_on_while_python_holds_the_interpreter(sim_factory):
    sim = sim_factory("--mode", "fill")
    api, spi = logged_in(sim)
    first = next_local_id(spi)
    before = api.callback_queue_stats()
    for i in range(20):
        assert api.req_insert_order(order(first + i), 300 + i) == 0
    sum(range(30_000_000))  # one C call: the interpreter lock is held throughout
    after = api.callback_queue_stats()
    queued = after["delivered"] + after["depth"] - before["delivered"] - before["depth"]
    assert queued >= 60  # answer, order report and trade of every order, copied meanwhile
    spi.wait_for("on_rtn_trade", 20)
    assert [args[2] for args in spi.named("on_rsp_insert_order")] == list(range(300, 320))


def test_release_with_callbacks_pending_discards_them(sim_factory):
    sim = sim_factory("--mode", "fill")
    api, spi = logged_in(sim)
    slow_started = threading.Event()

    class SlowSpi(RecordingSpi):
        def on_rsp_insert_order(self, *args):
            slow_started.set()
            time.sleep(0.3)

    slow = SlowSpi()
    api.register_spi(slow)
    first = next_local_id(spi)
    for i in range(20):
        assert api.req_insert_order(order(first + i), 200 + i) == 0
    assert slow_started.wait(10)
    deadline = time.monotonic() + 5
    while api.callback_queue_depth() == 0 and time.monotonic() < deadline:
        time.sleep(0.01)
    assert api.callback_queue_depth() > 0  # the library went on while Python slept
    started = time.monotonic()
    discarded = api.release()
    assert time.monotonic() - started < 5
    assert discarded > 0
    count = len(slow.events)
    time.sleep(0.2)
    assert len(slow.events) == count  # nothing delivered after release() returned
    assert api.released and api.callback_queue_stats()["discarded"] == discarded
    with pytest.raises(RuntimeError, match="released"):
        api.req_insert_order(order(first + 50), 1)
    assert api.release() == 0


def test_a_failing_callback_does_not_stop_delivery(sim_factory, monkeypatch):
    sim = sim_factory("--mode", "fill")
    api, spi = logged_in(sim)
    reported = []
    monkeypatch.setattr(sys, "unraisablehook", lambda report: reported.append(report.exc_type))

    class Failing(RecordingSpi):
        def on_rsp_insert_order(self, *args):
            raise ZeroDivisionError("callback fault")

    failing = Failing()
    api.register_spi(failing)
    assert api.req_insert_order(order(next_local_id(spi)), 3) == 0
    failing.wait_for("on_rtn_trade")
    assert reported == [ZeroDivisionError]


def test_static_functions():
    assert orvo.TraderApi.get_version() == orvo.__version__ != ""
    assert isinstance(orvo.TraderApi.get_err_msg(0, "1"), str)
    orvo.TraderApi.set_api_super_log(0)
    with pytest.raises(ValueError, match="market"):
        orvo.TraderApi.get_err_msg(0, "12")


def test_a_flood_is_bounded_and_warned_and_nothing_is_lost(sim_factory, caplog):
    # 150 filled orders make 450 reports, pushed at once into a queue of 32
    # whose callbacks take a millisecond: the library's thread waits for room.
    class SlowSpi(RecordingSpi):
        def on_rtn_trade(self, *args):
            time.sleep(0.001)

        on_rtn_order = on_rsp_insert_order = on_rtn_trade

    sim = sim_factory("--mode", "fill")
    api, spi = logged_in(sim, SlowSpi(), {"callback_queue_capacity": 32, "callback_queue_high_water": 16})
    try:
        first = next_local_id(spi)
        for i in range(150):
            assert api.req_insert_order(order(first + i), 1000 + i) == 0
        spi.wait_for("on_rtn_trade", 150, timeout=30)
        assert [args[2] for args in spi.named("on_rsp_insert_order")] == list(range(1000, 1150))
        stats = api.callback_queue_stats()
        assert (stats["capacity"], stats["high_water"]) == (32, 16)
        assert stats["peak"] <= 32 and stats["discarded"] == 0
        assert stats["waits"] > 0 and stats["waited_us"] > 0 and stats["max_wait_us"] > 0
        assert stats["high_water_crossings"] >= 1
        warnings = [args for args in spi.named("on_api_msg") if args[0] == orvo.CALLBACK_QUEUE_HIGH_WATER]
        assert len(warnings) == stats["high_water_crossings"]
        assert "high-water mark" in warnings[0][1]
        logged = [r for r in caplog.records if r.name == "orvo" and r.levelname == "WARNING"]
        assert [r.getMessage() for r in logged] == [text for _, text in warnings]
    finally:
        api.release()


def test_queue_bound_is_rounded_and_checked():
    api = orvo.TraderApi(callback_queue_capacity=100)
    stats = api.callback_queue_stats()
    assert (stats["capacity"], stats["high_water"]) == (128, 96)
    api.release()
    with pytest.raises(ValueError, match="capacity"):
        orvo.TraderApi(callback_queue_capacity=1 << 30)


def run_in_child(script):
    """Runs `script` in a fresh interpreter: a hang there fails the test
    instead of stopping the suite."""
    result = subprocess.run([sys.executable, "-c", textwrap.dedent(script)], capture_output=True, text=True,
                            timeout=30)
    assert result.returncode == 0 and result.stdout.splitlines()[-1:] == ["done"], result.stdout + result.stderr


def test_a_request_waiting_for_queue_room_lets_other_python_threads_run():
    # Each refused order is reported through on_api_msg on the caller's
    # thread. With the queue full behind a stalled callback, the caller waits
    # for room; the thread that ends the stall must still get to run.
    run_in_child("""
        import threading
        import orvo

        unstalled = threading.Event()

        class Stalled(orvo.TraderSpi):
            def on_api_msg(self, code, text):
                unstalled.wait()

        api = orvo.TraderApi(callback_queue_capacity=2)
        api.register_spi(Stalled())
        threading.Timer(0.3, unstalled.set).start()
        for i in range(8):
            assert api.req_insert_order(SecuritiesID="600000", Volume=100, request_id=i) != 0
        assert api.callback_queue_stats()["waits"] >= 1
        api.release()
        print("done")
    """)


def test_a_callback_reporting_into_a_full_queue_does_not_wait_for_itself():
    # Requests refused inside a callback are reported on the delivery thread,
    # which cannot wait for room it alone makes: they are kept and delivered.
    run_in_child("""
        import threading
        import orvo

        messages = []
        all_delivered = threading.Event()

        class Spi(orvo.TraderSpi):
            def on_api_msg(self, code, text):
                messages.append(text)
                if len(messages) == 1:
                    for i in range(6):
                        api.req_insert_order(SecuritiesID="600000", Volume=100, request_id=i)
                if len(messages) == 7:
                    all_delivered.set()

        api = orvo.TraderApi(callback_queue_capacity=2)
        api.register_spi(Spi())
        api.req_insert_order(SecuritiesID="600000", Volume=100, request_id=99)
        assert all_delivered.wait(10), messages
        api.release()
        print("done")
    """)


@pytest.mark.parametrize("api_options, sent, echoed", [
    # GB18030 by default: the text the counters of this market send.
    ({}, {"SecuritiesID": "证券代码", "BusinessUnit": "营业部", "Direction": "\x80", "CmbOffsetFlag": 0xff},
     {"SecuritiesID": "证券代码", "BusinessUnit": "营业部", "Direction": "\x80", "CmbOffsetFlag": "\xff"}),
    ({"encoding": "utf-8"}, {"SecuritiesID": "证券", "Direction": b"\xfe"},
     {"SecuritiesID": "证券", "Direction": "\xfe"}),
    # Raw bytes: what the counter sent, whatever its encoding.
    ({"text_as_bytes": True}, {"SecuritiesID": "证券".encode("gb18030"), "BusinessUnit": b"\xff\x00\x01"},
     {"SecuritiesID": "证券".encode("gb18030"), "BusinessUnit": b"\xff"}),
])
def test_text_and_codes_come_back_as_written(sim_factory, api_options, sent, echoed):
    sim = sim_factory("--mode", "echo")
    api, spi = logged_in(sim, api_options=api_options)
    try:
        fields = dict(order(next_local_id(spi)), **sent)
        assert api.req_insert_order(fields, 5) == 0
        record, error, _, _ = spi.wait_for("on_rsp_insert_order")[0]
        assert {name: record[name] for name in echoed} == echoed
        assert isinstance(error["ErrorMsg"], bytes if api.text_as_bytes else str)
    finally:
        api.release()


def test_text_encoding_is_checked():
    with pytest.raises(LookupError):
        orvo.TraderApi(encoding="no-such-codec")
    assert orvo.TraderApi.get_err_msg(0, "1", encoding="ascii") == orvo.TraderApi.get_err_msg(0, "1")
