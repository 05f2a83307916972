// The local time and the user's folders.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/system/system.h"
#include "tests/platform/system/environment_guard.h"

namespace {

bool isFolder(const std::string& _path) {
  struct stat st;
  return ::stat(_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The user-folder variables pointed into a scratch folder, with a settings folder and no
// documents variable.
class environment_test_c : public ::testing::Test {
protected:
  // Only the config folder is made here; the home folder stays absent, so the Documents test also
  // shows that missing parents are created.
  environment_test_c() : root_(guard_.root) {
    ::mkdir((root_ + "/config").c_str(), 0755);
    ::unsetenv("XDG_DOCUMENTS_DIR");
  }
  // Declared before root_, because members are built in this order and root_ copies the path the
  // guard has made.
  environment_guard_c guard_;
  std::string root_;
};

}  // namespace

TEST(LocalTime, ComesBackThroughTheSeconds) {
  const local_time_s now = getLocalTime();
  EXPECT_GE(now.year, 2020);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  local_time_s earlier = now;
  // At second 0 this gives -1, which the conversion has to carry into the previous minute for the
  // difference to stay 1.
  earlier.second -= 1;
  EXPECT_EQ(localTimeToSeconds(now) - localTimeToSeconds(earlier), 1);
  local_time_s a{2024, 1, 2, 3, 4, 5}, b{2023, 12, 31, 23, 59, 59};
  EXPECT_LT(localTimeToSeconds(b), localTimeToSeconds(a));
}

TEST_F(environment_test_c, DocumentsFolderSources) {
  std::string folder;
  // No settings file and no variable: the home's Documents, made with its parents.
  ASSERT_TRUE(getDocumentsFolder(folder));
  EXPECT_EQ(folder, root_ + "/home/Documents");
  EXPECT_TRUE(isFolder(folder));

  ::setenv("XDG_DOCUMENTS_DIR", (root_ + "/env docs/").c_str(), 1);
  ASSERT_TRUE(getDocumentsFolder(folder));
  EXPECT_EQ(folder, root_ + "/env docs");

  // The file now wins over the variable, which is still set, and its $HOME is expanded. The
  // temporary stream closes with the statement, so the text is written before the call.
  std::ofstream(root_ + "/config/user-dirs.dirs") << "# written by a tool\n"
                                                  << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                  << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
  ASSERT_TRUE(getDocumentsFolder(folder));
  EXPECT_EQ(folder, root_ + "/home/Papers");
  EXPECT_TRUE(isFolder(folder));

  // Opening the file truncates the earlier entry. The relative path is refused and the variable is
  // used again.
  std::ofstream(root_ + "/config/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"relative/path\"\n";
  ASSERT_TRUE(getDocumentsFolder(folder));
  EXPECT_EQ(folder, root_ + "/env docs");

  // A folder that cannot be made (its parent is a file).
  std::ofstream(root_ + "/file") << "x";
  ::setenv("XDG_DOCUMENTS_DIR", (root_ + "/file/docs").c_str(), 1);
  // A failed call must leave the caller's string as it was.
  folder = "unchanged";
  EXPECT_FALSE(getDocumentsFolder(folder));
  EXPECT_EQ(folder, "unchanged");
}

TEST_F(environment_test_c, ConfigFolder) {
  std::string folder;
  ASSERT_TRUE(getConfigFolder(folder));
  EXPECT_EQ(folder, root_ + "/config");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);
  ASSERT_TRUE(getConfigFolder(folder));
  // A relative XDG_CONFIG_HOME is ignored in favour of the home's .config.
  EXPECT_EQ(folder, root_ + "/home/.config");
}
