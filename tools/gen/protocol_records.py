"""Reads and checks tools/gen/records.txt, the protocol's record definitions.

Every generator of code derived from the records (layout checks, field
tables, language bindings) loads the definitions through load() and never
reads the public headers: the headers are checked against this file, not the
other way round.
"""

import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_PATH = os.path.join(HERE, "records.txt")

# Base C types: name in the file -> (C spelling, size, kind)
BASE_TYPES = {
    "char": ("char", 1, "char"),
    "uchar": ("unsigned char", 1, "u8"),
    "bool": ("bool", 1, "bool"),
    "uint8_t": ("uint8_t", 1, "u8"),
    "int8_t": ("int8_t", 1, "i8"),
    "uint16_t": ("uint16_t", 2, "u16"),
    "int16_t": ("int16_t", 2, "i16"),
    "uint32_t": ("uint32_t", 4, "u32"),
    "int32_t": ("int32_t", 4, "i32"),
    "uint64_t": ("uint64_t", 8, "u64"),
    "int64_t": ("int64_t", 8, "i64"),
    "double": ("double", 8, "f64"),
    "bits32": (None, 4, "bits"),
}
ARRAY_BASES = ("char", "uchar")
KINDS = ("text", "secret", "char", "bool", "u8", "i8", "u16", "i16", "u32", "i32", "u64", "i64", "f64", "bits",
         "reserved", "record")
# Kinds that a field may declare in place of its type's kind.
OVERRIDES = {"reserved", "secret"}

_ARRAY = re.compile(r"^(\w+)\[(\d+)\]$")


class DefinitionError(Exception):
    pass


class FieldType:
    """A named field type (TOrvo...Type) or an anonymous base or array type."""

    def __init__(self, name, base, length, kind):
        self.name = name  # None for anonymous types
        self.base = base  # key of BASE_TYPES
        self.length = length  # array length, None for a scalar
        self.kind = kind

    @property
    def size(self):
        return BASE_TYPES[self.base][1] * (self.length or 1)

    def c_spelling(self):
        """The C type, as std::is_same needs it ("char[15]", "uint32_t")."""
        c = BASE_TYPES[self.base][0]
        return c if self.length is None else "%s[%d]" % (c, self.length)


class Field:
    def __init__(self, name, type_text, offset, size, kind, line):
        self.name = name
        self.type_text = type_text
        self.offset = offset
        self.size = size
        self.kind = kind
        self.count = 1  # elements of an embedded record array
        self.record = None  # the embedded Record, for kind "record"
        self.line = line


class Record:
    def __init__(self, name, size, is_union, line):
        self.name = name
        self.size = size
        self.is_union = is_union
        self.fields = []
        self.line = line


class Definitions:
    def __init__(self, types, records):
        self.types = types  # list of FieldType in file order
        self.records = records  # list of Record in file order
        self.type_by_name = {t.name: t for t in types}
        self.record_by_name = {r.name: r for r in records}


def _parse_base(text, where):
    m = _ARRAY.match(text)
    if m:
        base, length = m.group(1), int(m.group(2))
        if base not in ARRAY_BASES or length == 0:
            raise DefinitionError("%s: arrays are of char or uchar: %s" % (where, text))
        return base, length
    if text not in BASE_TYPES:
        raise DefinitionError("%s: unknown base type %s" % (where, text))
    return text, None


def _default_kind(base, length):
    if length is not None:
        return "text"
    return BASE_TYPES[base][2]


def load(path=DEFAULT_PATH):
    types, records = [], []
    current = None
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            where = "%s:%d" % (os.path.basename(path), number)
            line = raw.split("#", 1)[0].rstrip()
            if not line.strip():
                continue
            words = line.split()
            if words[0] == "type":
                if len(words) != 4:
                    raise DefinitionError("%s: type <name> <C type> <kind>" % where)
                base, length = _parse_base(words[2], where)
                kind = words[3]
                if kind not in KINDS or kind == "record":
                    raise DefinitionError("%s: unknown kind %s" % (where, kind))
                types.append(FieldType(words[1], base, length, kind))
                current = None
            elif words[0] == "record":
                if len(words) not in (3, 4) or (len(words) == 4 and words[3] != "union"):
                    raise DefinitionError("%s: record <name> <size> [union]" % where)
                current = Record(words[1], int(words[2]), len(words) == 4, where)
                records.append(current)
            elif raw[:1].isspace():
                if current is None:
                    raise DefinitionError("%s: field outside a record" % where)
                if len(words) not in (4, 5):
                    raise DefinitionError("%s: <field> <type> <offset> <size> [kind]" % where)
                kind = words[4] if len(words) == 5 else None
                if kind is not None and kind not in OVERRIDES:
                    raise DefinitionError("%s: a field may only declare kind %s" % (where, "/".join(OVERRIDES)))
                current.fields.append(Field(words[0], words[1], int(words[2]), int(words[3]), kind, where))
            else:
                raise DefinitionError("%s: unknown line" % where)
    definitions = Definitions(types, records)
    _resolve(definitions)
    _check(definitions)
    return definitions


def field_type(definitions, text, where):
    """The FieldType of a field's type text that names no record."""
    if text in definitions.type_by_name:
        return definitions.type_by_name[text]
    base, length = _parse_base(text, where)
    return FieldType(None, base, length, _default_kind(base, length))


def _resolve(definitions):
    for record in definitions.records:
        for field in record.fields:
            m = _ARRAY.match(field.type_text)
            name, count = (m.group(1), int(m.group(2))) if m else (field.type_text, 1)
            if name in definitions.record_by_name:
                if field.kind is not None:
                    raise DefinitionError("%s: an embedded record has no kind of its own" % field.line)
                field.record = definitions.record_by_name[name]
                field.count = count
                field.kind = "record"
                field.element_size = field.record.size
            else:
                t = field_type(definitions, field.type_text, field.line)
                field.kind = field.kind or t.kind
                field.element_size = t.size


def _check(definitions):
    seen = set()
    for t in definitions.types:
        if t.name in seen:
            raise DefinitionError("type %s defined twice" % t.name)
        seen.add(t.name)
    names = set()
    for record in definitions.records:
        if record.name in names or record.name in seen:
            raise DefinitionError("%s: %s defined twice" % (record.line, record.name))
        names.add(record.name)
        if not record.fields:
            raise DefinitionError("%s: record %s has no field" % (record.line, record.name))
        offset = 0
        field_names = set()
        for field in record.fields:
            if field.name in field_names:
                raise DefinitionError("%s: field %s twice" % (field.line, field.name))
            field_names.add(field.name)
            if field.size != field.element_size * field.count:
                raise DefinitionError("%s: %s is %d bytes, its type makes %d" %
                                      (field.line, field.name, field.size, field.element_size * field.count))
            expected = 0 if record.is_union else offset
            if field.offset != expected:
                raise DefinitionError("%s: %s at %d, expected %d" % (field.line, field.name, field.offset, expected))
            offset = max(offset, field.size) if record.is_union else offset + field.size
        if offset != record.size:
            raise DefinitionError("%s: %s fields make %d bytes, the record says %d" %
                                  (record.line, record.name, offset, record.size))
    _check_no_cycle(definitions)


def _check_no_cycle(definitions):
    state = {}

    def visit(record):
        if state.get(record.name) == "done":
            return
        if state.get(record.name) == "open":
            raise DefinitionError("%s embeds itself" % record.name)
        state[record.name] = "open"
        for field in record.fields:
            if field.record is not None:
                visit(field.record)
        state[record.name] = "done"

    for record in definitions.records:
        visit(record)
