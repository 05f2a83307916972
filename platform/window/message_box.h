#pragma once
// The error box. On a desktop it is modal and waits for the user. When the program runs under a
// test it must not wait: with recording switched on (in the process, or through the environment
// variable named below) the box is written down instead of shown.

#include <string>
#include <vector>

struct message_box_record_c {
  std::string caption;
  std::string text;
};

class message_box_c {
public:
  // Names a file to which each box is appended as two lines, caption and text, instead of being
  // shown: "VO_MESSAGE_BOX_LOG".
  static const char* const logVariable;

  // Shows an error box with the caption and the UTF-8 text, or records it. When no box can be
  // shown (no display; on X neither zenity nor the server's core fonts) it returns at once and
  // writes one line to the error stream that says why; the caller has already written the text
  // there.
  static void show(const std::string& _caption, const std::string& _text);

  // Records boxes in this process instead of showing them.
  static void setRecording(bool _on);
  static const std::vector<message_box_record_c>& getRecorded();
  static void clearRecorded();
};
