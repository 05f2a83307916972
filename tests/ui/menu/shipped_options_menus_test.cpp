// The shipped options and controls pages agree with the data they name: every action of the
// shipped bindings has one row, each row is a plain widget with its three labels before it (the
// last widget under the pointer is the one it enters), the row scripts name actions that exist,
// the capture prompt has its texts and no buttons, and every text id has its string.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "tests/ui/menu/shipped_data.h"

namespace {
namespace shipped_options_menus {

using namespace shipped_data;

const std::string DATA = folder();

// The action names of the shipped bindings file: its "name" records, in order.
std::vector<std::string> shippedActions() {
  // A record is the four letters "name", a four-byte little-endian size, then that many bytes of
  // text, the last of them a zero byte. Whatever breaks this shape is passed over as a chance
  // match of the letters.
  const std::string data = readText("actions.accfg");
  std::vector<std::string> names;
  for (size_t at = data.find("name"); at != std::string::npos && at + 8 <= data.size();
       at = data.find("name", at + 1)) {
    // Each byte goes through uint8_t first, since a plain char above 127 could be negative and
    // would fill the upper bits. Bytes 6, 0, 0, 0 give 6.
    const uint32_t size = uint32_t(uint8_t(data[at + 4])) | uint32_t(uint8_t(data[at + 5])) << 8 |
                          uint32_t(uint8_t(data[at + 6])) << 16 | uint32_t(uint8_t(data[at + 7])) << 24;
    // A zero size is dropped here because back() below needs a non-empty string.
    if (size == 0 || at + 8 + size > data.size()) continue;
    std::string name = data.substr(at + 8, size);
    if (name.back() != '\0') continue;
    name.pop_back();
    names.push_back(name);
    // Stops on the record's last byte, as the loop searches from at + 1. A record at 100 with size
    // 6 ends at 113, so the search resumes at 114 and letters inside the text start no record.
    at += 8 + size - 1;
  }
  return names;
}

struct widget_s {
  std::string type, name, text;
};

// Needs a loaded document, as the root is used unchecked. The element returned belongs to the
// document; null means that no page has the name.
const TiXmlElement* findPage(const TiXmlDocument& _document, const std::string& _page) {
  for (const TiXmlElement* page = _document.RootElement()->FirstChildElement("page"); page;
       page = page->NextSiblingElement("page")) {
    const TiXmlElement* name = page->FirstChildElement("name");
    if (name && name->GetText() && _page == name->GetText()) return page;
  }
  return nullptr;
}

// A null element, a missing child and an empty child all give "", so the result of a failed lookup
// can be passed straight in.
std::string childText(const TiXmlElement* _element, const char* _child) {
  const TiXmlElement* child = _element ? _element->FirstChildElement(_child) : nullptr;
  return child && child->GetText() ? child->GetText() : "";
}

// Keeps the document's order, which the row test relies on when it compares indices. A null page
// gives an empty list.
std::vector<widget_s> widgetsOf(const TiXmlElement* _page) {
  std::vector<widget_s> widgets;
  for (const TiXmlElement* widget = _page ? _page->FirstChildElement("widget") : nullptr; widget;
       widget = widget->NextSiblingElement("widget"))
    widgets.push_back({widget->Attribute("type") ? widget->Attribute("type") : "", childText(widget, "name"),
                       childText(widget, "text")});
  return widgets;
}

class shipped_options_menus_test : public ::testing::Test {
protected:
  // A fatal failure here keeps the test body from running, so the tests can use the root elements
  // without a check.
  void SetUp() override {
    ASSERT_TRUE(menu.LoadFile((DATA + "menu/main.xml").c_str())) << menu.ErrorDesc();
    ASSERT_TRUE(dialogs.LoadFile((DATA + "menu/dialogs.xml").c_str())) << dialogs.ErrorDesc();
  }
  TiXmlDocument menu, dialogs;
};

// Reads the rows out of each page's load script, then looks up their widgets by name and compares
// positions in the page.
TEST_F(shipped_options_menus_test, EveryActionHasOneRowWithItsLabelsBeforeIt) {
  const std::vector<std::string> actions = shippedActions();
  ASSERT_EQ(30u, actions.size());
  const std::set<std::string> known(actions.begin(), actions.end());
  // A multiset, so that an action given two rows counts 2 and fails the last check; a set would
  // hide it.
  std::multiset<std::string> rowed;
  // m:setupAction('row', m:getAction('action'))
  const std::regex setup(R"(setupAction\('([^']+)', m:getAction\('([^']+)'\)\))");
  for (const char* name : {"Controls", "Controls2"}) {
    SCOPED_TRACE(name);
    const TiXmlElement* page = findPage(menu, name);
    ASSERT_NE(nullptr, page);
    const std::vector<widget_s> widgets = widgetsOf(page);
    const std::string script = childText(page, "load_script");
    EXPECT_NE(std::string::npos, childText(page, "show_script").find("setupControls")) << "rows set up on show";
    int rows = 0;
    for (std::sregex_iterator i(script.begin(), script.end(), setup), end; i != end; ++i, ++rows) {
      const std::string row = (*i)[1], action = (*i)[2];
      EXPECT_EQ(1u, known.count(action)) << action;
      rowed.insert(action);
      // The row is a plain widget after its three labels.
      int rowAt = -1;
      // Prefix to widget index. A label that is missing or has another type leaves fewer than
      // three entries.
      std::map<std::string, int> labels;
      for (size_t w = 0; w < widgets.size(); ++w) {
        if (widgets[w].name == row) {
          EXPECT_EQ(-1, rowAt) << row << " twice";
          EXPECT_EQ("widget", widgets[w].type) << row;
          rowAt = int(w);
        }
        // For a row named "row1" this looks for "label_row1", "device_row1" and "value_row1".
        for (const char* prefix : {"label_", "device_", "value_"})
          if (widgets[w].name == prefix + row && widgets[w].type == "label") labels[prefix] = int(w);
      }
      EXPECT_NE(-1, rowAt) << row;
      EXPECT_EQ(3u, labels.size()) << row;
      for (const auto& label : labels) EXPECT_LT(label.second, rowAt) << label.first << row;
    }
    // Two pages of 15 rows make up the 30 actions.
    EXPECT_EQ(15, rows);
  }
  for (const std::string& action : actions) EXPECT_EQ(1u, rowed.count(action)) << action;
}

TEST_F(shipped_options_menus_test, ThePromptHasItsTextsAndNoButtonsAndEveryTextIdItsString) {
  const std::map<int, std::string> strings = shippedStrings();
  EXPECT_EQ(1u, strings.count(188));
  EXPECT_EQ(1u, strings.count(189));
  // A missing page gives an empty list, which passes the loop below but fails the checks for
  // "text1" and "text2" after it.
  const std::vector<widget_s> prompt = widgetsOf(findPage(dialogs, "NoButtons"));
  std::set<std::string> names;
  for (const widget_s& widget : prompt) {
    names.insert(widget.name);
    EXPECT_NE("button", widget.type) << widget.name;
  }
  EXPECT_EQ(1u, names.count("text1"));
  EXPECT_EQ(1u, names.count("text2"));

  // Ids the pages show and the ids their scripts pass (addChooserText, showDialog).
  const std::regex scriptIds(R"((?:addChooserText\('[^']*', |showDialog\('[^']*', )(\d+)(?:, (\d+), (\d+), (\d+))?)");
  for (const TiXmlDocument* document : {&menu, &dialogs})
    for (const char* name : {"Options", "Controls", "Controls2", "Main", "Message"}) {
      const TiXmlElement* page = findPage(*document, name);
      // The same names are looked up in both documents, so a page absent from one of them is no
      // failure.
      if (!page) continue;
      SCOPED_TRACE(name);
      for (const widget_s& widget : widgetsOf(page)) {
        // "#188" is looked up as 188. A lone "#" is plain text, and the length check keeps stoi
        // from an empty string, on which it throws.
        if (widget.text.size() > 1 && widget.text[0] == '#') {
          EXPECT_EQ(1u, strings.count(std::stoi(widget.text.substr(1)))) << widget.name << " " << widget.text;
        }
      }
      std::string scripts = childText(page, "load_script");
      for (const TiXmlElement* widget = page->FirstChildElement("widget"); widget;
           widget = widget->NextSiblingElement("widget"))
        scripts += childText(widget, "click_script");
      for (std::sregex_iterator i(scripts.begin(), scripts.end(), scriptIds), end; i != end; ++i) {
        // Group 0 is the whole match, so the ids start at 1. Groups 2 to 4 are unmatched when a
        // call passes a single id, and a 0 is not looked up: 188, 189, 0, 0 checks only the first
        // two.
        for (size_t group = 1; group < i->size(); ++group) {
          if ((*i)[group].matched && std::stoi((*i)[group]) > 0) {
            EXPECT_EQ(1u, strings.count(std::stoi((*i)[group]))) << (*i)[0];
          }
        }
      }
    }
}

}  // namespace shipped_options_menus
}  // namespace
