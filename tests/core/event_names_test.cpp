// Events named as the object editor shows them, from their stored type and number.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "sections/event_names.h"

namespace korvane::sections {
namespace {

struct Named {
  std::int32_t type;
  std::int32_t number;
  std::optional<std::string> other;
  const char* name;
};

void PrintTo(const Named& c, std::ostream* os) { *os << c.name; }

class EventNames : public ::testing::TestWithParam<Named> {};

TEST_P(EventNames, AsTheEditorShowsThem) {
  const Named& c = GetParam();
  const std::optional<std::string_view> other =
      c.other ? std::optional<std::string_view>(*c.other) : std::nullopt;
  EXPECT_EQ(EventName(c.type, c.number, other), c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EventNames,
    ::testing::Values(
        Named{0, 0, std::nullopt, "Create"}, Named{1, 0, std::nullopt, "Destroy"},
        Named{2, 0, std::nullopt, "Alarm 0"}, Named{2, 11, std::nullopt, "Alarm 11"},
        Named{3, 0, std::nullopt, "Step"}, Named{3, 1, std::nullopt, "Begin step"},
        Named{3, 2, std::nullopt, "End step"}, Named{3, 3, std::nullopt, "Step 3"},
        Named{4, 5, "obj_wall", "Collision with obj_wall"},
        Named{4, 5, std::nullopt, "Collision with object 5"},
        Named{5, 37, std::nullopt, "Keyboard: Left"}, Named{5, 1, std::nullopt, "Keyboard: <any key>"},
        Named{5, 0, std::nullopt, "Keyboard: <no key>"},
        Named{9, 32, std::nullopt, "Key press: Space"}, Named{9, 'W', std::nullopt, "Key press: W"},
        Named{9, '7', std::nullopt, "Key press: 7"}, Named{9, 13, std::nullopt, "Key press: Enter"},
        Named{9, 123, std::nullopt, "Key press: F12"}, Named{9, 112, std::nullopt, "Key press: F1"},
        Named{9, 101, std::nullopt, "Key press: Keypad 5"},
        Named{10, 27, std::nullopt, "Key release: Escape"},
        Named{10, 200, std::nullopt, "Key release: key code 200"},
        Named{6, 0, std::nullopt, "Mouse: Left button"}, Named{6, 4, std::nullopt, "Mouse: Left pressed"},
        Named{6, 10, std::nullopt, "Mouse: Mouse enter"}, Named{6, 11, std::nullopt, "Mouse: Mouse leave"},
        Named{6, 17, std::nullopt, "Mouse: Joystick 1 right"},
        Named{6, 34, std::nullopt, "Mouse: Joystick 2 down"},
        Named{6, 56, std::nullopt, "Mouse: Global left released"},
        Named{6, 60, std::nullopt, "Mouse: Mouse wheel up"}, Named{6, 12, std::nullopt, "Mouse: 12"},
        Named{7, 0, std::nullopt, "Other: Outside room"}, Named{7, 2, std::nullopt, "Other: Game start"},
        Named{7, 6, std::nullopt, "Other: No more lives"},
        Named{7, 9, std::nullopt, "Other: No more health"},
        Named{7, 10, std::nullopt, "Other: User defined 0"},
        Named{7, 25, std::nullopt, "Other: User defined 15"}, Named{7, 26, std::nullopt, "Other: 26"},
        Named{7, 30, std::nullopt, "Other: Outside view 0"},
        Named{7, 47, std::nullopt, "Other: Intersect boundary view 7"},
        Named{8, 0, std::nullopt, "Draw"}, Named{8, 1, std::nullopt, "Draw 1"},
        Named{11, 0, "door_open", "Trigger: door_open"}, Named{11, 2, std::nullopt, "Trigger: trigger 2"},
        Named{12, 3, std::nullopt, "Event 12, 3"}, Named{-1, 0, std::nullopt, "Event -1, 0"}),
    [](const auto& info) {
      std::string name;
      for (const char c : std::string(info.param.name)) {
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
      }
      return name + "_" + std::to_string(info.index);
    });

}  // namespace
}  // namespace korvane::sections
