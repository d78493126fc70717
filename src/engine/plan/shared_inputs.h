// The inputs of a frame state. Each input is held through a shared pointer,
// so a frame state shares every input that did not change with the frame
// state before it instead of copying the whole list each frame. It reads as
// a list of inputs; writing one that another frame state shares copies that
// one first, so a copy of a frame state behaves as a copy of its values.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "state/input_state.h"

namespace brv {

class SharedInputs {
 public:
  using Shared = std::shared_ptr<const InputState>;

  template <bool Const>
  class Iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = InputState;
    using difference_type = std::ptrdiff_t;
    using reference = std::conditional_t<Const, const InputState&, InputState&>;
    using pointer = std::conditional_t<Const, const InputState*, InputState*>;
    using Base = std::conditional_t<Const, std::vector<Shared>::const_iterator,
                                    std::vector<Shared>::iterator>;

    Iterator() = default;
    explicit Iterator(Base at) : at_(at) {}
    // A writable iterator gives a mutable input only once it owns it alone.
    reference operator*() const {
      if constexpr (Const)
        return **at_;
      else
        return own(*at_);
    }
    pointer operator->() const { return &**this; }
    reference operator[](difference_type n) const { return *(*this + n); }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    Iterator operator++(int) { return Iterator(at_++); }
    Iterator& operator--() {
      --at_;
      return *this;
    }
    Iterator operator--(int) { return Iterator(at_--); }
    Iterator& operator+=(difference_type n) {
      at_ += n;
      return *this;
    }
    Iterator& operator-=(difference_type n) {
      at_ -= n;
      return *this;
    }
    friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
    friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
    friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const Iterator& a, const Iterator& b) { return a.at_ - b.at_; }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.at_ == b.at_; }
    friend auto operator<=>(const Iterator& a, const Iterator& b) { return a.at_ <=> b.at_; }

   private:
    Base at_{};
  };
  using iterator = Iterator<false>;
  using const_iterator = Iterator<true>;
  using value_type = InputState;
  using size_type = std::size_t;

  SharedInputs() = default;
  SharedInputs(std::initializer_list<InputState> inputs) { assign(inputs.begin(), inputs.end()); }
  explicit SharedInputs(const std::vector<InputState>& inputs) {
    assign(inputs.begin(), inputs.end());
  }
  SharedInputs& operator=(std::initializer_list<InputState> inputs) {
    clear();
    assign(inputs.begin(), inputs.end());
    return *this;
  }
  SharedInputs& operator=(const std::vector<InputState>& inputs) {
    clear();
    assign(inputs.begin(), inputs.end());
    return *this;
  }

  std::size_t size() const { return inputs_.size(); }
  bool empty() const { return inputs_.empty(); }
  void reserve(std::size_t n) { inputs_.reserve(n); }
  void clear() { inputs_.clear(); }
  void pop_back() { inputs_.pop_back(); }

  void push_back(const InputState& input) {
    inputs_.push_back(std::make_shared<InputState>(input));
  }
  void push_back(InputState&& input) {
    inputs_.push_back(std::make_shared<InputState>(std::move(input)));
  }
  // Adds an input that other frame states may hold too.
  void push_shared(Shared input) { inputs_.push_back(std::move(input)); }
  const Shared& shared(std::size_t i) const { return inputs_[i]; }

  const InputState& operator[](std::size_t i) const { return *inputs_[i]; }
  InputState& operator[](std::size_t i) { return own(inputs_[i]); }
  const InputState& front() const { return *inputs_.front(); }
  InputState& front() { return own(inputs_.front()); }
  const InputState& back() const { return *inputs_.back(); }
  InputState& back() { return own(inputs_.back()); }

  const_iterator begin() const { return const_iterator(inputs_.cbegin()); }
  const_iterator end() const { return const_iterator(inputs_.cend()); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }
  iterator begin() { return iterator(inputs_.begin()); }
  iterator end() { return iterator(inputs_.end()); }

  // Equal inputs in the same order; a shared input is equal without being
  // compared.
  friend bool operator==(const SharedInputs& a, const SharedInputs& b) {
    if (a.inputs_.size() != b.inputs_.size()) return false;
    for (std::size_t i = 0; i < a.inputs_.size(); ++i)
      if (a.inputs_[i] != b.inputs_[i] && !(*a.inputs_[i] == *b.inputs_[i])) return false;
    return true;
  }

 private:
  template <class It>
  void assign(It first, It last) {
    inputs_.reserve(inputs_.size() + static_cast<std::size_t>(std::distance(first, last)));
    for (; first != last; ++first) push_back(*first);
  }

  // The input made this list's own: copied first while another list holds
  // it. Every input is made here or by push_shared from a mutable one, so
  // writing the one this list alone holds is sound.
  static InputState& own(Shared& input) {
    if (input.use_count() != 1) input = std::make_shared<InputState>(*input);
    return const_cast<InputState&>(*input);
  }

  std::vector<Shared> inputs_;
};

}  // namespace brv
