// The shipped menu files (main menu, in-game menu, dialogs) laid out and wired as a player needs
// them: every widget, as drawn, lies inside its page and no two buttons of a page cover each
// other (a button or picture sized by its picture covers the picture's size); every page a script
// jumps to exists in the same file; every text id has its string; every dialog's texts are drawn
// (a font and a colour) on its panel; the end of the campaign keeps its button off Main's "Start";
// the in-game menu leads back to the mission, to the options and to the main menu.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "tests/ui/menu/shipped_data.h"
#include "tools/demodata/interface_look.h"

namespace {
namespace shipped_menu_pages {

using namespace shipped_data;

// Menu XML is parsed into plain structs first, and the tests then query those structs. Before each
// test the fixture loads every file listed here, relative to the shipped data folder, and copies
// names, texts, scripts and drawn rectangles into one menu_s per file. These paths are also the
// keys of the menus map, so the lookups by path in the tests must match them exactly. The dialog
// test goes back to the XML elements as well, which the fixture's documents keep alive.
const char* const FILES[] = {"menu/main.xml", "menu/ingame.xml", "menu/dialogs.xml"};

// A null element, an absent child and a child without leading text all give "", so callers cannot
// tell them apart. Passing that "" to std::stoi throws, which is why optional numbers are tested
// for emptiness first.
std::string childText(const TiXmlElement* _element, const char* _child) {
  const TiXmlElement* child = _element ? _element->FirstChildElement(_child) : nullptr;
  return child && child->GetText() ? child->GetText() : "";
}

struct rect_s {
  int left = 0, top = 0, right = 0, bottom = 0;
  // Strict comparisons let neighbours share an edge: spans 0 to 100 and 100 to 200 do not overlap,
  // because 100 < 100 is false.
  bool overlaps(const rect_s& _o) const {
    return left < _o.right && _o.left < right && top < _o.bottom && _o.top < bottom;
  }
  // Edges are inclusive here, so a widget exactly as large as its page still counts as inside.
  bool inside(const rect_s& _o) const {
    return left >= _o.left && right <= _o.right && top >= _o.top && bottom <= _o.bottom;
  }
};

struct widget_s {
  std::string type, name, text, scripts;
  rect_s rect;  // as drawn
  // Not owned: it points into a document held by the fixture and is valid only as long as that
  // document.
  const TiXmlElement* element = nullptr;
};

struct page_s {
  std::string name, scripts;
  std::vector<widget_s> widgets;
  // Returns the first match in file order, or null. The pointer refers into widgets, so adding a
  // widget may invalidate it.
  const widget_s* find(const std::string& _name) const {
    for (const widget_s& widget : widgets)
      if (widget.name == _name) return &widget;
    return nullptr;
  }
};

// The size of a shipped picture; 0 x 0 for a file the demo data does not write.
std::pair<int, int> pictureSize(const std::string& _file) {
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  if (_file.rfind("menu/button_", 0) == 0) return {interface_look::BUTTON_WIDTH, interface_look::BUTTON_HEIGHT};
  if (_file == "menu/dialog_panel.png") return {interface_look::PANEL_WIDTH, interface_look::PANEL_HEIGHT};
  return {0, 0};
}

// The rectangle a widget covers: buttons and picture boxes sized by their pictures (the default)
// take the pictures' size from their left and top.
rect_s drawnRect(const TiXmlElement* _widget, const std::string& _type) {
  // All four edges must be numbers, even when the picture later replaces right and bottom, since
  // std::stoi throws on an empty text.
  rect_s rect{std::stoi(childText(_widget, "left")), std::stoi(childText(_widget, "top")),
              std::stoi(childText(_widget, "right")), std::stoi(childText(_widget, "bottom"))};
  const std::string autoSize = childText(_widget, "auto_size");
  // Only an explicit 0 turns picture sizing off; a missing auto_size counts as on.
  if (!autoSize.empty() && std::stoi(autoSize) == 0) return rect;
  const char* const image = _type == "button" ? "normal_image" : _type == "picture_box" ? "image" : nullptr;
  if (!image || childText(_widget, image).empty()) return rect;
  const std::pair<int, int> size = pictureSize(childText(_widget, image));
  // This check does not stop the function: an unknown picture is reported and the rectangle
  // collapses onto its left and top.
  EXPECT_GT(size.first, 0) << "unknown picture " << childText(_widget, image);
  // With left 100 and a picture 200 wide, right becomes 300 whatever the file gives.
  rect.right = rect.left + size.first;
  rect.bottom = rect.top + size.second;
  return rect;
}

struct menu_s {
  std::string file;
  int width = 640, height = 480;
  std::string scripts;
  std::vector<page_s> pages;
  const page_s* find(const std::string& _name) const {
    for (const page_s& page : pages)
      if (page.name == _name) return &page;
    return nullptr;
  }
};

class shipped_menu_pages_test : public ::testing::Test {
protected:
  // A file that fails to load ends SetUp through the ASSERT, and the test body is then not run.
  void SetUp() override {
    for (const char* file : FILES) {
      documents.emplace_back(new TiXmlDocument());
      ASSERT_TRUE(documents.back()->LoadFile((folder() + file).c_str())) << file << documents.back()->ErrorDesc();
      const TiXmlElement* root = documents.back()->RootElement();
      menu_s menu;
      menu.file = file;
      menu.width = std::stoi(childText(root, "page_width"));
      menu.height = std::stoi(childText(root, "page_height"));
      menu.scripts = childText(root, "startup_script");
      for (const TiXmlElement* page = root->FirstChildElement("page"); page; page = page->NextSiblingElement("page")) {
        page_s p;
        p.name = childText(page, "name");
        // The newline keeps the end of one script from joining the start of the next into a false
        // match when the text is searched.
        p.scripts = childText(page, "load_script") + "\n" + childText(page, "show_script");
        for (const TiXmlElement* widget = page->FirstChildElement("widget"); widget;
             widget = widget->NextSiblingElement("widget")) {
          widget_s w;
          w.type = widget->Attribute("type") ? widget->Attribute("type") : "";
          w.name = childText(widget, "name");
          w.text = childText(widget, "text");
          w.scripts = childText(widget, "click_script");
          w.element = widget;
          // A widget without a left keeps the rectangle 0,0,0,0, which still passes the page
          // check.
          if (!childText(widget, "left").empty()) w.rect = drawnRect(widget, w.type);
          p.widgets.push_back(w);
        }
        menu.pages.push_back(p);
      }
      menus[file] = menu;
    }
  }
  // Held by pointer so that growth of the vector does not move the documents that the widgets'
  // element pointers refer to.
  std::vector<std::unique_ptr<TiXmlDocument>> documents;
  std::map<std::string, menu_s> menus;
};

TEST_F(shipped_menu_pages_test, WidgetsLieInsideTheirPagesAndNoTwoButtonsCoverEachOther) {
  for (const auto& entry : menus) {
    const menu_s& menu = entry.second;
    const rect_s page{0, 0, menu.width, menu.height};
    for (const page_s& p : menu.pages) {
      SCOPED_TRACE(menu.file + " " + p.name);
      for (size_t i = 0; i < p.widgets.size(); ++i) {
        const widget_s& a = p.widgets[i];
        EXPECT_TRUE(a.rect.inside(page)) << a.name << " " << a.rect.left << "," << a.rect.top << " - " << a.rect.right
                                         << "," << a.rect.bottom;
        // Starting at i + 1 tests each pair once and never a widget against itself. Only button
        // pairs matter; a label may lie over a button.
        for (size_t j = i + 1; j < p.widgets.size(); ++j) {
          const widget_s& b = p.widgets[j];
          if (a.type == "button" && b.type == "button") EXPECT_FALSE(a.rect.overlaps(b.rect)) << a.name << " and " << b.name;
        }
      }
    }
  }
}

TEST_F(shipped_menu_pages_test, PagesJumpedToExistAndEveryTextIdHasItsString) {
  const std::map<int, std::string> strings = shippedStrings();
  const std::regex jump(R"(Page\.Jump\(\s*'([^']*)'\s*\))");
  // One to four ids are captured: the last three come together or not at all. From showDialog('x',
  // 12, 0, 34, 35) the groups are 12, 0, 34 and 35; the loop below skips the 0 and looks up the
  // rest.
  const std::regex ids(R"((?:showDialog\('[^']*', |addChooserText\('[^']*', |setLabelText\('[^']*', )(\d+)(?:, (\d+), (\d+), (\d+))?)");
  for (const auto& entry : menus) {
    const menu_s& menu = entry.second;
    for (const page_s& p : menu.pages) {
      SCOPED_TRACE(menu.file + " " + p.name);
      // The startup script is searched again with each page, so a bad id in it is reported once
      // per page.
      std::string scripts = menu.scripts + "\n" + p.scripts;
      for (const widget_s& w : p.widgets) {
        scripts += "\n" + w.scripts;
        // "#12" refers to string 12, while a lone "#" is taken as literal text.
        if (w.text.size() > 1 && w.text[0] == '#')
          EXPECT_EQ(1u, strings.count(std::stoi(w.text.substr(1)))) << w.name << " " << w.text;
      }
      for (std::sregex_iterator i(scripts.begin(), scripts.end(), jump), end; i != end; ++i)
        EXPECT_NE(nullptr, menu.find((*i)[1])) << (*i)[0];
      for (std::sregex_iterator i(scripts.begin(), scripts.end(), ids), end; i != end; ++i)
        for (size_t group = 1; group < i->size(); ++group)
          if ((*i)[group].matched && std::stoi((*i)[group]) > 0)
            EXPECT_EQ(1u, strings.count(std::stoi((*i)[group]))) << (*i)[0];
    }
  }
}

TEST_F(shipped_menu_pages_test, EveryDialogDrawsItsTextsOnItsPanelAndTheCampaignsEndKeepsOffMainsStart) {
  const menu_s& dialogs = menus.at("menu/dialogs.xml");
  for (const page_s& p : dialogs.pages) {
    SCOPED_TRACE(p.name);
    const widget_s* panel = p.find("panel");
    ASSERT_NE(nullptr, panel);
    EXPECT_EQ("picture_box", panel->type);
    // Comparing addresses works because find returns a pointer into the same vector, which p must
    // therefore reference rather than copy.
    EXPECT_EQ(&p.widgets.front(), panel) << "the panel is drawn first, under the rest";
    for (const widget_s& w : p.widgets) {
      if (&w == panel) continue;
      EXPECT_TRUE(w.rect.inside(panel->rect)) << w.name;
      if (w.type != "label") continue;
      EXPECT_NE(nullptr, w.element->FirstChildElement("font")) << w.name << " has no font";
      EXPECT_NE(nullptr, w.element->FirstChildElement("normal_color")) << w.name << " has no colour";
    }
  }
  const page_s* end = dialogs.find("Decoration");
  ASSERT_NE(nullptr, end);
  for (const char* name : {"text1", "text2", "Button1"}) EXPECT_NE(nullptr, end->find(name)) << name;
  const widget_s* start = menus.at("menu/main.xml").find("Main")->find("start");
  ASSERT_NE(nullptr, start);
  // The EXPECT above lets the test go on after a missing widget, so this ASSERT guards the
  // dereference below.
  ASSERT_NE(nullptr, end->find("Button1"));
  // The two rectangles come from different files and are compared directly, as if both pages
  // shared one coordinate system.
  EXPECT_FALSE(end->find("Button1")->rect.overlaps(start->rect));
}

TEST_F(shipped_menu_pages_test, TheIngameMenuLeadsBackToTheMissionToTheOptionsAndToTheMainMenu) {
  const page_s* ingame = menus.at("menu/ingame.xml").find("Ingame");
  ASSERT_NE(nullptr, ingame);
  const std::pair<const char*, const char*> buttons[] = {{"back_to_mission", "state_game_c:instance():pause(false)"},
                                                          {"options", "Page.Jump('Options')"},
                                                          {"main_menu", "ingame_menu_c:instance():exitToMain()"}};
  for (const auto& button : buttons) {
    const widget_s* widget = ingame->find(button.first);
    ASSERT_NE(nullptr, widget) << button.first;
    EXPECT_EQ("button", widget->type);
    // The whole click script must match character for character, so a second statement added to a
    // button fails here.
    EXPECT_EQ(button.second, widget->scripts) << button.first;
  }
  for (const char* page : {"Options", "Controls", "Controls2"})
    EXPECT_NE(nullptr, menus.at("menu/ingame.xml").find(page)) << page;
}

}  // namespace shipped_menu_pages
}  // namespace
