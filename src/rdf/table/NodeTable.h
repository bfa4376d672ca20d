#pragma once
// Nodes remembered by a hash, for the passes that must know a subject seen before (the profile,
// the rows of the tables): a 64-bit key per IRI or blank node and a bounded open-addressing map
// from key to a small value.
#include "rdf/syntax/RdfTerm.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace quandrel {

// Nodes are remembered by a 64-bit hash of kind and label: with a few million nodes two of them
// share a hash with a probability far below one in a million.
inline std::uint64_t NodeKey(const TRdfTerm& t) {
    std::uint64_t h = std::hash<std::string_view>{}(t.Value);
    h ^= (t.Kind == TTermKind::BlankNode ? 0x9E3779B97F4A7C15ull : 0x51ED270B27E3F1A5ull);
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return h ? h : 1; // 0 marks a free slot
}

// An open-addressing map from node hash to a value (a class set id); never holds more than Max entries.
class TNodeTable {
public:
    explicit TNodeTable(std::int64_t max) : Max_(max) {}
    std::uint32_t* Find(std::uint64_t key) {
        if (Slots_.empty()) return nullptr;
        for (std::size_t i = key & Mask_;; i = (i + 1) & Mask_) {
            if (Slots_[i].Key == key) return &Slots_[i].Value;
            if (Slots_[i].Key == 0) return nullptr;
        }
    }
    // False when the table is full (the node is not remembered).
    bool Insert(std::uint64_t key, std::uint32_t value) {
        if (std::uint32_t* v = Find(key)) {
            *v = value;
            return true;
        }
        if (Size_ >= Max_) return false;
        if ((Size_ + 1) * 2 > static_cast<std::int64_t>(Slots_.size())) Grow();
        std::size_t i = key & Mask_;
        while (Slots_[i].Key != 0)
            i = (i + 1) & Mask_;
        Slots_[i] = {key, value};
        ++Size_;
        return true;
    }

private:
    struct TSlot {
        std::uint64_t Key = 0;
        std::uint32_t Value = 0;
    };
    void Grow() {
        std::vector<TSlot> old = std::move(Slots_);
        Slots_.assign(old.empty() ? 1024 : old.size() * 2, TSlot{});
        Mask_ = Slots_.size() - 1;
        for (const TSlot& s : old)
            if (s.Key) {
                std::size_t i = s.Key & Mask_;
                while (Slots_[i].Key != 0)
                    i = (i + 1) & Mask_;
                Slots_[i] = s;
            }
    }
    std::vector<TSlot> Slots_;
    std::size_t Mask_ = 0;
    std::int64_t Size_ = 0;
    std::int64_t Max_;
};

} // namespace quandrel
