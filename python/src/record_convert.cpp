/*
 * Converts between raw record bytes and Python values by walking a RecordTable. recordToDict reads
 * each non-reserved field at its offset through fieldValue, and recordFromPython zeroes the
 * record, then writes each dict entry through storeMapping and storeField. Embedded records
 * recurse in both directions, with an array laid out as count copies of the inner table's size.
 * The value checkers report a wrong type as TypeError and a bad value as ValueError, both prefixed
 * "record.field: ". The TextCodec passed down decides whether text bytes come back as str or as
 * bytes.
 */
#include "record_convert.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

namespace py = pybind11;

namespace orvo_py {
namespace {

// Reads through memcpy, so an offset that is not aligned for T does not matter; the byte order is
// the host's.
template <typename T>
T load(const unsigned char* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// The write-side twin of load, with the same alignment freedom and host byte order.
template <typename T>
void store(unsigned char* at, T value) {
    std::memcpy(at, &value, sizeof value);
}

std::string nameOf(ValuePlace place) {
    return std::string(place.record) + "." + place.field;
}

// The checkers raise through here or failType, so each message starts with the "record.field: "
// prefix from nameOf.
[[noreturn]] void fail(ValuePlace place, const std::string& what) {
    throw py::value_error(nameOf(place) + ": " + what);
}

// Reports the Python type's name, so passing True where an int is wanted reads "expected int, got
// bool".
[[noreturn]] void failType(ValuePlace place, const char* expected, py::handle value) {
    throw py::type_error(nameOf(place) + ": expected " + expected + ", got " +
                         py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>());
}

ValuePlace placeOf(const RecordTable& table, const RecordField& field) {
    return {table.name, field.name};
}

// bool is a subclass of int in Python, so without the second test True and False would pass as 1
// and 0.
bool isStrictInt(py::handle value) {
    return py::isinstance<py::int_>(value) && !py::isinstance<py::bool_>(value);
}

// Text ends at the first zero byte, or at the field size when there is none. With size 8 and bytes
// "AB\0...", length is 2; with eight non-zero bytes, all eight are read.
py::object textOf(const unsigned char* at, std::size_t size, const TextCodec& codec) {
    const void* end = std::memchr(at, 0, size);
    std::size_t length = end ? static_cast<const unsigned char*>(end) - at : size;
    const char* text = reinterpret_cast<const char*>(at);
    if (codec.textAsBytes) return py::bytes(text, length);
    return decodeText(codec, text, length);
}

py::object fieldValue(const RecordField& field, const unsigned char* at, const TextCodec& codec) {
    switch (field.kind) {
        case FieldKind::Text:
        case FieldKind::Secret:
            return textOf(at, field.size, codec);
        case FieldKind::Char:
            return codeText(at[0]);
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
        // Bits fields are read exactly like U32, as an unsigned 32-bit value.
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
        // Record leaves the switch instead of returning, so it is the only kind that reaches the
        // embedded-record code below.
        case FieldKind::Record:
            break;
    }
    const RecordTable& inner = *field.embedded;
    // A count of 1 gives one dict; otherwise a list of count dicts at consecutive offsets. With
    // inner size 16 and count 3, the offsets are 0, 16 and 32.
    if (field.count == 1) return recordToDict(inner, at, codec);
    py::list items;
    for (uint16_t i = 0; i < field.count; ++i) items.append(recordToDict(inner, at + i * inner.size, codec));
    return std::move(items);
}

// Only bytes.size() bytes are written, and the rest of the field keeps its earlier contents. A
// value of exactly size bytes therefore has no zero terminator, and textOf reads all of it back.
void storeText(ValuePlace place, std::size_t size, py::handle value, unsigned char* at, const TextCodec& codec) {
    std::string bytes = bytesFrom(place, value, codec);
    if (bytes.size() > size) {
        // For str the length counted is the encoded length, so the message names the encoding;
        // otherwise it says "bytes".
        const char* how = py::isinstance<py::str>(value) ? codec.encoding.c_str() : "bytes";
        fail(place,
             "at most " + std::to_string(size) + " bytes, got " + std::to_string(bytes.size()) + " (" + how + ")");
    }
    std::memcpy(at, bytes.data(), bytes.size());
}

// Only bytes or bytearray are accepted; a bytearray is turned into a bytes object before it is
// read out.
void storeReserved(ValuePlace place, std::size_t size, py::handle value, unsigned char* at) {
    if (!py::isinstance<py::bytes>(value) && !py::isinstance<py::bytearray>(value)) failType(place, "bytes", value);
    std::string bytes = py::bytes(py::reinterpret_borrow<py::object>(value)).cast<std::string>();
    if (bytes.size() > size) {
        fail(place, "at most " + std::to_string(size) + " bytes, got " + std::to_string(bytes.size()));
    }
    std::memcpy(at, bytes.data(), bytes.size());
}

// Ints other than bool are accepted and converted to double.
double floatFrom(ValuePlace place, py::handle value) {
    if (!py::isinstance<py::float_>(value) && !isStrictInt(value)) failType(place, "float", value);
    double number = PyFloat_AsDouble(value.ptr());
    // PyFloat_AsDouble returns -1.0 with an error set when an int is too large for a double, such
    // as 10**400. The PyErr_Occurred test tells that apart from a real -1.0, and the repr is cut
    // to 40 characters because such ints are long.
    if (number == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        fail(place, "out of the range of a double, got " + py::repr(value).cast<std::string>().substr(0, 40));
    }
    // NaN and infinities convert without error, so they are rejected here.
    if (!std::isfinite(number)) fail(place, "a finite number, got " + py::repr(value).cast<std::string>());
    return number;
}

template <typename T>
void storeInteger(ValuePlace place, py::handle value, unsigned char* at) {
    store<T>(at, integerFrom<T>(place, value));
}

// A single record needs a dict. An array takes a list or tuple of at most count dicts, and array
// elements past the given items keep their bytes, which are zero when reached from
// recordFromPython. Each inner recordFromPython call zeroes its element before filling it.
void storeRecordField(const RecordTable& table, const RecordField& field, py::handle value, unsigned char* at,
                      const TextCodec& codec) {
    const RecordTable& inner = *field.embedded;
    ValuePlace place = placeOf(table, field);
    if (field.count == 1) {
        if (!py::isinstance<py::dict>(value)) failType(place, "dict", value);
        recordFromPython(inner, value, py::none(), at, codec);
        return;
    }
    if (!py::isinstance<py::list>(value) && !py::isinstance<py::tuple>(value)) failType(place, "list of dicts", value);
    py::sequence items = py::reinterpret_borrow<py::sequence>(value);
    if (items.size() > field.count) {
        fail(place, "at most " + std::to_string(field.count) + " records, got " + std::to_string(items.size()));
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!py::isinstance<py::dict>(items[i])) failType(place, "list of dicts", items[i]);
        recordFromPython(inner, items[i], py::none(), at + i * inner.size, codec);
    }
}

// at already points at this field's offset. Each kind goes to the checker for its Python shape,
// and Bits is stored as U32.
void storeField(const RecordTable& table, const RecordField& field, py::handle value, unsigned char* at,
                const TextCodec& codec) {
    ValuePlace place = placeOf(table, field);
    switch (field.kind) {
        case FieldKind::Text:
        case FieldKind::Secret:
            return storeText(place, field.size, value, at, codec);
        case FieldKind::Reserved:
            return storeReserved(place, field.size, value, at);
        case FieldKind::Char:
            at[0] = codeFrom(place, value);
            return;
        case FieldKind::Bool:
            at[0] = yesNoFrom(place, value) ? 1 : 0;
            return;
        case FieldKind::U8:
            return storeInteger<uint8_t>(place, value, at);
        case FieldKind::I8:
            return storeInteger<int8_t>(place, value, at);
        case FieldKind::U16:
            return storeInteger<uint16_t>(place, value, at);
        case FieldKind::I16:
            return storeInteger<int16_t>(place, value, at);
        case FieldKind::U32:
        case FieldKind::Bits:
            return storeInteger<uint32_t>(place, value, at);
        case FieldKind::I32:
            return storeInteger<int32_t>(place, value, at);
        case FieldKind::U64:
            return storeInteger<uint64_t>(place, value, at);
        case FieldKind::I64:
            return storeInteger<int64_t>(place, value, at);
        case FieldKind::F64:
            store<double>(at, floatFrom(place, value));
            return;
        case FieldKind::Record:
            return storeRecordField(table, field, value, at, codec);
    }
}

// None is skipped, so either source may be absent. Each key goes through str() before lookup, so a
// key 5 is looked up as field "5". An unknown name raises ValueError, and entries are stored in
// dict order.
void storeMapping(const RecordTable& table, py::handle mapping, unsigned char* at, const TextCodec& codec) {
    if (mapping.is_none()) return;
    if (!py::isinstance<py::dict>(mapping))
        throw py::type_error(std::string(table.name) + ": expected a dict of fields");
    for (auto item : py::reinterpret_borrow<py::dict>(mapping)) {
        std::string name = py::str(item.first).cast<std::string>();
        const RecordField* field = table.field(name.c_str());
        if (!field) throw py::value_error(std::string(table.name) + " has no field '" + name + "'");
        storeField(table, *field, item.second, at + field->offset, codec);
    }
}

}  // namespace

// The encoder lookup only proves the codec exists, so the returned object is released at once.
TextCodec makeTextCodec(const std::string& encoding, bool textAsBytes) {
    PyObject* info = PyCodec_Encoder(encoding.c_str());  // raises LookupError for an unknown name
    if (!info) throw py::error_already_set();
    Py_DECREF(info);
    return TextCodec{encoding, textAsBytes};
}

py::str decodeText(const TextCodec& codec, const char* text, std::size_t length) {
    // The "replace" handler turns undecodable bytes into U+FFFD instead of raising.
    PyObject* decoded = PyUnicode_Decode(text, static_cast<Py_ssize_t>(length), codec.encoding.c_str(), "replace");
    if (!decoded) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(decoded);
}

// Zero maps to "" rather than "\x00", matching codeFrom, where "" and b"" store 0. The code point
// is the byte itself and is not decoded with the codec.
py::str codeText(unsigned char code) {
    if (code == 0) return py::str("");
    PyObject* text = PyUnicode_FromOrdinal(code);
    if (!text) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(text);
}

// Reading 2**64-1 for uint64_t sets overflow to 1, so it takes the unsigned path and is accepted.
// For int8_t, 200 gives wide 200, which is above 127, so it fails. For any unsigned T, -1 fails
// because it is below min 0.
template <typename T>
T integerFrom(ValuePlace place, py::handle value) {
    if (!isStrictInt(value)) failType(place, "int", value);
    int overflow = 0;
    long long wide = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    // A positive overflow means the value exceeds long long, and only an unsigned T gets a second
    // try through PyLong_AsUnsignedLongLong. Any error from that call is cleared and falls through
    // to the range message.
    if (std::is_unsigned<T>::value && overflow > 0) {
        unsigned long long u = PyLong_AsUnsignedLongLong(value.ptr());
        if (PyErr_Occurred()) {
            PyErr_Clear();
        } else if (u <= std::numeric_limits<T>::max()) {
            return static_cast<T>(u);
        }
    } else if (overflow == 0 && wide >= static_cast<long long>(std::numeric_limits<T>::min()) &&
               (wide < 0 || static_cast<unsigned long long>(wide) <= std::numeric_limits<T>::max())) {
        return static_cast<T>(wide);
    }
    fail(place, "out of range " + std::to_string(+std::numeric_limits<T>::min()) + ".." +
                    std::to_string(+std::numeric_limits<T>::max()) + ", got " +
                    py::str(value).cast<std::string>().substr(0, 40));
}

// These explicit instantiations give other translation units the eight integer types the header's
// template can be linked with.
template uint8_t integerFrom<uint8_t>(ValuePlace, py::handle);
template int8_t integerFrom<int8_t>(ValuePlace, py::handle);
template uint16_t integerFrom<uint16_t>(ValuePlace, py::handle);
template int16_t integerFrom<int16_t>(ValuePlace, py::handle);
template uint32_t integerFrom<uint32_t>(ValuePlace, py::handle);
template int32_t integerFrom<int32_t>(ValuePlace, py::handle);
template uint64_t integerFrom<uint64_t>(ValuePlace, py::handle);
template int64_t integerFrom<int64_t>(ValuePlace, py::handle);

// A bool is taken as it is. Besides that, only the ints 0 and 1 are accepted; other ints raise
// ValueError, and other types, such as the str "0", raise TypeError.
bool yesNoFrom(ValuePlace place, py::handle value) {
    if (py::isinstance<py::bool_>(value)) return value.ptr() == Py_True;
    if (!isStrictInt(value)) failType(place, "bool", value);
    int overflow = 0;
    long long number = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    if (overflow != 0 || (number != 0 && number != 1)) {
        fail(place, "True, False, 1 or 0, got " + py::str(value).cast<std::string>().substr(0, 40));
    }
    return number == 1;
}

// bytes and bytearray pass through unchanged. A str is encoded with "strict", so an
// unrepresentable character raises ValueError instead of being replaced, and callers check the
// length.
std::string bytesFrom(ValuePlace place, py::handle value, const TextCodec& codec) {
    if (py::isinstance<py::bytes>(value) || py::isinstance<py::bytearray>(value)) {
        return py::bytes(py::reinterpret_borrow<py::object>(value)).cast<std::string>();
    }
    if (!py::isinstance<py::str>(value)) failType(place, "str or bytes", value);
    PyObject* encoded = PyUnicode_AsEncodedString(value.ptr(), codec.encoding.c_str(), "strict");
    if (!encoded) {
        PyErr_Clear();
        fail(place, "text that " + codec.encoding + " cannot encode: " + py::repr(value).cast<std::string>());
    }
    return py::reinterpret_steal<py::bytes>(encoded).cast<std::string>();
}

// Three forms are accepted: an int 0..255, bytes of length 0 or 1, and a str of length 0 or 1 with
// a code point up to 255. An empty value stores 0, and "é" (U+00E9) stores byte 233 without going
// through the codec.
unsigned char codeFrom(ValuePlace place, py::handle value) {
    if (isStrictInt(value)) {
        int overflow = 0;
        long long code = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
        if (overflow != 0 || code < 0 || code > 255) {
            fail(place, "a one-byte code 0..255, got " + py::str(value).cast<std::string>().substr(0, 40));
        }
        return static_cast<unsigned char>(code);
    }
    if (py::isinstance<py::bytes>(value)) {
        std::string bytes = value.cast<std::string>();
        if (bytes.size() > 1) fail(place, "one byte, got " + std::to_string(bytes.size()));
        return bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]);
    }
    if (!py::isinstance<py::str>(value)) failType(place, "str of one character", value);
    Py_ssize_t length = PyUnicode_GetLength(value.ptr());
    if (length == 0) return 0;
    // The character is read only when length is 1, so the test below rejects both longer strings
    // and code points above 255.
    Py_UCS4 code = length == 1 ? PyUnicode_ReadChar(value.ptr(), 0) : 0;
    if (length > 1 || code > 255) {
        fail(place, "one character of code point 0..255 (one byte), got " + py::repr(value).cast<std::string>());
    }
    return static_cast<unsigned char>(code);
}

// The size check refuses a compiled record whose layout differs from its table.
const RecordTable& tableOf(const char* recordName, std::size_t recordSize) {
    const RecordTable* table = findRecordTable(recordName);
    if (!table || table->size != recordSize) {
        throw std::runtime_error(std::string("orvo: no field table matching ") + recordName);
    }
    return *table;
}

// Keys follow table order, and Reserved fields are left out.
py::dict recordToDict(const RecordTable& table, const void* record, const TextCodec& codec) {
    const auto* bytes = static_cast<const unsigned char*>(record);
    py::dict out;
    for (const RecordField& field : table) {
        if (field.kind == FieldKind::Reserved) continue;
        out[field.name] = fieldValue(field, bytes + field.offset, codec);
    }
    return out;
}

void recordFromPython(const RecordTable& table, py::handle mapping, py::handle kwargs, void* record,
                      const TextCodec& codec) {
    auto* bytes = static_cast<unsigned char*>(record);
    // Zeroing first means every field that neither source names is zero.
    std::memset(bytes, 0, table.size);
    storeMapping(table, mapping, bytes, codec);
    // kwargs are stored after the mapping, so for a field named in both, the keyword's value is
    // written last.
    storeMapping(table, kwargs, bytes, codec);
}

}  // namespace orvo_py
