// The configuration keys as one table: for each key its name, type, default,
// the field of ApiConfigParam it fills, its check (range, code, refusal text)
// and what it does. The file reader, the configuration check and the
// configuration reference (docs/configuration.md, rendered by
// config_reference) all walk this table, so they cannot disagree.
#ifndef ORVO_CONFIG_KEYS_H
#define ORVO_CONFIG_KEYS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ApiConfigParam;

// How a key's text is read into its field.
enum class KeyType : uint8_t {
    Int,       // decimal integer
    UInt64,    // decimal integer, kept as 64 bits
    Byte,      // decimal integer, kept as one byte
    Char,      // the first character
    Text,      // the whole text (cut to maxLength when one is given)
    UrlList,   // ';'-separated front URLs
    CorePair,  // "a,b" or "a": the cores of the order-send and order-receive threads
};

// What the configuration check tests.
enum class KeyCheck : uint8_t {
    None,
    Range,          // an integer from lowest to highest
    OnlineCores,    // each core -1 or an online processor
    ZeroOrOneChar,  // '0' or '1'
    HeaderVersion,  // empty, or names a copy of the public header of the library's version
    MaxLength,      // at most maxLength characters
    FrontList,      // each entry a valid front URL
    Front,          // empty or a valid front URL
    UdpFront,       // empty or a valid front URL of protocol "udp"
};

// The field a key fills; exactly one member pointer is set, the one of `type`.
struct KeyField {
    int ApiConfigParam::*asInt = nullptr;
    uint64_t ApiConfigParam::*asUInt64 = nullptr;
    unsigned char ApiConfigParam::*asByte = nullptr;
    char ApiConfigParam::*asChar = nullptr;
    std::string ApiConfigParam::*asText = nullptr;
    std::vector<std::string> ApiConfigParam::*asList = nullptr;
    int (ApiConfigParam::*asCores)[2] = nullptr;
};

struct ConfigKey {
    const char* name;
    KeyType type;
    KeyField field;
    const char* defaultValue;  // as a file would write it; for the reference
    KeyCheck check;
    int lowest;
    int highest;
    std::size_t maxLength;   // MaxLength: the limit; Text without check: the cut
    int code;                // returned and reported when the check fails; 0 none
    const char* message;     // the refusal text (a format for the URL and length checks)
    bool onlyWithoutMarket;  // read from a file only when reqLogin's market is NUL
    const char* effect;
};

// Every key, in the order a file is read.
const std::vector<ConfigKey>& configKeys();
// The key of that name, or null.
const ConfigKey* findConfigKey(const std::string& name);

// The checks in the order CheckParam runs them: key names, and the one check
// that spans two keys (kBothUrlListsEmpty).
extern const char* const kBothUrlListsEmpty;
const std::vector<const char*>& configCheckOrder();
// The code and text of the check that ManagerURL and QueryURL are not both empty.
constexpr int kBothUrlListsEmptyCode = 28;
constexpr const char* kBothUrlListsEmptyMessage = "illegal URL. ManagerURL and QueryURL both empty";

// The configuration reference in Markdown, rendered from the table.
std::string renderConfigReference();

#endif  // ORVO_CONFIG_KEYS_H
