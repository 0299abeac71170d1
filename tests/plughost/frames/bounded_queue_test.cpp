// BoundedQueue between real threads: order kept, never more than the capacity waiting, and
// Close ending every wait (Push fails, Pop drains then fails). No case waits on the clock: each
// checks something that holds whatever the scheduler does.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "tools/plughost/frames/BoundedQueue.h"

namespace {

using plughost::BoundedQueue;

// Move-only items (as frames are, in effect) arrive in the order pushed, all of them; while the
// consumer has taken k, the producer has finished at most k + capacity pushes.
TEST(BoundedQueue, KeepsOrderAndBoundAcrossThreads) {
  constexpr int kItems = 20000;
  constexpr int kCapacity = 3;
  BoundedQueue<std::unique_ptr<int>> queue(kCapacity);
  std::atomic<int> pushed{0};
  std::thread producer([&] {
    for (int i = 0; i < kItems; ++i) {
      ASSERT_TRUE(queue.Push(std::make_unique<int>(i)));
      pushed.fetch_add(1);
    }
    queue.Close();
  });
  int popped = 0;
  int mostAhead = 0;
  std::unique_ptr<int> item;
  for (;;) {
    const int ahead = pushed.load() - popped;
    mostAhead = std::max(mostAhead, ahead);
    if (!queue.Pop(&item)) break;
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(*item, popped);
    ++popped;
    if (popped % 64 == 0) std::this_thread::yield();  // lets the producer fill the queue
  }
  producer.join();
  EXPECT_EQ(popped, kItems);
  EXPECT_LE(mostAhead, kCapacity);
}

// Close while the queue is full: the push waiting for room fails (or, if it comes after Close,
// fails at once) and its item never enters; what was queued still comes out, in order.
TEST(BoundedQueue, CloseFailsAWaitingPushAndKeepsWhatIsQueued) {
  BoundedQueue<int> queue(2);
  ASSERT_TRUE(queue.Push(1));
  ASSERT_TRUE(queue.Push(2));
  std::atomic<bool> extraPushed{true};
  std::thread producer([&] { extraPushed = queue.Push(3); });
  queue.Close();
  producer.join();
  EXPECT_FALSE(extraPushed);
  EXPECT_FALSE(queue.Push(4));
  int item = 0;
  ASSERT_TRUE(queue.Pop(&item));
  EXPECT_EQ(item, 1);
  ASSERT_TRUE(queue.Pop(&item));
  EXPECT_EQ(item, 2);
  EXPECT_FALSE(queue.Pop(&item));
  EXPECT_FALSE(queue.Pop(&item));
}

// Close while consumers wait on an empty queue: every one of them returns false, none hangs.
TEST(BoundedQueue, CloseWakesEveryWaitingPop) {
  BoundedQueue<int> queue(1);
  std::atomic<int> failed{0};
  std::vector<std::thread> consumers;
  for (int i = 0; i < 4; ++i) {
    consumers.emplace_back([&] {
      int item = 0;
      if (!queue.Pop(&item)) failed.fetch_add(1);
    });
  }
  queue.Close();
  for (std::thread& consumer : consumers) consumer.join();
  EXPECT_EQ(failed.load(), 4);
}

}  // namespace
