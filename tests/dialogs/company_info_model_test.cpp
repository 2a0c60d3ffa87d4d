/*
 * Exercises the state behind a dialog that asks for a company's postal code, city and tax number.
 * The tests load a question with Fill, change edits through the setters, then read back text,
 * labels, colours and whether OK is allowed. An edit is cut to its maximum length as it is stored,
 * and the judgement works on that shortened text. A part that was not asked stays silver and does
 * not hold OK back. CollectAnswer can be called in any state, so a valid answer is something OK
 * guards and not the collection.
 */
#include "dialogs/company_info_model.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace verifax {
namespace {

// The two flags say which half of the question is put to the user; the values are filled in
// regardless, so tests can pair an invalid value with a half that is not asked.
TCompany Question(std::string_view postalcode, std::string_view city, std::string_view nif,
                  bool edit_address, bool edit_nif) {
  TCompany company;
  company.postalcode = postalcode;
  company.city = city;
  company.nif = nif;
  company.edit_address = edit_address;
  company.edit_nif = edit_nif;
  return company;
}

TEST(CompanyInfoModelTest, FillSplitsThePostalCodeAsTheEditsHoldIt) {
  struct Case {
    std::string_view postalcode;
    std::string_view part4;
    std::string_view part3;
  };
  // The split is at the first dash: "1000--1" gives "1000" and "-1". Without a dash the second
  // part becomes "000" and what exceeds four characters is lost, so "12345678" gives "1234" and
  // "000". Nothing is trimmed here, hence " 100" and "01 ".
  const Case cases[] = {
      {"1000-001", "1000", "001"}, {"1000", "1000", "000"},     {"", "", "000"},
      {"12345678", "1234", "000"}, {"123456-78", "1234", "78"}, {"1000-0012", "1000", "001"},
      {"-123", "", "123"},         {" 100-01 ", " 100", "01 "}, {"1000--1", "1000", "-1"},
  };
  for (const Case& c : cases) {
    CompanyInfoModel model;
    model.Fill(Question(c.postalcode, "Lisboa", "999999990", true, false));
    EXPECT_EQ(model.postal_code4(), c.part4) << c.postalcode;
    EXPECT_EQ(model.postal_code3(), c.part3) << c.postalcode;
    EXPECT_EQ(model.postal_code4_label(), c.part4) << c.postalcode;
    EXPECT_EQ(model.postal_code3_label(), c.part3) << c.postalcode;
  }
}

TEST(CompanyInfoModelTest, OnlyNifAskedLeavesTheAddressSilverAndHidden) {
  CompanyInfoModel model;
  // The address is valid on purpose: its silver colour and empty labels must come from the flag
  // and not from the content.
  model.Fill(Question("1000-001", "Lisboa", "12345", false, true));

  EXPECT_FALSE(model.address_enabled());
  EXPECT_FALSE(model.address_labels_visible());
  EXPECT_EQ(model.postal_code_colour(), FieldColour::kSilver);
  EXPECT_EQ(model.city_colour(), FieldColour::kSilver);
  EXPECT_EQ(model.postal_code4_label(), "");
  EXPECT_EQ(model.postal_code3_label(), "");
  EXPECT_EQ(model.city_label(), "");
  EXPECT_TRUE(model.nif_enabled());
  EXPECT_TRUE(model.nif_label_visible());
  EXPECT_EQ(model.nif_label(), "12345");
  EXPECT_EQ(model.nif_colour(), FieldColour::kOrange);
  EXPECT_FALSE(model.ok_enabled());

  for (std::string_view nif : {"999999990", "123456789"}) {
    model.SetNif(nif);
    EXPECT_TRUE(model.ok_enabled()) << nif;
    EXPECT_EQ(model.nif_colour(), FieldColour::kGreen) << nif;
    // The address is never judged while it is not asked.
    EXPECT_EQ(model.postal_code_colour(), FieldColour::kSilver);
  }
  // Trimmed for the test, but only after the edit kept its first nine characters.
  model.SetNif(" 123456789");
  EXPECT_EQ(model.nif(), " 12345678");
  EXPECT_FALSE(model.ok_enabled());
  EXPECT_EQ(model.nif_colour(), FieldColour::kOrange);
  // Nine characters fit the edit, but trimming leaves eight digits, so a full edit is not enough.
  model.SetNif("12345678 ");
  EXPECT_FALSE(model.ok_enabled());
  model.SetNif("123456789");
  EXPECT_TRUE(model.ok_enabled());
}

TEST(CompanyInfoModelTest, OnlyAddressAskedNeedsPostalCodeAndCity) {
  CompanyInfoModel model;
  // "12" is no valid tax number, yet it must not keep OK disabled, since only the address is
  // asked.
  model.Fill(Question("1000", "", "12", true, false));

  EXPECT_FALSE(model.nif_enabled());
  EXPECT_FALSE(model.nif_label_visible());
  EXPECT_EQ(model.nif_label(), "");
  EXPECT_EQ(model.nif_colour(), FieldColour::kSilver);
  EXPECT_TRUE(model.address_labels_visible());
  EXPECT_EQ(model.city_label(), "");
  // 1000-000 is a valid postal code; only the city is missing.
  EXPECT_EQ(model.postal_code_colour(), FieldColour::kGreen);
  EXPECT_EQ(model.city_colour(), FieldColour::kOrange);
  EXPECT_FALSE(model.ok_enabled());

  model.SetCity("Porto");
  EXPECT_EQ(model.city_colour(), FieldColour::kGreen);
  EXPECT_TRUE(model.ok_enabled());

  // A short second part is not padded: "00" stays two digits and turns the postal code orange. The
  // "000" seen earlier came from Fill, for a code without a dash.
  model.SetPostalCode3("00");
  EXPECT_EQ(model.postal_code_colour(), FieldColour::kOrange);
  EXPECT_FALSE(model.ok_enabled());
  EXPECT_EQ(model.nif_colour(), FieldColour::kSilver);
}

TEST(CompanyInfoModelTest, BothAskedEachFieldColoursByItself) {
  CompanyInfoModel model;
  // "4000-12" has a dash, so its "12" is kept as it is and fails, while the blanks around the city
  // do no harm.
  model.Fill(Question("4000-12", " Braga ", "500000000", true, true));
  EXPECT_EQ(model.postal_code_colour(), FieldColour::kOrange);
  EXPECT_EQ(model.city_colour(), FieldColour::kGreen);
  EXPECT_EQ(model.nif_colour(), FieldColour::kGreen);
  EXPECT_FALSE(model.ok_enabled());

  model.SetPostalCode3("123");
  EXPECT_EQ(model.postal_code_colour(), FieldColour::kGreen);
  EXPECT_TRUE(model.ok_enabled());

  // Nine digits alone do not pass, because the last is a check digit. Here 5*9 + 9*(7+6+5+4+3+2) =
  // 288, which leaves 2 when divided by 11, so the last digit would have to be 9 and not 0.
  model.SetNif("509999990");
  EXPECT_EQ(model.nif_colour(), FieldColour::kOrange);
  EXPECT_EQ(model.postal_code_colour(), FieldColour::kGreen);
  EXPECT_FALSE(model.ok_enabled());
}

TEST(CompanyInfoModelTest, BlanksAroundThePostalCodeMeetTheMaximumLengths) {
  // Each part is trimmed before the test, but the edits first cut what exceeds their
  // maximum: blanks behind the code fall away, blanks in front push a digit out.
  struct Case {
    std::string_view postalcode;
    bool ok;
  };
  // " 1000-001" is cut to " 100", which trims to three digits and fails. "1000 -001" loses its
  // blank to the cut and passes. The tabs in "1000-001\t\t" are also cut off before the judgement,
  // so they do not count as control characters.
  const Case cases[] = {
      {"1000-001 ", true}, {"1000-001\t\t", true}, {" 1000-001", false},
      {"1000 -001", true}, {"1000- 001", false},   {"100 -001", false},
  };
  for (const Case& c : cases) {
    CompanyInfoModel model;
    model.Fill(Question(c.postalcode, "Lisboa", "", true, false));
    EXPECT_EQ(model.ok_enabled(), c.ok) << '"' << c.postalcode << '"';
  }
}

TEST(CompanyInfoModelTest, CityOfOnlyBlanksIsOrange) {
  CompanyInfoModel model;
  model.Fill(Question("1000-001", "Lisboa", "", true, false));
  EXPECT_TRUE(model.ok_enabled());
  model.SetCity(" \t ");
  EXPECT_EQ(model.city_colour(), FieldColour::kOrange);
  EXPECT_FALSE(model.ok_enabled());
}

// No answer may hold a line break or another character below code 32: the field stays
// orange, even where trimming the answer would take the character away.
TEST(CompanyInfoModelTest, ControlCharactersKeepAFieldOrange) {
  struct Case {
    const char* field;
    // A std::string, so that the case with a NUL inside keeps its full length; read as a C string
    // it would end at "Lis" and come out green.
    std::string text;
    FieldColour colour;
  };
  using std::string_literals::operator""s;
  // The postal code and tax number cases fit their maximum lengths exactly, so the control
  // character survives the cut and reaches the judgement. The literal after \x01 is split because
  // the "b" would otherwise be read as part of the hex escape.
  const Case cases[] = {
      {"city", "Lisboa", FieldColour::kGreen},
      {"city", " Póvoa de Varzim ", FieldColour::kGreen},
      {"city", "Sá & Filhos <Lda>", FieldColour::kGreen},
      {"city", "Lis\nboa", FieldColour::kOrange},
      {"city", "Lis\r\nboa", FieldColour::kOrange},
      {"city", "Lisboa\n", FieldColour::kOrange},
      {"city", "\tLisboa", FieldColour::kOrange},
      {"city", "Lis\x01" "boa", FieldColour::kOrange},
      {"city", "Lis\0boa"s, FieldColour::kOrange},
      {"postal4", "100\t", FieldColour::kOrange},
      {"postal3", "\n01", FieldColour::kOrange},
      {"nif", "99999999\n", FieldColour::kOrange},
      {"nif", "999999990", FieldColour::kGreen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + ::testing::PrintToString(c.text));
    CompanyInfoModel model;
    model.Fill(Question("1000-001", "Lisboa", "999999990", true, true));
    // Starting from a question where all is valid means that only the field changed below can
    // disable OK.
    ASSERT_TRUE(model.ok_enabled());
    const std::string_view field = c.field;
    FieldColour colour;
    if (field == "city") {
      model.SetCity(c.text);
      colour = model.city_colour();
    } else if (field == "nif") {
      model.SetNif(c.text);
      colour = model.nif_colour();
    } else {
      if (field == "postal4") model.SetPostalCode4(c.text);
      if (field == "postal3") model.SetPostalCode3(c.text);
      colour = model.postal_code_colour();
    }
    EXPECT_EQ(colour, c.colour);
    EXPECT_EQ(model.ok_enabled(), c.colour == FieldColour::kGreen);
  }
  // A city found in the file over two lines has to be typed again.
  CompanyInfoModel model;
  // The missing second part is completed to "000" and the tax number is not asked, so the city
  // alone keeps OK disabled.
  model.Fill(Question("1000", "Lis\r\nboa", "999999990", true, false));
  EXPECT_EQ(model.city_colour(), FieldColour::kOrange);
  EXPECT_FALSE(model.ok_enabled());
}

TEST(CompanyInfoModelTest, MaximumLengthsCountUtf16Units) {
  CompanyInfoModel model;
  model.Fill(Question("1000-001", "Lisboa", "PT999999990", true, true));
  EXPECT_EQ(model.nif(), "PT9999999");  // the edit keeps nine characters
  EXPECT_EQ(model.nif_label(), "PT999999990");

  // Each of these letters takes two bytes in UTF-8. Four of them remain, where a limit counted in
  // bytes would leave two.
  model.SetPostalCode4("áéíóú");
  EXPECT_EQ(model.postal_code4(), "áéíó");
  model.SetPostalCode3("12345");
  EXPECT_EQ(model.postal_code3(), "123");
  model.SetNif("1234567890");
  EXPECT_EQ(model.nif(), "123456789");
  const std::string long_city(300, 'x');
  // The city has no such short limit: 300 characters come back whole.
  model.SetCity(long_city);
  EXPECT_EQ(model.city(), long_city);
}

TEST(CompanyInfoModelTest, AnswerIsTrimmedAndCompletedWhateverClosedTheDialog) {
  CompanyInfoModel model;
  model.Fill(Question("1000-001", " Lisboa ", "999999990", true, true));
  model.SetPostalCode4("  ");
  model.SetPostalCode3("");
  model.SetNif(" 12345678");
  EXPECT_FALSE(model.ok_enabled());

  // Collected although OK is disabled. Parts left blank are completed with zeros, to "0000" and
  // "000", and the tax number is trimmed to eight digits without being refused.
  const TCompany answer = model.CollectAnswer();
  EXPECT_EQ(answer.postalcode, "0000-000");
  EXPECT_EQ(answer.city, "Lisboa");
  EXPECT_EQ(answer.nif, "12345678");
  EXPECT_TRUE(answer.edit_address);
  EXPECT_TRUE(answer.edit_nif);

  model.SetPostalCode4(" 12 ");
  model.SetPostalCode3("3 ");
  // Only an empty part is completed; a short one is trimmed and joined as it is, so " 12 " and "3
  // " give "12-3" and not a padded code.
  EXPECT_EQ(model.CollectAnswer().postalcode, "12-3");
}

TEST(CompanyInfoModelTest, AnswerKeepsTheFlagsAndTheFieldsNotAsked) {
  CompanyInfoModel model;
  model.Fill(Question("1000-001", "Lisboa", " 123 ", false, true));
  model.SetNif("123456789");
  ASSERT_TRUE(model.ok_enabled());

  // The address was never shown, yet it must return unchanged, so that a caller taking the whole
  // answer does not lose it.
  const TCompany answer = model.CollectAnswer();
  EXPECT_EQ(answer.postalcode, "1000-001");
  EXPECT_EQ(answer.city, "Lisboa");
  EXPECT_EQ(answer.nif, "123456789");
  EXPECT_FALSE(answer.edit_address);
  EXPECT_TRUE(answer.edit_nif);
}

}  // namespace
}  // namespace verifax
