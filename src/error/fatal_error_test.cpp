/*
 * Checks the exact text of system errors, the order of causes after wrapping, and the report
 * layout for one cause, several causes, multi-line text and two-digit indices.
 */
#include "error/fatal_error.h"

#include <errno.h>
#include <gtest/gtest.h>

namespace {

TEST(FatalError, SystemErrorText) {
  EXPECT_EQ(system_error_text(EACCES), "Permission denied (os error 13)");
  EXPECT_EQ(system_error_text(ENOENT), "No such file or directory (os error 2)");
}

TEST(FatalError, WithContextPushesMessageOntoCauses) {
  // Shaped like a walker error that already carries its own cause, so wrapping must keep that
  // cause after the pushed message.
  FatalError walker{"IO error for operation on /t/p: Permission denied (os error 13)",
                    {"Permission denied (os error 13)"}};
  FatalError e = with_context(std::move(walker), "Failed to read directory entry");
  EXPECT_EQ(e.message, "Failed to read directory entry");
  ASSERT_EQ(e.causes.size(), 2u);
  EXPECT_EQ(e.causes[0], "IO error for operation on /t/p: Permission denied (os error 13)");
  EXPECT_EQ(e.causes[1], "Permission denied (os error 13)");
}

TEST(FatalError, ReportLayouts) {
  EXPECT_EQ(format_fatal_error(system_error(ENOENT)),
            "Error: No such file or directory (os error 2)\n");
  EXPECT_EQ(format_fatal_error(
                with_context(system_error(EACCES), "Failed to read directory /work/tree/config")),
            "Error: Failed to read directory /work/tree/config\n\nCaused by:\n"
            "    Permission denied (os error 13)\n");
  // Two causes switch to the numbered layout, counted from zero.
  EXPECT_EQ(format_fatal_error({"Failed to read directory entry",
                                {"IO error for operation on /work/tree/private: Permission "
                                 "denied (os error 13)",
                                 "Permission denied (os error 13)"}}),
            "Error: Failed to read directory entry\n\nCaused by:\n"
            "    0: IO error for operation on /work/tree/private: Permission denied (os error "
            "13)\n"
            "    1: Permission denied (os error 13)\n");
}

TEST(FatalError, MultiLineCausesAndWideIndices) {
  // The message's second line stays at the margin, while each line of the single cause gets four
  // spaces.
  EXPECT_EQ(format_fatal_error({"outer\nstays", {"one\ntwo"}}),
            "Error: outer\nstays\n\nCaused by:\n    one\n    two\n");
  FatalError many{"m", {}};
  // Thirteen causes make the last index 12, two digits wide: the width-five label still
  // right-aligns it, and its second line is indented seven spaces to line up under "a".
  for (int i = 0; i < 13; ++i) many.causes.push_back(i == 12 ? "a\nb" : "c");
  const std::string report = format_fatal_error(many);
  EXPECT_NE(report.find("\n    0: c\n    1: c\n"), std::string::npos);
  EXPECT_NE(report.find("\n   12: a\n       b\n"), std::string::npos);
}

}  // namespace
