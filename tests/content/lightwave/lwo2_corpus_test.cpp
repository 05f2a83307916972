// The fuzz seeds are files our writer makes: each committed seed must equal what the writer makes
// now, and nothing else may sit in the corpus folder. Run with VO_WRITE_LWO2_CORPUS=1 to rewrite
// the folder after changing the seeds.

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>

#include "content/lightwave/lwo2_layers.h"
#include "tests/content/lightwave/lwo2_seeds.h"

namespace {

const boost::filesystem::path CORPUS = boost::filesystem::path(VO_TEST_SOURCE_DIR) / "fuzz" / "corpus";

std::string readFile(const boost::filesystem::path& _path) {
  std::ifstream in(_path.string(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Lwo2CorpusTest, SeedsAreWhatTheWriterMakes) {
  const auto seeds = lwo2_seeds::all();
  const char* rewrite = std::getenv("VO_WRITE_LWO2_CORPUS");
  if (rewrite && std::string(rewrite) == "1") {
    boost::filesystem::remove_all(CORPUS);
    boost::filesystem::create_directories(CORPUS);
    for (const auto& s : seeds) {
      std::ofstream out((CORPUS / s.first).string(), std::ios::binary);
      out << s.second;
    }
  }

  std::set<std::string> expected;
  for (const auto& s : seeds) {
    expected.insert(s.first);
    EXPECT_TRUE(isLwo2File(reinterpret_cast<const uint8_t*>(s.second.data()), s.second.size(), s.first)) << s.first;
    EXPECT_EQ(readFile(CORPUS / s.first), s.second) << s.first << " differs from the writer's; rerun with VO_WRITE_LWO2_CORPUS=1";
  }
  std::set<std::string> present;
  if (boost::filesystem::is_directory(CORPUS))
    for (const auto& entry : boost::filesystem::directory_iterator(CORPUS)) present.insert(entry.path().filename().string());
  EXPECT_EQ(present, expected) << "the corpus holds only the writer's seeds";
}

}  // namespace
