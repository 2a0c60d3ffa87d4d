// Content models as automata: order, occurrences, choices, the repeating xs:all, and the
// explanations of what is missing.

#include "schema/content_automaton.h"

#include <gtest/gtest.h>

#include <vector>

#include "schema/identity.h"

namespace verifax::schema {
namespace {

using tables::kUnbounded;
using tables::ParticleKind;

// R: a, (b | c)?, d*     L: all of x (one or more) and y (at most one), in any order.
constexpr tables::Element kElements[] = {
    {"R", true, 0},  {"a", false, 0}, {"b", false, 0}, {"c", false, 0},
    {"d", false, 0}, {"x", false, 0}, {"y", false, 0},
};
constexpr tables::Particle kParticles[] = {
    {ParticleKind::kSequence, 1, 1, -1, 1, 3}, {ParticleKind::kElement, 1, 1, 1, 0, 0},
    {ParticleKind::kChoice, 0, 1, -1, 4, 2},   {ParticleKind::kElement, 0, kUnbounded, 4, 0, 0},
    {ParticleKind::kElement, 1, 1, 2, 0, 0},   {ParticleKind::kElement, 1, 1, 3, 0, 0},
    {ParticleKind::kAll, 1, 1, -1, 7, 2},      {ParticleKind::kElement, 1, kUnbounded, 5, 0, 0},
    {ParticleKind::kElement, 0, 1, 6, 0, 0},
};
constexpr tables::SimpleType kSimple[] = {{.name = "text"}};
constexpr tables::ComplexType kComplex[] = {{"R", 0, 0, 0}, {"L", 6, 0, 0}};
const tables::Schema kSchema{.elements = kElements,
                             .complex_types = kComplex,
                             .particles = kParticles,
                             .simple_types = kSimple};

enum RLocal { kA, kB, kC, kD };
enum LLocal { kX, kY };

// The state after `children` from the start; -1 as soon as one may not come.
int StateAfter(const ContentAutomaton& m, const std::vector<int>& children) {
  int state = 0;
  for (int c : children) {
    state = m.Next(state, c);
    if (state == ContentAutomaton::kNone) return -1;
  }
  return state;
}

TEST(ContentAutomatonTest, SequenceChoiceAndRepetition) {
  const ContentAutomaton r(kSchema, 0);
  ASSERT_EQ(r.children().size(), 4u);
  struct Row {
    std::vector<int> children;
    bool complete;  // may end there; -1 from Run: refused
    bool refused;
  };
  const Row rows[] = {
      {{kA}, true, false},         {{kA, kB}, true, false},     {{kA, kC, kD, kD, kD}, true, false},
      {{kA, kD}, true, false},     {{}, false, false},          {{kB}, false, true},
      {{kA, kB, kC}, false, true}, {{kA, kD, kB}, false, true}, {{kA, kA}, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.children));
    const int state = StateAfter(r, row.children);
    EXPECT_EQ(state < 0, row.refused);
    if (state >= 0) {
      EXPECT_EQ(r.Accepting(state), row.complete);
    }
  }
  EXPECT_TRUE(r.Required(kA));
  EXPECT_FALSE(r.Required(kB));
  EXPECT_FALSE(r.Required(kD));
  EXPECT_EQ(r.Allowed(StateAfter(r, {kA})), (std::vector<int>{kB, kC, kD}));
}

TEST(ContentAutomatonTest, SaysWhatIsMissing) {
  const ContentAutomaton r(kSchema, 0);
  bool found = false;
  // b at the start: a is missing before it.
  EXPECT_EQ(r.Missing(0, kB, found), (std::vector<std::vector<int>>{{kA}}));
  EXPECT_TRUE(found);
  // Nothing at all: a is missing before the end.
  EXPECT_EQ(r.Missing(0, -1, found), (std::vector<std::vector<int>>{{kA}}));
  // After a and d, b can no longer come.
  EXPECT_TRUE(r.Missing(StateAfter(r, {kA, kD}), kB, found).empty());
  EXPECT_FALSE(found);
}

TEST(ContentAutomatonTest, AllGroupWhoseChildrenRepeat) {
  const ContentAutomaton l(kSchema, 6);
  EXPECT_FALSE(l.Accepting(0));
  EXPECT_TRUE(l.Accepting(StateAfter(l, {kX})));
  EXPECT_TRUE(l.Accepting(StateAfter(l, {kY, kX})));
  EXPECT_TRUE(l.Accepting(StateAfter(l, {kX, kY, kX, kX})));
  EXPECT_EQ(StateAfter(l, {kX, kY, kY}), -1);
  EXPECT_FALSE(l.Accepting(StateAfter(l, {kY})));
  bool found = false;
  EXPECT_EQ(l.Missing(StateAfter(l, {kY}), -1, found), (std::vector<std::vector<int>>{{kX}}));
  EXPECT_TRUE(l.Required(kX));
  EXPECT_FALSE(l.Required(kY));
}

TEST(KeyTableTest, RemembersEveryKeyAndWhereItFirstCame) {
  KeyTable keys;
  for (int i = 0; i < 20000; ++i) {
    EXPECT_EQ(keys.Insert("FT A/" + std::to_string(i), i + 10), 0);
  }
  EXPECT_EQ(keys.size(), 20000u);
  EXPECT_EQ(keys.Insert("FT A/123", 99999), 133);
  EXPECT_EQ(keys.Insert("", 5), 0);
  EXPECT_EQ(keys.Insert("", 6), 5);
  EXPECT_TRUE(keys.Contains("FT A/19999"));
  EXPECT_FALSE(keys.Contains("FT A/20000"));
  EXPECT_FALSE(keys.Contains("ft a/1"));
  // Compact: the values and a table of a few words each.
  EXPECT_LT(keys.memory(), 20000u * 64);
}

}  // namespace
}  // namespace verifax::schema
