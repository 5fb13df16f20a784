"""Request records from Python: what is refused, and how the message says it."""

import pytest

import orvo


@pytest.fixture
def api():
    api = orvo.TraderApi()
    yield api
    api.release()


@pytest.mark.parametrize("fields, error, message", [
    ({"SecuritiesID": "600000123"}, ValueError, r"COrvoReqOrderInsertField\.SecuritiesID: at most 8 bytes, got 9"),
    ({"SecuritiesID": "证券代码"}, ValueError, r"SecuritiesID: at most 8 bytes, got 12 \(UTF-8\)"),
    ({"Direction": "10"}, ValueError, r"Direction: one character"),
    ({"Volume": -1}, ValueError, r"Volume: out of range 0\.\.4294967295, got -1"),
    ({"Volume": 2**32}, ValueError, r"Volume: out of range"),
    ({"UserLocalID": 2**70}, ValueError, r"UserLocalID: out of range"),
    ({"Volume": "100"}, TypeError, r"Volume: expected int"),
    ({"LimitPrice": "10.5"}, TypeError, r"LimitPrice: expected float"),
    ({"Volumes": 1}, ValueError, r"COrvoReqOrderInsertField has no field 'Volumes'"),
    ({"ReservedNum": "x"}, TypeError, r"ReservedNum: expected bytes"),
])
def test_bad_order_fields_raise_naming_the_field(api, fields, error, message):
    with pytest.raises(error, match=message):
        api.req_insert_order(request_id=1, **fields)
    with pytest.raises(error, match=message):
        api.req_insert_order(fields, 1)


def test_a_full_width_field_is_accepted_and_refused_only_for_login_state(api):
    # 8 bytes fill SecuritiesID exactly; the library then refuses the order
    # because nothing is logged in (a return code, not an exception).
    assert api.req_insert_order(SecuritiesID="60000012", Volume=100, request_id=1) != 0


def test_embedded_records_and_arrays_are_checked(api):
    with pytest.raises(TypeError, match="expected a dict of fields"):
        api.req_insert_order([1, 2], 1)


def test_config_param_members_and_terminal_info():
    config = orvo.ConfigParam(AccountId="acc", ApiMode=0, Market="2", CpuCore=(1, -1))
    assert (config.AccountId, config.ApiMode, config.Market, config.CpuCore) == ("acc", 0, "2", (1, -1))
    with pytest.raises(ValueError, match="ConfigParam has no member 'Acount'"):
        orvo.ConfigParam(Acount="x")
    config.sysInfo = {"mac_addr": "0a1b2c3d4e5f", "hostname": "h"}
    assert config.sysInfo["mac_addr"] == "0a1b2c3d4e5f" and config.sysInfo["cpu_serial"] == ""
    with pytest.raises(ValueError, match=r"SysLocalInfoField\.hostname: at most 21 bytes"):
        config.sysInfo = {"hostname": "h" * 22}


def test_every_operation_and_callback_is_bound():
    for name in orvo.OPERATION_NAMES:
        assert callable(getattr(orvo.TraderApi, name)), name
    for name in ("req_login", "req_login_ex", "req_logout", "req_init_trader", "common_func", "check_password",
                 "join", "release", "get_trade_url", "get_rebuild_flag", "get_supervision_server_info"):
        assert callable(getattr(orvo.TraderApi, name)), name
    assert "req_insert_order" in orvo.OPERATION_NAMES and "req_omr" in orvo.OPERATION_NAMES
    assert "on_rsp_qry_etf_creation_redemption_securities" in orvo.CALLBACK_NAMES
    for name in orvo.CALLBACK_NAMES:
        assert callable(getattr(orvo.TraderSpi, name)), name
