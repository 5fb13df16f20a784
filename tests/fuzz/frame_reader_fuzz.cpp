// Feeds arbitrary byte streams, served in arbitrary pieces, to the frame
// reader and checks it against the byte-at-a-time model: same frames, same
// garbage and oversize reports, same end. Out-of-bounds access is caught by
// the address sanitizer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame_reader_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first bytes choose the piece sizes, the rest is the stream.
    const size_t pieceBytes = size > 0 ? std::min<size_t>(data[0] % 16, size - 1) : 0;
    std::vector<size_t> pieces;
    for (size_t i = 1; i <= pieceBytes; ++i) pieces.push_back(static_cast<size_t>(data[i]) * 64 + 1);
    const size_t skip = size > 0 ? pieceBytes + 1 : 0;
    const std::string stream(reinterpret_cast<const char*>(data) + skip, size - skip);

    if (frame_reference::readerTranscript(stream, pieces) != frame_reference::referenceTranscript(stream)) {
        std::abort();
    }
    return 0;
}
