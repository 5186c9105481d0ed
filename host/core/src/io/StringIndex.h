#ifndef CORVENA_IO_STRINGINDEX_H
#define CORVENA_IO_STRINGINDEX_H

// Strings numbered in the order they were first seen, looked up by view: a file's node ids,
// a million lookups of which a hash of QStrings turned into a malloc and a free each. Ids are
// mostly a common prefix and a number ("n17", "17"): those are found in an array indexed by the
// number, which stays in cache where a hash table of 10^5 strings misses twice a lookup.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cvn::io {

class StringIndex {
public:
    static constexpr unsigned kNone = ~0u;

    void reserve(size_t n) {
        keys_.reserve(n);
        if (n * 2 > slots_.size())
            rehash(n * 2);
    }
    size_t size() const { return keys_.size(); }
    /// The index of s, or kNone.
    unsigned find(std::string_view s) const {
        if (const std::uint32_t v = number(s); v < byNumber_.size() && byNumber_[v] != kNone)
            return byNumber_[v];
        if (slots_.empty())
            return kNone;
        const Slot want = slot(s);
        for (size_t i = home(want) & mask_;; i = (i + 1) & mask_) {
            const Slot &e = slots_[i];
            if (e.index == 0)
                return kNone;
            if (matches(e, want, s))
                return e.index - 1;
        }
    }
    /// The index of s, numbered next when it is new; second: whether it was.
    std::pair<unsigned, bool> insert(std::string_view s) {
        if (keys_.empty())
            prefix_ = s.substr(0, s.find_last_not_of("0123456789") + 1);
        // Numbers up to a few times the count go to the array, the others to the table.
        if (const std::uint32_t v = number(s); v < 4 * keys_.size() + 1024) {
            if (v < byNumber_.size() && byNumber_[v] != kNone)
                return {byNumber_[v], false};
            if (find(s) == kNone) {
                if (v >= byNumber_.size())
                    byNumber_.resize(std::max<size_t>(v + 1, byNumber_.size() * 2), kNone);
                byNumber_[v] = unsigned(keys_.size());
                keys_.emplace_back(s);
                return {byNumber_[v], true};
            }
        }
        if ((keys_.size() + 1) * 2 > slots_.size())
            rehash(std::max<size_t>(64, slots_.size() * 2));
        Slot want = slot(s);
        size_t i = home(want) & mask_;
        for (;; i = (i + 1) & mask_) {
            const Slot &e = slots_[i];
            if (e.index == 0)
                break;
            if (matches(e, want, s))
                return {e.index - 1, false};
        }
        keys_.emplace_back(s);
        want.index = std::uint32_t(keys_.size());
        slots_[i] = want;
        return {unsigned(keys_.size() - 1), true};
    }
    const std::string &key(unsigned i) const { return keys_[i]; }
    /// The strings by index; the index is empty afterwards.
    std::vector<std::string> takeKeys() {
        slots_.clear();
        byNumber_.clear();
        mask_ = 0;
        return std::move(keys_);
    }

private:
    static constexpr std::uint32_t kNoNumber = ~0u;
    /// The number after the prefix in s when it is written without leading zeros.
    std::uint32_t number(std::string_view s) const {
        if (s.size() <= prefix_.size() || s.size() - prefix_.size() > 9 ||
            (!prefix_.empty() && std::memcmp(s.data(), prefix_.data(), prefix_.size()) != 0))
            return kNoNumber;
        s.remove_prefix(prefix_.size());
        if (s[0] == '0' && s.size() > 1)
            return kNoNumber;
        std::uint32_t v = 0;
        for (const char c : s) {
            if (c < '0' || c > '9')
                return kNoNumber;
            v = v * 10 + std::uint32_t(c - '0');
        }
        return v;
    }
    // A key's first 8 bytes ride in its slot with its length, so that a short key is found
    // with one cache miss, not a second one in keys_.
    struct Slot {
        std::uint64_t head = 0;
        std::uint32_t tag = 0;   // hash bits, the low byte the length (255: longer)
        std::uint32_t index = 0; // 1 + the key's index; 0: empty
    };
    static Slot slot(std::string_view s) {
        Slot e;
        if (!s.empty()) // an empty view's data may be null, which memcpy must not get
            std::memcpy(&e.head, s.data(), std::min<size_t>(8, s.size()));
        e.tag = (hash(s) & ~0xffu) | std::uint32_t(std::min<size_t>(255, s.size()));
        return e;
    }
    // The slot a key starts probing at: from its hash bits, not its length.
    static size_t home(const Slot &e) { return e.tag >> 8 | size_t(e.tag & 0xff) << 24; }
    bool matches(const Slot &e, const Slot &want, std::string_view s) const {
        return e.tag == want.tag && e.head == want.head &&
               (s.size() <= 8 || keys_[e.index - 1] == s);
    }
    static std::uint32_t hash(std::string_view s) {
        // 8 bytes at a time, mixed by multiplication: ids are short and often numbers.
        std::uint64_t h = 0x9e3779b97f4a7c15ull ^ s.size();
        const char *p = s.data();
        size_t n = s.size();
        for (; n >= 8; p += 8, n -= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            h = (h ^ w) * 0xff51afd7ed558ccdull;
            h ^= h >> 32;
        }
        if (n > 0) {
            std::uint64_t w = 0;
            std::memcpy(&w, p, n);
            h = (h ^ w) * 0xc4ceb9fe1a85ec53ull;
        }
        h ^= h >> 29;
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 32;
        return std::uint32_t(h);
    }
    void rehash(size_t want) {
        size_t n = 64;
        while (n < want)
            n *= 2;
        std::vector<Slot> old(n);
        old.swap(slots_);
        mask_ = n - 1;
        for (const Slot &e : old) {
            if (e.index == 0)
                continue;
            size_t i = home(e) & mask_;
            while (slots_[i].index != 0)
                i = (i + 1) & mask_;
            slots_[i] = e;
        }
    }

    std::vector<std::string> keys_;
    std::string prefix_;             // of the first key, before its trailing digits
    std::vector<unsigned> byNumber_; // index by the number after the prefix, or kNone
    std::vector<Slot> slots_;        // at most half full

    size_t mask_ = 0;
};

} // namespace cvn::io

#endif
