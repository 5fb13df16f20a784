// Feeds arbitrary record images, under arbitrary message identifiers of both
// identifier spaces, to the field printer's line formatting and to the
// masking of secrets. Checks: a line is terminated and as long as reported, a
// line cut by a small buffer is the start of the whole line, and masking the
// secrets of an image never changes its line (secrets are never shown).
// Out-of-bounds reads of the image are caught by the address sanitizer: the
// image is an allocation of exactly the input's size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "protocol/PrintRspOrRtnField.h"
#include "protocol/record_format.h"
#include "protocol/record_table.h"

namespace {

constexpr std::size_t kLine = 4096;

void check(bool condition) {
    if (!condition) std::abort();
}

std::size_t formatFor(bool manager, int id, const unsigned char* body, std::size_t length, char* out,
                      std::size_t capacity) {
    return manager ? PrintRspOrRtnField::formatMIDLine(id, body, length, out, capacity)
                   : PrintRspOrRtnField::formatTIDLine(id, body, length, out, capacity);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // Byte 0: bit 0 the manager space, bit 1 an identifier beyond one byte,
    // bit 2 a negative one, bits 4-7 the size of a small output buffer.
    // Byte 1: the identifier. The rest: the record image.
    const bool manager = data[0] & 1;
    int id = data[1] + ((data[0] & 2) ? 256 : 0);
    if (data[0] & 4) id = -id - 1;
    const std::size_t smallCapacity = (data[0] >> 4) + 1;
    std::vector<unsigned char> image(data + 2, data + size);
    image.shrink_to_fit();

    char line[kLine];
    const std::size_t length = formatFor(manager, id, image.data(), image.size(), line, sizeof line);
    check(length < sizeof line && std::strlen(line) == length);

    char small[16];
    const std::size_t cut = formatFor(manager, id, image.data(), image.size(), small, smallCapacity);
    check(cut == std::min(length, smallCapacity - 1) && std::strncmp(small, line, cut) == 0 && small[cut] == '\0');

    const RecordTable* table = nullptr;
    if (id >= 0 && id <= 255) {
        table = manager ? recordTableOf(static_cast<ManagerMsgId>(id)) : recordTableOf(static_cast<TradeMsgId>(id));
    }
    if (table == nullptr) return 0;

    char recordLine[kLine];
    const std::size_t recordLength =
        PrintRspOrRtnField::formatRecordLine(*table, image.data(), image.size(), recordLine, sizeof recordLine);
    check(std::strlen(recordLine) == recordLength);

    std::vector<unsigned char> masked(image);
    masked.shrink_to_fit();
    maskSecrets(*table, masked.data(), masked.size());
    char maskedLine[kLine];
    formatFor(manager, id, masked.data(), masked.size(), maskedLine, sizeof maskedLine);
    check(std::strcmp(maskedLine, line) == 0);
    PrintRspOrRtnField::formatRecordLine(*table, masked.data(), masked.size(), maskedLine, sizeof maskedLine);
    check(std::strcmp(maskedLine, recordLine) == 0);
    return 0;
}
