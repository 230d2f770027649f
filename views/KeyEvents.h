#pragma once

// Keys as the script sees them, in the web's KeyboardEvent terms: `key` is what the key means
// ("a", "A", "Enter", "ArrowLeft", "Control"), `code` the physical key whatever the keyboard
// layout ("KeyA", "Digit1", "NumpadEnter", "ControlLeft"), beside the modifiers held and whether
// the key repeats. Any view whose script handles onKeyDown or onKeyUp reports keyDown and keyUp
// with these fields.

#include "host/Value.h"

#include <QObject>
#include <QString>

class QKeyEvent;

namespace fernwick::host::views {

class ViewEvents;

// The web's `key` of a key event: a named key, else the character it types (taken from the
// key itself when a held Control made the text a control character), else "Unidentified".
[[nodiscard]] QString webKey(QKeyEvent const& event);
// The web's `code`: from the keyboard's own key number where the platform gives one (X11 and
// Wayland give the XKB keycode), else from the key as a US keyboard lays it out.
[[nodiscard]] QString webCode(QKeyEvent const& event);
// The payload of keyDown (`down`) or keyUp: key, code, ctrlKey, shiftKey, altKey, metaKey, repeat.
[[nodiscard]] Object keyEventPayload(QKeyEvent const& event, bool down);

// Reports keyDown and keyUp for each key the watched widget receives, its children's keys that it
// is handed on included. Owned by the widget.
void watchKeys(QWidget* widget, ViewEvents const& events);

}
