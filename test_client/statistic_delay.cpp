/*
 * Records real-time nanosecond stamps for each measuring point and sample in four flat atomic
 * tables (start, end, due, refused), each indexed as point * kSamples + i, and a writer thread
 * dumps them to text files. The stamping calls setPoint and end set a point's completion flag
 * through markIfLast once the point's last counted sample is stamped. writerLoop runs
 * writeCompleted about once a second, and that pass clears the flags of the points it writes. init
 * must run before stamping and starts the thread, and shutdown stops it. writePointNow or a final
 * writeCompleted can still run afterwards, and g_passMutex keeps them from overlapping the thread.
 */
#include "statistic_delay.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <new>
#include <sstream>
#include <thread>
#include <vector>

// Starts at 1, so IsAppRunning is true even before init. shutdown sets it to 0 under g_wakeMutex,
// and init sets it back to 1.
std::atomic<int> is_app_running{1};

// Every point expects the full kSamples until setCount lowers it. markIfLast treats index
// spotCount - 1 as the point's last sample.
int statistic_delay::spotCount[kPoints] = {kSamples, kSamples, kSamples, kSamples, kSamples, kSamples, kSamples,
                                           kSamples, kSamples, kSamples, kSamples, kSamples, kSamples, kSamples,
                                           kSamples, kSamples, kSamples, kSamples, kSamples, kSamples};
// Set with release ordering by read_time and read with acquire ordering by complete. Each writing
// pass clears the flag of a point before it writes that point.
std::atomic<bool> statistic_delay::typeEndFlag[kPoints];
// In every table, 0 means not stamped. end's compare-exchange, unanswered and writeSchedule all
// rely on that.
statistic_delay::Sample* statistic_delay::timeDue = nullptr;
statistic_delay::Sample* statistic_delay::timeStart = nullptr;
statistic_delay::Sample* statistic_delay::timeEnd = nullptr;
statistic_delay::Sample* statistic_delay::refused = nullptr;
std::string statistic_delay::calcMethod;
statistic_delay::Mode statistic_delay::mode = statistic_delay::mode1;
std::string statistic_delay::outputDir = ".";
std::string statistic_delay::analysisCommand;

namespace {

// Started by init and joined by shutdown. joinable() tells shutdown whether a writer is running.
std::thread g_writer;
std::mutex g_wakeMutex;
// Lets shutdown end the writer's one-second wait at once instead of waiting for the timeout.
std::condition_variable g_wake;
// Serialises writing passes: the writer thread's and a final one run by the
// owner after shutdown.
std::mutex g_passMutex;
// Counted by writePair and reset by init.
std::atomic<int> g_written{0};
// Answers and refusals stamped since init, and its value when each point was
// last written (-1: never); the latter under g_passMutex.
std::atomic<int64_t> g_stamps{0};
int64_t g_writtenAt[statistic_delay::kPoints];

// Seconds and nanoseconds folded into one count: 2 s and 500 ns give 2000000500.
int64_t realTimeNow() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// A zeroed table of samples for every point, or nullptr (after perror).
std::atomic<int64_t>* newTable(const char* failure) {
    // The trailing () value-initialises every element to 0, and nothrow makes a failed allocation
    // return nullptr instead of throwing.
    auto* table = new (std::nothrow) std::atomic<int64_t>[statistic_delay::kPoints * statistic_delay::kSamples]();
    if (table == nullptr) std::perror(failure);
    return table;
}

// Resets all kPoints * kSamples samples to 0, the value end's compare-exchange expects for an
// unanswered sample.
void clearTable(std::atomic<int64_t>* table) {
    for (int j = 0; j < statistic_delay::kPoints * statistic_delay::kSamples; ++j)
        table[j].store(0, std::memory_order_relaxed);
}

// The pairs of a calculation method "s,e;s,e"; malformed pairs are skipped.
std::vector<std::pair<int, int>> parsePairs(const std::string& method) {
    std::vector<std::pair<int, int>> pairs;
    std::stringstream in(method);
    std::string item;
    // "0,1;2,3" yields (0,1) and (2,3). An item like "5" fails the two-value scan, "25,1" fails
    // the range check, and both are dropped. Duplicate pairs are kept.
    while (std::getline(in, item, ';')) {
        int first = 0;
        int second = 0;
        if (std::sscanf(item.c_str(), "%d,%d", &first, &second) == 2 && first >= 0 && second >= 0 &&
            first < statistic_delay::kPoints && second < statistic_delay::kPoints)
            pairs.emplace_back(first, second);
    }
    return pairs;
}

}  // namespace

bool statistic_delay::init(int newMode) {
    // Joins the writer of any earlier init first, so two writer threads never run and the tables
    // are not cleared under a running pass.
    shutdown();
    g_written.store(0);
    // Any value other than 1 selects mode1, whose enum value is 0.
    mode = newMode == 1 ? mode2 : mode1;
    for (auto& flag : typeEndFlag) flag.store(false);
    {
        std::lock_guard<std::mutex> pass(g_passMutex);
        // -1 can never equal g_stamps, which starts at 0 and only grows, so writtenCurrent stays
        // false until the point is written.
        std::fill(std::begin(g_writtenAt), std::end(g_writtenAt), -1);
    }
    // Allocated once, never freed: a late answer of an earlier loop may still
    // be stamped by a callback thread.
    if (timeStart == nullptr && (timeStart = newTable("malloc timeStart fail")) == nullptr) return false;
    if (timeEnd == nullptr && (timeEnd = newTable("malloc timeEnd fail")) == nullptr) return false;
    if (timeDue == nullptr && (timeDue = newTable("malloc timeDue fail")) == nullptr) return false;
    if (refused == nullptr && (refused = newTable("malloc refused fail")) == nullptr) return false;
    // Tables kept from an earlier init are zeroed here, so stamps of the previous run do not count
    // as answers or refusals.
    for (Sample* table : {timeStart, timeEnd, timeDue, refused}) clearTable(table);
    // Must be set before the thread starts. Otherwise writerLoop would see the 0 left by shutdown
    // and exit at once.
    is_app_running.store(1);
    g_writer = std::thread(writerLoop);
    return true;
}

void statistic_delay::shutdown() {
    if (g_writer.joinable()) {
        {
            std::lock_guard<std::mutex> lock(g_wakeMutex);
            // Stored under the mutex the writer waits with, so the change cannot fall between its
            // predicate check and its wait and the wake-up is not lost.
            is_app_running.store(0);
        }
        g_wake.notify_all();
        g_writer.join();
    }
}

void statistic_delay::setCount(int point, int value) {
    // Counts outside 0..kSamples are ignored, so every loop over spotCount stays inside the
    // point's row.
    if (validPoint(point) && value >= 0 && value <= kSamples) spotCount[point] = value;
}

int statistic_delay::count(int point) {
    return validPoint(point) ? spotCount[point] : 0;
}

void statistic_delay::setCalcMethod(const std::string& text) {
    calcMethod = text;
}

void statistic_delay::setOutputDir(const std::string& dir) {
    // An empty directory falls back to the current one, so no built path starts with a bare "/".
    outputDir = dir.empty() ? "." : dir;
}

void statistic_delay::setAnalysisCommand(const std::string& command) {
    analysisCommand = command;
}

void statistic_delay::markIfLast(int point, int i) {
    // Any index at or past spotCount - 1 completes the point. With a count of 100, stamping sample
    // 99 sets the flag even while earlier samples are still unstamped.
    if (i >= spotCount[point] - 1) read_time(point, i);
}

void statistic_delay::due(int point, int i, int64_t realTimeNs) {
    if (timeDue && validSample(point, i)) sample(timeDue, point, i)->store(realTimeNs, std::memory_order_relaxed);
}

void statistic_delay::start(int point, int i) {
    if (timeStart && validSample(point, i))
        sample(timeStart, point, i)->store(realTimeNow(), std::memory_order_relaxed);
}

// Unlike start, it also marks the point complete at its last sample. mode2 reads both ends of a
// pair from timeStart, so those points complete only through this call.
void statistic_delay::setPoint(int point, int i) {
    if (!timeStart || !validSample(point, i)) return;
    sample(timeStart, point, i)->store(realTimeNow(), std::memory_order_relaxed);
    markIfLast(point, i);
}

bool statistic_delay::end(int point, int i, uint32_t error) {
    if (!timeEnd || !validSample(point, i)) return false;
    int64_t unset = 0;
    // The compare-exchange from 0 lets only the first answer stamp. A duplicate finds a non-zero
    // value and returns false without touching refused, g_stamps or the completion flag.
    if (!sample(timeEnd, point, i)->compare_exchange_strong(unset, realTimeNow(), std::memory_order_relaxed))
        return false;
    if (error != 0) sample(refused, point, i)->store(error, std::memory_order_relaxed);
    // Release pairs with the acquire loads in writtenCurrent and writePair. Any new stamp makes
    // every point's earlier written files count as stale.
    g_stamps.fetch_add(1, std::memory_order_release);
    markIfLast(point, i);
    return true;
}

void statistic_delay::refuse(int point, int i, int result) {
    if (!refused || !validSample(point, i)) return;
    // Stored as a non-positive value, so results 3 and -3 both become -3 and stay apart from the
    // positive counter codes end stores. A result of 0 stores 0, which reads as not refused.
    sample(refused, point, i)->store(result < 0 ? result : -result);
    g_stamps.fetch_add(1, std::memory_order_release);
}

bool statistic_delay::writtenCurrent(int point) {
    std::lock_guard<std::mutex> pass(g_passMutex);
    // g_passMutex keeps g_writtenAt from changing mid-read. The comparison fails as soon as any
    // sample of any point is stamped after the write.
    return validPoint(point) && g_writtenAt[point] == g_stamps.load(std::memory_order_acquire);
}

int statistic_delay::unanswered(int point) {
    if (!timeStart || !validPoint(point)) return 0;
    int missing = 0;
    for (int i = 0; i < spotCount[point]; ++i) {
        // In mode2 a sample counts as answered once the next point's start stamp exists. For the
        // last point validPoint(point + 1) fails, so every sample there counts unless refused.
        const bool answered = mode == mode2 ? validPoint(point + 1) && sample(timeStart, point + 1, i)->load() != 0
                                            : sample(timeEnd, point, i)->load() != 0;
        // Only a negative library refusal exempts a sample, because no answer will come for a call
        // that was never sent.
        if (!answered && sample(refused, point, i)->load() >= 0) ++missing;
    }
    return missing;
}

int64_t statistic_delay::stamp(Stamp which, int point, int i) {
    // Anything other than Due or Start reads the end table.
    Sample* table = which == Stamp::Due ? timeDue : which == Stamp::Start ? timeStart : timeEnd;
    return table && validSample(point, i) ? sample(table, point, i)->load() : 0;
}

int32_t statistic_delay::refusal(int point, int i) {
    // Narrows the stored 64-bit value to 32 bits before returning it.
    return refused && validSample(point, i) ? static_cast<int32_t>(sample(refused, point, i)->load()) : 0;
}

void statistic_delay::read_time(int point, int /*i*/) {
    // The sample index is not used. The release store publishes the relaxed stamps made before it
    // to a writer that loads the flag with acquire.
    if (validPoint(point)) typeEndFlag[point].store(true, std::memory_order_release);
}

bool statistic_delay::complete(int point) {
    return validPoint(point) && typeEndFlag[point].load(std::memory_order_acquire);
}

bool statistic_delay::IsAppRunning() {
    return is_app_running.load() > 0;
}

void statistic_delay::writeSamples(const std::string& name, const char* label, const Sample* samples, int n,
                                   bool onlySet) {
    // trunc replaces the file of an earlier pass. If the path cannot be opened, the writes fail
    // without any report.
    std::ofstream out(outputDir + "/" + name, std::ios::trunc);
    for (int j = 0; j < n; ++j) {
        const int64_t value = samples[j].load(std::memory_order_relaxed);
        // With onlySet, zero samples are skipped, so a refused file lists only refused samples.
        // Start and end files list all n samples, writing unstamped ones as 0.
        if (!onlySet || value != 0) out << label << '[' << j << "]=" << value << '\n';
    }
}

// The due times and refusals of a point of mode 0, each file only when the
// point has such values; a stale file of an earlier run is removed.
void statistic_delay::writeSchedule(int point) {
    // Used only to remove a file that has nothing to write.
    const std::string name = outputDir + "/" + std::to_string(point);
    struct Extra {
        Sample* table;
        const char* suffix;
        const char* label;
        bool onlySet;
    };
    for (const Extra& extra :
         {Extra{timeDue, "_due.txt", "due", false}, Extra{refused, "_refused.txt", "refused", true}}) {
        const Sample* samples = sample(extra.table, point, 0);
        // Only the point's counted samples are scanned, so a value stored past spotCount does not
        // keep a file.
        const bool any =
            std::any_of(samples, samples + spotCount[point], [](const Sample& s) { return s.load() != 0; });
        if (any)
            writeSamples(std::to_string(point) + extra.suffix, extra.label, samples, spotCount[point], extra.onlySet);
        else
            std::remove((name + extra.suffix).c_str());
    }
}

void statistic_delay::analyse(int number) {
    if (analysisCommand.empty()) return;
    const std::string n = std::to_string(number);
    // For number 3, command "an" and directory "out" this builds cd 'out' && an 3_start.txt
    // 3_end.txt > 3_result.txt. By then writeSamples has closed both files.
    const std::string command = "cd '" + outputDir + "' && " + analysisCommand + " " + n + "_start.txt " + n +
                                "_end.txt > " + n + "_result.txt";
    // A non-zero status, including a shell that cannot start, is only reported. The pass carries
    // on.
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "latency analysis failed: %s\n", command.c_str());
}

int statistic_delay::writtenTotal() {
    return g_written.load();
}

void statistic_delay::writePair(int number, const Sample* starts, int startCount, const Sample* ends, int endCount) {
    const std::string name = std::to_string(number);
    writeSamples(name + "_start.txt", "start", starts, startCount, false);
    writeSamples(name + "_end.txt", "end", ends, endCount, false);
    // Both callers hold g_passMutex here. In mode2 the number is the pair index k, so g_writtenAt
    // is keyed by that index, not by point.
    if (validPoint(number)) g_writtenAt[number] = g_stamps.load(std::memory_order_acquire);
    g_written.fetch_add(1);
    analyse(number);
}

void statistic_delay::writePointNow(int point) {
    if (!timeStart || !validPoint(point)) return;
    std::lock_guard<std::mutex> pass(g_passMutex);
    // Clearing the flag first means the writer thread, once it gets the mutex, writes this point
    // again only if a new last sample sets the flag.
    typeEndFlag[point].store(false);
    if (mode == mode1) {
        writeSchedule(point);
        writePair(point, sample(timeStart, point, 0), spotCount[point], sample(timeEnd, point, 0), spotCount[point]);
        return;
    }
    // The last point has no next one, so it is paired with itself.
    const int e = validPoint(point + 1) ? point + 1 : point;
    typeEndFlag[e].store(false);
    // Written as number 0, the same files as the first pair writeCompleted writes.
    writePair(0, sample(timeStart, point, 0), spotCount[point], sample(timeStart, e, 0), spotCount[e]);
}

int statistic_delay::writeCompleted() {
    if (!timeStart) return 0;
    std::lock_guard<std::mutex> pass(g_passMutex);
    int written = 0;
    if (mode == mode1) {
        for (int n = 0; n < kPoints; ++n) {
            if (!complete(n)) continue;
            typeEndFlag[n].store(false);
            writeSchedule(n);
            writePair(n, sample(timeStart, n, 0), spotCount[n], sample(timeEnd, n, 0), spotCount[n]);
            ++written;
        }
        return written;
    }
    int k = 0;
    // k counts only the pairs written in this pass. With "0,1;2,3" and only 2 and 3 complete, that
    // pair goes to 0_start.txt and 0_end.txt.
    for (const auto& [s, e] : parsePairs(calcMethod)) {
        // A point shared by two pairs is cleared by the first pair written, so a later pair that
        // needs it waits for a new completion.
        if (!complete(s) || !complete(e)) continue;
        typeEndFlag[s].store(false);
        typeEndFlag[e].store(false);
        writePair(k, sample(timeStart, s, 0), spotCount[s], sample(timeStart, e, 0), spotCount[e]);
        ++k;
        ++written;
    }
    return written;
}

void statistic_delay::writerLoop() {
    // One pass, then a wait of up to a second that shutdown's notify ends early. The predicate
    // also absorbs spurious wake-ups.
    while (IsAppRunning()) {
        writeCompleted();
        std::unique_lock<std::mutex> lock(g_wakeMutex);
        g_wake.wait_for(lock, std::chrono::seconds(1), [] { return !IsAppRunning(); });
    }
}
