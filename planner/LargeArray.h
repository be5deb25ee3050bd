#pragma once

// Room for many trivially copyable values, asked of the system in whole huge pages where it
// offers them (Linux: transparent huge pages on request), so that a table probed at random
// costs fewer address-translation misses. Nothing is constructed or cleared: the user writes
// before reading.

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

namespace tempora::planner_detail {

template <typename T>
class LargeArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    static constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;

    LargeArray() = default;
    LargeArray(LargeArray&& other) noexcept : data_(std::move(other.data_)), capacity_(other.capacity_) {
        other.capacity_ = 0;
    }
    LargeArray& operator=(LargeArray&& other) noexcept {
        data_ = std::move(other.data_);
        capacity_ = other.capacity_;
        other.capacity_ = 0;
        return *this;
    }

    // Room for exactly count values; what was held is given up.
    void allocate(std::size_t count) {
        data_.reset();
        capacity_ = 0;
        if (count == 0) {
            return;
        }
        std::size_t bytes = count * sizeof(T);
        const bool huge = bytes >= HUGE_PAGE;
        const std::size_t alignment = huge ? HUGE_PAGE : alignof(std::max_align_t);
        bytes = (bytes + alignment - 1) / alignment * alignment;
        void* memory = ::operator new(bytes, std::align_val_t{alignment});
#if defined(MADV_HUGEPAGE)
        if (huge) {
            madvise(memory, bytes, MADV_HUGEPAGE);  // advice only: without it, small pages
        }
#endif
        data_ = std::unique_ptr<T, Free>(static_cast<T*>(memory), Free{alignment});
        capacity_ = count;
    }

    T* data() { return data_.get(); }
    const T* data() const { return data_.get(); }
    T& operator[](std::size_t i) { return data_.get()[i]; }
    const T& operator[](std::size_t i) const { return data_.get()[i]; }
    std::size_t capacity() const { return capacity_; }

private:
    struct Free {
        std::size_t alignment = alignof(std::max_align_t);
        void operator()(T* memory) const { ::operator delete(memory, std::align_val_t{alignment}); }
    };
    std::unique_ptr<T, Free> data_;
    std::size_t capacity_ = 0;
};

}  // namespace tempora::planner_detail
