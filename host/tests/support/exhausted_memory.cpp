// Preloaded into a program under test (LD_PRELOAD): memory runs out for good at the Nth call of
// operator new (ZELTA_EXHAUSTED_AT=N). That allocation fails, and from then on every allocation
// of the process, malloc's too, is granted only out of the memory the process has freed since, as
// on a system that has nothing more to give: a program can count only on what it kept back.
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <new>

// The C library's own allocator, under the names it exports for allocators like this one.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" {
void* __libc_malloc(std::size_t size);
void __libc_free(void* block);
void* __libc_realloc(void* block, std::size_t size);
}
// NOLINTEND(bugprone-reserved-identifier)

namespace {

long calls = 0;
bool exhausted = false;
std::size_t freedSince = 0;  // what the process gave back after memory ran out

long exhaustedAt() {
  static const long at = [] {
    const char* value = std::getenv("ZELTA_EXHAUSTED_AT");
    return value != nullptr ? std::atol(value) : 0L;
  }();
  return at;
}

void* take(std::size_t size) {
  void* block = __libc_malloc(size);
  if (!exhausted || block == nullptr) return block;
  const std::size_t usable = malloc_usable_size(block);
  if (usable > freedSince) {
    __libc_free(block);
    return nullptr;
  }
  freedSince -= usable;
  return block;
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
  return take(size);
}

void free(void* block) {
  if (block != nullptr && exhausted) freedSince += malloc_usable_size(block);
  __libc_free(block);
}

void* calloc(std::size_t count, std::size_t size) {
  if (size != 0 && count > static_cast<std::size_t>(-1) / size) return nullptr;
  void* block = take(count * size);
  if (block != nullptr) std::memset(block, 0, count * size);
  return block;
}

void* realloc(void* block, std::size_t size) {
  if (!exhausted) return __libc_realloc(block, size);
  if (block == nullptr) return take(size);
  void* moved = take(size);
  if (moved == nullptr) return nullptr;
  const std::size_t kept = malloc_usable_size(block);
  std::memcpy(moved, block, kept < size ? kept : size);
  free(block);
  return moved;
}

}  // extern "C"

// As the library's operator new: the new-handler is called until it makes room or ends the
// process.
void* operator new(std::size_t size) {
  if (++calls == exhaustedAt()) exhausted = true;
  for (;;) {
    if (void* block = take(size != 0 ? size : 1); block != nullptr) return block;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* operator new[](std::size_t size) {
  return operator new(size);
}

void operator delete(void* block) noexcept {
  free(block);
}

void operator delete[](void* block) noexcept {
  free(block);
}

void operator delete(void* block, std::size_t) noexcept {
  free(block);
}

void operator delete[](void* block, std::size_t) noexcept {
  free(block);
}
