"""The definitions reader refuses inconsistent records, and the generator turns
a definition into the checks and tables it stands for.

    python3 -m unittest discover -s tools/gen -p 'test_*.py'
"""

import os
import sys
import tempfile
import textwrap
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import generate  # noqa: E402
import protocol_records  # noqa: E402

VALID = """
type   TIdType        uint32_t  u32
type   TNameType      char[8]   text
type   TPasswordType  char[10]  secret
type   TIpType        uchar[15] text
type   TFlagsType     bits32    bits

record Leg 9
    Code           TNameType      0 8
    Side           char           8 1

record Order 52
    Id             TIdType        0 4
    Name           TNameType      4 8
    Password       TPasswordType 12 10
    Ip             TIpType       22 15
    Flags          TFlagsType    37 4
    Legs           Leg[1]        41 9
    Reserved       char[2]       50 2 reserved

record Either 8 union
    Id             TIdType        0 4
    Name           TNameType      0 8
"""


def load(text):
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        f.write(textwrap.dedent(text))
    try:
        return protocol_records.load(f.name)
    finally:
        os.unlink(f.name)


class DefinitionsTest(unittest.TestCase):
    def test_valid_definitions_resolve_kinds_and_embedded_records(self):
        defs = load(VALID)
        order = defs.record_by_name["Order"]
        kinds = {f.name: f.kind for f in order.fields}
        self.assertEqual(kinds, {"Id": "u32", "Name": "text", "Password": "secret", "Ip": "text", "Flags": "bits",
                                 "Legs": "record", "Reserved": "reserved"})
        legs = order.fields[5]
        self.assertIs(legs.record, defs.record_by_name["Leg"])
        self.assertEqual(legs.count, 1)
        self.assertEqual(defs.type_by_name["TIpType"].c_spelling(), "unsigned char[15]")

    def test_inconsistent_definitions_are_refused(self):
        cases = {
            "gap between fields": ("Name           TNameType      4 8", "Name           TNameType      5 8"),
            "size not the type's": ("Id             TIdType        0 4", "Id             TIdType        0 2"),
            "record size": ("record Order 52", "record Order 53"),
            "unknown type": ("Id             TIdType        0 4", "Id             TNoSuchType    0 4"),
            "unknown kind override": ("char[2]       50 2 reserved", "char[2]       50 2 u16"),
            "duplicate field": ("Flags          TFlagsType    37 4", "Name           TFlagsType    37 4"),
            "union member not at 0": ("Name           TNameType      0 8", "Name           TNameType      1 8"),
            "array of a wide base": ("TNameType      char[8]", "TNameType      uint16_t[4]"),
            "record embedding itself": ("Side           char           8 1", "Side           Leg            8 9"),
        }
        for name, (old, new) in cases.items():
            with self.subTest(name):
                self.assertIn(old, VALID)
                with self.assertRaises(protocol_records.DefinitionError):
                    load(VALID.replace(old, new, 1))

    def test_generated_checks_and_tables_follow_the_definitions(self):
        defs = load(VALID)
        checks = generate.layout_checks(defs)
        self.assertIn("ORVO_CHECK_TYPE(TIpType, unsigned char[15]);", checks)
        self.assertIn("ORVO_CHECK_SIZE(TFlagsType, 4);", checks)
        self.assertIn("ORVO_CHECK_FIELD(Order, Legs, 41, 9);", checks)
        self.assertIn("ORVO_CHECK_FIELD(Either, Name, 0, 8);", checks)
        tables = generate.record_tables(defs)
        self.assertIn('{"Password", FieldKind::Secret, 12, 10, 1, nullptr},', tables)
        self.assertIn('{"Legs", FieldKind::Record, 41, 9, 1, embedded(RecordId::Leg)},', tables)
        self.assertIn('{"Either", 8, true, 2, kEither},', tables)
        # The name index lists the records sorted by name: Either, Leg, Order.
        self.assertLess(tables.index("2,  // Either"), tables.index("0,  // Leg"))
        self.assertLess(tables.index("0,  // Leg"), tables.index("1,  // Order"))


if __name__ == "__main__":
    unittest.main()
