#pragma once
// A pool of threads working through a pile of items. Each thread keeps a stack of its
// own, last in first out, to which its work may add items (the sub-folders of a folder
// just listed); items go back to the shared pile only while another thread has nothing
// to do, and then the older half of the stack, the items that hold the most work. The
// pool ends when every thread is out of items. A failure that escapes one item ends the
// work for all, and runPool throws it again once every thread has stopped. Pools that run
// side by side may share Slots, so that together they keep no more threads busy than one.
#include <atomic>
#include <condition_variable>
#include <exception>
#include <iterator>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace files {

// How many threads a pool gets: `asked`, or when that is 0 the number the environment
// variable `setting` holds, or else one per processor this process may use; 1 to 64.
unsigned poolSize(unsigned asked, std::string_view setting);

// Turns for the threads of several pools: at most `count` of them work on an item at a
// time, the others wait for a turn.
class Slots {
 public:
  explicit Slots(unsigned count) : count_(count), free_(count) {}
  unsigned count() const { return count_; }

  void acquire() {
    std::unique_lock lock(mu_);
    freed_.wait(lock, [&] { return free_ > 0; });
    --free_;
  }
  void release() {
    {
      std::lock_guard lock(mu_);
      ++free_;
    }
    freed_.notify_one();
  }

 private:
  const unsigned count_;
  std::mutex mu_;  // guards free_
  std::condition_variable freed_;
  unsigned free_;
};

// The threads a piece of work may use: `count` (0: see poolSize), taking turns through
// `slots` with the work running beside it (none: on their own).
struct Threads {
  unsigned count = 0;
  Slots* slots = nullptr;
};

// A turn of the slots, if any, held for its lifetime.
class Turn {
 public:
  explicit Turn(Slots* slots) : slots_(slots) {
    if (slots_) slots_->acquire();
  }
  ~Turn() {
    if (slots_) slots_->release();
  }
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;

 private:
  Slots* slots_;
};

namespace detail {

template <class Item>
struct Pile {
  std::mutex mu;  // guards items, workers, idle, done and failure
  std::condition_variable wake;
  std::vector<Item> items;
  unsigned workers = 1, idle = 0;
  bool done = false;
  std::exception_ptr failure;
  std::atomic<unsigned> hungry{0};  // workers waiting for the pile

  // Takes an item onto the stack; false when every worker is out of work.
  bool take(std::vector<Item>& stack) {
    std::unique_lock lock(mu);
    while (items.empty()) {
      if (done) return false;
      if (++idle == workers) {
        done = true;
        wake.notify_all();
        return false;
      }
      hungry += 1;
      wake.wait(lock, [&] { return done || !items.empty(); });
      hungry -= 1;
      idle -= 1;
    }
    stack.push_back(std::move(items.back()));
    items.pop_back();
    return true;
  }

  // Hands the older half of the stack to the pile.
  void share(std::vector<Item>& stack) {
    const auto half = stack.begin() + static_cast<std::ptrdiff_t>(stack.size() / 2);
    std::lock_guard lock(mu);
    items.insert(items.end(), std::make_move_iterator(stack.begin()), std::make_move_iterator(half));
    stack.erase(stack.begin(), half);
    wake.notify_all();
  }

  void fail() {
    std::lock_guard lock(mu);
    if (!failure) failure = std::current_exception();
    done = true;
    wake.notify_all();
  }
};

template <class Item, class Work>
void worker(Pile<Item>& pile, unsigned index, const Work& work, Slots* slots) {
  try {
    std::vector<Item> stack;
    while (!stack.empty() || pile.take(stack)) {
      Item item = std::move(stack.back());
      stack.pop_back();
      {
        Turn turn(slots);
        work(index, item, stack);
      }
      if (stack.size() > 1 && pile.hungry.load(std::memory_order_relaxed) > 0) pile.share(stack);
    }
  } catch (...) {
    pile.fail();
  }
}

}  // namespace detail

// Runs work(worker, item, stack) for every item of `pile` and every item a call pushes
// onto `stack`, on `workers` threads, the calling one included (worker 0; the others are
// numbered below `workers`), each item in a turn of `slots` when given. When a thread
// cannot be started, the pool goes on with those that could.
template <class Item, class Work>
void runPool(std::vector<Item> items, unsigned workers, const Work& work, Slots* slots = nullptr) {
  detail::Pile<Item> pile;
  pile.items = std::move(items);
  pile.workers = workers;
  std::vector<std::thread> pool;
  try {
    for (unsigned i = 1; i < workers; ++i)
      pool.emplace_back(detail::worker<Item, Work>, std::ref(pile), i, std::cref(work), slots);
  } catch (const std::system_error&) {
    std::lock_guard lock(pile.mu);
    pile.workers = static_cast<unsigned>(pool.size()) + 1;
  }
  detail::worker(pile, 0, work, slots);
  for (auto& th : pool) th.join();
  if (pile.failure) std::rethrow_exception(pile.failure);
}

}  // namespace files
