/*
 * Checks a fixed-size FIFO in three ways: random operations compared with a std::deque, one writer
 * thread against one reader thread, and fixed cases at the limits. The random run is a template
 * used for 8-bit and 16-bit units, and it compares contents, count and free room as it goes. The
 * expected result codes are 0 for success, 1 for a write that does not fit and 2 for a read or
 * peek that asks for more than is held.
 */
#include "base/ring_fifo.h"

#include <deque>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kelvane::tavolink {
namespace {

// Random writes, reads and peeks checked step by step against a std::deque
// that holds what the ring should hold.
template <typename Unit>
void run_model(std::size_t capacity, unsigned seed) {
  SCOPED_TRACE(testing::Message() << "capacity " << capacity << " seed " << seed);
  auto fifo = RingFifo<Unit>::create(capacity);
  ASSERT_NE(fifo, nullptr);
  std::deque<Unit> model;
  std::mt19937 rng(seed);
  // Mostly small transfers, so that the positions wrap often, and now and
  // then one up to beyond the capacity.
  std::uniform_int_distribution<std::size_t> small(0, capacity / 4 + 1);
  // The range passes the capacity on purpose: at capacity 8 it gives 0 to 10, and 8 or more can
  // never fit. Zero is in range too, and an empty transfer must succeed.
  std::uniform_int_distribution<std::size_t> large(0, capacity + 2);
  std::uniform_int_distribution<int> op(0, 9);
  Unit next = 0;

  for (int step = 0; step < 4000; ++step) {
    const std::size_t n = step % 5 == 0 ? large(rng) : small(rng);
    const int which = op(rng);
    // Values 0 to 4 write, 5 to 8 read and 9 peeks, so about half of the steps fill the ring.
    if (which < 5) {
      std::vector<Unit> data(n);
      for (Unit& u : data)
        u = next++;
      // One unit of the capacity stays unused. At capacity 8 with 5 held, 2 more fit but 3 are
      // refused as a whole.
      const bool fits = model.size() + n <= capacity - 1;
      ASSERT_EQ(fifo->write(data), fits ? 0 : 1) << "step " << step;
      if (fits) model.insert(model.end(), data.begin(), data.end());
    } else {
      // The fill value shows below that a refused read or peek leaves the caller's buffer
      // untouched.
      std::vector<Unit> out(n, Unit(0xAB));
      const bool held = model.size() >= n;
      const bool peek = which == 9;
      const int result = peek ? fifo->peek(out) : fifo->read(out);
      ASSERT_EQ(result, held ? 0 : 2) << "step " << step;
      if (held) {
        ASSERT_TRUE(std::equal(out.begin(), out.end(), model.begin()));
        // A peek leaves the model alone, so the count check below would notice units it had
        // consumed.
        if (!peek) model.erase(model.begin(), model.begin() + static_cast<long>(n));
      } else {
        ASSERT_TRUE(std::all_of(out.begin(), out.end(), [](Unit u) { return u == Unit(0xAB); }));
      }
    }
    ASSERT_EQ(fifo->count(), model.size());
    ASSERT_EQ(fifo->free_room(), capacity - 1 - model.size());
    ASSERT_EQ(fifo->check(), 0);
  }
  fifo->clear();
  EXPECT_EQ(fifo->count(), 0u);
}

TEST(TavoRingFifo, WordFifoFollowsModel) {
  for (std::size_t capacity : {8u, 9u, 8192u}) {
    for (unsigned seed : {1u, 2u, 3u})
      run_model<std::uint16_t>(capacity, seed);
  }
}

TEST(TavoRingFifo, ByteFifoFollowsModel) {
  for (std::size_t capacity : {8u, 9u, 8192u}) {
    for (unsigned seed : {4u, 5u})
      run_model<std::uint8_t>(capacity, seed);
  }
}

TEST(TavoRingFifo, OneWriterAndOneReaderWithoutALock) {
  auto fifo = word_fifo::create(9);
  ASSERT_NE(fifo, nullptr);
  // 60000 divides by both 3 and 2, so writer and reader finish on exactly the same unit, and the
  // last next, 60001, still fits 16 bits.
  constexpr std::uint16_t kLast = 60000;
  std::thread writer([&] {
    std::uint16_t next = 1;
    while (next <= kLast) {
      const std::uint16_t chunk[3] = {next, static_cast<std::uint16_t>(next + 1),
                                      static_cast<std::uint16_t>(next + 2)};
      // On a full ring next stays put and the same chunk is tried again, so no value is skipped.
      if (fifo->write(chunk) == 0) next += 3;
    }
  });
  std::uint16_t expected = 1;
  while (expected <= kLast) {
    std::uint16_t unit[2];
    if (fifo->read(unit) != 0) continue;
    ASSERT_EQ(unit[0], expected);
    ASSERT_EQ(unit[1], expected + 1);
    expected += 2;
  }
  writer.join();
}

TEST(TavoRingFifo, HoldsOneLessThanItsCapacity) {
  auto fifo = word_fifo::create(8);
  ASSERT_NE(fifo, nullptr);
  const std::vector<std::uint16_t> seven(7, 1);
  EXPECT_EQ(fifo->write(seven), 0);
  const std::uint16_t one = 2;
  EXPECT_EQ(fifo->write({&one, 1}), 1);
  EXPECT_EQ(fifo->count(), 7u);
}

TEST(TavoRingFifo, CapacityOutsideLimitsGivesNoRing) {
  EXPECT_EQ(word_fifo::create(0), nullptr);
  EXPECT_EQ(byte_fifo::create(65536), nullptr);
  EXPECT_NE(byte_fifo::create(65535), nullptr);
}

}  // namespace
}  // namespace kelvane::tavolink
