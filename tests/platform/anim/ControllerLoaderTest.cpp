/*
 * Tests of how controller text becomes an AnimatorController, and of the message given when it is
 * refused. One valid document is parsed and read back in detail; a table then makes one small edit
 * at a time to a fresh copy and checks that the refusal names the file, the JSON path and what was
 * expected. Further tests pass in text that is not JSON, load from disk, and put odd values at
 * each place of the valid document. The table and the odd-value sweep start from the same text, so
 * a change to it can shift the paths and messages the rows expect.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>

#include <functional>

#include <nlohmann/json.hpp>

#include "AnimTestSupport.h"
#include "support/TempDir.h"

namespace bl::test {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Every kind of content once, so that each bad-file case below is one small change to it.
const char* const kValid = R"({
  "parameters": [
    {"name": "open", "type": "bool", "default": true},
    {"name": "speed", "type": "float", "default": 1.5},
    {"name": "ammo", "type": "int", "default": 30},
    {"name": "reload", "type": "trigger"}
  ],
  "layers": [
    {
      "name": "Base",
      "defaultState": "idle",
      "states": [
        {
          "name": "idle",
          "clip": {"name": "Idle", "length": 2.0, "loop": true,
                   "events": [{"time": 1.5, "method": "Late"}, {"time": 0.5, "method": "Early", "int": 3}]},
          "speedParameter": "speed",
          "transitions": [
            {"to": "walk", "conditions": [{"parameter": "speed", "mode": "greater", "threshold": 2}]},
            {"to": "walk", "conditions": [{"parameter": "ammo", "mode": "notEquals", "threshold": 0}],
             "exitTime": 0.9, "duration": 0.25}
          ]
        },
        {"name": "walk", "clip": {"name": "Walk", "length": 1.0,
                                  "path": [{"time": 0, "position": [0, 0, 0]}, {"time": 1, "position": [2, 0, 1]}],
                                  "poses": [{"part": "Body/Arm", "keys": [{"time": 0, "position": [0, 1, 0]}]}]},
         "speed": 0.5,
         "transitions": [{"to": "idle", "exitTime": 1}]}
      ],
      "anyStateTransitions": [
        {"to": "walk", "conditions": [{"parameter": "reload", "mode": "trigger"}], "canTransitionToSelf": true}
      ]
    },
    {
      "name": "upper",
      "weight": 0.5,
      "defaultState": "aim",
      "states": [
        {"name": "hold", "clip": {"name": "Hold", "length": 1, "poses": [
          {"part": "Gun", "keys": [{"time": 0.5, "position": [0, 1, 0], "rotation": [0, 90, 0]}]},
          {"part": "Body/Arm", "keys": [{"time": 0, "rotation": [90, 0, 0]}, {"time": 1, "rotation": [0, 0, 0]}]}
        ]}},
        {"name": "aim", "clip": {"name": "Aim", "length": 1,
                                 "events": [{"time": 0, "method": "Say", "string": "hi"},
                                            {"time": 1, "method": "Gain", "float": 0.5}]},
         "transitions": [{"to": "hold", "conditions": [{"parameter": "open", "mode": "false"}]}]}
      ]
    }
  ]
})";

// Names in the text turn into indexes: a transition's target, the default state, the speed
// parameter and the pose parts are all stored as positions in their lists. The list sizes are
// checked with ASSERT, which ends the test before the lines below could index past the end.
TEST(ControllerLoader, ReadsEveryPartOfAController) {
  auto c = ParseController(kValid, "/some/folder/Arms.json");
  // The name is taken from the path: /some/folder/Arms.json without folder and extension gives
  // Arms.
  EXPECT_EQ(c->name(), "Arms");
  ASSERT_EQ(c->parameters().size(), 4u);
  EXPECT_TRUE(c->parameters()[0].defaultBool);
  EXPECT_FLOAT_EQ(c->parameters()[1].defaultFloat, 1.5f);
  EXPECT_EQ(c->parameters()[2].defaultInt, 30);
  EXPECT_EQ(c->parameters()[3].type, AnimatorParameterType::Trigger);
  // A lookup gives the position in file order, so ammo, the third parameter, is 2, and -1 stands
  // for a name that is not there.
  EXPECT_EQ(c->FindParameter("ammo"), 2);
  EXPECT_EQ(c->FindParameter("nope"), -1);

  ASSERT_EQ(c->layers().size(), 2u);
  const AnimatorLayer& base = c->layers()[0];
  // Base gives no weight in the text, so this checks the value filled in for it.
  EXPECT_FLOAT_EQ(base.defaultWeight, 1.f);
  EXPECT_EQ(base.defaultState, 0);
  const AnimatorState& idle = base.states[0];
  EXPECT_EQ(idle.clip.name, "Idle");
  EXPECT_DOUBLE_EQ(idle.clip.length, 2.0);
  EXPECT_TRUE(idle.clip.loop);
  EXPECT_EQ(idle.speedParameter, 1);
  // Events are kept in time order whatever the file's order.
  ASSERT_EQ(idle.clip.events.size(), 2u);
  EXPECT_EQ(idle.clip.events[0].method, "Early");
  // The argument is an optional holding a variant: Early carries an int, while Late was given none
  // and has an empty optional. std::get throws if the variant holds another type, so this checks
  // the type as well as the value.
  EXPECT_EQ(std::get<int32_t>(*idle.clip.events[0].argument), 3);
  EXPECT_FALSE(idle.clip.events[1].argument.has_value());
  ASSERT_EQ(idle.transitions.size(), 2u);
  const AnimatorTransition& second = idle.transitions[1];
  // walk is declared after idle, so the target can be resolved only once the names of the later
  // states are known too. It is stored as the index 1.
  EXPECT_EQ(second.target, 1);
  // A separate flag tells whether an exit time was given, as 0 is itself an accepted exit time.
  EXPECT_TRUE(second.hasExitTime);
  EXPECT_DOUBLE_EQ(second.exitTime, 0.9);
  EXPECT_FLOAT_EQ(second.duration, 0.25f);
  EXPECT_EQ(second.conditions[0].mode, AnimatorConditionMode::NotEquals);
  EXPECT_FALSE(idle.transitions[0].hasExitTime);
  EXPECT_FLOAT_EQ(idle.transitions[0].conditions[0].threshold, 2.f);
  EXPECT_FLOAT_EQ(base.states[1].speed, 0.5f);
  ASSERT_EQ(base.states[1].clip.path.size(), 2u);
  EXPECT_EQ(base.states[1].clip.path[1].position, glm::vec3(2.f, 0.f, 1.f));
  EXPECT_TRUE(idle.clip.path.empty());
  EXPECT_FALSE(base.states[1].clip.loop);
  ASSERT_EQ(base.anyStateTransitions.size(), 1u);
  EXPECT_TRUE(base.anyStateTransitions[0].canTransitionToSelf);

  const AnimatorLayer& upper = c->layers()[1];
  EXPECT_FLOAT_EQ(upper.defaultWeight, 0.5f);
  EXPECT_EQ(upper.defaultState, 1);  // declared after the state it names
  EXPECT_EQ(std::get<std::string>(*upper.states[1].clip.events[0].argument), "hi");
  EXPECT_FLOAT_EQ(std::get<float>(*upper.states[1].clip.events[1].argument), 0.5f);
  EXPECT_EQ(c->FindLayer("upper"), 1);

  // Each posed part is listed once, in the order first met; tracks point into that list.
  EXPECT_EQ(c->poseParts(), (std::vector<std::string>{"Body/Arm", "Gun"}));
  // Parts are gathered across the whole controller. walk in the first layer poses Body/Arm, which
  // gets index 0, and hold then brings in Gun as 1. Since hold lists Gun first, its two tracks
  // carry the indexes 1 and 0, in that order.
  const std::vector<PoseTrack>& hold = upper.states[0].clip.poses;
  ASSERT_EQ(hold.size(), 2u);
  EXPECT_EQ(hold[0].part, 1);
  // These flags describe the whole track and not a single key, which works because a track whose
  // keys give different things is refused, as a row of the table below checks.
  EXPECT_TRUE(hold[0].hasPosition && hold[0].hasRotation);
  EXPECT_EQ(hold[1].part, 0);
  EXPECT_FALSE(hold[1].hasPosition);
  ASSERT_EQ(hold[1].keys.size(), 2u);
  // The file gives Euler degrees and the key holds a quaternion, so the check takes the angle it
  // turns by, converts it from radians and allows for rounding.
  EXPECT_NEAR(glm::degrees(glm::angle(hold[1].keys[0].rotation)), 90.f, 1e-3f);
  EXPECT_TRUE(base.states[1].clip.poses[0].hasPosition && !base.states[1].clip.poses[0].hasRotation);
}

// One way to spoil the valid controller, and the complaint it must cause. change edits the parsed
// document in place. The text in what turns into the test's name, so the texts must stay distinct
// once punctuation is replaced.
struct BadCase {
  const char* what;
  std::function<void(json&)> change;
  const char* path;    // the JSON path the message must name
  const char* expect;  // what the message must say was expected
};

// These helpers return references into the document they are given, so writing through them
// changes it. They rely on the order in kValid: layer Base first, with idle as its first state.
json& Base(json& c) { return c["layers"][0]; }
json& Idle(json& c) { return Base(c)["states"][0]; }
// Unlike Idle, this goes one step deeper and returns the clip of hold, the first state of layer
// upper, and not the state itself.
json& Hold(json& c) { return c["layers"][1]["states"][0]["clip"]; }

// Repeated names are reported where the second use stands: renaming the part of poses[0] to
// Body/Arm is blamed on poses[1], which already had it. Key times must strictly rise, so a second
// key at 0 after a first at 0 is refused, while events may come in any order. Whole numbers must
// fit 32 bits, which 5000000000 does not. An expect text may be just a part of the message. A
// wrong top level has no JSON path and is called "the file".
const BadCase kBadCases[] = {
    {"top level not an object", [](json& c) { c = json::array(); }, "the file", "must be an object (a controller), not a list."},
    {"unknown top-level field", [](json& c) { c["layer"] = 1; }, "layer", "is not a field of a controller; its fields are \"parameters\", \"layers\"."},
    {"no layers", [](json& c) { c.erase("layers"); }, "layers", "is missing; it must be a list of layers."},
    {"empty layers", [](json& c) { c["layers"] = json::array(); }, "layers", "must list at least one layer."},
    {"parameter type unknown", [](json& c) { c["parameters"][1]["type"] = "double"; }, "parameters[1].type",
     "must be \"bool\", \"float\", \"int\" or \"trigger\", not \"double\"."},
    {"parameter name repeated", [](json& c) { c["parameters"][2]["name"] = "open"; }, "parameters[2].name",
     "repeats the parameter name \"open\" of parameters[0]"},
    {"parameter without name", [](json& c) { c["parameters"][0].erase("name"); }, "parameters[0].name", "is missing"},
    {"bool default of the wrong type", [](json& c) { c["parameters"][0]["default"] = "yes"; }, "parameters[0].default",
     "must be true or false, not \"yes\"."},
    {"float default of the wrong type", [](json& c) { c["parameters"][1]["default"] = true; }, "parameters[1].default",
     "must be a number, not true."},
    {"int default with a fraction", [](json& c) { c["parameters"][2]["default"] = 1.5; }, "parameters[2].default",
     "must be a whole number (32-bit), not 1.5."},
    {"int default too large", [](json& c) { c["parameters"][2]["default"] = 5000000000LL; }, "parameters[2].default",
     "must be a whole number (32-bit)"},
    {"trigger with a default", [](json& c) { c["parameters"][3]["default"] = true; }, "parameters[3].default",
     "is not allowed: a trigger has no default"},
    {"layer name repeated", [](json& c) { c["layers"][1]["name"] = "Base"; }, "layers[1].name",
     "repeats the layer name \"Base\" of layers[0]"},
    {"first layer not at full weight", [](json& c) { Base(c)["weight"] = 0.5; }, "layers[0].weight",
     "must be 1, not 0.5: the first layer always plays at full weight."},
    {"layer weight above 1", [](json& c) { c["layers"][1]["weight"] = 1.5; }, "layers[1].weight",
     "must be a number from 0 to 1, not 1.5."},
    {"missing default state", [](json& c) { Base(c).erase("defaultState"); }, "layers[0].defaultState",
     "is missing; it must be the name of one of the layer's states (\"idle\", \"walk\")."},
    {"unknown default state", [](json& c) { Base(c)["defaultState"] = "run"; }, "layers[0].defaultState",
     "names \"run\", which is not a state of layer \"Base\"; its states are \"idle\", \"walk\"."},
    {"no states", [](json& c) { c["layers"][1]["states"] = json::array(); }, "layers[1].states", "must list at least one state."},
    {"state not an object", [](json& c) { Base(c)["states"][1] = "walk"; }, "layers[0].states[1]",
     "must be an object (a state), not \"walk\"."},
    {"state name repeated", [](json& c) { Base(c)["states"][1]["name"] = "idle"; }, "layers[0].states[1].name",
     "repeats the state name \"idle\" of states[0]"},
    {"missing clip", [](json& c) { Idle(c).erase("clip"); }, "layers[0].states[0].clip", "is missing"},
    {"negative length", [](json& c) { Idle(c)["clip"]["length"] = -1; }, "layers[0].states[0].clip.length",
     "must be the clip's length in seconds, a number greater than 0, not -1."},
    {"zero length", [](json& c) { Idle(c)["clip"]["length"] = 0; }, "layers[0].states[0].clip.length",
     "a number greater than 0, not 0."},
    {"length as text", [](json& c) { Idle(c)["clip"]["length"] = "2s"; }, "layers[0].states[0].clip.length",
     "must be a number, not \"2s\"."},
    {"loop not a bool", [](json& c) { Idle(c)["clip"]["loop"] = 1; }, "layers[0].states[0].clip.loop",
     "must be true or false, not 1."},
    {"negative speed", [](json& c) { Idle(c)["speed"] = -1; }, "layers[0].states[0].speed",
     "must be a number of at least 0, not -1."},
    {"speed parameter unknown", [](json& c) { Idle(c)["speedParameter"] = "pace"; }, "layers[0].states[0].speedParameter",
     "names \"pace\", which is not a parameter of this controller"},
    {"speed parameter not a float", [](json& c) { Idle(c)["speedParameter"] = "ammo"; },
     "layers[0].states[0].speedParameter", "names the int parameter \"ammo\"; a speed multiplier must be a float parameter."},
    {"event after the clip's end", [](json& c) { Idle(c)["clip"]["events"][0]["time"] = 2.5; },
     "layers[0].states[0].clip.events[0].time", "must be a time in seconds from 0 to the clip's length (2), not 2.5."},
    {"event without a method", [](json& c) { Idle(c)["clip"]["events"][1].erase("method"); },
     "layers[0].states[0].clip.events[1].method", "is missing"},
    {"event with two arguments", [](json& c) { Idle(c)["clip"]["events"][1]["string"] = "x"; },
     "layers[0].states[0].clip.events[1].string", "cannot be given with \"int\": an event takes at most one argument."},
    {"event int argument with a fraction", [](json& c) { Idle(c)["clip"]["events"][1]["int"] = 0.5; },
     "layers[0].states[0].clip.events[1].int", "must be a whole number"},
    {"event text argument not text", [](json& c) { c["layers"][1]["states"][1]["clip"]["events"][0]["string"] = 3; },
     "layers[1].states[1].clip.events[0].string", "must be text, not 3."},
    {"path key after the clip's end", [](json& c) { Base(c)["states"][1]["clip"]["path"][1]["time"] = 1.5; },
     "layers[0].states[1].clip.path[1].time", "must be a time in seconds from 0 to the clip's length (1), not 1.5."},
    {"path keys out of order", [](json& c) { Base(c)["states"][1]["clip"]["path"][1]["time"] = 0; },
     "layers[0].states[1].clip.path[1].time", "must come after the time of the key before it (0), not 0."},
    {"path position of two numbers", [](json& c) { Base(c)["states"][1]["clip"]["path"][0]["position"] = {1, 2}; },
     "layers[0].states[1].clip.path[0].position", "must be a local position, three numbers, not a list."},
    {"path key without a position", [](json& c) { Base(c)["states"][1]["clip"]["path"][0].erase("position"); },
     "layers[0].states[1].clip.path[0].position", "is missing; it must be a local position, three numbers."},
    {"pose part with an empty name", [](json& c) { Hold(c)["poses"][1]["part"] = "Body//Arm"; },
     "layers[1].states[0].clip.poses[1].part", "(names joined by \"/\", none empty), not \"Body//Arm\"."},
    {"pose part not text", [](json& c) { Hold(c)["poses"][0]["part"] = 3; }, "layers[1].states[0].clip.poses[0].part",
     "must be a path of child objects below the animated object, such as \"Body/LeftArm\", not 3."},
    {"pose part repeated in a clip", [](json& c) { Hold(c)["poses"][0]["part"] = "Body/Arm"; },
     "layers[1].states[0].clip.poses[1].part", "repeats the part \"Body/Arm\" of poses[0]; a clip poses each part once."},
    {"pose without keys", [](json& c) { Hold(c)["poses"][0]["keys"] = json::array(); },
     "layers[1].states[0].clip.poses[0].keys", "must list at least one pose key."},
    {"pose key that keys nothing", [](json& c) { Hold(c)["poses"][1]["keys"][0].erase("rotation"); },
     "layers[1].states[0].clip.poses[1].keys[0]", "needs a \"position\", a \"rotation\" or both."},
    {"pose keys that key different things", [](json& c) { Hold(c)["poses"][1]["keys"][1]["position"] = {0, 0, 0}; },
     "layers[1].states[0].clip.poses[1].keys[1]", "must key what keys[0] keys (\"rotation\" only)"},
    {"pose keys out of order", [](json& c) { Hold(c)["poses"][1]["keys"][1]["time"] = 0; },
     "layers[1].states[0].clip.poses[1].keys[1].time", "must come after the time of the key before it (0), not 0."},
    {"pose rotation of two numbers", [](json& c) { Hold(c)["poses"][1]["keys"][0]["rotation"] = {90, 0}; },
     "layers[1].states[0].clip.poses[1].keys[0].rotation",
     "must be a local rotation in Euler degrees, three numbers, not a list."},
    {"pose key after the clip's end", [](json& c) { Hold(c)["poses"][0]["keys"][0]["time"] = 2; },
     "layers[1].states[0].clip.poses[0].keys[0].time", "from 0 to the clip's length (1), not 2."},
    {"misspelt pose key field", [](json& c) { Hold(c)["poses"][0]["keys"][0]["rotaton"] = {0, 0, 0}; },
     "layers[1].states[0].clip.poses[0].keys[0].rotaton",
     "is not a field of a pose key; its fields are \"time\", \"position\", \"rotation\"."},
    {"unknown target state", [](json& c) { Idle(c)["transitions"][1]["to"] = "wlak"; },
     "layers[0].states[0].transitions[1].to", "names \"wlak\", which is not a state of layer \"Base\""},
    {"target in another layer", [](json& c) { Idle(c)["transitions"][0]["to"] = "aim"; },
     "layers[0].states[0].transitions[0].to", "which is not a state of layer \"Base\""},
    {"misspelt exit time", [](json& c) { Idle(c)["transitions"][0]["exittime"] = 0.9; },
     "layers[0].states[0].transitions[0].exittime",
     "is not a field of a transition; its fields are \"to\", \"conditions\", \"exitTime\", \"duration\", \"canTransitionToSelf\"."},
    {"negative exit time", [](json& c) { Idle(c)["transitions"][1]["exitTime"] = -0.1; },
     "layers[0].states[0].transitions[1].exitTime", "must be a number of at least 0, not -0.1."},
    {"negative duration", [](json& c) { Idle(c)["transitions"][1]["duration"] = -1; },
     "layers[0].states[0].transitions[1].duration", "must be a number of at least 0"},
    {"no condition and no exit time", [](json& c) { Idle(c)["transitions"][0].erase("conditions"); },
     "layers[0].states[0].transitions[0]", "needs at least one condition or an exit time"},
    {"self flag on a state's transition", [](json& c) { Idle(c)["transitions"][0]["canTransitionToSelf"] = true; },
     "layers[0].states[0].transitions[0].canTransitionToSelf", "is only for any-state transitions"},
    {"self flag not a bool", [](json& c) { Base(c)["anyStateTransitions"][0]["canTransitionToSelf"] = "yes"; },
     "layers[0].anyStateTransitions[0].canTransitionToSelf", "must be true or false, not \"yes\"."},
    {"unknown parameter in a condition", [](json& c) { Idle(c)["transitions"][0]["conditions"][0]["parameter"] = "spd"; },
     "layers[0].states[0].transitions[0].conditions[0].parameter",
     "names \"spd\", which is not a parameter of this controller; its parameters are \"open\", \"speed\", \"ammo\", \"reload\"."},
    {"mode of another parameter type", [](json& c) { Idle(c)["transitions"][0]["conditions"][0]["mode"] = "equals"; },
     "layers[0].states[0].transitions[0].conditions[0].mode",
     "must be one of \"greater\", \"less\" for the float parameter \"speed\", not \"equals\"."},
    {"unknown mode", [](json& c) { c["layers"][1]["states"][1]["transitions"][0]["conditions"][0]["mode"] = "no"; },
     "layers[1].states[1].transitions[0].conditions[0].mode",
     "must be one of \"true\", \"false\" for the bool parameter \"open\", not \"no\"."},
    {"comparison without threshold", [](json& c) { Idle(c)["transitions"][1]["conditions"][0].erase("threshold"); },
     "layers[0].states[0].transitions[1].conditions[0].threshold", "is missing; it must be a whole number to compare with."},
    {"int threshold with a fraction", [](json& c) { Idle(c)["transitions"][1]["conditions"][0]["threshold"] = 0.5; },
     "layers[0].states[0].transitions[1].conditions[0].threshold", "must be a whole number"},
    {"threshold on a trigger", [](json& c) { Base(c)["anyStateTransitions"][0]["conditions"][0]["threshold"] = 1; },
     "layers[0].anyStateTransitions[0].conditions[0].threshold", "is not used with mode \"trigger\""},
    {"conditions not a list", [](json& c) { Idle(c)["transitions"][0]["conditions"] = json::object(); },
     "layers[0].states[0].transitions[0].conditions", "must be a list of conditions, not an object."},
};

class ControllerLoaderRefuses : public ::testing::TestWithParam<BadCase> {};

TEST_P(ControllerLoaderRefuses, WithOneMessageNamingFilePathAndExpectation) {
  // Parsing the text anew for each row keeps one row's edit from reaching the next.
  json doc = json::parse(kValid);
  // Some edits break a second rule as a side effect. Renaming walk to idle leaves transitions
  // aimed at a state that is gone, and a clip length of 0 puts the events of idle past its end.
  // The rows expect the cause and not the consequence, so repeated names must be found before
  // references are resolved, and lengths checked before times.
  GetParam().change(doc);
  std::string error;
  // The edited document is turned back into text because Parse takes text. The path passed with it
  // must appear in full at the start of the message.
  auto controller = AnimatorController::Parse(doc.dump(), "data/animation/Arms.json", error);
  EXPECT_EQ(controller, nullptr);
  // The space after the path matters, as it marks where the path ends. Without it, a message about
  // "layers" would pass for the row that expects "layer", and one about a state's field for the
  // row about the state itself.
  EXPECT_THAT(error, StartsWith(fmt::format("data/animation/Arms.json: {} ", GetParam().path)));
  EXPECT_THAT(error, HasSubstr(GetParam().expect));
  // Together with the fixed start, the ban on line breaks holds a refusal to one line, whatever
  // else the edit may have upset.
  EXPECT_EQ(error.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(BadFiles, ControllerLoaderRefuses, ::testing::ValuesIn(kBadCases),
                         [](const auto& info) {
                           std::string name;
                           // Letters and digits are kept and the rest becomes an underscore, as
                           // test names allow no other characters: "event after the clip's end"
                           // turns into event_after_the_clip_s_end.
                           for (char ch : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

TEST(ControllerLoader, RefusesTextThatIsNotJson) {
  std::string error;
  EXPECT_EQ(AnimatorController::Parse("{\"layers\": [\n  {\"name\": }", "Door.json", error), nullptr);
  EXPECT_THAT(error, StartsWith("Door.json: is not valid JSON (parse error at line 2"));
  // Empty text holds no JSON value at all and is refused in the same way as broken text.
  EXPECT_EQ(AnimatorController::Parse("", "Door.json", error), nullptr);
  EXPECT_THAT(error, StartsWith("Door.json: is not valid JSON"));
}

TEST(ControllerLoader, ReadsFilesAndNamesAMissingOne) {
  TempDir dir;
  dir.Write("Arms.json", kValid);
  std::string error;
  auto c = AnimatorController::Load((dir.Path() / "Arms.json").string(), error);
  // ASSERT ends the test if loading failed, since the next line uses the controller, and prints
  // the loader's own message as the reason.
  ASSERT_NE(c, nullptr) << error;
  EXPECT_EQ(c->name(), "Arms");
  // The path is built once and used for both the call and the expected text, as the message must
  // repeat it exactly, folder included.
  const std::string missing = (dir.Path() / "Gone.json").string();
  EXPECT_EQ(AnimatorController::Load(missing, error), nullptr);
  EXPECT_EQ(error, missing + ": cannot be read (no such file, or no permission).");
}

// Whatever value stands anywhere in a valid file, the loader answers with a controller or one
// message about this file, never a crash or an exception.
TEST(ControllerLoader, SurvivesAnyValueInAnyPlace) {
  const json valid = json::parse(kValid);
  // Together these cover each JSON type: null, number, text, list, object and bool. The numbers
  // include a negative one, zero, a fraction and 1e300, which is beyond the range of both a 32-bit
  // int and a float.
  const json oddValues[] = {nullptr, -1, 0, 1e300, "x", "", json::array(), json::object(), true, 2.5};
  std::vector<json::json_pointer> places;
  // Collects a pointer to each value in the document, such as /layers/0/states/1/name. It is a
  // std::function because the lambda calls itself by name, through the reference it captures.
  std::function<void(const json&, const json::json_pointer&)> walk = [&](const json& j, const json::json_pointer& at) {
    // Noting the place before going deeper means that lists and objects are replaced as a whole
    // too, and so is the root, whose pointer is empty.
    places.push_back(at);
    // A plain value is neither an object nor an array, so the walk goes no deeper there.
    if (j.is_object())
      for (const auto& [key, value] : j.items()) walk(value, at / key);
    if (j.is_array())
      for (size_t i = 0; i < j.size(); ++i) walk(j[i], at / i);
  };
  walk(valid, json::json_pointer());
  int refused = 0;
  for (const auto& place : places)
    for (const json& odd : oddValues) {
      // Each edit needs a copy of its own. Had an earlier round replaced a whole list with text, a
      // pointer into that list would no longer lead anywhere.
      json doc = valid;
      doc[place] = odd;
      std::string error;
      auto c = AnimatorController::Parse(doc.dump(), "Odd.json", error);
      // Acceptance is no failure here, since some edits change nothing: putting true where the
      // loop flag of idle is already true gives the valid document again. A refusal has to start
      // with the file's name, and the place is printed to show which edit went wrong.
      if (!c) {
        ++refused;
        EXPECT_THAT(error, StartsWith("Odd.json: ")) << place.to_string();
      }
    }
  // With ten values tried at each place, more refusals than places means that over one edit in ten
  // was turned down. A loader that accepted nearly anything would get through the loop above and
  // fail here.
  EXPECT_GT(refused, static_cast<int>(places.size()));
}

}  // namespace
}  // namespace bl::test
