/*
 * Turns a complex type's particle tree into a flat transition table and answers questions on it by
 * searching that table. Compilation takes one of two routes: a root all group is laid out directly
 * as bit masks, while sequences, choices and elements go through Builder's automaton with empty
 * moves and are then merged into sets of states. Both routes fill children_ first and then add
 * table rows, because a row is as wide as children_ at that moment. After construction, Allowed,
 * Missing and Required only read the table.
 */
#include "schema/content_automaton.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace verifax::schema {

namespace {

using tables::ParticleKind;

// A nondeterministic automaton with empty moves, built from the particles (Thompson's
// construction), then made deterministic by the subset construction.
struct Nfa {
  struct State {
    std::vector<int> empty;
    std::vector<std::pair<int, int>> moves;  // (local, to)
  };
  std::vector<State> states;

  int Add() {
    states.emplace_back();
    return static_cast<int>(states.size()) - 1;
  }
};

// Entry and exit as indices into Nfa::states, which stay valid when that vector grows; references
// would not.
struct Fragment {
  int start;
  int end;
};

class Builder {
 public:
  Builder(const tables::Schema& schema, std::vector<std::int32_t>& children)
      : schema_(schema), children_(children) {}

  Fragment Build(std::int32_t index) {
    const tables::Particle& p = schema_.particles[index];
    auto one = [&]() { return Once(p); };
    return Repeat(one, p.min_occurs, p.max_occurs);
  }

  // Moves are keyed by name, so declarations sharing a name share one number. That works only if
  // their types agree, since the automaton cannot tell afterwards which declaration a child
  // matched; the first one met represents them all.
  int Local(std::int32_t element) {
    const std::string_view name = schema_.elements[element].name;
    auto [it, added] = locals_.emplace(name, static_cast<int>(children_.size()));
    if (added) {
      children_.push_back(element);
    } else if (children_[it->second] != element) {
      const tables::Element& first = schema_.elements[children_[it->second]];
      const tables::Element& other = schema_.elements[element];
      if (first.complex != other.complex || first.type != other.type) {
        throw std::logic_error("two declarations of " + std::string(name) +
                               " with different types in one content model");
      }
    }
    return it->second;
  }

  Nfa nfa;

 private:
  Fragment Once(const tables::Particle& p) {
    const int start = nfa.Add();
    const int end = nfa.Add();
    switch (p.kind) {
      case ParticleKind::kElement:
        nfa.states[start].moves.emplace_back(Local(p.element), end);
        break;
      // Chains the parts by linking each one's exit to the next one's entry. With no parts, `at`
      // is still `start`, so the sequence matches empty content.
      case ParticleKind::kSequence: {
        int at = start;
        for (std::int32_t i = 0; i < p.count; ++i) {
          const Fragment f = Build(p.first + i);
          // states is indexed only after Build returns, because Build adds states and may
          // reallocate the vector.
          nfa.states[at].empty.push_back(f.start);
          at = f.end;
        }
        nfa.states[at].empty.push_back(end);
        break;
      }
      case ParticleKind::kChoice:
        for (std::int32_t i = 0; i < p.count; ++i) {
          const Fragment f = Build(p.first + i);
          nfa.states[start].empty.push_back(f.start);
          nfa.states[f.end].empty.push_back(end);
        }
        break;
      case ParticleKind::kAll:
        throw std::logic_error("xs:all inside another group");
    }
    return {start, end};
  }

  // Wraps a single copy of the fragment in a new entry and exit. A minimum of 0 adds a way past
  // it, and an unbounded maximum adds a way from its end back to its start; with both, zero, one
  // or many passes reach `end`.
  template <typename Make>
  Fragment Repeat(Make make, std::int32_t min, std::int32_t max) {
    const Fragment f = make();
    const int start = nfa.Add();
    const int end = nfa.Add();
    nfa.states[start].empty.push_back(f.start);
    nfa.states[f.end].empty.push_back(end);
    if (min == 0) nfa.states[start].empty.push_back(end);
    if (max == tables::kUnbounded) nfa.states[f.end].empty.push_back(f.start);
    return {start, end};
  }

  const tables::Schema& schema_;
  std::vector<std::int32_t>& children_;
  std::map<std::string_view, int> locals_;
};

std::vector<int> Closure(const Nfa& nfa, std::vector<int> set) {
  std::vector<char> in(nfa.states.size(), 0);
  for (int s : set) in[s] = 1;
  // `set` doubles as the work list and grows during the loop, hence the index instead of
  // iterators.
  for (std::size_t i = 0; i < set.size(); ++i) {
    for (int t : nfa.states[set[i]].empty) {
      if (!in[t]) {
        in[t] = 1;
        set.push_back(t);
      }
    }
  }
  // Sorted so that equal sets compare equal as map keys, and so that the caller can use
  // binary_search.
  std::sort(set.begin(), set.end());
  return set;
}

}  // namespace

// Appends one row of kNone cells. children_ must be complete by now: Next finds a row by
// multiplying the state by children_.size(), so a later child would shift every earlier row.
void ContentAutomaton::AddState(bool accepting) {
  accepting_.push_back(accepting ? 1 : 0);
  next_.resize(next_.size() + children_.size(), kNone);
}

ContentAutomaton::ContentAutomaton(const tables::Schema& schema, std::int32_t particle) {
  if (particle < 0) {
    AddState(true);
    return;
  }
  const tables::Particle& root = schema.particles[particle];
  if (root.kind == ParticleKind::kAll) {
    // An all group: its children in any order, each at most once unless it may repeat
    // (XML Schema 1.1). A state is the set of children seen so far.
    Builder builder(schema, children_);
    std::vector<std::int32_t> min(root.count), max(root.count);
    for (std::int32_t i = 0; i < root.count; ++i) {
      const tables::Particle& c = schema.particles[root.first + i];
      builder.Local(c.element);
      min[i] = c.min_occurs;
      max[i] = c.max_occurs;
    }
    // Twelve children give at most 4096 masks, which fit the int16_t cells.
    if (root.count > 12) throw std::logic_error("xs:all with too many children");
    const int states = 1 << root.count;
    for (int mask = 0; mask < states; ++mask) {
      bool done = true;
      for (std::int32_t i = 0; i < root.count; ++i) {
        if (min[i] > 0 && !(mask & (1 << i))) done = false;
      }
      // Mask 0 also accepts when the whole group is optional, even if some children are required
      // once it is present. With children 0 and 1 required and 2 optional, masks 3 and 7 accept.
      AddState(done || (root.min_occurs == 0 && mask == 0));
    }
    for (int mask = 0; mask < states; ++mask) {
      for (std::int32_t i = 0; i < root.count; ++i) {
        const bool seen = mask & (1 << i);
        if (seen && max[i] == 1) continue;
        // From mask 1, child 1 leads to mask 3. A child already seen that may repeat leads back to
        // the same mask.
        next_[static_cast<std::size_t>(mask) * children_.size() + i] =
            static_cast<std::int16_t>(mask | (1 << i));
      }
    }
    return;
  }

  Builder builder(schema, children_);
  const Fragment whole = builder.Build(particle);
  const Nfa& nfa = builder.nfa;
  std::map<std::vector<int>, int> ids;
  std::vector<std::vector<int>> sets;
  // sets and the table rows grow together, so a set's index is also its state number.
  auto id_of = [&](std::vector<int> set) {
    auto [it, added] = ids.emplace(set, static_cast<int>(sets.size()));
    if (added) {
      sets.push_back(set);
      AddState(std::binary_search(set.begin(), set.end(), whole.end));
    }
    return it->second;
  };
  // Must come first, so that the start becomes state 0.
  id_of(Closure(nfa, {whole.start}));
  for (std::size_t s = 0; s < sets.size(); ++s) {
    for (std::size_t local = 0; local < children_.size(); ++local) {
      std::vector<int> to;
      // Targets are gathered before id_of runs, since id_of may grow `sets` and invalidate the
      // reference into it.
      for (int n : sets[s]) {
        for (auto [l, t] : nfa.states[n].moves) {
          if (l == static_cast<int>(local)) to.push_back(t);
        }
      }
      if (to.empty()) continue;
      const int target = id_of(Closure(nfa, to));
      if (target > std::numeric_limits<std::int16_t>::max()) {
        throw std::logic_error("content model too large");
      }
      next_[s * children_.size() + local] = static_cast<std::int16_t>(target);
    }
  }
}

std::vector<int> ContentAutomaton::Allowed(int state) const {
  std::vector<int> out;
  for (std::size_t local = 0; local < children_.size(); ++local) {
    if (Next(state, static_cast<int>(local)) != kNone) out.push_back(static_cast<int>(local));
  }
  return out;
}

// Searches breadth first from all targets at once, then walks forward from `state` along falling
// distances. For a sequence a, b, c, asking for c at the start gives distances 2, 1, 0 to states
// 0, 1, 2 and returns {a}, {b}. A state that is itself a target gives no steps with `found` true.
std::vector<std::vector<int>> ContentAutomaton::Missing(int state, int local, bool& found) const {
  const int n = state_count();
  const int k = static_cast<int>(children_.size());
  constexpr int kFar = std::numeric_limits<int>::max();
  std::vector<int> dist(n, kFar);
  std::deque<int> queue;
  for (int s = 0; s < n; ++s) {
    const bool target = local < 0 ? Accepting(s) : Next(s, local) != kNone;
    if (target) {
      dist[s] = 0;
      queue.push_back(s);
    }
  }
  // Distances to a target, found backwards.
  while (!queue.empty()) {
    const int t = queue.front();
    queue.pop_front();
    for (int s = 0; s < n; ++s) {
      if (dist[s] != kFar) continue;
      for (int l = 0; l < k; ++l) {
        if (Next(s, l) == t) {
          dist[s] = dist[t] + 1;
          queue.push_back(s);
          break;
        }
      }
    }
  }
  std::vector<std::vector<int>> steps;
  found = dist[state] != kFar;
  if (!found) return steps;
  int at = state;
  while (dist[at] > 0) {
    std::vector<int> step;
    int go = -1;
    for (int l = 0; l < k; ++l) {
      const int t = Next(at, l);
      if (t != kNone && dist[t] == dist[at] - 1) {
        step.push_back(l);
        // Alternatives are all listed, but the walk follows the first one, so later steps describe
        // the run through that child. A positive distance guarantees that some child qualifies.
        if (go < 0) go = t;
      }
    }
    steps.push_back(std::move(step));
    at = go;
  }
  return steps;
}

// Explores from the start with `local` barred; reaching an accepting state proves a run without
// it. For an optional a followed by b, barring a still reaches the end, barring b does not. Empty
// content accepts at once, giving false.
bool ContentAutomaton::Required(int local) const {
  std::vector<char> seen(state_count(), 0);
  std::vector<int> stack = {0};
  seen[0] = 1;
  while (!stack.empty()) {
    const int s = stack.back();
    stack.pop_back();
    if (Accepting(s)) return false;
    for (int l = 0; l < static_cast<int>(children_.size()); ++l) {
      const int t = Next(s, l);
      if (l == local || t == kNone || seen[t]) continue;
      seen[t] = 1;
      stack.push_back(t);
    }
  }
  return true;
}

}  // namespace verifax::schema
