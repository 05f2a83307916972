#pragma once
// The error box. On a desktop it is modal and waits for the user. When the program runs under a
// test it must not wait: with recording switched on (in the process, or through the environment
// variable named below) the box is written down instead of shown.
//
// The box is shown by a process of its own: the program's executable started afresh, which does
// nothing but show the box. It shares nothing with the program that asked for it (no threads, no
// locks held at the moment of a fork, no signal handlers, no memory), so it opens whatever state
// the program was in, and the program owns it: the process and whatever it starts form a process
// group, ended with the program's end request and when the program dies.

#include <cstddef>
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
  // The most of the text a box shows, in bytes, cut at a character's start; the caller has the
  // whole text on the error stream. A box wider than the screen shows nothing more.
  static constexpr size_t TEXT_BOUND = 16384;
  // How often the waiting program asks its end check, in milliseconds.
  static constexpr int END_CHECK_MS = 20;

  // Called first thing in an executable's main. In the box's own process (the program's executable
  // started afresh by show) it shows the box read from the standard input and ends the process, so
  // that nothing of the program runs there; elsewhere it returns at once, and show may then start
  // this executable as the box's process (otherwise show writes that no box could be shown).
  static void enterBoxProcess();

  // The box's text wrapped to the screen, so that its start (the script's name) stands on it: each
  // line broken into lines of at most _columns UTF-8 characters, at the last space within them (the
  // space dropped) or else after the _columns-th character; of the lines, the first _rows, the last
  // of them MORE_TEXT when more followed (the whole text is on the error stream).
  static std::string wrapText(const std::string& _text, size_t _columns, size_t _rows);
  static constexpr const char* MORE_TEXT = "...";
  // The columns and rows a box's text may take on a screen of the size in pixels: the screen less
  // the box's frame and buttons (BOX_FRAME pixels each way) in characters of up to CHARACTER_WIDTH
  // pixels and lines of LINE_HEIGHT pixels (the fonts of zenity's and SDL's own boxes), at least
  // MIN_COLUMNS x MIN_ROWS; an unknown size (0) counts as UNKNOWN_SCREEN_WIDTH x _HEIGHT.
  static size_t columnsFor(int _screenWidth);
  static size_t rowsFor(int _screenHeight);
  static constexpr int BOX_FRAME = 120;
  static constexpr int CHARACTER_WIDTH = 9;
  static constexpr int LINE_HEIGHT = 18;
  static constexpr size_t MIN_COLUMNS = 20;
  static constexpr size_t MIN_ROWS = 4;
  static constexpr int UNKNOWN_SCREEN_WIDTH = 1024;
  static constexpr int UNKNOWN_SCREEN_HEIGHT = 768;

  // Shows an error box with the caption and the UTF-8 text, or records it, and waits until the box
  // is closed. When no box can be shown (no display; on X neither zenity nor the server's core
  // fonts) it returns as soon as that is known and writes one line to the error stream that says
  // why; the caller has already written the text there. While the box waits, _endCheck (when
  // given) is asked every END_CHECK_MS: once it answers true, the box and everything its process
  // started are ended and show returns.
  static void show(const std::string& _caption, const std::string& _text, bool (*_endCheck)() = nullptr);

  // Records boxes in this process instead of showing them.
  static void setRecording(bool _on);
  static const std::vector<message_box_record_c>& getRecorded();
  static void clearRecorded();
};
