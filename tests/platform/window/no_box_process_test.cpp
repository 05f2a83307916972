// An executable whose main never asks for the error box's process (message_box_c::enterBoxProcess)
// shows no box: it would not become the box if started afresh as one, so show says so in one line
// instead of starting it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/window/message_box.h"

namespace {

// Started afresh as the box's process all the same (show without its check), this executable
// ends at once with a status of its own rather than running its tests again.
const bool startedAsBox = [] {
  const char* marker = std::getenv("VO_ERROR_BOX_PROCESS");
  if (marker && std::strcmp(marker, "1") == 0) ::_exit(42);
  return false;
}();

TEST(no_box_process_test, AProgramThatDoesNotStartTheBoxProcessSaysSoInOneLine) {
  ASSERT_NE(nullptr, std::getenv("DISPLAY"));
  ::unsetenv(message_box_c::logVariable);
  message_box_c::setRecording(false);
  testing::internal::CaptureStderr();
  message_box_c::show("Exception", "Vaz Odiz critical error: x.lua:3: boom\n");
  EXPECT_EQ("the error box \"Exception\" could not be shown (this program does not start the box's process); on X "
            "it needs zenity or the X server's core fonts (Debian: xfonts-base)\n",
            testing::internal::GetCapturedStderr());
}

}  // namespace
