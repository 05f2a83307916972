#pragma once
// The frame profiler: named sections with their nesting depth, per-frame figures and total time,
// reset once per level frame, and a one-line text report "profiler.txt".

#include <iosfwd>
#include <memory>
#include <vector>

#include "app/clock/timer.h"
#include "foundation/text/string.h"

class profiler_c {
public:
  // The report's file, in the working folder.
  static constexpr const char* REPORT_FILE = "profiler.txt";

  struct section_c {
    string_c name;
    double frame[3] = {0, 0, 0};  // per-frame figures; frame[0] is the time of this frame
    double total = 0;             // seconds over the whole run
    int depth = 0;
    double frameExtra = 0;        // a fourth per-frame figure
  };

  profiler_c();
  explicit profiler_c(const timer_counter_c& _counter);
  ~profiler_c();
  profiler_c(const profiler_c&) = delete;
  profiler_c& operator=(const profiler_c&) = delete;

  // Opens a section scope nested in the open ones; the section of that name at that depth is
  // made when it does not exist yet. Every begin is closed by one endSection.
  void beginSection(const char* _name);
  // Closes the innermost open scope and adds its time to the section's frame time and total.
  // Nothing when no scope is open.
  void endSection();

  // Once per level frame: drops the open scopes; zeroes the per-frame figures of every section,
  // or, with the delete-on-reset flag, deletes the sections.
  void reset();
  // The sections in order, each as three spaces per depth level, the name, " : ", the total
  // rounded down to hundredths and "s, ", all on one line.
  void writeReport(std::ostream& _out) const;
  // The report into REPORT_FILE (created or truncated); nothing is written when it cannot open.
  void writeReport() const;

  const std::vector<std::unique_ptr<section_c>>& getSections() const { return sections_; }
  // Appends a section record (for callers that measure on their own).
  section_c& addSection(const char* _name, int _depth);
  bool isResetDone() const { return resetDone_; }
  void setDeleteOnReset(bool _delete) { deleteOnReset_ = _delete; }

private:
  struct scope_c {
    section_c* section;
    double start;
  };

  int count_ = 0;
  bool resetDone_ = false;
  std::vector<std::unique_ptr<scope_c>> scopes_;
  std::vector<std::unique_ptr<section_c>> sections_;
  timer_c clock_;
  bool deleteOnReset_ = false;
};
