/*
 * Measures how long named, nested stretches of a frame take. Open scopes form a stack whose height
 * is the depth of the next section. Closing the top scope adds its elapsed seconds to the record
 * it points at, and the report prints those totals.
 */
#include "app/clock/profiler.h"

#include <cmath>
#include <fstream>
#include <ostream>

profiler_c::profiler_c() = default;

profiler_c::profiler_c(const timer_counter_c& _counter) : clock_(_counter) {}

profiler_c::~profiler_c() = default;

profiler_c::section_c& profiler_c::addSection(const char* _name, int _depth) {
  // Records are held by pointer, so a section that an open scope points at stays put while this
  // list grows.
  sections_.push_back(std::make_unique<section_c>());
  section_c& section = *sections_.back();
  section.name = _name;
  section.depth = _depth;
  return section;
}

void profiler_c::beginSection(const char* _name) {
  const int depth = int(scopes_.size());
  const string_c name(_name);
  section_c* found = nullptr;
  for (auto& section : sections_) {
    // Depth and name alone decide the match: "ai" opened at depth 1 under two different parents
    // shares one record.
    if (section->depth == depth && section->name == name) {
      found = section.get();
      break;
    }
  }
  if (!found)
    found = &addSection(_name, depth);
  scopes_.push_back(std::make_unique<scope_c>(scope_c{found, clock_.getSeconds()}));
}

void profiler_c::endSection() {
  if (scopes_.empty())
    return;
  const scope_c& scope = *scopes_.back();
  const double elapsed = clock_.getSeconds() - scope.start;
  scope.section->frame[0] += elapsed;
  scope.section->total += elapsed;
  scopes_.pop_back();
}

void profiler_c::reset() {
  // Scopes go first because they point at the sections that may be deleted next.
  scopes_.clear();
  if (deleteOnReset_) {
    sections_.clear();
  } else {
    for (auto& section : sections_) {
      section->frame[0] = section->frame[1] = section->frame[2] = 0;
      section->frameExtra = 0;
    }
  }
  resetDone_ = true;
}

void profiler_c::writeReport(std::ostream& _out) const {
  for (const auto& section : sections_) {
    for (int i = 0; i < section->depth; ++i)
      _out << "   ";
    // A total of 1.239 becomes floor(123.9) * 0.01 and prints as 1.23.
    const float hundredths = float(std::floor(section->total * 100.0) * 0.01);
    _out << section->name << " : " << hundredths << "s, ";
  }
}

void profiler_c::writeReport() const {
  std::ofstream out(REPORT_FILE, std::ios::out | std::ios::trunc);
  if (!out)
    return;
  writeReport(out);
}
