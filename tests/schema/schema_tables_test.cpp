// The rule tables are what the authority's XSD says: the tool that reads the XSD writes
// exactly the committed tables, and our hand-written rules (the assertions, the identity
// messages) stand for exactly what the tables hold.

#include "schema/schema_tables.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "schema/asserts.h"
#include "schema/identity.h"
#include "schema/schema_model.h"
#include "schema_test_util.h"
#include "xsd_tables.h"

namespace verifax::schema::testing {
namespace {

// Keeps three things in step: the authority's XSD, the committed tables and the rules written by
// hand. The first test regenerates the table source and compares it byte for byte; the next pins
// counts and header values in the compiled tables, and the third holds the model and the rule
// lists against those tables. The rest feed the tool small schemas held in strings, some to be
// refused with a telling message and one to be read, so they need no XSD on disk.
const std::filesystem::path kXsd = std::filesystem::path(VERIFAX_SAMPLES) / "SAFTPT1.04_01.xsd";

TEST(SchemaTablesTest, TheToolWritesTheCommittedTablesFromTheAuthoritysXsd) {
  if (!std::filesystem::exists(kXsd)) {
    GTEST_SKIP() << kXsd
                 << " is absent: the project carries no copy of the authority's XSD; "
                    "the check runs where ../shared/saft-samples is (CI has it)";
  }
  const std::string written = schema_tables::WriteTableSource(ReadBytes(kXsd));
  // ReadBytes opens in binary, so a different line ending counts as a difference. A path that
  // cannot be opened reads as an empty string and shows up as a mismatch below.
  const std::string committed = ReadBytes(VERIFAX_SCHEMA_TABLES);
  // Comparing inside EXPECT_TRUE keeps a mismatch to the short message; EXPECT_EQ would print both
  // sources.
  EXPECT_TRUE(written == committed)
      << "src/schema/schema_tables.cpp is not what the tool writes from " << kXsd
      << ": run verifax-schema-tables " << kXsd << " src/schema/schema_tables.cpp";
}

TEST(SchemaTablesTest, HoldWhatTheSchemaDeclares) {
  const tables::Schema& s = tables::SafTPt();
  EXPECT_EQ(s.target_namespace, "urn:OECD:StandardAuditFile-Tax:PT_1.04_01");
  EXPECT_EQ(s.version, "1.04_01");
  EXPECT_EQ(s.modification_date, "2022-05-17");
  EXPECT_EQ(s.elements[s.root].name, "AuditFile");
  EXPECT_EQ(s.complex_types.size(), 55u);
  // 74 simple types and xs:nonNegativeInteger, which elements use as it is.
  EXPECT_EQ(s.simple_types.size(), 75u);
  EXPECT_EQ(s.enumerations.size(), 107u);
  int patterns = 0;
  for (const tables::SimpleType& t : s.simple_types) patterns += !t.pattern.empty();
  EXPECT_EQ(patterns, 24);
  EXPECT_EQ(s.asserts.size(), 19u);
  int unique = 0;
  int keyref = 0;
  for (const tables::IdentityConstraint& c : s.identity_constraints) {
    unique += c.kind == tables::IdentityKind::kUnique;
    keyref += c.kind == tables::IdentityKind::kKeyref;
  }
  EXPECT_EQ(unique, 10);
  EXPECT_EQ(keyref, 13);
  // The one xs:all, whose children repeat.
  int all = 0;
  for (const tables::Particle& p : s.particles) {
    if (p.kind != tables::ParticleKind::kAll) continue;
    ++all;
    // A particle's children are the count entries from index first in the same list. ASSERT_EQ
    // leaves the test on another count, before the loop indexes by it.
    ASSERT_EQ(p.count, 2);
    for (int i = 0; i < p.count; ++i) {
      EXPECT_EQ(s.particles[p.first + i].min_occurs, 1);
      EXPECT_EQ(s.particles[p.first + i].max_occurs, tables::kUnbounded);
    }
  }
  EXPECT_EQ(all, 1);
}

TEST(SchemaTablesTest, OurRulesStandForExactlyWhatTheTablesHold) {
  const Model& model = Model::SafTPt();
  EXPECT_TRUE(model.inconsistencies().empty()) << ::testing::PrintToString(model.inconsistencies());
  // Equal sizes alone would let two rules share one assertion while another has none, so the loop
  // also demands that every pair of place and ordinal is new.
  EXPECT_EQ(AssertRules().size(), tables::SafTPt().asserts.size());
  std::set<std::pair<std::string_view, int>> places;
  for (const AssertRule& r : AssertRules()) {
    EXPECT_TRUE(places.insert({r.place, r.ordinal}).second) << r.place << " #" << r.ordinal;
    EXPECT_TRUE(r.check || r.warning) << r.place << " #" << r.ordinal;
  }
  for (const tables::IdentityConstraint& c : tables::SafTPt().identity_constraints) {
    EXPECT_TRUE(HasIdentityWords(c.name)) << c.name;
  }
  // Every assertion is placed where its type is used, its reads found.
  int placed = 0;
  // Counts over nodes, not types: an assertion attached to two nodes would count twice, and one
  // attached to none would be absent from the sum.
  for (std::size_t i = 0; i < model.node_count(); ++i) {
    placed += static_cast<int>(model.node(static_cast<std::int32_t>(i)).asserts.size());
  }
  EXPECT_EQ(placed, 19);
}

// A schema the tables cannot express is refused with what is missing, so that whoever
// follows a new version knows what to teach the check.
struct Refusal {
  // XSD fragment set inside the root element's xs:sequence.
  std::string construct;
  // Text the exception's message must contain.
  std::string expected;
};

class TableToolRefusalTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(TableToolRefusalTest, SaysWhatItCannotExpress) {
  const std::string xsd =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns=\"urn:t\" "
      "xmlns:ns=\"urn:t\" targetNamespace=\"urn:t\" elementFormDefault=\"qualified\">\n"
      "<xs:element name=\"AuditFile\"><xs:complexType><xs:sequence>\n" +
      GetParam().construct + "\n</xs:sequence></xs:complexType></xs:element>\n</xs:schema>\n";
  // Only UnsupportedSchema counts as a refusal; an exception of another type escapes the try and
  // googletest reports it as a failure. Returning normally fails too, whatever was written.
  try {
    schema_tables::WriteTableSource(xsd);
    ADD_FAILURE() << "accepted: " << GetParam().construct;
  } catch (const schema_tables::UnsupportedSchema& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().expected), std::string::npos) << e.what();
  }
}

// The expected word ties each refusal to its cause: a range of 2 to 3 must be turned down over its
// occurrences, not over the xs:string type it also uses.
INSTANTIATE_TEST_SUITE_P(
    Constructs, TableToolRefusalTest,
    ::testing::Values(
        Refusal{"<xs:element name=\"A\" type=\"xs:string\" minOccurs=\"2\" maxOccurs=\"3\"/>",
                "occurrences"},
        Refusal{"<xs:element name=\"A\" type=\"xs:boolean\"/>", "xs:boolean"},
        Refusal{"<xs:element name=\"A\"><xs:simpleType><xs:restriction base=\"xs:decimal\">"
                "<xs:totalDigits value=\"5\"/></xs:restriction></xs:simpleType></xs:element>",
                "totalDigits"},
        Refusal{"<xs:element name=\"A\"><xs:complexType><xs:sequence/>"
                "<xs:attribute name=\"x\"/></xs:complexType></xs:element>",
                "attribute"},
        Refusal{"<xs:any/>", "xs:any"},
        Refusal{"<xs:element name=\"A\" type=\"xs:string\" nillable=\"true\"/>", "nillable"},
        Refusal{"<xs:element name=\"A\"/>", "without a type"}));

TEST(SchemaTablesTest, TheToolReadsAWindows1252Xsd) {
  // "Conservatória" in Windows-1252 becomes UTF-8 in the tables.
  const std::string xsd =
      "<?xml version=\"1.0\" encoding=\"Windows-1252\"?>\n"
      "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns=\"urn:t\" "
      "targetNamespace=\"urn:t\" elementFormDefault=\"qualified\" version=\"9\">\n"
      "<xs:element name=\"AuditFile\"><xs:simpleType><xs:restriction base=\"xs:string\">"
      "<xs:enumeration value=\"Conservat\xF3ria\"/></xs:restriction></xs:simpleType>"
      "</xs:element>\n</xs:schema>\n";
  const std::string source = schema_tables::WriteTableSource(xsd);
  // The single byte F3 must come out as the two bytes C3 B3. The hex escape stops at the r, which
  // is no hex digit; a letter from a to f there would be read into it.
  EXPECT_NE(source.find("\"Conservat\xC3\xB3ria\""), std::string::npos) << source;
  EXPECT_NE(source.find(".version = \"9\""), std::string::npos);
}

}  // namespace
}  // namespace verifax::schema::testing
