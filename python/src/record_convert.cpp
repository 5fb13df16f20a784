#include "record_convert.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace py = pybind11;

namespace orvo_py {
namespace {

template <typename T>
T load(const unsigned char* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <typename T>
void store(unsigned char* at, T value) {
    std::memcpy(at, &value, sizeof value);
}

py::str textOf(const unsigned char* at, std::size_t size) {
    const void* end = std::memchr(at, 0, size);
    std::size_t length = end ? static_cast<const unsigned char*>(end) - at : size;
    PyObject* text =
        PyUnicode_DecodeUTF8(reinterpret_cast<const char*>(at), static_cast<Py_ssize_t>(length), "replace");
    if (!text) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(text);
}

py::object fieldValue(const RecordField& field, const unsigned char* at) {
    switch (field.kind) {
        case FieldKind::Text:
        case FieldKind::Secret:
            return textOf(at, field.size);
        case FieldKind::Char:
            return textOf(at, 1);
        case FieldKind::Bool:
            return py::bool_(at[0] != 0);
        case FieldKind::U8:
            return py::int_(load<uint8_t>(at));
        case FieldKind::I8:
            return py::int_(load<int8_t>(at));
        case FieldKind::U16:
            return py::int_(load<uint16_t>(at));
        case FieldKind::I16:
            return py::int_(load<int16_t>(at));
        case FieldKind::U32:
        case FieldKind::Bits:
            return py::int_(load<uint32_t>(at));
        case FieldKind::I32:
            return py::int_(load<int32_t>(at));
        case FieldKind::U64:
            return py::int_(load<uint64_t>(at));
        case FieldKind::I64:
            return py::int_(load<int64_t>(at));
        case FieldKind::F64:
            return py::float_(load<double>(at));
        case FieldKind::Reserved:
            return py::bytes(reinterpret_cast<const char*>(at), field.size);
        case FieldKind::Record:
            break;
    }
    const RecordTable& inner = *field.embedded;
    if (field.count == 1) return recordToDict(inner, at);
    py::list items;
    for (uint16_t i = 0; i < field.count; ++i) items.append(recordToDict(inner, at + i * inner.size));
    return std::move(items);
}

[[noreturn]] void fail(const RecordTable& table, const RecordField& field, const std::string& what) {
    throw py::value_error(std::string(table.name) + "." + field.name + ": " + what);
}

[[noreturn]] void failType(const RecordTable& table, const RecordField& field, const char* expected) {
    throw py::type_error(std::string(table.name) + "." + field.name + ": expected " + expected);
}

void storeBytes(const RecordTable& table, const RecordField& field, py::handle value, unsigned char* at) {
    std::string bytes;
    if (py::isinstance<py::str>(value) && field.kind != FieldKind::Reserved) {
        bytes = value.cast<std::string>();  // UTF-8
    } else if (py::isinstance<py::bytes>(value) || py::isinstance<py::bytearray>(value)) {
        bytes = py::bytes(py::reinterpret_borrow<py::object>(value)).cast<std::string>();
    } else {
        failType(table, field, field.kind == FieldKind::Reserved ? "bytes" : "str or bytes");
    }
    if (bytes.size() > field.size) {
        fail(table, field,
             "at most " + std::to_string(field.size) + " bytes, got " + std::to_string(bytes.size()) + " (UTF-8)");
    }
    std::memcpy(at, bytes.data(), bytes.size());
}

void storeChar(const RecordTable& table, const RecordField& field, py::handle value, unsigned char* at) {
    if (py::isinstance<py::int_>(value) && !py::isinstance<py::bool_>(value)) {
        long code = value.cast<long>();
        if (code < 0 || code > 255) fail(table, field, "a one-byte code, got " + std::to_string(code));
        at[0] = static_cast<unsigned char>(code);
        return;
    }
    if (!py::isinstance<py::str>(value) && !py::isinstance<py::bytes>(value))
        failType(table, field, "str of one character");
    std::string text = py::isinstance<py::str>(value)
                           ? value.cast<std::string>()
                           : py::bytes(py::reinterpret_borrow<py::object>(value)).cast<std::string>();
    if (text.size() > 1) fail(table, field, "one character (one byte), got " + std::to_string(text.size()) + " bytes");
    at[0] = text.empty() ? 0 : static_cast<unsigned char>(text[0]);
}

template <typename T>
void storeInteger(const RecordTable& table, const RecordField& field, py::handle value, unsigned char* at) {
    if (!py::isinstance<py::int_>(value)) failType(table, field, "int");
    int overflow = 0;
    long long wide = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    bool fits;
    if (std::is_unsigned<T>::value) {
        unsigned long long u = 0;
        if (overflow > 0) {
            u = PyLong_AsUnsignedLongLong(value.ptr());
            if (PyErr_Occurred()) {
                PyErr_Clear();
                fits = false;
            } else {
                fits = u <= std::numeric_limits<T>::max();
            }
        } else {
            fits = overflow == 0 && wide >= 0 && static_cast<unsigned long long>(wide) <= std::numeric_limits<T>::max();
            u = static_cast<unsigned long long>(wide);
        }
        if (fits) {
            store<T>(at, static_cast<T>(u));
            return;
        }
    } else {
        fits = overflow == 0 && wide >= static_cast<long long>(std::numeric_limits<T>::min()) &&
               wide <= static_cast<long long>(std::numeric_limits<T>::max());
        if (fits) {
            store<T>(at, static_cast<T>(wide));
            return;
        }
    }
    fail(table, field,
         "out of range " + std::to_string(+std::numeric_limits<T>::min()) + ".." +
             std::to_string(+std::numeric_limits<T>::max()) + ", got " + py::str(value).cast<std::string>());
}

void storeRecordField(const RecordTable& table, const RecordField& field, py::handle value, unsigned char* at) {
    const RecordTable& inner = *field.embedded;
    if (field.count == 1) {
        if (!py::isinstance<py::dict>(value)) failType(table, field, "dict");
        recordFromPython(inner, value, py::none(), at);
        return;
    }
    if (!py::isinstance<py::list>(value) && !py::isinstance<py::tuple>(value)) failType(table, field, "list of dicts");
    py::sequence items = py::reinterpret_borrow<py::sequence>(value);
    if (items.size() > field.count) {
        fail(table, field, "at most " + std::to_string(field.count) + " records, got " + std::to_string(items.size()));
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!py::isinstance<py::dict>(items[i])) failType(table, field, "list of dicts");
        recordFromPython(inner, items[i], py::none(), at + i * inner.size);
    }
}

void storeField(const RecordTable& table, const RecordField& field, py::handle value, unsigned char* at) {
    switch (field.kind) {
        case FieldKind::Text:
        case FieldKind::Secret:
        case FieldKind::Reserved:
            return storeBytes(table, field, value, at);
        case FieldKind::Char:
            return storeChar(table, field, value, at);
        case FieldKind::Bool:
            at[0] = py::bool_(py::reinterpret_borrow<py::object>(value)) ? 1 : 0;
            return;
        case FieldKind::U8:
            return storeInteger<uint8_t>(table, field, value, at);
        case FieldKind::I8:
            return storeInteger<int8_t>(table, field, value, at);
        case FieldKind::U16:
            return storeInteger<uint16_t>(table, field, value, at);
        case FieldKind::I16:
            return storeInteger<int16_t>(table, field, value, at);
        case FieldKind::U32:
        case FieldKind::Bits:
            return storeInteger<uint32_t>(table, field, value, at);
        case FieldKind::I32:
            return storeInteger<int32_t>(table, field, value, at);
        case FieldKind::U64:
            return storeInteger<uint64_t>(table, field, value, at);
        case FieldKind::I64:
            return storeInteger<int64_t>(table, field, value, at);
        case FieldKind::F64:
            if (!py::isinstance<py::float_>(value) && !py::isinstance<py::int_>(value)) failType(table, field, "float");
            store<double>(at, value.cast<double>());
            return;
        case FieldKind::Record:
            return storeRecordField(table, field, value, at);
    }
}

void storeMapping(const RecordTable& table, py::handle mapping, unsigned char* at) {
    if (mapping.is_none()) return;
    if (!py::isinstance<py::dict>(mapping))
        throw py::type_error(std::string(table.name) + ": expected a dict of fields");
    for (auto item : py::reinterpret_borrow<py::dict>(mapping)) {
        std::string name = py::str(item.first).cast<std::string>();
        const RecordField* field = table.field(name.c_str());
        if (!field) throw py::value_error(std::string(table.name) + " has no field '" + name + "'");
        storeField(table, *field, item.second, at + field->offset);
    }
}

}  // namespace

const RecordTable& tableOf(const char* recordName, std::size_t recordSize) {
    const RecordTable* table = findRecordTable(recordName);
    if (!table || table->size != recordSize) {
        throw std::runtime_error(std::string("orvo: no field table matching ") + recordName);
    }
    return *table;
}

py::dict recordToDict(const RecordTable& table, const void* record) {
    const auto* bytes = static_cast<const unsigned char*>(record);
    py::dict out;
    for (const RecordField& field : table) {
        if (field.kind == FieldKind::Reserved) continue;
        out[field.name] = fieldValue(field, bytes + field.offset);
    }
    return out;
}

void recordFromPython(const RecordTable& table, py::handle mapping, py::handle kwargs, void* record) {
    auto* bytes = static_cast<unsigned char*>(record);
    std::memset(bytes, 0, table.size);
    storeMapping(table, mapping, bytes);
    storeMapping(table, kwargs, bytes);
}

}  // namespace orvo_py
