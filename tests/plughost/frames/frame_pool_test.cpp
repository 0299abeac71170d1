// FramePool: the same buffers go round without allocating, frames come out in order with their
// times, and a producer that has every buffer out waits for one to come back, or for Close.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <set>
#include <thread>

#include "tools/plughost/frames/FramePool.h"

namespace {

using plughost::Frame;
using plughost::FramePool;

constexpr std::size_t kFrameBytes = 4 * 3 * 2;

// A producer thread hands many frames through two buffers and a queue of one: each arrives in
// order with its time and its pixels, and only the pool's own two buffers are ever used.
TEST(FramePool, ReusesItsBuffersAndKeepsOrderAcrossThreads) {
  constexpr int kFrames = 5000;
  FramePool pool(kFrameBytes, 2, 1);
  std::thread producer([&] {
    Frame frame;
    for (int i = 0; i < kFrames && pool.Acquire(&frame); ++i) {
      ASSERT_EQ(frame.rgba.size(), kFrameBytes);
      frame.rgba.assign(kFrameBytes, static_cast<std::uint8_t>(i));
      frame.seconds = i / 30.0;
      if (!pool.Hand(std::move(frame))) break;
    }
    pool.EndFilled();
  });
  std::set<const std::uint8_t*> buffers;
  int taken = 0;
  Frame frame;
  while (pool.Take(&frame)) {
    buffers.insert(frame.rgba.data());
    ASSERT_EQ(frame.seconds, taken / 30.0);
    ASSERT_EQ(frame.rgba, std::vector<std::uint8_t>(kFrameBytes, static_cast<std::uint8_t>(taken)));
    ++taken;
    pool.Release(std::move(frame));
  }
  producer.join();
  EXPECT_EQ(taken, kFrames);
  EXPECT_EQ(buffers.size(), 2u);
}

// Every buffer out: the next Acquire waits until the consumer releases one, and then gets that
// very buffer.
TEST(FramePool, AcquireWithEveryBufferOutWaitsForARelease) {
  FramePool pool(kFrameBytes, 2, 2);
  Frame first;
  Frame second;
  ASSERT_TRUE(pool.Acquire(&first));
  ASSERT_TRUE(pool.Acquire(&second));
  const std::uint8_t* released = first.rgba.data();
  std::atomic<const std::uint8_t*> got{nullptr};
  std::thread producer([&] {
    Frame third;
    if (pool.Acquire(&third)) got = third.rgba.data();
  });
  pool.Release(std::move(first));
  producer.join();
  EXPECT_EQ(got.load(), released);
}

// Every buffer out and the consumer gone: the waiting Acquire returns false, handing fails, and
// frames queued before Close are still taken.
TEST(FramePool, CloseEndsAWaitingAcquireAndKeepsTheQueuedFrames) {
  FramePool pool(kFrameBytes, 2, 2);
  Frame frame;
  ASSERT_TRUE(pool.Acquire(&frame));
  frame.seconds = 0.5;
  ASSERT_TRUE(pool.Hand(std::move(frame)));
  Frame kept;
  ASSERT_TRUE(pool.Acquire(&kept));
  std::atomic<bool> acquired{true};
  std::thread producer([&] {
    Frame another;
    acquired = pool.Acquire(&another);
  });
  pool.Close();
  producer.join();
  EXPECT_FALSE(acquired);
  EXPECT_FALSE(pool.Hand(std::move(kept)));
  Frame queued;
  ASSERT_TRUE(pool.Take(&queued));
  EXPECT_EQ(queued.seconds, 0.5);
  EXPECT_FALSE(pool.Take(&queued));
}

// A producer closed by its consumer stops at its next Acquire, even with buffers left free: it
// once did one more frame of work (a decoder read, a GL read-back) before Hand told it to stop.
TEST(FramePool, AcquireFailsOnceClosedEvenWithBuffersFree) {
  FramePool pool(kFrameBytes, 2, 2);
  pool.Close();
  Frame frame;
  EXPECT_FALSE(pool.Acquire(&frame));
}

}  // namespace
