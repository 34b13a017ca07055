#include "sections/event_names.h"

#include <array>

namespace korvane::sections {
namespace {

struct Named {
  std::int32_t number;
  const char* name;
};

template <std::size_t N>
const char* Find(const std::array<Named, N>& table, std::int32_t number) {
  for (const Named& n : table) {
    if (n.number == number) return n.name;
  }
  return nullptr;
}

constexpr std::array<Named, 3> kStep{{{0, "Step"}, {1, "Begin step"}, {2, "End step"}}};

constexpr std::array<Named, 31> kMouse{{
    {0, "Left button"}, {1, "Right button"}, {2, "Middle button"}, {3, "No button"},
    {4, "Left pressed"}, {5, "Right pressed"}, {6, "Middle pressed"},
    {7, "Left released"}, {8, "Right released"}, {9, "Middle released"},
    {10, "Mouse enter"}, {11, "Mouse leave"},
    {16, "Joystick 1 left"}, {17, "Joystick 1 right"}, {18, "Joystick 1 up"},
    {19, "Joystick 1 down"}, {31, "Joystick 2 left"}, {32, "Joystick 2 right"},
    {33, "Joystick 2 up"}, {34, "Joystick 2 down"},
    {50, "Global left button"}, {51, "Global right button"}, {52, "Global middle button"},
    {53, "Global left pressed"}, {54, "Global right pressed"}, {55, "Global middle pressed"},
    {56, "Global left released"}, {57, "Global right released"},
    {58, "Global middle released"}, {60, "Mouse wheel up"}, {61, "Mouse wheel down"},
}};

constexpr std::array<Named, 10> kOther{{
    {0, "Outside room"}, {1, "Intersect boundary"}, {2, "Game start"}, {3, "Game end"},
    {4, "Room start"}, {5, "Room end"}, {6, "No more lives"}, {7, "Animation end"},
    {8, "End of path"}, {9, "No more health"},
}};

// Other events numbered from a base: user defined 0-15, outside view 0-7, intersect
// boundary view 0-7.
struct NumberedOther {
  std::int32_t first;
  std::int32_t count;
  const char* name;
};
constexpr std::array<NumberedOther, 3> kNumberedOther{{
    {10, 16, "User defined "}, {30, 8, "Outside view "}, {40, 8, "Intersect boundary view "},
}};

constexpr std::array<Named, 26> kKeys{{
    {0, "<no key>"}, {1, "<any key>"}, {8, "Backspace"}, {9, "Tab"}, {13, "Enter"},
    {16, "Shift"}, {17, "Ctrl"}, {18, "Alt"}, {19, "Pause"}, {27, "Escape"}, {32, "Space"},
    {33, "Page up"}, {34, "Page down"}, {35, "End"}, {36, "Home"}, {37, "Left"}, {38, "Up"},
    {39, "Right"}, {40, "Down"}, {45, "Insert"}, {46, "Delete"}, {106, "Keypad *"},
    {107, "Keypad +"}, {109, "Keypad -"}, {110, "Keypad ."}, {111, "Keypad /"},
}};

std::string Numbered(const char* kind, std::int32_t number) {
  return std::string(kind) + " " + std::to_string(number);
}

// "Collision with obj_wall", or with the index when no name is given.
std::string Indexed(const char* kind, const char* index_kind, std::int32_t number,
                    std::optional<std::string_view> other) {
  if (other) return std::string(kind) + std::string(*other);
  return std::string(kind) + index_kind + std::to_string(number);
}

}  // namespace

std::string KeyName(std::int32_t code) {
  if (const char* name = Find(kKeys, code)) return name;
  // Letters and digits are their ASCII codes.
  if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z')) {
    return std::string(1, static_cast<char>(code));
  }
  if (code >= 96 && code <= 105) return Numbered("Keypad", code - 96);
  if (code >= 112 && code <= 123) return "F" + std::to_string(code - 111);
  return Numbered("key code", code);
}

std::string EventName(std::int32_t type, std::int32_t number,
                      std::optional<std::string_view> other) {
  // Events that have only number 0 show just their kind.
  const auto single = [&](const char* kind) {
    return number == 0 ? std::string(kind) : Numbered(kind, number);
  };
  switch (type) {
    case kCreateEvent: return single("Create");
    case kDestroyEvent: return single("Destroy");
    case kAlarmEvent: return Numbered("Alarm", number);
    case kStepEvent: {
      const char* name = Find(kStep, number);
      return name ? name : Numbered("Step", number);
    }
    case kCollisionEvent: return Indexed("Collision with ", "object ", number, other);
    case kKeyboardEvent: return "Keyboard: " + KeyName(number);
    case kKeyPressEvent: return "Key press: " + KeyName(number);
    case kKeyReleaseEvent: return "Key release: " + KeyName(number);
    case kMouseEvent: {
      const char* name = Find(kMouse, number);
      return "Mouse: " + (name ? std::string(name) : std::to_string(number));
    }
    case kOtherEvent: {
      if (const char* name = Find(kOther, number)) return std::string("Other: ") + name;
      for (const NumberedOther& n : kNumberedOther) {
        if (number >= n.first && number < n.first + n.count) {
          return std::string("Other: ") + n.name + std::to_string(number - n.first);
        }
      }
      return "Other: " + std::to_string(number);
    }
    case kDrawEvent: return single("Draw");
    case kTriggerEvent: return Indexed("Trigger: ", "trigger ", number, other);
    default: return "Event " + std::to_string(type) + ", " + std::to_string(number);
  }
}

}  // namespace korvane::sections
