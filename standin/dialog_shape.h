// A dialog template as the resource compiler makes it from resources/stub.rc. The stand-in's
// table of them (dialog_templates.h) is generated from that file at build time by
// tools/dialog_templates.py, so its dialogs cannot drift from the stub's.
#pragma once
#include <cstddef>
#include <cstdint>

namespace host::detail {

struct ControlShape {
  int id;                   // -1 for a static without id
  const char* windowClass;  // "Button", "Edit", "Static" or a registered class
  uint32_t style;           // WS_*, BS_*, ES_*, SS_*, as compiled
  const char* text;         // code page 1252; "" for an icon
  int x, y, cx, cy;         // dialog units
};

struct DialogShape {
  int id;
  uint32_t style;
  const char* caption;  // code page 1252
  int x, y, cx, cy;     // dialog units
  const ControlShape* controls;
  size_t count;
};

}  // namespace host::detail
