#pragma once
// Nodes remembered by a hash, for the passes that must know a subject seen before (the profile,
// the rows of the tables): a 64-bit key per IRI or blank node and a bounded open-addressing map
// from key to a small value.
#include "rdf/syntax/RdfTerm.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quandrel {

// Looked up by string_view: no string is made for a name already known.
struct TViewHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view v) const { return std::hash<std::string_view>{}(v); }
};
using TIdMap = std::unordered_map<std::string, std::uint32_t, TViewHash, std::equal_to<>>;

// Strings by id, for predicates, classes, datatypes and languages. With emptyFirst, id 0 is the
// empty string, so 0 can stand for "none".
class TNames {
public:
    explicit TNames(bool emptyFirst = false) {
        if (emptyFirst) Id("");
    }
    std::uint32_t Id(std::string_view name) {
        auto it = Ids_.find(name);
        if (it != Ids_.end()) return it->second;
        const auto id = static_cast<std::uint32_t>(Names_.size());
        Names_.emplace_back(name);
        Ids_.emplace(Names_.back(), id);
        return id;
    }
    const std::string& operator[](std::uint32_t id) const { return Names_[id]; }

private:
    TIdMap Ids_;
    std::vector<std::string> Names_;
};

// Sets of class ids by id: set 0 is the empty set (a subject without rdf:type). Ids stay valid as
// sets are added; references to a set do not (the list grows).
class TClassSets {
public:
    TClassSets() {
        Sets_.push_back({});
        Ids_.emplace(std::vector<std::uint32_t>{}, 0);
    }
    std::uint32_t Id(std::vector<std::uint32_t> set) {
        std::sort(set.begin(), set.end());
        set.erase(std::unique(set.begin(), set.end()), set.end());
        auto it = Ids_.find(set);
        if (it != Ids_.end()) return it->second;
        const auto id = static_cast<std::uint32_t>(Sets_.size());
        Sets_.push_back(set);
        Ids_.emplace(std::move(set), id);
        return id;
    }
    const std::vector<std::uint32_t>& operator[](std::uint32_t id) const { return Sets_[id]; }

private:
    std::vector<std::vector<std::uint32_t>> Sets_;
    std::map<std::vector<std::uint32_t>, std::uint32_t> Ids_;
};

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
