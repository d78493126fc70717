#pragma once

#include <cstddef>
#include <vector>

namespace brv {

// A read-only, process-wide vocabulary table.
//
// The object itself is constant-initialised: it only holds a pointer to the
// function that owns the list in a function-local static. Reading a table is
// therefore safe from any static initialiser of any file, whatever order the
// files are initialised in, and from any thread (the list is built once and
// never written afterwards). It reads like a const std::vector.
template <class T>
class Table {
 public:
  using List = std::vector<T>;
  using value_type = T;
  using size_type = std::size_t;
  using const_reference = const T&;
  using reference = const T&;
  using const_iterator = typename List::const_iterator;
  using iterator = const_iterator;

  constexpr explicit Table(const List& (*list)()) : list_(list) {}

  const List& list() const { return list_(); }
  operator const List&() const { return list_(); }  // NOLINT: reads as the list

  size_type size() const { return list_().size(); }
  bool empty() const { return list_().empty(); }
  const T& operator[](size_type i) const { return list_()[i]; }
  const T& at(size_type i) const { return list_().at(i); }
  const T& front() const { return list_().front(); }
  const T& back() const { return list_().back(); }
  const T* data() const { return list_().data(); }
  const_iterator begin() const { return list_().begin(); }
  const_iterator end() const { return list_().end(); }
  const_iterator cbegin() const { return list_().cbegin(); }
  const_iterator cend() const { return list_().cend(); }

  friend bool operator==(const Table& t, const List& l) { return t.list() == l; }

 private:
  const List& (*list_)();
};

}  // namespace brv
