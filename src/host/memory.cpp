// The layer's memory figure: what dos_coreleft reports is the figure minus
// the blocks handed out by dos_malloc and dos_calloc, so that tests can make
// the program run short of memory with --memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/dos.h"
#include "host/host_internal.h"

namespace {

constexpr unsigned long default_bytes = 16UL * 1024 * 1024;
unsigned long total_bytes = default_bytes;
unsigned long used_bytes = 0;

// Every block carries its size in front, so dos_free can give it back.
constexpr std::size_t header = alignof(std::max_align_t) > sizeof(std::size_t)
                                   ? alignof(std::max_align_t) : sizeof(std::size_t);

}  // namespace

void host_memory_reset(long kb) {
    total_bytes = kb < 0 ? default_bytes : static_cast<unsigned long>(kb) * 1024;
    used_bytes = 0;
}

unsigned long dos_coreleft() {
    return used_bytes >= total_bytes ? 0 : total_bytes - used_bytes;
}

void* dos_malloc(std::size_t size) {
    if (size > dos_coreleft() || size > SIZE_MAX - header) {
        dos_errno = DOS_ENOMEM;
        return nullptr;
    }
    auto* block = static_cast<unsigned char*>(std::malloc(header + size));
    if (!block) {
        dos_errno = DOS_ENOMEM;
        return nullptr;
    }
    std::memcpy(block, &size, sizeof size);
    used_bytes += size;
    return block + header;
}

void* dos_calloc(std::size_t count, std::size_t size) {
    if (size != 0 && count > SIZE_MAX / size) {
        dos_errno = DOS_ENOMEM;
        return nullptr;
    }
    void* p = dos_malloc(count * size);
    if (p) std::memset(p, 0, count * size);
    return p;
}

void dos_free(void* block) {
    if (!block) return;
    auto* start = static_cast<unsigned char*>(block) - header;
    std::size_t size;
    std::memcpy(&size, start, sizeof size);
    used_bytes = size > used_bytes ? 0 : used_bytes - size;
    std::free(start);
}
