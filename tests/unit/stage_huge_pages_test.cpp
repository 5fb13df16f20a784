// The stages with huge pages present: every huge-page mapping is released
// whole, so creating and destroying stages leaves the pool as it was. Needs
// root to reserve a few huge pages (and puts the reservation back).
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "huge_page_probe.h"
#include "pipeline/ApiStatus.h"
#include "pipeline/api_disruptor.h"
#include "pipeline/api_disruptor_base.h"

namespace {

constexpr char kReservation[] = "/proc/sys/vm/nr_hugepages";
constexpr long kPagesToReserve = 4;

long ReadNumber(const char* path) {
    std::ifstream in(path);
    long value = -1;
    in >> value;
    return value;
}

bool WriteNumber(const char* path, long value) {
    std::ofstream out(path);
    out << value << '\n';
    out.flush();
    return static_cast<bool>(out);
}

class StageHugePages : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root to reserve huge pages";
        m_reserved = ReadNumber(kReservation);
        if (m_reserved < 0 || !WriteNumber(kReservation, m_reserved + kPagesToReserve)) {
            GTEST_SKIP() << "cannot reserve huge pages";
        }
        m_changed = true;
        if (huge_page_probe::PoolFree() < 1) GTEST_SKIP() << "the kernel granted no huge page";
    }
    void TearDown() override {
        if (m_changed) {
            EXPECT_TRUE(WriteNumber(kReservation, m_reserved)) << "reservation not restored";
        }
    }

    long m_reserved = -1;
    bool m_changed = false;
};

TEST_F(StageHugePages, CreatingAndDestroyingStagesHundredTimesGivesEveryPageBack) {
    const long freeBefore = huge_page_probe::PoolFree();
    const long ownBefore = huge_page_probe::OwnKb();
    if (ownBefore < 0) GTEST_SKIP() << "no HugetlbPages line in /proc/self/status";
    int onHugePages = 0;
    for (int i = 0; i < 100; ++i) {
        ApiStatus status;
        ApiOrderReqSend stage(kStageBlockSize, 0, 0, 0, 0, &status);
        if (!stage.callbackStage()->ringFromHeap()) ++onHugePages;
    }
    const long ownAfter = huge_page_probe::OwnKb();
    const long freeAfter = huge_page_probe::PoolFree();
    std::printf(
        "small callback ring on a huge page in %d of 100 lives; this process holds %ld kB of huge pages "
        "before, %ld kB after; HugePages_Free %ld before, %ld after\n",
        onHugePages, ownBefore, ownAfter, freeBefore, freeAfter);
    EXPECT_GT(onHugePages, 0) << "no life had a huge page: nothing was tested";
    // Judged on this process's own pages: other processes may take pages
    // from the pool meanwhile, so its free count cannot tell a leak of ours.
    EXPECT_EQ(ownAfter, ownBefore) << "huge pages leaked";
}

TEST(HugePageLength, MappingLengthsAreRoundedUpToWholeHugePages) {
    const std::size_t page = ring_huge_page_length(1);
    ASSERT_GE(page, 4096u);
    EXPECT_EQ(ring_huge_page_length(ring_buffer_t_small::kHugePageLength), page);
    EXPECT_EQ(ring_huge_page_length(page), page);
    EXPECT_EQ(ring_huge_page_length(page + 1), 2 * page);
    EXPECT_EQ(ring_huge_page_length(ring_buffer_t::kHugePageLength), ring_buffer_t::kHugePageLength);
}

}  // namespace
