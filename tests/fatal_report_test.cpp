/*
 * Checks what fatal_report puts on the screen, on stderr and in the host's event log, and the 255
 * it returns. The tests build a PC over a TestHost and play the key press in advance: a key in
 * host.typed is what the player presses while the report waits, whereas one pushed into
 * pc.keyboard() was typed earlier. With host.typed empty the wait ends in RunStopped, so a test
 * that expects a return must queue a key first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "screens/fatal_report.hpp"
#include "machine/pc.hpp"
#include "support/test_host.hpp"

using namespace vorn;

namespace {

// Rows and columns count from 1. Trailing blanks are cut, so expected texts need no padding and a
// blank row gives "".
std::string row_text(const Screen& s, int row) {
  std::string t;
  for (int c = 1; c <= s.columns(); ++c) t += char(s.cell(row, c).ch);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

}  // namespace

TEST(FatalReport, ShowsMessageAndPlaceWaitsForAFreshKeyAndRestoresTextMode) {
  test::TestHost host;
  PC pc(host, ".");
  pc.set_screen_mode(7);
  pc.locate(5, 10);
  pc.print_text("partial", false);
  pc.keyboard().push("x");  // typed before the error: not the key that ends the report
  host.typed.push_back("q");

  // Look at the screen at the moment the report waits for its key.
  struct Watch : InputTap {
    PC* pc;
    std::string rows[3];
    int mode = -1;
    void key_read(std::uint64_t, const std::string&) override {
      // The cursor was left inside row 5, so the report begins on row 6. The rows are copied here
      // because the screen is back in mode 0 by the time fatal_report returns.
      for (int i = 0; i < 3; ++i) rows[i] = row_text(pc->screen(), 6 + i);
      mode = pc->screen().mode();
    }
  } watch;
  watch.pc = &pc;
  pc.set_tap(&watch);

  testing::internal::CaptureStderr();
  const int status = fatal_report(pc, Fatal("File not found", "MENU"));
  const std::string err = testing::internal::GetCapturedStderr();

  EXPECT_EQ(status, 255);
  EXPECT_EQ(watch.rows[0], "File not found in MENU");
  EXPECT_EQ(watch.rows[1], "Hit any key to return to system");
  EXPECT_EQ(watch.mode, 7);
  EXPECT_TRUE(pc.keyboard().empty());
  EXPECT_TRUE(host.typed.empty());  // the report took the key typed after it
  EXPECT_EQ(err, "vorn: File not found (in MENU)\n");
  ASSERT_FALSE(host.events.empty());
  EXPECT_EQ(host.events.front(), R"("event":"mode","mode":7)");
  EXPECT_NE(std::find(host.events.begin(), host.events.end(), R"("event":"fatal","message":"File not found")"),
            host.events.end());
  EXPECT_EQ(pc.screen().mode(), 0);
  EXPECT_EQ(pc.screen().columns(), 80);
  EXPECT_EQ(host.events.back(), R"("event":"mode","mode":0)");
}

TEST(FatalReport, InTheStartModeTheReportStaysOnScreen) {
  test::TestHost host;
  PC pc(host, ".");
  host.typed.push_back(" ");
  pc.locate(24, 1);  // the cursor in column 1: no blank line first
  testing::internal::CaptureStderr();
  EXPECT_EQ(fatal_report(pc, Fatal("Input past end of file", "SELEZ")), 255);
  testing::internal::GetCapturedStderr();
  // Both lines end on the last scrolling row, 24, and push the screen up by one: the message ends
  // on 22, the prompt on 23.
  EXPECT_EQ(row_text(pc.screen(), 22), "Input past end of file in SELEZ");
  EXPECT_EQ(row_text(pc.screen(), 23), "Hit any key to return to system");
  EXPECT_EQ(row_text(pc.screen(), 24), "");
  EXPECT_EQ(host.events.size(), 1u);  // the fatal event; no mode change
}

TEST(FatalReport, WithNoKeyToPressTheRunStops) {
  test::TestHost host;
  PC pc(host, ".");
  testing::internal::CaptureStderr();
  EXPECT_THROW(fatal_report(pc, Fatal("Bad file mode", "GIOCO")), RunStopped);
  testing::internal::GetCapturedStderr();
}
