// The bytes of an input file, read whole. Their storage is not cleared
// before the read fills it, and a file of a few megabytes or more gets it in
// huge pages where the system offers them (Linux's transparent huge pages,
// asked for with madvise): a 43 MB music file then costs some twenty page
// faults instead of ten thousand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace tonvert {

// Storage for `bytes` bytes, and its release; the size given back is the
// one asked for.
void* allocate_file_bytes(std::size_t bytes);
void release_file_bytes(void* storage, std::size_t bytes) noexcept;

template <class T>
class FileBytesAllocator {
 public:
  using value_type = T;

  FileBytesAllocator() = default;
  template <class U>
  FileBytesAllocator(const FileBytesAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) { return static_cast<T*>(allocate_file_bytes(n * sizeof(T))); }
  void deallocate(T* storage, std::size_t n) noexcept { release_file_bytes(storage, n * sizeof(T)); }

  // A new element is left as it is where a vector would clear it: the read
  // fills it.
  template <class U>
  void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Arguments>
  void construct(U* at, Arguments&&... arguments) {
    ::new (static_cast<void*>(at)) U(std::forward<Arguments>(arguments)...);
  }

  template <class U>
  bool operator==(const FileBytesAllocator<U>&) const noexcept {
    return true;
  }
};

using FileBytes = std::vector<std::uint8_t, FileBytesAllocator<std::uint8_t>>;

}  // namespace tonvert
