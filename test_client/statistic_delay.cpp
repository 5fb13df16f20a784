#include "statistic_delay.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

std::atomic<int> is_app_running{1};

int statistic_delay::spotCount[kPoints] = {kSamples, kSamples, kSamples, kSamples, kSamples, kSamples, kSamples,
                                           kSamples, kSamples, kSamples, kSamples, kSamples, kSamples, kSamples,
                                           kSamples, kSamples, kSamples, kSamples, kSamples, kSamples};
std::atomic<bool> statistic_delay::typeEndFlag[kPoints];
timespec* statistic_delay::timeStart = nullptr;
timespec* statistic_delay::timeEnd = nullptr;
std::string statistic_delay::calcMethod;
statistic_delay::Mode statistic_delay::mode = statistic_delay::mode1;
std::string statistic_delay::outputDir = ".";
std::string statistic_delay::analysisCommand;

namespace {

std::thread g_writer;
std::mutex g_wakeMutex;
std::condition_variable g_wake;
// Serialises writing passes: the writer thread's and a final one run by the
// owner after shutdown.
std::mutex g_passMutex;
std::atomic<int> g_written{0};

long long nanoseconds(const timespec& t) {
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// The pairs of a calculation method "s,e;s,e"; malformed pairs are skipped.
std::vector<std::pair<int, int>> parsePairs(const std::string& method) {
    std::vector<std::pair<int, int>> pairs;
    std::stringstream in(method);
    std::string item;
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
    shutdown();
    std::free(timeStart);
    std::free(timeEnd);
    timeStart = nullptr;
    timeEnd = nullptr;
    g_written.store(0);
    mode = newMode == 1 ? mode2 : mode1;
    for (auto& flag : typeEndFlag) flag.store(false);
    const std::size_t bytes = sizeof(timespec) * kPoints * kSamples;
    timeStart = static_cast<timespec*>(std::calloc(1, bytes));
    if (timeStart == nullptr) {
        std::perror("malloc timeStart fail");
        return false;
    }
    timeEnd = static_cast<timespec*>(std::calloc(1, bytes));
    if (timeEnd == nullptr) {
        std::perror("malloc timeEnd fail");
        std::free(timeStart);
        timeStart = nullptr;
        return false;
    }
    is_app_running.store(1);
    g_writer = std::thread(writerLoop);
    return true;
}

void statistic_delay::shutdown() {
    if (g_writer.joinable()) {
        {
            std::lock_guard<std::mutex> lock(g_wakeMutex);
            is_app_running.store(0);
        }
        g_wake.notify_all();
        g_writer.join();
    }
}

void statistic_delay::setCount(int point, int value) {
    if (validPoint(point) && value >= 0 && value <= kSamples) spotCount[point] = value;
}

int statistic_delay::count(int point) {
    return validPoint(point) ? spotCount[point] : 0;
}

void statistic_delay::setCalcMethod(const std::string& text) {
    calcMethod = text;
}

void statistic_delay::setOutputDir(const std::string& dir) {
    outputDir = dir.empty() ? "." : dir;
}

void statistic_delay::setAnalysisCommand(const std::string& command) {
    analysisCommand = command;
}

void statistic_delay::start(int point, int i) {
    if (timeStart && validSample(point, i)) clock_gettime(CLOCK_REALTIME, sample(timeStart, point, i));
}

void statistic_delay::setPoint(int point, int i) {
    if (!timeStart || !validSample(point, i)) return;
    clock_gettime(CLOCK_REALTIME, sample(timeStart, point, i));
    if (i >= spotCount[point] - 1) read_time(point, i);
}

void statistic_delay::end(int point, int i) {
    if (!timeEnd || !validSample(point, i)) return;
    clock_gettime(CLOCK_REALTIME, sample(timeEnd, point, i));
    if (i >= spotCount[point] - 1) read_time(point, i);
}

void statistic_delay::read_time(int point, int /*i*/) {
    if (validPoint(point)) typeEndFlag[point].store(true, std::memory_order_release);
}

bool statistic_delay::complete(int point) {
    return validPoint(point) && typeEndFlag[point].load(std::memory_order_acquire);
}

bool statistic_delay::IsAppRunning() {
    return is_app_running.load() > 0;
}

void statistic_delay::writeSamples(const std::string& name, const char* label, const timespec* samples, int n) {
    std::ofstream out(outputDir + "/" + name, std::ios::trunc);
    for (int j = 0; j < n; ++j) out << label << '[' << j << "]=" << nanoseconds(samples[j]) << '\n';
}

void statistic_delay::analyse(int number) {
    if (analysisCommand.empty()) return;
    const std::string n = std::to_string(number);
    const std::string command = "cd '" + outputDir + "' && " + analysisCommand + " " + n + "_start.txt " + n +
                                "_end.txt > " + n + "_result.txt";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "latency analysis failed: %s\n", command.c_str());
}

int statistic_delay::writtenTotal() {
    return g_written.load();
}

void statistic_delay::writePair(int number, const timespec* starts, int startCount, const timespec* ends,
                                int endCount) {
    const std::string name = std::to_string(number);
    writeSamples(name + "_start.txt", "start", starts, startCount);
    writeSamples(name + "_end.txt", "end", ends, endCount);
    g_written.fetch_add(1);
    analyse(number);
}

void statistic_delay::writePointNow(int point) {
    if (!timeStart || !validPoint(point)) return;
    std::lock_guard<std::mutex> pass(g_passMutex);
    typeEndFlag[point].store(false);
    if (mode == mode1) {
        writePair(point, sample(timeStart, point, 0), spotCount[point], sample(timeEnd, point, 0), spotCount[point]);
        return;
    }
    const int e = validPoint(point + 1) ? point + 1 : point;
    typeEndFlag[e].store(false);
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
            writePair(n, sample(timeStart, n, 0), spotCount[n], sample(timeEnd, n, 0), spotCount[n]);
            ++written;
        }
        return written;
    }
    int k = 0;
    for (const auto& [s, e] : parsePairs(calcMethod)) {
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
    while (IsAppRunning()) {
        writeCompleted();
        std::unique_lock<std::mutex> lock(g_wakeMutex);
        g_wake.wait_for(lock, std::chrono::seconds(1), [] { return !IsAppRunning(); });
    }
}
