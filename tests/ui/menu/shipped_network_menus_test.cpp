// The shipped network pages and their configuration agree with each other: the limits the menus
// name are the game limits the core hosts with, every text id has its string, and the pages hold
// the widgets their scripts name.

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <tinyxml.h>

#include "foundation/script/script.h"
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
  EXPECT_EQ("Vaz Odiz server", strings.at(menu.getInt("default_server_name", -1)));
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

}  // namespace shipped_network_menus
}  // namespace
