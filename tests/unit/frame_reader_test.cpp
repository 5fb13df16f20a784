/*
 * Tests for FrameReader, which cuts bytes pulled from a ByteSource into frames: a sync byte, a
 * message id and a two-byte little-endian length of 20 to 1024 bytes. It reports garbage,
 * oversized headers and the stream's end to a report sink. Parameterised stream cases are fed
 * whole, split at every byte and one byte at a time. Each run's transcript from readerTranscript
 * must equal the expected one, and referenceTranscript must agree with it as well. A random test
 * compares the reader against that byte-at-a-time model. ScriptSource and RecordingSink drive and
 * record readFrame's waiting and non-waiting modes, resumption, endings and reset, then
 * renderBytesForLog and the default sink's log lines are checked.
 */
#include "protocol/frame_reader.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fuzz/frame_reader_reference.h"
#include "transport_test_support.h"

namespace {

using frame_reference::PieceSource;
using frame_reference::readerTranscript;
using frame_reference::referenceTranscript;
using frame_reference::Transcript;

// A response frame: '_', message id, little-endian length, then `length` - 4
// body bytes of `fill` (which must not be '_').
std::string responseFrame(unsigned length, unsigned char id = 214, char fill = 'b') {
    // Lengths below 4 still get a four-byte string so the whole header can be written;
    // headerOnly(0) to headerOnly(3) rely on this.
    std::string frame(length < 4 ? 4 : length, fill);
    frame[0] = static_cast<char>(kFrameSyncByte);
    frame[1] = static_cast<char>(id);
    // Low byte first, so 1025 gives bytes 0x01 then 0x04; lengths above 65535 would lose their
    // high bits, and the random test stays at or below 65535.
    frame[2] = static_cast<char>(length & 0xFF);
    frame[3] = static_cast<char>(length >> 8);
    return frame;
}

// Only the header of a frame announcing `length` bytes.
std::string headerOnly(unsigned length) {
    return responseFrame(length).substr(0, 4);
}

// These builders spell transcript entries in the form readerTranscript and referenceTranscript
// produce and compare as plain strings.
std::string frameEntry(const std::string& frame) {
    return "frame " + frame;
}
std::string garbageEntry(const std::string& bytes) {
    return "garbage " + std::to_string(bytes.size()) + " " + bytes;
}

// One stream, what the reader must make of it, whole or in any pieces.
struct StreamCase {
    const char* name;
    std::string stream;
    Transcript expected;
};

// Test listings and failures name the case instead of dumping its bytes.
void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<StreamCase> streamCases() {
    const std::string a = responseFrame(40, 102, 'a');
    const std::string b = responseFrame(120, 214, 'c');
    const std::string smallest = responseFrame(20);
    const std::string largest = responseFrame(1024, 217, 'x');
    // Built with an explicit length because the bytes hold a zero, which would end a C-string
    // literal early.
    const std::string garbage("abc\0\x01\xff", 6);
    std::string orderBatch;
    std::vector<std::string> orderFrames;
    // Sixteen 64-byte frames, each with its own fill letter, make exactly 1024 bytes, so any
    // reordering or merging shows in the transcript.
    for (int i = 0; i < 16; ++i) {
        orderFrames.push_back(responseFrame(64, 101, static_cast<char>('A' + i)));
        orderBatch += orderFrames.back();
    }
    Transcript batchExpected;
    for (const auto& f : orderFrames) batchExpected.push_back(frameEntry(f));
    // Every expected transcript closes with the end entry; a clean close reads "end 0" and a close
    // inside a body reads "end -1".
    batchExpected.push_back("end 0");

    return {
        {"one frame", a, {frameEntry(a), "end 0"}},
        {"several frames back to back", a + b + a, {frameEntry(a), frameEntry(b), frameEntry(a), "end 0"}},
        {"16 order-insert frames in one 1024-byte write", orderBatch, batchExpected},
        {"garbage before the frame is reported once", garbage + a, {garbageEntry(garbage), frameEntry(a), "end 0"}},
        {"shortest frame of 20 bytes", smallest, {frameEntry(smallest), "end 0"}},
        {"longest frame of 1024 bytes", largest, {frameEntry(largest), "end 0"}},
        {"19 bytes is no frame",
         headerOnly(19) + "zzzzzzzzzzzzzzz" + a,
         {garbageEntry(headerOnly(19).substr(1) + "zzzzzzzzzzzzzzz"), frameEntry(a), "end 0"}},
        {"1025 bytes is no frame",
         headerOnly(1025) + a,
         {"oversized 1025", garbageEntry(headerOnly(1025).substr(1)), frameEntry(a), "end 0"}},
        {"a header announcing 3 bytes is skipped",
         headerOnly(3) + a,
         {garbageEntry(headerOnly(3).substr(1)), frameEntry(a), "end 0"}},
        {"peer closes inside a header", a + "_\x66", {frameEntry(a), "end 0"}},
        {"peer closes inside a body", a + b.substr(0, 50), {frameEntry(a), "end -1"}},
        {"peer closes in garbage", a + "xyz", {frameEntry(a), "end 0"}},
        {"empty stream", "", {"end 0"}},
    };
}

class FrameReaderStreams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(FrameReaderStreams, WholeStreamInOneRead) {
    const StreamCase& c = GetParam();
    // One piece covering the whole stream; for the empty case this is a single piece of 0 bytes.
    EXPECT_EQ(readerTranscript(c.stream, {c.stream.size()}), c.expected);
    // This checks the case itself against the model, so a wrong expectation is not blamed on the
    // reader.
    EXPECT_EQ(referenceTranscript(c.stream), c.expected) << "the model disagrees with the case";
}

TEST_P(FrameReaderStreams, SplitAtEveryByteBoundary) {
    const StreamCase& c = GetParam();
    // Cuts run from 1 to size-1 so both pieces are non-empty; streams of 0 or 1 byte run no
    // iteration here.
    for (std::size_t cut = 1; cut < c.stream.size(); ++cut) {
        ASSERT_EQ(readerTranscript(c.stream, {cut, c.stream.size() - cut}), c.expected) << "split at byte " << cut;
    }
}

TEST_P(FrameReaderStreams, OneByteAtATime) {
    const StreamCase& c = GetParam();
    // One piece of 1 byte for every byte of the stream, so every header and body is assembled
    // across calls.
    EXPECT_EQ(readerTranscript(c.stream, std::vector<std::size_t>(c.stream.size(), 1)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Streams, FrameReaderStreams, ::testing::ValuesIn(streamCases()),
                         [](const ::testing::TestParamInfo<StreamCase>& info) {
                             // Googletest parameter names may hold only letters, digits and
                             // underscores, so every other character becomes '_'.
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p) {
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

// Random streams made of frames, bad headers, stray '_' and garbage, served in
// random pieces, must be cut exactly as the byte-at-a-time model cuts them.
TEST(FrameReader, AgreesWithByteAtATimeModelOnRandomStreams) {
    // A fixed seed makes every round repeatable, and the failure message names the round.
    std::mt19937 random(20240611);
    auto pick = [&](unsigned lo, unsigned hi) { return std::uniform_int_distribution<unsigned>(lo, hi)(random); };
    for (int round = 0; round < 400; ++round) {
        std::string stream;
        const unsigned parts = pick(1, 40);
        for (unsigned p = 0; p < parts; ++p) {
            // Five kinds of part: a valid frame with any id, a header announcing 0 to 19 bytes,
            // one announcing 1025 to 65535, a lone sync byte, or 1 to 1500 random bytes that may
            // themselves hold sync bytes and false headers.
            switch (pick(0, 4)) {
                case 0:
                    stream += responseFrame(pick(20, 1024), static_cast<unsigned char>(pick(0, 255)));
                    break;
                case 1:
                    stream += headerOnly(pick(0, 19));
                    break;
                case 2:
                    stream += headerOnly(pick(1025, 65535));
                    break;
                case 3:
                    stream += "_";
                    break;
                default:
                    for (unsigned n = pick(1, 1500); n > 0; --n) stream += static_cast<char>(pick(0, 255));
            }
        }
        std::vector<std::size_t> pieces;
        // One piece in four is 1 to 4 bytes, which splits headers; the rest are large. The last
        // piece may reach past the stream's end.
        for (std::size_t covered = 0; covered < stream.size();) {
            pieces.push_back(pick(0, 3) == 0 ? pick(1, 4) : pick(1, 20000));
            covered += pieces.back();
        }
        ASSERT_EQ(readerTranscript(stream, pieces), referenceTranscript(stream)) << "round " << round;
    }
}

// A burst of frames already buffered is handed out without further reads.
TEST(FrameReader, ReadsABurstOfFramesWithOneRead) {
    std::string burst;
    for (int i = 0; i < 16; ++i) burst += responseFrame(64, 101);
    PieceSource source(burst, {burst.size()});
    FrameReader reader;
    char frame[kMaxFrameLength];
    // All 16 frames must come from the one read; reads() then proves no extra read was made, and
    // buffered() that nothing is left over.
    for (int i = 0; i < 16; ++i) ASSERT_EQ(reader.readFrame(source, frame, false), 64);
    EXPECT_EQ(source.reads(), 1u);
    EXPECT_EQ(reader.buffered(), 0u);
}

// The receive buffer is reused; what a longer earlier frame left behind a
// shorter one must read as zeros.
TEST(FrameReader, ZeroFillsTheBufferBehindAShortFrame) {
    // The 1024-byte frame fills the whole buffer with 'x', so any of bytes 30 to 1023 not cleared
    // by the second frame would show as 'x'.
    const std::string stream = responseFrame(1024, 217, 'x') + responseFrame(30, 102, 'y');
    PieceSource source(stream, {stream.size()});
    FrameReader reader;
    char frame[kMaxFrameLength];
    ASSERT_EQ(reader.readFrame(source, frame, false), 1024);
    ASSERT_EQ(reader.readFrame(source, frame, false), 30);
    EXPECT_EQ(std::string(frame, 30), stream.substr(1024));
    for (std::size_t i = 30; i < kMaxFrameLength; ++i) ASSERT_EQ(frame[i], 0) << "byte " << i;
}

// Scripted reads: data pieces and results such as "nothing now" or an error.
class ScriptSource : public ByteSource {
public:
    // A positive result only marks a data step; readSome returns the size of `data`, not the value
    // of `result`.
    struct Step {
        long result;  // > 0: the bytes of `data`
        std::string data;
        int err;
    };
    explicit ScriptSource(std::vector<Step> steps) : m_steps(std::move(steps)) {}
    long readSome(char* dst, std::size_t capacity) override {
        // Once the script is used up every call returns StreamNoData, without touching errno.
        if (m_next == m_steps.size()) return StreamNoData;
        const Step& step = m_steps[m_next++];
        if (step.result > 0) {
            // Flags any scripted piece larger than the space the reader offers before it is
            // copied.
            EXPECT_LE(step.data.size(), capacity);
            std::memcpy(dst, step.data.data(), step.data.size());
            return static_cast<long>(step.data.size());
        }
        // Non-data steps set errno before returning, as a failing read would, so the reader sees
        // the scripted err.
        errno = step.err;
        return step.result;
    }

private:
    std::vector<Step> m_steps;
    std::size_t m_next = 0;
};

// data() uses 1 only as the positive marker; the byte count comes from `bytes`.
ScriptSource::Step data(const std::string& bytes) {
    return {1, bytes, 0};
}
ScriptSource::Step nothing() {
    return {StreamNoData, "", EAGAIN};
}

struct RecordingSink : FrameReportSink {
    void garbage(const char* bytes, std::size_t stored, std::size_t count) override {
        // Records the total count next to the stored bytes, since the two differ once garbage
        // passes what is kept.
        garbageReports.push_back(std::to_string(count) + ":" + std::string(bytes, stored));
    }
    void oversized(unsigned) override {}
    void streamEnded(long result, int err) override { ended.push_back({result, err}); }
    std::vector<std::string> garbageReports;
    std::vector<std::pair<long, int>> ended;
};

TEST(FrameReader, ReturnsNothingNowWithoutWaitingWhenNoFrameStarts) {
    // Trace: the first call meets nothing() and returns. The second reads "xy", then nothing(),
    // and returns holding the garbage. The third reads "z", then the frame, and returns 24.
    ScriptSource source({nothing(), data("xy"), nothing(), data("z"), data(responseFrame(24))});
    RecordingSink sink;
    FrameReader reader(&sink);
    char frame[kMaxFrameLength];
    EXPECT_EQ(reader.readFrame(source, frame, false), StreamNoData);
    EXPECT_EQ(reader.readFrame(source, frame, false), StreamNoData);
    EXPECT_EQ(reader.readFrame(source, frame, false), 24);
    // Garbage that arrived over several calls is reported once, whole.
    EXPECT_EQ(sink.garbageReports, std::vector<std::string>{"3:xyz"});
}

TEST(FrameReader, KeepsPollingWhenAskedToWait) {
    // With wait set, the two nothing() steps are polled through inside a single call.
    ScriptSource source({nothing(), nothing(), data(responseFrame(24))});
    FrameReader reader;
    char frame[kMaxFrameLength];
    EXPECT_EQ(reader.readFrame(source, frame, true), 24);
}

// A frame that stops inside its header or its body is kept: each call
// returns at once, and the call after the last piece delivers it whole.
TEST(FrameReader, KeepsAStartedFrameAndResumesItOnTheNextCall) {
    const std::string f = responseFrame(60);
    const std::string g = responseFrame(24, 102, 'g');
    ScriptSource source(
        {data("xy" + f.substr(0, 2)), nothing(), data(f.substr(2, 10)), nothing(), nothing(), data(f.substr(12) + g)});
    RecordingSink sink;
    FrameReader reader(&sink);
    char frame[kMaxFrameLength];
    EXPECT_EQ(reader.readFrame(source, frame, false), StreamNoData) << "inside the header";
    EXPECT_EQ(reader.buffered(), 2u);
    EXPECT_EQ(reader.readFrame(source, frame, false), StreamNoData) << "inside the body";
    EXPECT_EQ(reader.readFrame(source, frame, false), StreamNoData) << "still inside the body";
    EXPECT_EQ(reader.buffered(), 12u);
    EXPECT_EQ(reader.readFrame(source, frame, false), 60);
    EXPECT_EQ(std::string(frame, 60), f);
    EXPECT_EQ(reader.readFrame(source, frame, false), 24);
    EXPECT_EQ(std::string(frame, 24), g);
    EXPECT_EQ(sink.garbageReports, std::vector<std::string>{"2:xy"}) << "garbage reported once";
}

TEST(FrameReader, WaitsForTheRestOfAStartedFrameWhenAskedToWait) {
    const std::string f = responseFrame(60);
    ScriptSource source({data(f.substr(0, 2)), nothing(), data(f.substr(2, 10)), nothing(), data(f.substr(12))});
    FrameReader reader;
    char frame[kMaxFrameLength];
    EXPECT_EQ(reader.readFrame(source, frame, true), 60);
    EXPECT_EQ(std::string(frame, 60), f);
}

TEST(FrameReader, ReportsHowTheStreamEnded) {
    struct Ending {
        std::vector<ScriptSource::Step> steps;
        long result;
        int err;
    };
    const std::string f = responseFrame(60);
    // The last case closes 30 bytes into a 60-byte frame and yields StreamError with err 0. The
    // stream cases match this with "end -1".
    const std::vector<Ending> endings = {
        {{{StreamClosed, "", 0}}, StreamClosed, 0},
        {{{StreamError, "", ECONNRESET}}, StreamError, ECONNRESET},
        {{data(f.substr(0, 3)), {StreamError, "", ECONNRESET}}, StreamError, ECONNRESET},
        {{data(f.substr(0, 30)), {StreamClosed, "", 0}}, StreamError, 0},
    };
    for (const Ending& e : endings) {
        ScriptSource source(e.steps);
        RecordingSink sink;
        FrameReader reader(&sink);
        char frame[kMaxFrameLength];
        EXPECT_EQ(reader.readFrame(source, frame, false), e.result);
        // Each ending must reach the sink exactly once; its result is checked through readFrame's
        // return and its err here.
        ASSERT_EQ(sink.ended.size(), 1u);
        EXPECT_EQ(sink.ended[0].second, e.err);
    }
}

TEST(FrameReader, GarbageKeepsItsCountBeyondTheStoredBytes) {
    // 1500 bytes exceed what the reader stores, so the report keeps the count of 1500 but only
    // 1024 stored bytes.
    const std::string garbage(1500, 'g');
    ScriptSource source({data(garbage), data(responseFrame(24))});
    RecordingSink sink;
    FrameReader reader(&sink);
    char frame[kMaxFrameLength];
    EXPECT_EQ(reader.readFrame(source, frame, false), 24);
    ASSERT_EQ(sink.garbageReports.size(), 1u);
    EXPECT_EQ(sink.garbageReports[0], "1500:" + std::string(1024, 'g'));
}

TEST(FrameReader, ResetDropsBytesOfTheEarlierStream) {
    const std::string f = responseFrame(24);
    // The first read holds "junk", a whole frame and 10 bytes of another. reset() must drop those
    // 10 bytes, which are never reported as garbage.
    ScriptSource source({data("junk" + f + f.substr(0, 10)), data(responseFrame(30))});
    RecordingSink sink;
    FrameReader reader(&sink);
    char frame[kMaxFrameLength];
    EXPECT_EQ(reader.readFrame(source, frame, false), 24);
    reader.reset();
    EXPECT_EQ(reader.buffered(), 0u);
    EXPECT_EQ(reader.readFrame(source, frame, false), 30);
    EXPECT_EQ(sink.garbageReports, std::vector<std::string>{"4:junk"});
}

// The garbage line must show exactly the collected bytes, whatever they are.
TEST(RenderBytesForLog, ShowsEveryByteSafely) {
    struct Case {
        std::string bytes;
        std::size_t outSize;
        std::string expected;
    };
    // Zero and unprintable bytes become upper-case \xNN and a backslash is doubled. When the
    // output is short, the text is cut before an escape, never inside one, and "..." is added.
    // "abc" with size 4 fits exactly with its terminator.
    const std::vector<Case> cases = {
        {std::string("ab\0c", 4), 64, "ab\\x00c"},
        {"\x01\x7f\xff", 64, "\\x01\\x7F\\xFF"},
        {"back\\slash", 64, "back\\\\slash"},
        {"", 64, ""},
        {"abcdefghij", 8, "abcd..."},
        {"\x01\x02\x03", 10, "\\x01..."},
        {"abc", 4, "abc"},
    };
    for (const Case& c : cases) {
        char out[64];
        const std::size_t written = renderBytesForLog(c.bytes.data(), c.bytes.size(), out, c.outSize);
        EXPECT_EQ(std::string(out), c.expected);
        EXPECT_EQ(written, c.expected.size());
        // Written stays below outSize, leaving room for the terminating zero that std::string(out)
        // relies on.
        EXPECT_LT(written, c.outSize);
    }
}

// The log lines of the default report sink; the garbage holds a zero byte
// and other unprintable bytes, which must be shown, not cut off or sent raw.
TEST(FrameReader, LogsGarbageOversizeAndEndOfStream) {
    transport_test::LogCapture log;
    // Five garbage bytes with a zero among them, then a header announcing 2000 bytes, then a valid
    // frame.
    const std::string stream = std::string(
                                   "ab\0\x01"
                                   "c",
                                   5) +
                               headerOnly(2000) + responseFrame(24);
    // The close comes with errno left at 11 by an earlier "try again" read, as
    // the kernel leaves it: a read of 0 bytes sets none, and the line shows 0.
    ScriptSource source({data(stream), {StreamClosed, "", EAGAIN}});
    FrameReader reader;
    char frame[kMaxFrameLength];
    EXPECT_EQ(reader.readFrame(source, frame, false), 24);
    EXPECT_EQ(reader.readFrame(source, frame, false), StreamClosed);

    const std::string text = log.text();
    EXPECT_EQ(transport_test::LogCapture::count(text, "error msg len 5,error msg:ab\\x00\\x01c"), 1u) << text;
    // These are the three header bytes after the sync byte of headerOnly(2000): id 214 and length
    // 2000, low byte first. They are reported as garbage after the oversize line.
    EXPECT_EQ(transport_test::LogCapture::count(text, "error msg len 3,error msg:\\xD6\\xD0\\x07"), 1u) << text;
    // The default sink also logs a hex dump of the stored garbage besides the escaped text.
    EXPECT_NE(text.find(" 61 62 00 01 63"), std::string::npos) << "no hex dump of the garbage";
    EXPECT_EQ(transport_test::LogCapture::count(text, "body len > 1024"), 1u);
    EXPECT_EQ(transport_test::LogCapture::count(text, "errno 0: "), 1u);
    EXPECT_EQ(transport_test::LogCapture::count(text, "errno 11"), 0u);
}

}  // namespace
