// The menu controller's network games: the session settings the multiplayer pages read and fill,
// the server browser (a search over the network object whose answers become rows of a list box
// and server records) and the two ways into a game, hosting and joining. The level state then sets
// up the session from the core's settings.

#include <iostream>
#include <stdexcept>

#include "app/core/application.h"
#include "app/core/menu_state.h"
#include "app/net/game_net_manager.h"
#include "app/object/app_object.h"
#include "app/startup/startup_config.h"
#include "foundation/text/told_line.h"
#include "foundation/text/utf.h"
#include "game/mission/state_game.h"
#include "ui/gui/button.h"
#include "ui/gui/edit_box.h"
#include "ui/gui/gui_application.h"
#include "ui/gui/list_box.h"
#include "ui/gui/widget_texts.h"
#include "ui/menu/game_menu.h"
#include "ui/menu/session_name.h"

namespace {

application_c::network_settings_c* coreSettings() {
  application_c* core = application_c::getInstance();
  return core ? &core->getNetworkSettings() : nullptr;
}

// The application string of that id; null when there is none.
const char16_t* findMenuString(int _id) {
  const app_c* app = app_c::getInstance();
  return app ? app->findString(_id) : nullptr;
}

// The string whose id is entry _index of _ids; null outside the table or without the string.
const char16_t* tableString(const std::vector<int>& _ids, int _index) {
  if (_index < 0 || size_t(_index) >= _ids.size()) return nullptr;
  return findMenuString(_ids[size_t(_index)]);
}

}  // namespace

int game_menu_c::getCurrentMaxPlayers() const {
  const application_c::network_settings_c* settings = coreSettings();
  return settings ? settings->maxPlayers : 0;
}

int game_menu_c::getGameMode() const {
  const application_c::network_settings_c* settings = coreSettings();
  return settings ? settings->gameType : 0;
}

int game_menu_c::getGameLimit() const {
  const application_c::network_settings_c* settings = coreSettings();
  return settings ? settings->limitIndex : 0;
}

void game_menu_c::insertServerName(const char* _box) {
  edit_box_c* box = findEditBox(_box);
  const application_c::network_settings_c* settings = coreSettings();
  if (box && settings) box->setText(wstring_c(session_name::serverName(settings->sessionName)));
}

void game_menu_c::refreshServers(const char* _list, const char* _button) {
  list_box_c* list = static_cast<list_box_c*>(findWidget(menuApp.get(), "list_box_c", _list));
  if (list && list == serverList && serverList->isSelectionValid() && size_t(serverList->getSelected()) < servers.size())
    chosenServer = servers[size_t(serverList->getSelected())].address;
  serverList = list;
  if (serverList) {
    // Rows and records stay together: row i is always the server of record i.
    serverList->clear();
    servers.clear();
    for (size_t i = 0; i < serverListTabStops.size(); ++i) serverList->setTabStop(int(i), serverListTabStops[i]);
    if (application_c* core = application_c::getInstance()) {
      network_object_c* network = core->getNetwork();
      GameNetManager* net = network ? network->getNetManager() : nullptr;
      if (!net) throw std::runtime_error(GameNetManager::not_initialized);
      net->enumHosts();
    }
  }
  refreshButton = static_cast<button_c*>(findWidget(menuApp.get(), "button_c", _button));
  if (refreshButton) refreshButton->setEnabled(false);
}

void game_menu_c::joinNetworkGame(const char* _addressBox, const char*) {
  application_c* core = application_c::getInstance();
  if (!core) return;
  application_c::network_settings_c& settings = core->getNetworkSettings();
  settings.password.clear();
  string_c address;
  noteTypedAddress(findEditBox(_addressBox));
  const int selected = serverList ? serverList->getSelected() : -1;
  if (selected >= 0 && size_t(selected) < servers.size()) {
    address = servers[size_t(selected)].address;
  } else if (const edit_box_c* box = findEditBox(_addressBox); box && !box->getText().empty()) {
    // An empty box is no address (the port alone would name no host).
    address = string_c(std::string(string_c(box->getText())) + ":" +
                       std::to_string(startup_config_c::get().getNetworkPort()));
  }
  // The session's address is set even when empty, so an earlier join's address does not linger.
  settings.address = address;
  if (address.empty()) {
    showDialog(state_menu_c::MESSAGE_DIALOG_PAGE, JOIN_NOTHING_TITLE, JOIN_NOTHING_TEXT, state_menu_c::MESSAGE_BUTTON, 0,
               nullptr, nullptr);
    return;
  }
  settings.flag = true;
  settings.mode = NETWORK_CLIENT;
  levelStartRequested = true;
  levelToStart.clear();
  if (state_game_c::instance) state_game_c::instance->setCampaignMission(false);
}

void game_menu_c::noteTypedAddress(const edit_box_c* _box) {
  if (!_box) return;
  if (_box == addressBoxSeen && _box->getText() != addressSeen) {
    chosenServer.clear();
    if (serverList && serverList->isSelectionValid()) serverList->select(-1);
  }
  addressBoxSeen = _box;
  addressSeen = _box->getText();
}

void game_menu_c::createServer(const char* _nameBox, int _maxPlayers, int _mode, int _limit, int _fourth,
                               const char*, const char* _group) {
  application_c* core = application_c::getInstance();
  if (!core) return;
  // The table's missing entry would be a limit of 0, met as soon as the game starts.
  const startup_config_c& config = startup_config_c::get();
  if (_limit < 0 || size_t(_limit) >= config.getNetGameLimits().size()) {
    menuLogLines().tell(BAD_GAME_LIMIT_LINE + std::to_string(_limit));
    return;
  }
  application_c::network_settings_c& settings = core->getNetworkSettings();
  settings.flag = true;
  settings.mode = NETWORK_HOST;
  const char* file = getCurrentLevelFile(_group);
  settings.levelFile = string_c(file);
  string_c name = string_c(config.getAppName()) + SERVER_NAME_SUFFIX;
  if (const edit_box_c* box = findEditBox(_nameBox)) name = string_c(box->getText());
  name = session_name::cutCharacters(name, size_t(serverNameMaxLength < 0 ? 0 : serverNameMaxLength));
  session_name::values_s values;
  values.level = getCurrentLevel(_group);
  values.mode = _mode;
  values.limit = _limit;
  values.fourth = _fourth;
  settings.sessionName = session_name::encode(name, values);
  settings.gameName.clear();
  settings.maxPlayers = _maxPlayers < minPlayers ? minPlayers : _maxPlayers > maxPlayers ? maxPlayers : _maxPlayers;
  settings.gameType = _mode;
  settings.limit = config.getNetGameLimit(_limit);
  settings.limitType = config.getNetGameLimitType(_limit);
  settings.limitIndex = _limit;
  settings.fourth = _fourth;
  levelStartRequested = true;
  levelToStart = keptName(_group);
  if (state_game_c::instance) state_game_c::instance->setCampaignMission(false);
}

wstring_c game_menu_c::serverRowText(const server_s& _server) const {
  // Looked up quietly: an answer from the network writes no menu error line.
  const auto found = levelGroups.getGroups().find(MULTIPLAYER_GROUP);
  const level_group_s* group = found == levelGroups.getGroups().end() ? nullptr : &found->second;
  const bool levelKnown = group && _server.level >= 0 && size_t(_server.level) < group->nameIds.size();
  const char16_t* level = levelKnown ? findMenuString(group->nameIds[size_t(_server.level)]) : nullptr;
  const char16_t* mode = tableString(multiModes, _server.mode);
  const char16_t* limit = tableString(multiLimits, _server.limit);
  if (!level || !mode || !limit) return wstring_c();
  // Each string as far as a widget keeps it: the row is cut to a widget's text, and a line of
  // millions of letters costs each server found no more than that.
  const auto kept = [](const char16_t* _text) { return std::u16string(_text, gui_text::widgetTextLength(_text)); };
  std::u16string row = wstring_c(_server.name);
  row += wstring_c("\t" + std::to_string(_server.players) + "/" + std::to_string(_server.maxPlayers) + "\t");
  row += kept(level);
  row += u'\t';
  row += kept(mode);
  row += u'\t';
  row += kept(limit);
  row += wstring_c("\t" + std::to_string(_server.password ? 1 : 0));
  return wstring_c(row);
}

void game_menu_c::onNetworkMessage(int _type, net_message_c& _message) {
  if (_type == SEARCH_ENDED_MESSAGE) {
    if (refreshButton) refreshButton->setEnabled(true);
    return;
  }
  if (_type != HOST_FOUND_MESSAGE) return;
  std::string session, address;
  uint32_t players = 0, maxPlayers = 0;
  bool password = false;
  if (!_message.readString(session) || !_message.readString(address) || !_message.readInt(players) ||
      !_message.readInt(maxPlayers))
    return;
  _message.readBit(password);
  server_s server;
  session_name::values_s values;
  // The host's name, as long as any host's may be, is cut to what its column shows (what a name
  // typed here may hold), on one line: a tab would move the columns after it. Control characters
  // and ill-formed bytes are dropped and spaces run together, so that a name of line feeds or bad
  // bytes before its words does not fill the cut column with blanks.
  server.name = session_name::cutCharacters(cleanLineUtf8(session_name::parse(session, values)),
                                            size_t(serverNameMaxLength < 0 ? 0 : serverNameMaxLength));
  server.maxPlayers = int32_t(maxPlayers);
  server.players = int32_t(players);
  server.address = address;
  server.level = values.level;
  server.mode = values.mode;
  server.limit = values.limit;
  server.fourth = values.fourth;
  server.password = password;
  // A server the menu cannot name (its level, mode or limit is not in the tables) is not listed.
  const wstring_c row = serverRowText(server);
  if (row.empty() || !serverList) return;
  serverList->addItem(row.c_str(), u"");
  servers.push_back(server);
  if (!serverList->isSelectionValid() && !chosenServer.empty() && server.address == chosenServer)
    serverList->select(serverList->getItemCount() - 1);
}
