// The pick list: a window of short items with a highlight bar.
#pragma once

inline constexpr int pick_tab = 0x0F09;

// Returns the chosen index on Enter, -1 on Esc or F10 (or when the items do
// not fit or the window cannot be opened), pick_tab on Tab. The window is
// closed again before it returns. items ends with a null pointer.
int pick_list(int top, int left, int bottom, int right, int box, int border_attr,
              int normal_attr, int bar_attr, const char* const* items, int initial);
