#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "editor/blocked_array.h"

namespace {

std::vector<int> Contents(TzvBlockedArray<int>& array)
{
    std::vector<int> values;
    array.ForEach([&](int value) { values.push_back(value); });
    return values;
}

// Runs of every size (within a block, across blocks, many blocks long) go in and out anywhere, also one element
// at a time: the array holds what a plain vector holds, and every index finds its element.
TEST(BlockedArray, RunsGoInAndOutAsInAVector)
{
    std::mt19937 random(85);
    TzvBlockedArray<int> array;
    std::vector<int> expected;
    int next = 0;
    const std::size_t sizes[] = {1, 2, 7, 300, 2047, 2048, 2049, 4095, 5000, 12000};
    for (int step = 0; step < 600; ++step) {
        const std::size_t count = sizes[random() % std::size(sizes)];
        const std::size_t at = random() % (expected.size() + 1);
        switch (random() % 4) {
        case 0:
        case 1: {
            std::vector<int> run(count);
            for (int& value : run)
                value = next++;
            if (count == 1)
                array.insert(at, run[0]);
            else
                array.insert(at, run.begin(), count);
            expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), run.begin(), run.end());
            break;
        }
        case 2:
            if (at < expected.size()) {
                const std::size_t n = std::min(count, expected.size() - at);
                if (n == 1)
                    array.erase(at);
                else
                    array.erase(at, count);
                expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at),
                               expected.begin() + static_cast<std::ptrdiff_t>(at + n));
            }
            break;
        default:
            for (std::size_t k = 0; k < std::min<std::size_t>(count, 50); ++k) {
                array.push_back(next);
                expected.push_back(next++);
            }
            break;
        }
        ASSERT_EQ(array.size(), expected.size()) << "step " << step;
        for (int probe = 0; probe < 20 && !expected.empty(); ++probe) {
            const std::size_t i = random() % expected.size();
            ASSERT_EQ(array[i], expected[i]) << "step " << step << ", index " << i;
        }
        if (step % 50 == 0) {
            ASSERT_EQ(Contents(array), expected) << "step " << step;
        }
        if (expected.size() > 60000) {
            array.erase(0, expected.size() / 2);
            expected.erase(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(expected.size() / 2));
        }
    }
    EXPECT_EQ(Contents(array), expected);
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(array[i], expected[i]);
    array.erase(0, array.size());
    EXPECT_TRUE(array.empty());
    array.insert(0, expected.begin(), 3);
    EXPECT_EQ(Contents(array), std::vector<int>(expected.begin(), expected.begin() + 3));
}

} // namespace
