// The key-binding rows of the controls page: a plain widget per input action with the labels
// "label_", "device_" and "value_" followed by its name. A row is set up once per loaded page set
// with scripts that highlight it under the mouse and start a capture when it is clicked; its
// device and control texts show the action's binding in the controllers manager.
#include "app/input/advanced_controllers.h"
#include "app/input/advanced_controllers_device.h"
#include "app/object/app_object.h"
#include "ui/gui/gui_application.h"
#include "ui/gui/label.h"
#include "ui/gui/widget.h"
#include "ui/menu/game_menu.h"

namespace {

constexpr const char* NAME_PREFIX = "label_";
constexpr const char* DEVICE_PREFIX = "device_";
constexpr const char* VALUE_PREFIX = "value_";

// The row name as the inside of a double-quoted script string: quotes, backslashes and control
// characters escaped, so that any name gives a valid script naming exactly that row.
string_c quotedName(const string_c& _name) {
  string_c out;
  for (const char c : _name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7f) {
      // Three digits, so that a digit after it cannot extend the escape.
      out += formatString("\\%03u", unsigned(u));
    } else {
      out += c;
    }
  }
  return out;
}

const controller_binding_c* bindingAt(int _index) {
  app_c* app = app_c::getInstance();
  advanced_controllers_c* controllers = app ? app->getControllers() : nullptr;
  if (!controllers || _index < 0 || size_t(_index) >= controllers->getBindings().size()) return nullptr;
  return &controllers->getBindings()[size_t(_index)];
}

}  // namespace

game_menu_c::action_row_s game_menu_c::lookupActionRow(widget_c* _row) const {
  action_row_s record;
  if (!_row) return record;
  const string_c& name = _row->getName();
  gui_application_c* app = menuApp.get();
  record.nameLabel = static_cast<label_c*>(findWidget(app, "label_c", (string_c(NAME_PREFIX) + name).c_str()));
  record.deviceLabel = static_cast<label_c*>(findWidget(app, "label_c", (string_c(DEVICE_PREFIX) + name).c_str()));
  record.valueLabel = static_cast<label_c*>(findWidget(app, "label_c", (string_c(VALUE_PREFIX) + name).c_str()));
  return record;
}

game_menu_c::action_row_s* game_menu_c::findActionRow(const char* _row) {
  widget_c* row = findActiveWidget(ROW_CLASS, _row);
  if (!row) return nullptr;
  auto found = actionRows.find(row);
  return found == actionRows.end() ? nullptr : &found->second;
}

void game_menu_c::setupAction(const char* _row, int _action) {
  widget_c* row = findActiveWidget(ROW_CLASS, _row);
  if (!row) return;
  // A row that already has its enter script was set up before (or scripted by its file).
  if (row->getScript(widget_c::EVENT_ENTER).empty()) {
    action_row_s record = lookupActionRow(row);
    record.actionIndex = _action;
    for (label_c* label : {record.nameLabel, record.deviceLabel, record.valueLabel})
      if (label) label->setColor(actionDarkColor);
    // The row's own name, with the letter case of its file.
    const string_c name = quotedName(row->getName());
    row->setScript(widget_c::EVENT_ENTER,
                   ("game_menu_c:instance():setActionHighlight( \"" + name + "\", true)").c_str());
    row->setScript(widget_c::EVENT_LEAVE,
                   ("game_menu_c:instance():setActionHighlight( \"" + name + "\", false)").c_str());
    row->setScript(widget_c::EVENT_CLICK, ("game_menu_c:instance():defineAction( \"" + name + "\" )").c_str());
    actionRows[row] = record;
  }
  refreshAction(_row);
}

void game_menu_c::setActionHighlight(const char* _row, bool _on) {
  const action_row_s* record = findActionRow(_row);
  if (!record) return;
  const color_c& color = _on ? actionHighlightColor : actionDarkColor;
  for (label_c* label : {record->nameLabel, record->deviceLabel, record->valueLabel})
    if (label) label->setColor(color);
}

void game_menu_c::defineAction(const char* _row) {
  const action_row_s* record = findActionRow(_row);
  if (!record) return;
  // The record is read before the prompt opens: the active page set then becomes the dialogs'.
  const int action = record->actionIndex;
  showDialog(CAPTURE_PAGE, CAPTURE_TEXT1, CAPTURE_TEXT2, 0, 0, "", nullptr);
  app_c* app = app_c::getInstance();
  if (advanced_controllers_c* controllers = app ? app->getControllers() : nullptr)
    if (action >= 0) controllers->beginCapture(uint32_t(action));
  beginDefiningAction(_row);
}

void game_menu_c::refreshAction(const char* _row) {
  const action_row_s* record = findActionRow(_row);
  if (!record) return;
  const controller_binding_c* binding = bindingAt(record->actionIndex);
  if (!binding) return;
  // Narrow texts are UTF-8 throughout the program.
  if (record->deviceLabel) record->deviceLabel->setText(wstring_c(binding->device ? binding->device->getName() : ""));
  if (record->valueLabel) record->valueLabel->setText(wstring_c(binding->objectName));
}

int game_menu_c::getAction(const char* _name) const {
  app_c* app = app_c::getInstance();
  const advanced_controllers_c* controllers = app ? app->getControllers() : nullptr;
  if (!controllers) return -1;
  const string_c name(_name);
  const std::vector<controller_binding_c>& bindings = controllers->getBindings();
  for (size_t i = 0; i < bindings.size(); ++i)
    if (equalsNoCase(bindings[i].name, name)) return int(i);
  return -1;
}
