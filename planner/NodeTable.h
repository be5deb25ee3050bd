#pragma once

// The visited set of the planner: an open-addressing hash set of fixed-width entries, each
// entry a few 64-bit words. Some bits of every entry are its identity (compared and hashed),
// the others carry a payload written by the user after insertion.
//
// A small set is one linear-probing table. Once it holds SPLIT_AT entries it is split into
// SHARDS independent tables chosen by the top bits of the hash. A table grows by half when it
// is 80% full, so that at any moment between 53% and 80% of the slots are used and, once
// split, a growth only ever holds one shard twice. Nothing is allocated before the first
// insertion, and a small search pays for one table, not for SHARDS of them. An entry whose
// first word is all ones is empty; the first word therefore never uses its top bit.
//
// A new key takes its home slot and pushes the entries from there to the next empty slot one
// slot on (last come, first served). A search looks up the nodes it entered last far more
// often than older ones, and so finds them at the first slot, where first come, first served
// would leave them at the end of their cluster, as far as a miss.
//
// Entries move when their shard grows and when a key is inserted before them: a pointer
// returned by find or insert is valid only up to the next insertion.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tempora::planner_detail {

// The finalizer of MurmurHash3: every input bit affects every output bit.
inline std::uint64_t mixBits(std::uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

// FixedWords is the number of words of an entry; 0 leaves it to the constructor.
template <std::size_t FixedWords>
class NodeTable {
public:
    static constexpr std::uint64_t EMPTY = ~std::uint64_t{0};
    static constexpr unsigned SHARD_BITS = 6;
    static constexpr std::size_t SHARDS = std::size_t{1} << SHARD_BITS;

    // identityMask holds one mask per word: the bits that make up an entry's identity.
    explicit NodeTable(const std::vector<std::uint64_t>& identityMask)
        : mask_(identityMask), words_(identityMask.size()), shards_(1) {}

    std::size_t words() const {
        if constexpr (FixedWords != 0) {
            return FixedWords;
        } else {
            return words_;
        }
    }

    // The key holds identity bits only.
    std::uint64_t hash(const std::uint64_t* key) const {
        if constexpr (FixedWords == 1) {
            return mixBits(key[0]);
        } else {
            std::uint64_t h = 0;
            for (std::size_t w = 0; w < words(); ++w) {
                h = mixBits(h ^ (key[w] + 0x9e3779b97f4a7c15ULL * (w + 1)));
            }
            return h;
        }
    }

    struct Probe {
        std::uint64_t* entry;  // the entry found, or the empty slot where the key belongs
        bool found;
    };

    // Where the key is, or where it would go. The key holds identity bits only.
    Probe find(const std::uint64_t* key, std::uint64_t h) {
        Shard& shard = shardOf(h);
        if (shard.capacity == 0) {
            return Probe{nullptr, false};
        }
        const std::size_t n = words();
        std::size_t i = home(h, shard.capacity);
        for (;;) {
            std::uint64_t* entry = shard.slots.data() + i * n;
            if (entry[0] == EMPTY) {
                return Probe{entry, false};
            }
            if (sameIdentity(entry, key)) {
                return Probe{entry, true};
            }
            if (++i == shard.capacity) {
                i = 0;
            }
        }
    }

    // find for one-word entries, kept small enough to be inlined into the search loop.
    Probe findWord(std::uint64_t key, std::uint64_t h) {
        static_assert(FixedWords == 1, "one-word entries only");
        Shard& shard = shardOf(h);
        const std::size_t capacity = shard.capacity;
        if (capacity == 0) {
            return Probe{nullptr, false};
        }
        std::uint64_t* slots = shard.slots.data();
        const std::uint64_t identity = mask_[0];
        std::size_t i = home(h, capacity);
        for (;;) {
            const std::uint64_t entry = slots[i];
            if (entry == EMPTY) {
                return Probe{slots + i, false};
            }
            if ((entry & identity) == key) {
                return Probe{slots + i, true};
            }
            if (++i == capacity) {
                i = 0;
            }
        }
    }

    // Puts a key that find did not find where that probe pointed, growing its shard first
    // when needed; the payload bits of the new entry are zero.
    std::uint64_t* insert(const Probe& probe, const std::uint64_t* key, std::uint64_t h) {
        std::uint64_t* entry = probe.entry;
        if (shardOf(h).size + 1 > shardOf(h).growAt) {
            if (shardMask_ == 0 && size_ >= SPLIT_AT) {
                split();
            } else {
                grow(shardOf(h));
            }
            entry = emptySlotFor(shardOf(h), h);
        }
        // The newest key takes its home slot, and the entries from there to the empty slot
        // move one slot on: they stay after their own homes with no empty slot between, and
        // the nodes a search looks up most, those it entered last, are found first.
        Shard& shard = shardOf(h);
        const std::size_t n = words();
        std::uint64_t* slots = shard.slots.data();
        const std::size_t start = home(h, shard.capacity);
        std::size_t i = static_cast<std::size_t>(entry - slots) / n;
        while (i != start) {
            const std::size_t before = i == 0 ? shard.capacity - 1 : i - 1;
            for (std::size_t w = 0; w < n; ++w) {
                slots[i * n + w] = slots[before * n + w];
            }
            i = before;
        }
        entry = slots + start * n;
        for (std::size_t w = 0; w < n; ++w) {
            entry[w] = key[w];
        }
        ++shard.size;
        ++size_;
        return entry;
    }

    std::uint64_t size() const { return size_; }
    std::uint64_t bytesHeld() const { return bytesHeld_; }
    // The most bytes held at once, counting a growing shard's old and new slots together.
    std::uint64_t peakBytesHeld() const { return peakBytesHeld_; }

    // Warms the cache line where a search for h starts.
    void prefetch(std::uint64_t h) const {
#if defined(__GNUC__)
        const Shard& shard = shardOf(h);
        if (shard.capacity != 0) {
            __builtin_prefetch(shard.slots.data() + home(h, shard.capacity) * words());
        }
#else
        (void)h;
#endif
    }

private:
    struct Shard {
        std::vector<std::uint64_t> slots;
        std::size_t capacity = 0;  // entries
        std::size_t size = 0;
        std::size_t growAt = 0;  // the largest size allowed before the next growth
    };

    static constexpr std::size_t FIRST_CAPACITY = 16;
    // The entries of the single table at which it is split into shards: early, since the
    // split copies the whole table into new memory at once. At 32768 entries it took 1.3 to
    // 1.8 ms while an exploration by layers faulted in its pages on every other core, and a
    // depth-first search racing it would see it end only after that; at 4096, 0.15 ms.
    static constexpr std::size_t SPLIT_AT = std::size_t{1} << 12;

    Shard& shardOf(std::uint64_t h) { return shards_[(h >> (64 - SHARD_BITS)) & shardMask_]; }
    const Shard& shardOf(std::uint64_t h) const { return shards_[(h >> (64 - SHARD_BITS)) & shardMask_]; }

    // The slot where a search starts: the low 32 bits of the hash scaled to the capacity
    // (capacities stay below 2^32), so that capacities need not be powers of two.
    static std::size_t home(std::uint64_t h, std::size_t capacity) {
        return static_cast<std::size_t>(((h & 0xffffffffULL) * capacity) >> 32);
    }

    bool sameIdentity(const std::uint64_t* entry, const std::uint64_t* key) const {
        if constexpr (FixedWords == 1) {
            return (entry[0] & mask_[0]) == key[0];
        } else {
            for (std::size_t w = 0; w < words(); ++w) {
                if ((entry[w] & mask_[w]) != key[w]) {
                    return false;
                }
            }
            return true;
        }
    }

    std::uint64_t* emptySlotFor(Shard& shard, std::uint64_t h) {
        const std::size_t n = words();
        std::size_t i = home(h, shard.capacity);
        while (shard.slots[i * n] != EMPTY) {
            if (++i == shard.capacity) {
                i = 0;
            }
        }
        return shard.slots.data() + i * n;
    }

    // Copies every entry of `from`, trace bits and all, into the empty slot that
    // `slotFor(hash of its identity)` returns.
    template <class SlotFor>
    void copyEntries(const Shard& from, SlotFor slotFor) {
        const std::size_t n = words();
        std::vector<std::uint64_t> key(n);
        for (std::size_t i = 0; i < from.capacity; ++i) {
            const std::uint64_t* entry = from.slots.data() + i * n;
            if (entry[0] == EMPTY) {
                continue;
            }
            for (std::size_t w = 0; w < n; ++w) {
                key[w] = entry[w] & mask_[w];
            }
            std::uint64_t* target = slotFor(hash(key.data()));
            for (std::size_t w = 0; w < n; ++w) {
                target[w] = entry[w];
            }
        }
    }

    // Spreads the single table over SHARDS tables, each sized for its share at the growth's
    // load, so that no shard grows right after.
    void split() {
        const std::size_t n = words();
        Shard single = std::move(shards_[0]);
        std::vector<Shard> shards(SHARDS);
        const std::size_t capacity = single.capacity + (single.capacity + 1) / 2;
        const std::size_t each = capacity / SHARDS + FIRST_CAPACITY;
        for (Shard& shard : shards) {
            shard.slots.assign(each * n, EMPTY);
            shard.capacity = each;
            shard.growAt = each / 5 * 4;
        }
        const std::uint64_t newBytes = static_cast<std::uint64_t>(each) * SHARDS * n * sizeof(std::uint64_t);
        const std::uint64_t oldBytes = static_cast<std::uint64_t>(single.capacity) * n * sizeof(std::uint64_t);
        bytesHeld_ += newBytes;  // the single table and the shards are held together
        peakBytesHeld_ = std::max(peakBytesHeld_, bytesHeld_);
        shards_ = std::move(shards);
        shardMask_ = SHARDS - 1;
        copyEntries(single, [this](std::uint64_t h) {
            Shard& shard = shardOf(h);
            // A shard that draws more than its share grows like any other.
            if (shard.size + 1 > shard.growAt) {
                grow(shard);
            }
            ++shard.size;
            return emptySlotFor(shard, h);
        });
        bytesHeld_ -= oldBytes;
    }

    void grow(Shard& shard) {
        const std::size_t n = words();
        const std::size_t capacity = shard.capacity == 0 ? FIRST_CAPACITY : shard.capacity + (shard.capacity + 1) / 2;
        Shard grown;
        grown.slots.assign(capacity * n, EMPTY);
        grown.capacity = capacity;
        grown.size = shard.size;
        grown.growAt = capacity / 5 * 4;
        const std::uint64_t newBytes = static_cast<std::uint64_t>(capacity) * n * sizeof(std::uint64_t);
        const std::uint64_t oldBytes = static_cast<std::uint64_t>(shard.capacity) * n * sizeof(std::uint64_t);
        if (bytesHeld_ + newBytes > peakBytesHeld_) {
            peakBytesHeld_ = bytesHeld_ + newBytes;
        }
        copyEntries(shard, [this, &grown](std::uint64_t h) { return emptySlotFor(grown, h); });
        shard = std::move(grown);
        bytesHeld_ = bytesHeld_ + newBytes - oldBytes;
    }

    std::vector<std::uint64_t> mask_;
    std::size_t words_;
    std::vector<Shard> shards_;
    std::uint64_t shardMask_ = 0;  // 0 while the set is one table, then SHARDS - 1
    std::uint64_t size_ = 0;
    std::uint64_t bytesHeld_ = 0;
    std::uint64_t peakBytesHeld_ = 0;
};

}  // namespace tempora::planner_detail
