/*
 * Checks the profiler's report text, its report file and its accounting of nested sections. The
 * first two tests set section totals directly, so no time needs to pass; the third moves a fake
 * counter between opening and closing sections, then follows both kinds of reset.
 */
#include "app/clock/profiler.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

#include "tests/app/clock/fake_counter.h"
#include "tests/scratch_home.h"

namespace {

std::string report(const profiler_c& _profiler) {
  std::ostringstream out;
  _profiler.writeReport(out);
  return out.str();
}

TEST(Profiler, ReportTextIsOneLineWithIndentedSections) {
  profiler_c profiler;
  profiler.addSection("frame", 0).total = 12.0;
  profiler.addSection("alpha", 2).total = 1.239;
  profiler.addSection("beta", 1).total = 0.005;
  profiler.addSection("gamma", 0).total = 3.999;
  // Each depth level indents by three blanks, and seconds are cut to two decimals, not rounded:
  // 1.239 gives 1.23 and 0.005 gives 0.
  EXPECT_EQ(report(profiler), "frame : 12s,       alpha : 1.23s,    beta : 0s, gamma : 3.99s, ");
}

TEST(Profiler, EmptyReportFileIsCreatedAndOldContentTruncated) {
  // This changes the directory of the whole process, not just of this test.
  ASSERT_EQ(chdir(testScratchDir()), 0);
  {
    // The inner block closes the stream, so the old text is on disk before the report is written.
    std::ofstream old(profiler_c::REPORT_FILE);
    old << "old content";
  }
  profiler_c profiler;
  profiler.writeReport();
  std::ifstream in(profiler_c::REPORT_FILE);
  ASSERT_TRUE(in.good());
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "");

  profiler.addSection("alpha", 2).total = 1.239;
  profiler.writeReport();
  std::ifstream again(profiler_c::REPORT_FILE);
  std::string written((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, "      alpha : 1.23s, ");
}

TEST(Profiler, SectionsMeasureNestedScopesAndResetKeepsTotals) {
  fake_counter_c counter;
  profiler_c profiler(counter);
  profiler.beginSection("frame");
  counter.counter += 100000;
  profiler.beginSection("physics");
  counter.counter += 250000;
  profiler.endSection();
  profiler.endSection();
  profiler.endSection();  // nothing open: ignored

  const auto& sections = profiler.getSections();
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0]->name, "frame");
  EXPECT_EQ(sections[0]->depth, 0);
  // A section's total includes its nested ones: 100000 + 250000 ticks at 1000000 per second are
  // 0.35 s.
  EXPECT_NEAR(sections[0]->total, 0.35, 1e-9);
  EXPECT_EQ(sections[1]->depth, 1);
  EXPECT_NEAR(sections[1]->frame[0], 0.25, 1e-9);

  // Every per-frame figure of a section is zeroed by the reset.
  sections[1]->frame[1] = 2;
  sections[1]->frame[2] = 3;
  sections[1]->frameExtra = 4;
  profiler.beginSection("frame");  // left open: dropped by the reset
  profiler.reset();
  EXPECT_TRUE(profiler.isResetDone());
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[1]->frame[0], 0.0);
  EXPECT_EQ(sections[1]->frame[1], 0.0);
  EXPECT_EQ(sections[1]->frame[2], 0.0);
  EXPECT_EQ(sections[1]->frameExtra, 0.0);
  EXPECT_NEAR(sections[1]->total, 0.25, 1e-9);

  // The same name at the same depth accumulates into the same record.
  profiler.beginSection("frame");
  counter.counter += 50000;
  profiler.endSection();
  // Had the section left open survived the reset, this one would have been nested at depth 1 and
  // added a third record.
  ASSERT_EQ(sections.size(), 2u);
  // The 0.35 s from before the reset plus 50000 ticks, 0.05 s.
  EXPECT_NEAR(sections[0]->total, 0.4, 1e-9);

  profiler.setDeleteOnReset(true);
  profiler.reset();
  EXPECT_TRUE(profiler.getSections().empty());
}

}  // namespace
