// SPDX-License-Identifier: GPL-3.0-or-later
// Every block of memory the process frees is wiped first. A record passes
// through many hands on its way to the screen (SQLite's pages, the strings
// of the record source and of the fields, Qt's text layouts and undo
// steps), and each lets go of its memory without clearing it: a dump of the
// process after the lock would find the records there. free and realloc
// are taken over for the whole process (ELF interposition, which glibc
// allows for its allocator) and end in glibc's own.
#include <cstdlib>
#include <cstring>

#include <malloc.h>

extern "C" {

// glibc's own allocator, under the names glibc gives it for this use.
void* __libc_malloc(std::size_t size); // NOLINT(bugprone-reserved-identifier)
void __libc_free(void* block); // NOLINT(bugprone-reserved-identifier)

void free(void* block) noexcept
{
    if (block)
        explicit_bzero(block, malloc_usable_size(block));
    __libc_free(block);
}

// glibc's realloc would free the old block, or the cut-off end of a shrunk
// one, without wiping it: a block that grows moves, one that shrinks stays.
void* realloc(void* block, std::size_t size) noexcept
{
    if (!block)
        return __libc_malloc(size);
    if (size == 0) {
        free(block);
        return nullptr;
    }
    const std::size_t held = malloc_usable_size(block);
    if (size <= held)
        return block;
    void* moved = __libc_malloc(size);
    if (!moved)
        return nullptr; // the block stays as it was, as realloc promises
    std::memcpy(moved, block, held);
    free(block);
    return moved;
}

} // extern "C"
