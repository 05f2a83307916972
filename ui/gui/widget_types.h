#pragma once
// The widget kinds as the menu files, the program and the page scripts name them.

#include <cstdint>

struct widget_type_s {
  const char* fileType;     // the menu file's type, "widget", "button", ...
  const char* className;    // getClassName, "widget_c", ...
  const char* typeId;       // the four characters of getTypeId, "WDGT", ...
  const char* scriptTable;  // the table of the page scripts, "Hotspot", ...
};

// A four-character type id: the 32-bit value whose bytes in memory spell the characters (a
// shorter text is padded with zero bytes).
uint32_t makeWidgetTypeId(const char* _id);

// The eight kinds: widget, button, label, picture box, edit box, list box, slider, text box.
const widget_type_s* getWidgetTypes(int& _count);
// Lookups by exact text; null when no kind has it.
const widget_type_s* findWidgetTypeByFileType(const char* _fileType);
const widget_type_s* findWidgetTypeByClassName(const char* _className);
const widget_type_s* findWidgetTypeById(uint32_t _typeId);
