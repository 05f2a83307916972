/*
 * Holds the fixed table of widget kinds and answers lookups in it by file type, class name or
 * packed type id. The lookups share findType, which walks the table in order and returns the first
 * match or null. The results point into static storage, so they stay valid for the whole run.
 */
#include "ui/gui/widget_types.h"

#include <cstring>


namespace {

const widget_type_s widgetTypes[] = {
    {"widget", "widget_c", "WDGT", "Hotspot"},
    {"button", "button_c", "BTTN", "Button"},
    {"label", "label_c", "LABL", "Label"},
    {"picture_box", "picture_box_c", "PCTR", "Image"},
    {"edit_box", "edit_box_c", "EDIT", "Input"},
    {"list_box", "list_box_c", "LIST", "ListBox"},
    {"slider", "slider_c", "SLDR", "Slider"},
    {"text_box", "text_box_c", "TEXT", "Paragraph"},
};

constexpr int widgetTypeCount = int(sizeof widgetTypes / sizeof widgetTypes[0]);

template <class F>
const widget_type_s* findType(F&& _matches) {
  for (const widget_type_s& type : widgetTypes)
    if (_matches(type)) return &type;
  return nullptr;
}

}  // namespace

uint32_t makeWidgetTypeId(const char* _id) {
  char bytes[4] = {};
  // A null text gives id 0, and characters past the fourth are ignored.
  for (size_t i = 0; _id && i < sizeof bytes && _id[i]; ++i) bytes[i] = _id[i];
  uint32_t id = 0;
  // Copying the bytes keeps their order in memory, so the number itself differs between
  // little-endian and big-endian machines.
  std::memcpy(&id, bytes, sizeof id);
  return id;
}

const widget_type_s* getWidgetTypes(int& _count) {
  _count = widgetTypeCount;
  return widgetTypes;
}

const widget_type_s* findWidgetTypeByFileType(const char* _fileType) {
  if (!_fileType) return nullptr;
  return findType([&](const widget_type_s& _type) { return std::strcmp(_type.fileType, _fileType) == 0; });
}

const widget_type_s* findWidgetTypeByClassName(const char* _className) {
  if (!_className) return nullptr;
  return findType([&](const widget_type_s& _type) { return std::strcmp(_type.className, _className) == 0; });
}

const widget_type_s* findWidgetTypeById(uint32_t _typeId) {
  return findType([&](const widget_type_s& _type) { return makeWidgetTypeId(_type.typeId) == _typeId; });
}
