#pragma once
// A pool of threads working through a pile of items. Each thread keeps a stack of its
// own, last in first out, to which its work may add items (the sub-folders of a folder
// just listed); items go back to the shared pile only while another thread has nothing
// to do, and then the older half of the stack, the items that hold the most work. The
// pool ends when every thread is out of items. A failure that escapes one item ends the
// work for all, and runPool throws it again once every thread has stopped.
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
void worker(Pile<Item>& pile, unsigned index, const Work& work) {
  try {
    std::vector<Item> stack;
    while (!stack.empty() || pile.take(stack)) {
      Item item = std::move(stack.back());
      stack.pop_back();
      work(index, item, stack);
      if (stack.size() > 1 && pile.hungry.load(std::memory_order_relaxed) > 0) pile.share(stack);
    }
  } catch (...) {
    pile.fail();
  }
}

}  // namespace detail

// Runs work(worker, item, stack) for every item of `pile` and every item a call pushes
// onto `stack`, on `workers` threads, the calling one included (worker 0; the others are
// numbered below `workers`). When a thread cannot be started, the pool goes on with those
// that could.
template <class Item, class Work>
void runPool(std::vector<Item> items, unsigned workers, const Work& work) {
  detail::Pile<Item> pile;
  pile.items = std::move(items);
  pile.workers = workers;
  std::vector<std::thread> pool;
  try {
    for (unsigned i = 1; i < workers; ++i)
      pool.emplace_back(detail::worker<Item, Work>, std::ref(pile), i, std::cref(work));
  } catch (const std::system_error&) {
    std::lock_guard lock(pile.mu);
    pile.workers = static_cast<unsigned>(pool.size()) + 1;
  }
  detail::worker(pile, 0, work);
  for (auto& th : pool) th.join();
  if (pile.failure) std::rethrow_exception(pile.failure);
}

}  // namespace files
