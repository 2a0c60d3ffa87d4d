// verifax-schema-tables: reads the authority's SAF-T (PT) XSD and writes the source of the
// check's rule tables (src/schema/schema_tables.cpp).
//
//   verifax-schema-tables SAFTPT1.04_01.xsd src/schema/schema_tables.cpp
//
// When the authority publishes a new version of the schema, run it on the new XSD: it
// either writes the new tables or says which construct of the schema the check does not
// know yet.

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "xsd_tables.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "Usage: verifax-schema-tables XSD OUTPUT.cpp\n"
                 "Writes the check's rule tables from the authority's SAF-T (PT) XSD.\n";
    return 64;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "verifax-schema-tables: cannot read " << argv[1] << "\n";
    return 1;
  }
  const std::string xsd{std::istreambuf_iterator<char>(in), {}};
  std::string source;
  try {
    source = verifax::schema_tables::WriteTableSource(xsd);
  } catch (const verifax::schema_tables::UnsupportedSchema& e) {
    std::cerr << "verifax-schema-tables: " << argv[1] << ": " << e.what() << "\n";
    return 2;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << source;
  out.close();
  if (!out) {
    std::cerr << "verifax-schema-tables: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
