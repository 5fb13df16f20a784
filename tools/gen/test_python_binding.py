"""The Python binding's generated lists: names in snake case, and a member of
the public interface that is neither record-taking nor bound by hand stops
the generator instead of going unbound.

    python3 -m unittest discover -s tools/gen -p 'test_*.py'
"""

import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import python_binding  # noqa: E402

HEADER = """
class ORVO_API_EXPORT OrvoSecuritiesTraderSpi {
public:
    virtual void onFrontQueryConnect() {}
    virtual void onRtnOrder(COrvoRtnOrderField* /*pRspField*/, COrvoRspInfo* /*pRspInfo*/, int /*nRequestID*/,
                            bool /*bIsLast*/) {}
};

class ORVO_API_EXPORT OrvoSecuritiesTraderApi {
public:
    virtual int reqInsertOrder(COrvoReqOrderInsertField& inputField, int nRequestID) = 0;
    virtual int join() = 0;
%s
};
"""


def methods(extra=""):
    with tempfile.TemporaryDirectory() as root:
        os.mkdir(os.path.join(root, "include"))
        with open(os.path.join(root, "include", "OrvoSecuritiesTraderApi.h"), "w") as f:
            f.write(HEADER % extra)
        return python_binding.load_methods(root)


class PythonBindingTest(unittest.TestCase):
    def test_snake_case_names(self):
        cases = {
            "onRspQryETFCreationRedemptionSecurities": "on_rsp_qry_etf_creation_redemption_securities",
            "reqBTFundTransfer": "req_bt_fund_transfer",
            "onRspOTU": "on_rsp_otu",
            "reqQryQFIIOrder": "req_qry_qfii_order",
            "onRtnExChangeGateWay": "on_rtn_ex_change_gate_way",
        }
        for name, expected in cases.items():
            self.assertEqual(python_binding.snake(name), expected)

    def test_record_members_are_listed(self):
        callbacks, operations = methods()
        self.assertEqual(callbacks, [("onRtnOrder", "COrvoRtnOrderField")])
        self.assertEqual(operations, [("reqInsertOrder", "COrvoReqOrderInsertField")])

    def test_an_unbound_member_stops_the_generator(self):
        with self.assertRaisesRegex(python_binding.HeaderError, "reqSomethingNew"):
            methods("    virtual int reqSomethingNew(const char* text, int nRequestID) = 0;")


if __name__ == "__main__":
    unittest.main()
