// The production's list of inputs. It reads as a std::vector<InputState>
// (and converts to a const one), and it keeps a revision for each input:
// every way to reach an input for writing (a mutable [], at, front, back or
// `write`, a mutable iterator's element, an insert) gives that input a new
// revision first, and a copy of the list gives each copied input a new one.
// Two equal revisions therefore always hold equal inputs, so a reader that
// remembers the revision of an input it has seen skips the input while the
// revision stays, without comparing it. Code that only reads goes through a
// const list (`list()`, std::as_const), which moves no revision.
//
// A mutable reference is meant for the turn of the event loop it is taken
// in: a write through one kept past that (past a frame) would go unseen.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <utility>
#include <vector>

#include "state/input_state.h"
#include "state/json_map.h"

namespace brv {

class ProductionInputs {
 public:
  using value_type = InputState;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = InputState&;
  using const_reference = const InputState&;
  using const_iterator = std::vector<InputState>::const_iterator;

  // A writable position: reaching its input gives the input a new revision.
  class iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = InputState;
    using difference_type = std::ptrdiff_t;
    using reference = InputState&;
    using pointer = InputState*;

    iterator() = default;
    reference operator*() const {
      *revision_ = nextRevision();
      return *at_;
    }
    pointer operator->() const { return &**this; }
    reference operator[](difference_type n) const { return *(*this + n); }
    iterator& operator++() {
      ++at_;
      ++revision_;
      return *this;
    }
    iterator operator++(int) {
      iterator was = *this;
      ++*this;
      return was;
    }
    iterator& operator--() {
      --at_;
      --revision_;
      return *this;
    }
    iterator operator--(int) {
      iterator was = *this;
      --*this;
      return was;
    }
    iterator& operator+=(difference_type n) {
      at_ += n;
      revision_ += n;
      return *this;
    }
    iterator& operator-=(difference_type n) { return *this += -n; }
    friend iterator operator+(iterator it, difference_type n) { return it += n; }
    friend iterator operator+(difference_type n, iterator it) { return it += n; }
    friend iterator operator-(iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const iterator& a, const iterator& b) { return a.at_ - b.at_; }
    friend bool operator==(const iterator& a, const iterator& b) { return a.at_ == b.at_; }
    friend auto operator<=>(const iterator& a, const iterator& b) { return a.at_ <=> b.at_; }
    // Reading through a writable position gives no new revision.
    operator const_iterator() const { return const_iterator(at_); }

   private:
    friend class ProductionInputs;
    iterator(InputState* at, std::uint64_t* revision) : at_(at), revision_(revision) {}
    InputState* at_ = nullptr;
    std::uint64_t* revision_ = nullptr;
  };

  ProductionInputs() = default;
  ProductionInputs(std::initializer_list<InputState> inputs) : inputs_(inputs) { renew(); }
  ProductionInputs(const std::vector<InputState>& inputs) : inputs_(inputs) { renew(); }
  ProductionInputs(std::vector<InputState>&& inputs) : inputs_(std::move(inputs)) { renew(); }
  ProductionInputs(const ProductionInputs& other) : inputs_(other.inputs_) { renew(); }
  ProductionInputs(ProductionInputs&& other) noexcept
      : inputs_(std::move(other.inputs_)), revisions_(std::move(other.revisions_)) {
    other.inputs_.clear();
    other.revisions_.clear();
  }
  ProductionInputs& operator=(const ProductionInputs& other) {
    if (this != &other) {
      inputs_ = other.inputs_;
      renew();
    }
    return *this;
  }
  ProductionInputs& operator=(ProductionInputs&& other) noexcept {
    if (this != &other) {
      inputs_ = std::move(other.inputs_);
      revisions_ = std::move(other.revisions_);
      other.inputs_.clear();
      other.revisions_.clear();
    }
    return *this;
  }
  ProductionInputs& operator=(const std::vector<InputState>& inputs) {
    inputs_ = inputs;
    renew();
    return *this;
  }
  ProductionInputs& operator=(std::vector<InputState>&& inputs) {
    inputs_ = std::move(inputs);
    renew();
    return *this;
  }
  ProductionInputs& operator=(std::initializer_list<InputState> inputs) {
    inputs_ = inputs;
    renew();
    return *this;
  }

  // The inputs as a plain list, to read.
  const std::vector<InputState>& list() const { return inputs_; }
  operator const std::vector<InputState>&() const { return inputs_; }

  // The revision of the input at `i`; never 0.
  std::uint64_t revision(std::size_t i) const { return revisions_[i]; }

  std::size_t size() const { return inputs_.size(); }
  bool empty() const { return inputs_.empty(); }
  void reserve(std::size_t n) {
    inputs_.reserve(n);
    revisions_.reserve(n);
  }
  std::size_t capacity() const { return inputs_.capacity(); }

  const InputState& operator[](std::size_t i) const { return inputs_[i]; }
  InputState& operator[](std::size_t i) { return write(i); }
  const InputState& at(std::size_t i) const { return inputs_.at(i); }
  InputState& at(std::size_t i) {
    (void)inputs_.at(i);
    return write(i);
  }
  const InputState& front() const { return inputs_.front(); }
  InputState& front() { return write(0); }
  const InputState& back() const { return inputs_.back(); }
  InputState& back() { return write(inputs_.size() - 1); }
  const_iterator begin() const { return inputs_.cbegin(); }
  const_iterator end() const { return inputs_.cend(); }
  const_iterator cbegin() const { return inputs_.cbegin(); }
  const_iterator cend() const { return inputs_.cend(); }
  iterator begin() { return writable().begin(); }
  iterator end() { return writable().end(); }

  // The input at `i`, to write: it takes a new revision.
  InputState& write(std::size_t i) {
    revisions_[i] = nextRevision();
    return inputs_[i];
  }
  // The inputs to write, one by one: each input reached takes a new
  // revision (what a mutable begin() and end() give).
  struct Writable {
    iterator first;
    iterator last;
    iterator begin() const { return first; }
    iterator end() const { return last; }
  };
  Writable writable() {
    return {iterator(inputs_.data(), revisions_.data()),
            iterator(inputs_.data() + inputs_.size(), revisions_.data() + revisions_.size())};
  }

  void clear() {
    inputs_.clear();
    revisions_.clear();
  }
  void push_back(const InputState& input) {
    inputs_.push_back(input);
    revisions_.push_back(nextRevision());
  }
  void push_back(InputState&& input) {
    inputs_.push_back(std::move(input));
    revisions_.push_back(nextRevision());
  }
  template <class... Args>
  InputState& emplace_back(Args&&... args) {
    inputs_.emplace_back(std::forward<Args>(args)...);
    revisions_.push_back(nextRevision());
    return inputs_.back();
  }
  void pop_back() {
    inputs_.pop_back();
    revisions_.pop_back();
  }
  void resize(std::size_t n) {
    const std::size_t was = inputs_.size();
    inputs_.resize(n);
    revisions_.resize(n);
    for (std::size_t i = was; i < n; ++i) revisions_[i] = nextRevision();
  }

  iterator insert(const_iterator pos, const InputState& input) {
    return insertAt(offset(pos), input);
  }
  iterator insert(const_iterator pos, InputState&& input) {
    return insertAt(offset(pos), std::move(input));
  }
  iterator insert(iterator pos, const InputState& input) { return insertAt(offset(pos), input); }
  iterator insert(iterator pos, InputState&& input) {
    return insertAt(offset(pos), std::move(input));
  }
  template <class It>
  iterator insert(const_iterator pos, It first, It last) {
    return insertRange(offset(pos), first, last);
  }
  template <class It>
  iterator insert(iterator pos, It first, It last) {
    return insertRange(offset(pos), first, last);
  }
  iterator erase(const_iterator pos) { return eraseRange(offset(pos), offset(pos) + 1); }
  iterator erase(iterator pos) { return eraseRange(offset(pos), offset(pos) + 1); }
  iterator erase(const_iterator first, const_iterator last) {
    return eraseRange(offset(first), offset(last));
  }
  iterator erase(iterator first, iterator last) { return eraseRange(offset(first), offset(last)); }

  // Removes the inputs `remove` holds true for; the others keep their
  // revisions. Returns how many went.
  template <class Pred>
  std::size_t eraseIf(Pred remove) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < inputs_.size(); ++i) {
      if (remove(std::as_const(inputs_[i]))) continue;
      if (kept != i) {
        inputs_[kept] = std::move(inputs_[i]);
        revisions_[kept] = revisions_[i];
      }
      ++kept;
    }
    const std::size_t gone = inputs_.size() - kept;
    inputs_.resize(kept);
    revisions_.resize(kept);
    return gone;
  }

  void swap(ProductionInputs& other) noexcept {
    inputs_.swap(other.inputs_);
    revisions_.swap(other.revisions_);
  }

  friend bool operator==(const ProductionInputs& a, const ProductionInputs& b) {
    return a.inputs_ == b.inputs_;
  }
  friend bool operator==(const ProductionInputs& a, const std::vector<InputState>& b) {
    return a.inputs_ == b;
  }

  // A revision no input has had yet; any thread.
  static std::uint64_t nextRevision() {
    return counter().fetch_add(1, std::memory_order_relaxed) + 1;
  }
  // The newest revision given so far: every one given later is above it.
  static std::uint64_t revisionsGiven() { return counter().load(std::memory_order_relaxed); }

 private:
  static std::atomic<std::uint64_t>& counter();

  // New revisions for every input (after the inputs were replaced).
  void renew() {
    revisions_.resize(inputs_.size());
    if (inputs_.empty()) return;
    const std::uint64_t first = counter().fetch_add(inputs_.size(), std::memory_order_relaxed) + 1;
    for (std::size_t i = 0; i < revisions_.size(); ++i) revisions_[i] = first + i;
  }
  std::size_t offset(const_iterator pos) const {
    return static_cast<std::size_t>(pos - inputs_.cbegin());
  }
  std::size_t offset(iterator pos) const {
    return static_cast<std::size_t>(pos.at_ - inputs_.data());
  }
  iterator position(std::size_t i) { return iterator(inputs_.data() + i, revisions_.data() + i); }
  template <class Value>
  iterator insertAt(std::size_t i, Value&& input) {
    inputs_.insert(inputs_.begin() + static_cast<difference_type>(i), std::forward<Value>(input));
    revisions_.insert(revisions_.begin() + static_cast<difference_type>(i), nextRevision());
    return position(i);
  }
  template <class It>
  iterator insertRange(std::size_t i, It first, It last) {
    const std::size_t was = inputs_.size();
    inputs_.insert(inputs_.begin() + static_cast<difference_type>(i), first, last);
    const std::size_t added = inputs_.size() - was;
    revisions_.insert(revisions_.begin() + static_cast<difference_type>(i), added, 0);
    for (std::size_t k = 0; k < added; ++k) revisions_[i + k] = nextRevision();
    return position(i);
  }
  iterator eraseRange(std::size_t first, std::size_t last) {
    inputs_.erase(inputs_.begin() + static_cast<difference_type>(first),
                  inputs_.begin() + static_cast<difference_type>(last));
    revisions_.erase(revisions_.begin() + static_cast<difference_type>(first),
                     revisions_.begin() + static_cast<difference_type>(last));
    return position(first);
  }

  std::vector<InputState> inputs_;
  std::vector<std::uint64_t> revisions_;  // one per input, in step with inputs_
};

inline void swap(ProductionInputs& a, ProductionInputs& b) noexcept { a.swap(b); }

void to_json(json& j, const ProductionInputs& r);
// Read as a list of input records (jsonConvert of a std::vector).
bool jsonConvert(const json& v, ProductionInputs& out);

}  // namespace brv
