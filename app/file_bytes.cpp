#include "app/file_bytes.hpp"

#include <cstdlib>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#define TONVERT_HUGE_PAGES 1
#endif

namespace tonvert {
namespace {

#ifdef TONVERT_HUGE_PAGES
constexpr std::size_t huge_page = std::size_t{2} << 20;
#endif

}  // namespace

void* allocate_file_bytes(std::size_t bytes) {
#ifdef TONVERT_HUGE_PAGES
  if (bytes >= huge_page) {
    // Aligned to a huge page, and rounded up to them for aligned_alloc; only
    // the whole huge pages are asked for, so the tail beyond the file takes
    // no memory.
    void* storage = std::aligned_alloc(huge_page, (bytes + huge_page - 1) / huge_page * huge_page);
    if (storage == nullptr) throw std::bad_alloc();
    ::madvise(storage, bytes / huge_page * huge_page, MADV_HUGEPAGE);
    return storage;
  }
#endif
  return ::operator new(bytes);
}

void release_file_bytes(void* storage, std::size_t bytes) noexcept {
#ifdef TONVERT_HUGE_PAGES
  if (bytes >= huge_page) {
    std::free(storage);
    return;
  }
#endif
  (void)bytes;
  ::operator delete(storage);
}

}  // namespace tonvert
