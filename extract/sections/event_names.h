#pragma once

// The names of objects' events as the object editor shows them to a user: "Create",
// "Alarm 0", "Begin step", "Collision with obj_wall", "Keyboard: Left", "Key press: Space",
// "Mouse: Left pressed", "Other: Game start", "Other: User defined 2", "Draw",
// "Trigger: door_open". Events are stored by type (the position of their list in the
// object) and number; docs/project-format.md gives the table and its corpus evidence.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::sections {

// The event types, by their position in an object's event lists.
enum EventType : std::int32_t {
  kCreateEvent = 0,
  kDestroyEvent = 1,
  kAlarmEvent = 2,
  kStepEvent = 3,
  kCollisionEvent = 4,
  kKeyboardEvent = 5,
  kMouseEvent = 6,
  kOtherEvent = 7,
  kDrawEvent = 8,
  kKeyPressEvent = 9,
  kKeyReleaseEvent = 10,
  kTriggerEvent = 11,  // 8.x
};

// A key's name by its virtual key code ("Space", "A", "F12", "Keypad 5", "<any key>");
// a code without a name is "key code N".
std::string KeyName(std::int32_t code);

// The event's name. `other` names what the number indexes, where the number is an index:
// the object of a collision, the trigger of a trigger event; without it (or for another
// type) the index is shown ("Collision with object 3"). A number the editor has no name
// for is shown as a number ("Mouse: 12", "Other: 26", "Event 14, 2").
std::string EventName(std::int32_t type, std::int32_t number,
                      std::optional<std::string_view> other = std::nullopt);

}  // namespace korvane::sections
