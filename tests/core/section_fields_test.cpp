// docs/everything.schema.json against the fields' rows (sections/section_fields.h), from
// which --everything writes its JSON: every key a struct's rows write is a property of its
// object in the schema, of the kinds of value the row writes, and the schema has no
// property that no row writes.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "sections/section_fields.h"

namespace korvane {
namespace {

namespace f = sections::fields;
using Json = nlohmann::json;
using Kinds = std::map<std::string, unsigned>;

const Json& Schema() {
  static const Json schema = [] {
    std::ifstream in(std::string(KORVANE_SOURCE_DIR) + "/docs/everything.schema.json");
    std::ostringstream text;
    text << in.rdbuf();
    return Json::parse(text.str());
  }();
  return schema;
}

unsigned KindOfValue(const Json& value) {
  if (value.is_boolean()) return f::kBoolean;
  if (value.is_number_integer()) return f::kInteger;
  if (value.is_number()) return f::kNumber;
  if (value.is_string()) return f::kString;
  if (value.is_null()) return f::kNull;
  if (value.is_array()) return f::kArray;
  return f::kObject;
}

unsigned KindOfType(const std::string& type) {
  static const std::map<std::string, unsigned> kinds = {
      {"integer", f::kInteger}, {"boolean", f::kBoolean}, {"number", f::kNumber},
      {"string", f::kString},   {"null", f::kNull},       {"array", f::kArray},
      {"object", f::kObject}};
  const auto kind = kinds.find(type);
  EXPECT_NE(kind, kinds.end()) << type;
  return kind == kinds.end() ? 0 : kind->second;
}

// The kinds of JSON value a property of the schema allows, its references followed.
unsigned KindsOfProperty(const Json& property) {
  unsigned kinds = 0;
  if (!property.is_object()) return kinds;
  if (property.contains("$ref")) {
    const std::string ref = property["$ref"];
    kinds |= KindsOfProperty(Schema().at(Json::json_pointer(ref.substr(1))));
  }
  if (property.contains("type")) {
    const Json& type = property["type"];
    if (type.is_string()) {
      kinds |= KindOfType(type);
    } else {
      for (const Json& one : type) kinds |= KindOfType(one);
    }
  }
  if (property.contains("const")) kinds |= KindOfValue(property["const"]);
  if (property.contains("enum")) {
    for (const Json& value : property["enum"]) kinds |= KindOfValue(value);
  }
  for (const char* choice : {"anyOf", "oneOf"}) {
    if (!property.contains(choice)) continue;
    for (const Json& option : property[choice]) kinds |= KindsOfProperty(option);
  }
  return kinds;
}

// The keys S's rows write, with the kinds of value each writes.
template <typename S>
Kinds Declared() {
  Kinds kinds;
  f::ForEachRow<S>([&](const auto& row) {
    using Row = std::decay_t<decltype(row)>;
    if constexpr (requires { row.key; } && !f::detail::IsCount<Row>::value) {
      EXPECT_TRUE(kinds.emplace(row.key, row.kinds).second) << "written twice: " << row.key;
    }
  });
  return kinds;
}

// The properties of the schema's object at `pointer`. Of a document (`document`), those
// the document's head writes (its "$schema", kind and format version) and, of an entry's
// document, its name's (allowed by `true`, given in #/$defs/head) are left out.
Kinds InSchema(const std::string& pointer, bool document) {
  const Json& properties = Schema().at(Json::json_pointer(pointer));
  Kinds kinds;
  for (const auto& [key, property] : properties.items()) {
    if (document && (property.is_boolean() || key == "kind")) continue;
    kinds.emplace(key, KindsOfProperty(property));
  }
  return kinds;
}

struct SchemaCase {
  const char* name;
  std::string pointer;  // the object's "properties" in the schema
  bool document;
  std::function<Kinds()> declared;
};

std::ostream& operator<<(std::ostream& out, const SchemaCase& c) { return out << c.name; }

class FieldsInSchema : public testing::TestWithParam<SchemaCase> {};

TEST_P(FieldsInSchema, EveryKeyWrittenIsAPropertyOfItsKindsAndNoOtherIs) {
  const SchemaCase& c = GetParam();
  const Kinds declared = c.declared();
  const Kinds schema = InSchema(c.pointer, c.document);
  for (const auto& [key, kinds] : declared) {
    const auto property = schema.find(key);
    if (property == schema.end()) {
      ADD_FAILURE() << c.pointer << " has no property " << key;
      continue;
    }
    EXPECT_EQ(property->second, kinds) << c.pointer << "/" << key << ": kinds of value";
  }
  for (const auto& [key, kinds] : schema) {
    EXPECT_TRUE(declared.count(key)) << c.pointer << "/" << key << " is written by no row";
  }
}

const std::string kDefs = "/$defs/";
const std::string kRoom = kDefs + "room/properties/";

INSTANTIATE_TEST_SUITE_P(
    Rows, FieldsInSchema,
    testing::Values(
        SchemaCase{"EntryName", kDefs + "head/properties", false, Declared<sections::EntryName>},
        SchemaCase{"PathEntry", kDefs + "path/properties", true, Declared<sections::PathEntry>},
        SchemaCase{"PathPoint", kDefs + "path/properties/points/items/properties", false,
                   Declared<sections::PathPoint>},
        SchemaCase{"FontEntry", kDefs + "font/properties", true, Declared<sections::FontEntry>},
        SchemaCase{"DataFileEntry", kDefs + "data_file/properties", true,
                   Declared<sections::DataFileEntry>},
        SchemaCase{"TimelineEntry", kDefs + "timeline/properties", true,
                   Declared<sections::TimelineEntry>},
        SchemaCase{"TimelineMoment", kDefs + "timeline/properties/moments/items/properties",
                   false, Declared<sections::TimelineMoment>},
        SchemaCase{"ObjectEntry", kDefs + "object/properties", true,
                   Declared<sections::ObjectEntry>},
        SchemaCase{"ObjectEvent", kDefs + "object/properties/events/items/properties", false,
                   Declared<sections::ObjectEvent>},
        SchemaCase{"Action", kDefs + "action/properties", false, Declared<sections::Action>},
        SchemaCase{"RoomEntry", kDefs + "room/properties", true, Declared<sections::RoomEntry>},
        SchemaCase{"RoomBackground", kRoom + "backgrounds/items/properties", false,
                   Declared<sections::RoomBackground>},
        SchemaCase{"RoomView", kRoom + "views/items/properties", false,
                   Declared<sections::RoomView>},
        SchemaCase{"RoomInstance", kRoom + "instances/items/properties", false,
                   Declared<sections::RoomInstance>},
        SchemaCase{"RoomTile", kRoom + "tiles/items/properties", false,
                   Declared<sections::RoomTile>},
        SchemaCase{"RoomEditor", kRoom + "editor/properties", false,
                   Declared<sections::RoomEditor>},
        SchemaCase{"LastIds", kDefs + "project/properties/last_ids/properties", false,
                   Declared<sections::LastIds>},
        SchemaCase{"GameInformation", kDefs + "project/properties/game_information/properties",
                   false, Declared<sections::GameInformation>},
        SchemaCase{"TreeNode", kDefs + "resource_tree/properties/nodes/items/properties", false,
                   Declared<sections::TreeNode>}),
    [](const testing::TestParamInfo<SchemaCase>& info) { return std::string(info.param.name); });

// An entry's document allows its head's keys by `true` beside its own properties: they are
// the document's and its name's, in every kind of entry.
TEST(FieldsInSchema, EveryEntryDocumentAllowsExactlyTheHeadsKeys) {
  std::set<std::string> head = {"$schema", "kind", "format_version"};
  for (const auto& [key, kinds] : Declared<sections::EntryName>()) head.insert(key);
  for (const char* kind : {"path", "font", "data_file", "timeline", "object", "room"}) {
    std::set<std::string> allowed = {"kind"};
    for (const auto& [key, property] : Schema()["$defs"][kind]["properties"].items()) {
      if (property.is_boolean()) allowed.insert(key);
    }
    EXPECT_EQ(allowed, head) << kind;
    EXPECT_EQ(Schema()["$defs"][kind]["allOf"][0]["$ref"], "#/$defs/head") << kind;
  }
}

}  // namespace
}  // namespace korvane
