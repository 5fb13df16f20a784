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
#ifndef ORVO_STATISTIC_DELAY_H
#define ORVO_STATISTIC_DELAY_H

#include <atomic>
#include <ctime>
#include <string>

class statistic_delay {
public:
    enum Mode { mode1 = 0, mode2 = 1 };
    static constexpr int kPoints = 20;
    static constexpr int kSamples = 10000;

    // Stores the mode, allocates the sample tables and starts the writer
    // thread. False (after perror) when an allocation fails.
    static bool init(int mode);
    // Stops the writer thread; the samples stay readable (writeCompleted) and
    // the recorder can be initialised again afterwards.
    static void shutdown();

    static void setCount(int point, int count);
    static int count(int point);
    static void setCalcMethod(const std::string& text);
    static void setOutputDir(const std::string& dir);
    static void setAnalysisCommand(const std::string& command);

    static void start(int point, int i);
    static void setPoint(int point, int i);
    static void end(int point, int i);
    static void read_time(int point, int i);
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

    static bool IsAppRunning();

private:
    static void writerLoop();
    static void writeSamples(const std::string& name, const char* label, const timespec* samples, int count);
    static void writePair(int number, const timespec* starts, int startCount, const timespec* ends, int endCount);
    static void analyse(int number);
    static bool validPoint(int point) { return point >= 0 && point < kPoints; }
    static bool validSample(int point, int i) { return validPoint(point) && i >= 0 && i < kSamples; }
    static timespec* sample(timespec* table, int point, int i) { return table + point * kSamples + i; }

    static int spotCount[kPoints];
    static std::atomic<bool> typeEndFlag[kPoints];
    static timespec* timeStart;
    static timespec* timeEnd;
    static std::string calcMethod;
    static Mode mode;
    static std::string outputDir;
    static std::string analysisCommand;
};

// The writer thread runs while this is positive.
extern std::atomic<int> is_app_running;

#endif
