#pragma once

// A table of texts and what a text function must make of each: the tests of the name
// sanitizer and of the JSON string writer.

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>

namespace korvane::fixture {

struct TextCase {
  std::string given, expected;
};

// `function` of each case's `given` must be its `expected`; a failure shows the text given.
inline void ExpectEachText(const std::function<std::string(const std::string&)>& function,
                           std::initializer_list<TextCase> cases) {
  for (const TextCase& c : cases) EXPECT_EQ(function(c.given), c.expected) << c.given;
}

}  // namespace korvane::fixture
