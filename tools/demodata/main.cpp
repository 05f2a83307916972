// Generates the demo data: demodata <data folder> [expected file...]
// Runs every group of generators.cpp. A file changed or added by hand is kept (see
// data_writer.h). With expected files (relative to the data folder) it fails when a group made a
// file not in the list or a listed file was not made, so the build's list of outputs and the
// generators cannot drift apart.

#include <algorithm>
#include <exception>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "tools/demodata/data_writer.h"
#include "tools/demodata/generators.h"

int main(int _argc, char** _argv)
{
  if (_argc < 2) {
    std::cerr << "usage: demodata <data folder> [expected file...]\n";
    return 2;
  }
  try {
    data_writer_c writer(_argv[1]);
    writer.adoptUnrecordedOutputs(std::vector<std::string>(_argv + 2, _argv + _argc));
    for (const data_generator_s& group : dataGenerators()) group.generate(writer);
    writer.finish();

    if (_argc > 2) {
      const std::set<std::string> expected(_argv + 2, _argv + _argc);
      const std::set<std::string> written(writer.getWritten().begin(), writer.getWritten().end());
      bool agree = true;
      for (const std::string& file : written) {
        if (!expected.count(file)) {
          std::cerr << "demodata: made " << file << ", which the build does not list as an output\n";
          agree = false;
        }
      }
      for (const std::string& file : expected) {
        if (!written.count(file)) {
          std::cerr << "demodata: the build lists " << file << ", which no generator made\n";
          agree = false;
        }
      }
      if (!agree) return 1;
    }
  } catch (const std::exception& e) {
    std::cerr << "demodata: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
