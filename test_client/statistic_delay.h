// The latency recorder: time stamps of up to 20 numbered measuring points, up
// to 10000 samples each, written to text files by a writer thread once a
// point's samples are complete, then handed to an analysis command.
//
// Mode 0 writes each complete point n as n_start.txt / n_end.txt (its start
// and end samples). Mode 1 writes pairs of points named by the calculation
// method "s,e;s,e": pair k as k_start.txt (the samples of point s) and
// k_end.txt (the samples of point e). Lines are "start[i]=ns" / "end[i]=ns",
// real-time clock in nanoseconds. After writing a file pair the analysis
// command, when one is set, runs as "<command> k_start.txt k_end.txt >
// k_result.txt" in the output directory.
//
// In mode 0 a sample may also carry the time its order was due (a paced loop
// keeps a schedule; n_due.txt, "due[i]=ns") and how it was refused
// (n_refused.txt, "refused[i]=code": the counter's error code, or the
// library's negative result when the call itself was refused). Each file is
// written only when some sample has such a value. An end is stamped once: a
// second answer to the same order leaves the first one's time.
//
// The sample tables are allocated by the first init and live until the
// process ends: a callback thread stamping a late answer never writes into
// freed memory. Samples are atomics, so stamping threads and the writer
// share them without locks; a point's completion flag orders its samples
// before the writer reads them.
#ifndef ORVO_STATISTIC_DELAY_H
#define ORVO_STATISTIC_DELAY_H

#include <atomic>
#include <cstdint>
#include <ctime>
#include <string>

class statistic_delay {
public:
    enum Mode { mode1 = 0, mode2 = 1 };
    static constexpr int kPoints = 20;
    static constexpr int kSamples = 10000;

    // Stores the mode, clears the sample tables (allocating them on the first
    // call) and starts the writer thread. False (after perror) when an
    // allocation fails.
    static bool init(int mode);
    // Stops the writer thread; the samples stay readable (writeCompleted) and
    // the recorder can be initialised again afterwards.
    static void shutdown();

    static void setCount(int point, int count);
    static int count(int point);
    static void setCalcMethod(const std::string& text);
    static void setOutputDir(const std::string& dir);
    static void setAnalysisCommand(const std::string& command);

    // The time sample i of the point was due, on the real-time clock.
    static void due(int point, int i, int64_t realTimeNs);
    static void start(int point, int i);
    static void setPoint(int point, int i);
    // Stamps the answer of sample i unless one is already stamped; a non-zero
    // error marks the sample refused by the counter. False for a later answer.
    static bool end(int point, int i, uint32_t error = 0);
    // Sample i's call was refused by the library with `result` (never sent).
    static void refuse(int point, int i, int result);
    static void read_time(int point, int i);

    // What a sample holds (0 when not stamped), for checks of the recorder.
    enum class Stamp { Due, Start, End };
    static int64_t stamp(Stamp which, int point, int i);
    static int32_t refusal(int point, int i);
    static bool complete(int point);

    // One pass of the writer thread: writes what is complete, runs the
    // analysis, returns the number of file pairs written.
    static int writeCompleted();
    // Writes point n (mode 0; in mode 1 the pair n, n + 1 as number 0) even if
    // it is not complete; missing samples are written as 0. Used when a
    // measurement ends with answers missing.
    static void writePointNow(int point);
    // File pairs written since init.
    static int writtenTotal();
    // Whether point n's files hold its samples as they are now: written, and
    // no answer or refusal stamped since.
    static bool writtenCurrent(int point);
    // Samples of point n (mode 1: of the pair n, n + 1) whose answer has not
    // come; a call the library refused is not waiting for one.
    static int unanswered(int point);

    static bool IsAppRunning();

private:
    static void writerLoop();
    using Sample = std::atomic<int64_t>;
    static void writeSamples(const std::string& name, const char* label, const Sample* samples, int count,
                             bool onlySet);
    static void writePair(int number, const Sample* starts, int startCount, const Sample* ends, int endCount);
    static void writeSchedule(int point);
    static void analyse(int number);
    static bool validPoint(int point) { return point >= 0 && point < kPoints; }
    static bool validSample(int point, int i) { return validPoint(point) && i >= 0 && i < kSamples; }
    static Sample* sample(Sample* table, int point, int i) { return table + point * kSamples + i; }
    static void markIfLast(int point, int i);

    static int spotCount[kPoints];
    static std::atomic<bool> typeEndFlag[kPoints];
    static Sample* timeDue;
    static Sample* timeStart;
    static Sample* timeEnd;
    static Sample* refused;
    static std::string calcMethod;
    static Mode mode;
    static std::string outputDir;
    static std::string analysisCommand;
};

// The writer thread runs while this is positive.
extern std::atomic<int> is_app_running;

#endif
