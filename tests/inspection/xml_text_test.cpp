/*
 * Pins down how text and XML element content convert into each other, and which bytes count as
 * control characters. Escaping is checked in both directions, since the escaped form must read
 * back as the text it came from. Reading content resolves references, CDATA, comments and
 * processing instructions, but hands malformed markup back unchanged.
 */
#include "inspection/xml_text.h"

#include <gtest/gtest.h>

#include <string>

namespace verifax {
namespace {

using namespace std::string_literals;

TEST(XmlTextTest, EscapeMarkup) {
  struct Case {
    const char* text;
    const char* escaped;
  };
  // Quotes stay as they are, so the result suits element content but not a quoted attribute value.
  const Case cases[] = {
      {"Lisboa", "Lisboa"},
      {"Sá & Filhos <Lda>", "Sá &amp; Filhos &lt;Lda&gt;"},
      {"&amp;", "&amp;amp;"},  // a text, not markup: its "&" is escaped too
      {"\"'", "\"'"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(EscapeMarkup(c.text), c.escaped);
    EXPECT_EQ(ContentText(EscapeMarkup(c.text)), c.text);  // reads back as it was
  }
}

TEST(XmlTextTest, ContentTextIsWhatTheValueReadsAs) {
  struct Case {
    const char* content;
    const char* text;
  };
  // Numeric references name code points: &#x141; is hexadecimal for 321, "Ł". Those XML forbids,
  // such as 0 or the surrogate 0xD800, stay unresolved.
  const Case cases[] = {
      {"Lisboa", "Lisboa"},
      {"S&#225; &amp; Filhos &lt;Lda&gt;", "Sá & Filhos <Lda>"},
      {"&quot;&apos;", "\"'"},
      {"P&#xF3;voa &#x141;&#243;d&#378;", "Póvoa Łódź"},
      {"&#128512;", "😀"},
      {"<![CDATA[a & <b>]]>c", "a & <b>c"},
      {"Lis<!-- antiga: Porto -->boa", "Lisboa"},
      {"Lis<?pi x?>boa", "Lisboa"},
      // Not well formed: left as it stands.
      {"a & b", "a & b"},
      {"&nbsp;", "&nbsp;"},
      {"&#0;&#xD800;&#xFFFE;&#x110000;&#;&#x;&#12a;", "&#0;&#xD800;&#xFFFE;&#x110000;&#;&#x;&#12a;"},
      {"&#X41;", "&#X41;"},  // the x of a reference is lower case
      {"&amp", "&amp"},
      {"<!-- never closed", "<!-- never closed"},
      {"<![CDATA[never closed", "<![CDATA[never closed"},
      {"a <b>c</b>", "a <b>c</b>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    EXPECT_EQ(ContentText(c.content), c.text);
  }
}

TEST(XmlTextTest, ControlCharacters) {
  // The s suffix keeps the embedded NUL: "a\0b"s has three characters, where a plain C string
  // would end after "a".
  for (const std::string& text : {"Lis\nboa"s, "Lisboa\r"s, "\tLisboa"s, "a\0b"s, "\x1F"s}) {
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_TRUE(HasControlCharacter(text));
  }
  // 0x7F and U+0085 (bytes C2 85) are not counted, though Unicode classes both as controls.
  for (const std::string& text : {""s, "Lisboa"s, " Póvoa de Varzim "s, "\x7F"s, "\xC2\x85"s}) {
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_FALSE(HasControlCharacter(text));
  }
}

}  // namespace
}  // namespace verifax
