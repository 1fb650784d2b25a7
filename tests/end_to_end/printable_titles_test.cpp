// A title holding bytes that are no text (a tab, control bytes, bytes above 127, as measured
// files carry) in the control file of the bundled NaCl job: the run ends normally, and the
// listing, the summary, the plot file's title line and the rewritten control file hold its
// printable characters only, the rest of the title as it was.
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <string>

namespace printable_titles_test {

namespace {

using namespace end_to_end;

TEST(EndToEndPrintableTitles, ATitleKeepsItsPrintableCharactersInWhatTheRunWrites) {
  const std::string pcr = console_test::File_Text(std::string(EXAMPLES_DIR) + "/nacl.pcr");
  const std::string title = "COMM NaCl rock salt, X-rays (1.54056 A), simulated pattern: Rietveld refinement";
  ASSERT_EQ(pcr.rfind(title, 0), 0u);
  const std::string bytes = "COMM NaCl\trock\x01 salt\xff\x80\x7f, X-rays";
  console_test::Write_File(test_scratch::Path("nacl.pcr"), bytes + pcr.substr(std::string("COMM NaCl rock salt, X-rays").size()));
  Copy_Example("nacl.dat");
  Run_And_Check_Normal_End("nacl", "nacl.dat");
  const std::string kept = "NaCl rock salt, X-rays (1.54056 A), simulated pattern: Rietveld refinement";
  for (const char* file : {"nacl.out", "nacl.sum", "nacl.prf", "nacl.pcr"}) {
    SCOPED_TRACE(file);
    const std::string text = console_test::File_Text(test_scratch::Path(file));
    EXPECT_NE(text.find(kept), std::string::npos);
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte < 0x7F)) << "byte " << int(byte);
      if (HasFailure()) break;
    }
  }
}

}  // namespace

}  // namespace printable_titles_test
