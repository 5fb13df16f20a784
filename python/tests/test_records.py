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
    ({"SecuritiesID": "证券代码甲"}, ValueError, r"SecuritiesID: at most 8 bytes, got 10 \(gb18030\)"),
    ({"SecuritiesID": "\ud800"}, ValueError, r"SecuritiesID: text that gb18030 cannot encode"),
    ({"Direction": "10"}, ValueError, r"Direction: one character"),
    ({"Direction": "中"}, ValueError, r"Direction: one character of code point 0\.\.255"),
    ({"Direction": 256}, ValueError, r"Direction: a one-byte code 0\.\.255, got 256"),
    ({"Volume": -1}, ValueError, r"Volume: out of range 0\.\.4294967295, got -1"),
    ({"Volume": 2**32}, ValueError, r"Volume: out of range"),
    ({"UserLocalID": 2**70}, ValueError, r"UserLocalID: out of range"),
    ({"Volume": "100"}, TypeError, r"Volume: expected int"),
    ({"Volume": True}, TypeError, r"COrvoReqOrderInsertField\.Volume: expected int, got bool"),
    ({"LimitPrice": "10.5"}, TypeError, r"LimitPrice: expected float"),
    ({"LimitPrice": False}, TypeError, r"LimitPrice: expected float, got bool"),
    ({"LimitPrice": float("nan")}, ValueError, r"COrvoReqOrderInsertField\.LimitPrice: a finite number, got nan"),
    ({"LimitPrice": float("-inf")}, ValueError, r"LimitPrice: a finite number, got -inf"),
    ({"LimitPrice": 10**400}, ValueError, r"COrvoReqOrderInsertField\.LimitPrice: out of the range of a double"),
    ({"Volumes": 1}, ValueError, r"COrvoReqOrderInsertField has no field 'Volumes'"),
    ({"ReservedNum": "x"}, TypeError, r"ReservedNum: expected bytes"),
])
def test_bad_order_fields_raise_naming_the_field(api, fields, error, message):
    with pytest.raises(error, match=message):
        api.req_insert_order(request_id=1, **fields)
    with pytest.raises(error, match=message):
        api.req_insert_order(fields, 1)


@pytest.mark.parametrize("operation, fields, error, message", [
    ("req_in_fund", {"CallOnce": "0"}, TypeError, r"COrvoReqCapTransferField\.CallOnce: expected bool, got str"),
    ("req_in_fund", {"CallOnce": 2}, ValueError, r"COrvoReqCapTransferField\.CallOnce: True, False, 1 or 0, got 2"),
    ("req_qry_qfii_trade", {"QryEtfTradeFlag": None}, TypeError, r"QryEtfTradeFlag: expected bool, got NoneType"),
])
def test_yes_no_fields_take_only_yes_or_no(api, operation, fields, error, message):
    with pytest.raises(error, match=message):
        getattr(api, operation)(fields, 1)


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


@pytest.mark.parametrize("member, value, error, message", [
    ("ApiMode", True, TypeError, r"ConfigParam\.ApiMode: expected int, got bool"),
    ("ApiMode", 2**31, ValueError, r"ConfigParam\.ApiMode: out of range -2147483648\.\.2147483647"),
    ("HeartBeatInterval", -1, ValueError, r"ConfigParam\.HeartBeatInterval: out of range 0\.\."),
    ("isObot", "0", TypeError, r"ConfigParam\.isObot: expected bool, got str"),
    ("Market", "12", ValueError, r"ConfigParam\.Market: one character"),
    ("AccountId", 100200, TypeError, r"ConfigParam\.AccountId: expected str or bytes, got int"),
    ("CpuCore", (True, 1), TypeError, r"ConfigParam\.CpuCore: expected int, got bool"),
    ("CpuCore", [1], ValueError, r"ConfigParam\.CpuCore: expected two cores"),
    ("sysInfo", "host", TypeError, r"SysLocalInfoField: expected a dict of fields"),
])
def test_config_param_members_refuse_wrong_values_by_name(member, value, error, message):
    config = orvo.ConfigParam()
    before = getattr(config, member)
    with pytest.raises(error, match=message):
        setattr(config, member, value)
    assert getattr(config, member) == before
    with pytest.raises(error, match=message):
        orvo.ConfigParam(**{member: value})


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


def test_the_stub_declares_config_param_members_as_they_read():
    # Each ConfigParam member of the type stubs against the value it reads back.
    import ast
    import os

    stub = ast.parse(open(os.path.join(os.path.dirname(orvo.__file__), "__init__.pyi"), encoding="utf-8").read())
    config_class = next(node for node in stub.body if isinstance(node, ast.ClassDef) and node.name == "ConfigParam")
    declared = {node.target.id: ast.unparse(node.annotation) for node in config_class.body
                if isinstance(node, ast.AnnAssign)}
    shapes = {"bool": bool, "int": int, "str": str, "float": float, "Tuple[int, int]": tuple,
              "SysLocalInfoField": dict}
    config = orvo.ConfigParam()
    runtime = {name for name in dir(config) if not name.startswith("_")}
    assert set(declared) == runtime
    for name, annotation in declared.items():
        value = getattr(config, name)
        assert type(value) is shapes[annotation], (name, annotation, value)
    assert config.CpuCore == (-1, -1)
