// Every failure message has an explanation, and docs/messages.md shows the same table.

#include "inspection/failure_help.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "inspection/errors.h"
#include "inspection/passes.h"
#include "inspection/tag_scan.h"

namespace verifax {
namespace {

TEST(FailureHelpTest, EveryCodeIsExplained) {
  // InvalidFileMessage puts the code into the message text and FailureCode must get the same code
  // back out, so the two functions have to agree on the format. A new code belongs in this list
  // too.
  const char* codes[] = {"h0", "h1", "h2", "h3", "h4", "h5", "h6", "h7", "h8", "c0", "c1",
                         "c2", "c3", "t0", "t1", "t2", "t3", "t4", "i0", "i1", "l0"};
  for (const char* code : codes) {
    const std::string message = InvalidFileMessage(code);
    SCOPED_TRACE(message);
    // FailureCode's result is compared by value with the C string, not by pointer.
    EXPECT_EQ(FailureCode(message), code);
    EXPECT_FALSE(ExplainFailure(message).empty());
  }
  // Each code its own explanation.
  EXPECT_NE(ExplainFailure(InvalidFileMessage("h4")), ExplainFailure(InvalidFileMessage("h5")));
  EXPECT_NE(ExplainFailure(InvalidFileMessage("h4")).find("certificado"), std::string::npos);
}

TEST(FailureHelpTest, OtherMessagesAreExplainedWithoutACode) {
  // These end in text that can look like a code, such as "(0)", "(-3)" or "(NIF)", or name a file.
  // FailureCode must give an empty string for them, yet ExplainFailure still has to recognise them
  // by their wording.
  const std::string messages[] = {
      "Erro ao processar cliente! (0)",
      "Erro ao processar taxa de iva! (0)",
      "Erro ao processar documento! (0)",
      "Erro ao processar linha! (-3)",
      kNothingUpdatedMessage,
      "Informações introduzidas estão incorrectas! (Cód. Postal / Cidade)",
      "Informações introduzidas estão incorrectas! (NIF)",
      "Ficheiro SAF-T não existe!",
      "Erro ao efetuar backup do ficheiro SAFT!\r\nFicheiro não existe.",
      "Erro ao guardar o novo ficheiro SAFT!",
      "Cannot open file \"a.xml\". Permission denied",
      FileChangedMessage("a.xml"),
      "Cannot create file \"a.xml\". Read-only file system",
      "Cannot write file \"a.xml\". No space left on device",
      "Out of memory",
  };
  for (const std::string& message : messages) {
    SCOPED_TRACE(message);
    EXPECT_EQ(FailureCode(message), "");
    EXPECT_FALSE(ExplainFailure(message).empty());
  }
  // Both messages end in "(0)", so only the words before it can tell the two explanations apart.
  EXPECT_NE(ExplainFailure("Erro ao processar cliente! (0)"),
            ExplainFailure("Erro ao processar documento! (0)"));
}

// An empty file fails with h0, whose explanation is about a file without its header end
// in its first 100 000 characters: an empty one gets its own.
TEST(FailureHelpTest, EmptyFileIsExplainedAsEmpty) {
  const std::string h0 = InvalidFileMessage("h0");
  // The second argument says that the file was empty. It changes the explanation looked up, not
  // the message.
  const std::string_view empty = ExplainFailure(h0, true);
  EXPECT_EQ(empty, EmptyFileHelp().explanation);
  EXPECT_EQ(EmptyFileHelp().message, h0);  // the message itself does not change
  EXPECT_NE(empty.find("vazio"), std::string_view::npos);
  EXPECT_EQ(empty.find("100 000"), std::string_view::npos);
  EXPECT_NE(empty, ExplainFailure(h0));
  // Only h0 changes; otherwise, and for a file with something in it, as before.
  EXPECT_EQ(ExplainFailure(h0, false), ExplainFailure(h0));
  EXPECT_NE(ExplainFailure(h0, false).find("100 000"), std::string_view::npos);
  // One h code next to h0, one further away and one message without a code: the flag must make no
  // difference to them.
  for (const std::string& message :
       {InvalidFileMessage("h1"), InvalidFileMessage("h4"), std::string("Out of memory")}) {
    EXPECT_EQ(ExplainFailure(message, true), ExplainFailure(message)) << message;
  }
}

TEST(FailureHelpTest, CodesAreReadOnlyFromTheInvalidFileMessage) {
  // Each string breaks the form in one way: two digits, another letter, a trailing space, no
  // parentheses, other words in front, nothing at all. The match therefore covers the whole
  // message.
  const char* no_code[] = {"Ficheiro SAFT inválido! (h10)",
                           "Ficheiro SAFT inválido! (x4)",
                           "Ficheiro SAFT inválido! (h4) ",
                           "Ficheiro SAFT inválido! h4",
                           "Erro (h4)",
                           ""};
  for (const char* message : no_code) EXPECT_EQ(FailureCode(message), "") << message;
  // An unknown message gets an empty explanation, not a general one.
  EXPECT_TRUE(ExplainFailure("something else").empty());
}

TEST(FailureHelpTest, TheDocumentationShowsTheTable) {
  std::ifstream in(VERIFAX_DOCS "/messages.md", std::ios::binary);
  ASSERT_TRUE(in) << VERIFAX_DOCS "/messages.md";
  std::string doc{std::istreambuf_iterator<char>(in), {}};
  // The entities are decoded so that the page can be compared with the plain text of the table.
  // "&amp;" comes last: done first, it would turn "&amp;lt;" into "&lt;" and then into "<".
  doc = std::regex_replace(doc, std::regex("&lt;"), "<");
  doc = std::regex_replace(doc, std::regex("&gt;"), ">");
  doc = std::regex_replace(doc, std::regex("&amp;"), "&");
  // The text for an empty file comes from its own function, so it is added to a copy of the table
  // and must be documented as well.
  std::vector<FailureHelp> helps(FailureHelpTable().begin(), FailureHelpTable().end());
  helps.push_back(EmptyFileHelp());
  for (const FailureHelp& help : helps) {
    EXPECT_NE(doc.find(std::string(help.message)), std::string::npos) << help.message;
    // The bars and single spaces make the explanation fill a whole table cell. A longer cell that
    // merely contains it does not match, while the message above may stand anywhere on the page.
    EXPECT_NE(doc.find("| " + std::string(help.explanation) + " |"), std::string::npos)
        << help.explanation;
  }
}

}  // namespace
}  // namespace verifax
