// The shipped network pages and their configuration agree with each other: the limits the menus
// name are the game limits the core hosts with, every text id has its string, and the pages hold
// the widgets their scripts name.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "foundation/script/script.h"
#include "ui/menu/game_menu.h"
#include "tests/ui/menu/shipped_data.h"

namespace {
namespace shipped_network_menus {

using namespace shipped_data;

const std::string DATA = folder();

std::vector<int> numbers(script_c& _script, const char* _table) {
  std::vector<int> values;
  for (int i = 0;; ++i) {
    const int value = _script.getArrayInt(_table, i, INT_MIN);
    if (value == INT_MIN) return values;
    values.push_back(value);
  }
}

// The widgets of the page of that name: name -> click script.
std::map<std::string, std::string> pageWidgets(TiXmlDocument& _document, const std::string& _page) {
  std::map<std::string, std::string> widgets;
  for (TiXmlElement* page = _document.RootElement()->FirstChildElement("page"); page;
       page = page->NextSiblingElement("page")) {
    const TiXmlElement* name = page->FirstChildElement("name");
    if (!name || !name->GetText() || _page != name->GetText()) continue;
    for (TiXmlElement* widget = page->FirstChildElement("widget"); widget;
         widget = widget->NextSiblingElement("widget")) {
      const TiXmlElement* widgetName = widget->FirstChildElement("name");
      const TiXmlElement* click = widget->FirstChildElement("click_script");
      if (widgetName && widgetName->GetText())
        widgets[widgetName->GetText()] = click && click->GetText() ? click->GetText() : "";
    }
  }
  return widgets;
}

TEST(shipped_network_menus_test, LimitsModesAndTheServerNameHaveTheirStringsAndMatchTheCore) {
  script_c menu;
  menu.load("menu/menu.lua", nullptr, readText("menu/menu.lua").c_str());
  menu.call(nullptr, 0);
  script_c config;
  config.load("config.lua", nullptr, readText("config.lua").c_str());
  config.call(nullptr, 0);
  const std::map<int, std::string> strings = shippedStrings();

  const std::vector<int> limits = numbers(menu, "multi_limits");
  EXPECT_EQ(numbers(config, "net_game_limits").size(), limits.size());
  EXPECT_EQ(numbers(config, "net_game_limit_types").size(), limits.size());
  EXPECT_EQ(2u, numbers(menu, "multi_modes").size());
  for (const char* table : {"multi_modes", "multi_limits"})
    for (int id : numbers(menu, table)) EXPECT_EQ(1u, strings.count(id)) << table << " " << id;
  ASSERT_EQ(1u, strings.count(menu.getInt("default_server_name", -1)));
  // The default name is announced whole: server names are cut to 12 characters.
  const std::string serverName = strings.at(menu.getInt("default_server_name", -1));
  EXPECT_EQ("Vaz Odiz", serverName);
  EXPECT_LE(serverName.size(), size_t(game_menu_c::DEFAULT_SERVER_NAME_LENGTH));
  const int limitIndex = menu.getInt("def_game_limit", 1);
  EXPECT_GE(limitIndex, 0);
  EXPECT_LT(size_t(limitIndex), limits.size());
  EXPECT_LE(menu.getInt("min_players", 2), menu.getInt("def_players", 16));
  EXPECT_GE(menu.getInt("max_players", 32), menu.getInt("def_players", 16));
}

TEST(shipped_network_menus_test, ThePagesHoldTheWidgetsTheirScriptsName) {
  TiXmlDocument document;
  ASSERT_TRUE(document.LoadFile((DATA + "menu/main.xml").c_str()));
  const auto main = pageWidgets(document, "Main");
  ASSERT_EQ(1u, main.count("multiplayer"));
  EXPECT_EQ("Page.Jump('Multiplayer')", main.at("multiplayer"));

  const auto multiplayer = pageWidgets(document, "Multiplayer");
  for (const char* name : {"servers", "refresh", "ip", "pilot_name", "join", "host", "back"})
    EXPECT_EQ(1u, multiplayer.count(name)) << name;
  EXPECT_NE(std::string::npos, multiplayer.at("join").find("joinNetworkGame('ip'"));
  EXPECT_NE(std::string::npos, multiplayer.at("refresh").find("refreshServers('servers', 'refresh')"));

  const auto server = pageWidgets(document, "Server");
  for (const char* name : {"server_name", "players", "mode", "limit", "start", "back"})
    EXPECT_EQ(1u, server.count(name)) << name;
  EXPECT_NE(std::string::npos, server.at("start").find("createServer('server_name'"));
  EXPECT_NE(std::string::npos, server.at("start").find("'multiplayer')"));
}

// The server list's rows are the name, then a tab before each of players, level, mode, limit and
// the password flag. Each column that shows has a heading on the page "Multiplayer" standing over
// it, from its tab stop to the next one; the password flag (the games have none) starts past the
// list's right edge, out of sight.
TEST(shipped_network_menus_test, EachShownColumnHasItsHeadingAndThePasswordFlagIsOutOfSight) {
  script_c menu;
  menu.load("menu/menu.lua", nullptr, readText("menu/menu.lua").c_str());
  menu.call(nullptr, 0);
  const std::vector<int> stops = numbers(menu, "serverlist_tabstops");
  ASSERT_EQ(5u, stops.size());
  TiXmlDocument document;
  ASSERT_TRUE(document.LoadFile((DATA + "menu/main.xml").c_str()));
  const auto rect = [&](const char* _widget) {
    const TiXmlElement* found = nullptr;
    for (TiXmlElement* page = document.RootElement()->FirstChildElement("page"); page && !found;
         page = page->NextSiblingElement("page")) {
      const TiXmlElement* name = page->FirstChildElement("name");
      if (!name || !name->GetText() || std::string("Multiplayer") != name->GetText()) continue;
      for (TiXmlElement* widget = page->FirstChildElement("widget"); widget && !found;
           widget = widget->NextSiblingElement("widget"))
        if (widget->FirstChildElement("name") && widget->FirstChildElement("name")->GetText() &&
            std::string(_widget) == widget->FirstChildElement("name")->GetText())
          found = widget;
    }
    EXPECT_NE(nullptr, found) << _widget;
    const auto value = [&](const char* _key) { return found ? std::stoi(found->FirstChildElement(_key)->GetText()) : 0; };
    return std::vector<int>{value("left"), value("top"), value("right"), value("bottom")};
  };
  const std::vector<int> list = rect("servers");
  const int width = list[2] - list[0];
  // Column i starts at stop i - 1 (the name at 0) and ends at the next stop.
  const char* const headings[] = {"heading_server", "heading_players", "heading_level", "heading_mode",
                                  "heading_limit"};
  for (size_t column = 0; column < 5; ++column) {
    SCOPED_TRACE(headings[column]);
    const int from = list[0] + (column == 0 ? 0 : stops[column - 1]), to = list[0] + std::min(stops[column], width);
    const std::vector<int> heading = rect(headings[column]);
    EXPECT_GE(heading[0], from);
    EXPECT_LE(heading[0], from + 8);
    EXPECT_LE(heading[2], to);
    EXPECT_LE(heading[3], list[1]) << "above the list";
  }
  EXPECT_GE(stops[4], width) << "the password flag's column shows";
}

}  // namespace shipped_network_menus
}  // namespace
