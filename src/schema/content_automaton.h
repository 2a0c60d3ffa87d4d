#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "schema/schema_tables.h"

namespace verifax::schema {

/// A complex type's content model as a deterministic automaton over the names of its
/// children. Children are numbered 0..size()-1 in the order they first appear in the
/// model ("local" numbers); state 0 is the start.
class ContentAutomaton {
 public:
  static constexpr std::int16_t kNone = -1;

  /// Compiles the content model rooted at `particle` of `schema` (-1: empty content).
  ContentAutomaton(const tables::Schema& schema, std::int32_t particle);

  /// Element declarations of the children, by local number.
  std::span<const std::int32_t> children() const { return children_; }
  int state_count() const { return static_cast<int>(accepting_.size()); }

  /// The state after child `local` in `state`, or kNone when it may not come there.
  std::int16_t Next(int state, int local) const {
    return next_[static_cast<std::size_t>(state) * children_.size() + local];
  }
  bool Accepting(int state) const { return accepting_[state] != 0; }

  /// The children that may come next in `state`.
  std::vector<int> Allowed(int state) const;

  /// The shortest run of children that leads from `state` to one where `local` may come
  /// (to one that may end, for local == -1): each step lists the children that would do
  /// equally well there. Empty with `found` false when no run leads there.
  std::vector<std::vector<int>> Missing(int state, int local, bool& found) const;

  /// Whether every run from the start to an end passes child `local`.
  bool Required(int local) const;

 private:
  void AddState(bool accepting);

  std::vector<std::int32_t> children_;
  std::vector<std::int16_t> next_;
  std::vector<std::uint8_t> accepting_;
};

}  // namespace verifax::schema
