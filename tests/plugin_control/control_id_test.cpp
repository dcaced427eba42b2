// SPDX-License-Identifier: BSD-3-Clause
#include <errno.h>
#include <limits.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alsa_seam.h"
#include "plugin_control/plugin_control_unexported.h"
#include "support/case_name.h"

namespace {

// Feeds plugin_control_parse_control_id small `control` nodes and compares the outputs, return
// value and reported errors with what each case expects. Text cases go through parse, which builds
// the tree and passes it to parse_root; cases that text cannot express assemble the nodes by hand
// and call parse_root directly. parse_root copies the results into a parsed_control before it
// frees the identifier and the tree, so the checks depend on neither. Card and count start at
// -100, a value no case expects, so an output the parser leaves unwritten shows up as a mismatch.
struct parsed_control {
  int result = 0;
  int card = -100;
  int count = -100;
  std::string name;
  int iface = -1;
  unsigned int index = 0, device = 0, subdevice = 0;
  std::vector<seam::alsa_error> errors;
};

// Parses the `control` node of `root`, which it then deletes.
parsed_control parse_root(snd_config_t *root) {
  // A test may parse more than once, so the seam is reset first; otherwise reports of an earlier
  // parse could be counted among the errors of this one.
  seam::reset();
  snd_ctl_elem_id_t *id = nullptr;
  // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and so
  // cannot be used in a function that returns one.
  EXPECT_EQ(snd_ctl_elem_id_malloc(&id), 0);
  parsed_control parsed;
  parsed.result = plugin_control_parse_control_id(
      config_node(root, "control"), id, &parsed.card, &parsed.count);
  // The getter returns a pointer into the identifier; assigning it to a std::string makes the copy
  // that is still valid after snd_ctl_elem_id_free.
  parsed.name = snd_ctl_elem_id_get_name(id);
  parsed.iface = snd_ctl_elem_id_get_interface(id);
  parsed.index = snd_ctl_elem_id_get_index(id);
  parsed.device = snd_ctl_elem_id_get_device(id);
  parsed.subdevice = snd_ctl_elem_id_get_subdevice(id);
  // alsa-lib's own parsers report under their own names.
  for (const seam::alsa_error &error : seam::alsa_errors()) {
    if (error.function == "plugin_control_parse_control_id") {
      parsed.errors.push_back(error);
    }
  }
  snd_ctl_elem_id_free(id);
  snd_config_delete(root);
  return parsed;
}

// The argument is whatever follows the key, braces included. That lets a case pass a bare value:
// "5" becomes `control 5`, an integer node instead of a compound.
parsed_control parse(const std::string &control_text) {
  return parse_root(config_from_text("control " + control_text));
}

TEST(ParseControlId, NameAloneTakesTheDefaults) {
  const parsed_control parsed = parse("{ name \"tovi agc enabled\" }");
  EXPECT_EQ(parsed.result, 0);
  EXPECT_EQ(parsed.name, "tovi agc enabled");
  EXPECT_EQ(parsed.iface, SND_CTL_ELEM_IFACE_MIXER);
  EXPECT_EQ(parsed.index, 0u);
  EXPECT_EQ(parsed.device, 0u);
  EXPECT_EQ(parsed.subdevice, 0u);
  // Neither key is present, yet both outputs differ from the -100 preset: the parser writes its
  // defaults, -1 for no configured card and 2 for the count.
  EXPECT_EQ(parsed.card, -1);
  EXPECT_EQ(parsed.count, 2);
  EXPECT_TRUE(parsed.errors.empty());
}

TEST(ParseControlId, EveryKeyIsRead) {
  // The numbers all differ, so a value stored in the wrong field fails a check. `comment` is
  // accepted and leaves no trace in the outputs.
  const parsed_control parsed = parse(
      "{ comment \"any thing\" card 3 iface PCM name sw index 4 device 5 "
      "subdevice 6 count 1 }");
  EXPECT_EQ(parsed.result, 0);
  EXPECT_EQ(parsed.card, 3);
  EXPECT_EQ(parsed.iface, SND_CTL_ELEM_IFACE_PCM);
  EXPECT_EQ(parsed.name, "sw");
  EXPECT_EQ(parsed.index, 4u);
  EXPECT_EQ(parsed.device, 5u);
  EXPECT_EQ(parsed.subdevice, 6u);
  EXPECT_EQ(parsed.count, 1);
}

TEST(ParseControlId, InterfaceByEitherKeyNameOrNumber) {
  // `interface` and `iface` are the same key to the parser, and the value may be a symbolic name
  // or the enum number: 1 is SND_CTL_ELEM_IFACE_HWDEP.
  EXPECT_EQ(parse("{ name sw interface CARD }").iface,
            SND_CTL_ELEM_IFACE_CARD);
  EXPECT_EQ(parse("{ name sw iface 1 }").iface, SND_CTL_ELEM_IFACE_HWDEP);
}

TEST(ParseControlId, NegativeDeviceAndSubdeviceBecomeZero) {
  // Negative device and subdevice numbers are raised to 0 without an error. An index gets no such
  // treatment: the built nodes below expect -1 to be refused.
  const parsed_control parsed = parse("{ name sw device -5 subdevice -2 }");
  EXPECT_EQ(parsed.result, 0);
  EXPECT_EQ(parsed.device, 0u);
  EXPECT_EQ(parsed.subdevice, 0u);
}

struct parse_failure {
  const char *control;
  int result;  // 0: the result of the alsa-lib call that refused the value
  const char *error;  // nullptr: no error-handler report
  // GoogleTest finds this friend by argument-dependent lookup and prints the case as its
  // configuration text rather than as raw bytes.
  friend void PrintTo(const parse_failure &failure, std::ostream *out) {
    *out << failure.control;
  }
};

class ParseControlIdFailure : public testing::TestWithParam<parse_failure> {};

TEST_P(ParseControlIdFailure, IsReportedUnderTheParserName) {
  const parse_failure &failure = GetParam();
  const parsed_control parsed = parse(failure.control);
  // Success is never expected in this table, so 0 is free to mean that the exact code belongs to
  // alsa-lib; the check then only asks for a negative result.
  if (failure.result != 0) {
    EXPECT_EQ(parsed.result, failure.result);
  } else {
    EXPECT_LT(parsed.result, 0);
  }
  // The unknown interface row takes this branch: the parse fails, but nothing is reported under
  // the parser's own name. Reports that alsa-lib makes itself were already filtered out by
  // parse_root.
  if (failure.error == nullptr) {
    EXPECT_TRUE(parsed.errors.empty());
  } else {
    // Comparing whole vectors requires exactly one report, so a second message for the same
    // failure would also fail the case.
    EXPECT_EQ(parsed.errors,
              (std::vector<seam::alsa_error>{
                  {"plugin_control_parse_control_id", failure.error}}));
  }
}

// The count rows 0 and 3 lie just outside the accepted values 1 and 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseControlIdFailure,
    testing::Values(
        parse_failure{"{ name sw card 1.5 }", -EINVAL, "Invalid field card"},
        parse_failure{"{ name sw card nosuchcard }", 0,
                      "Cannot get index for nosuchcard"},
        parse_failure{"{ name sw iface NOSUCHIFACE }", 0, nullptr},
        parse_failure{"{ name 5 }", -EINVAL, "field name is not a string"},
        parse_failure{"{ name sw index x }", -EINVAL,
                      "field index is not an integer"},
        parse_failure{"{ name sw device x }", -EINVAL,
                      "field device is not an integer"},
        parse_failure{"{ name sw subdevice x }", -EINVAL,
                      "field subdevice is not an integer"},
        parse_failure{"{ name sw count x }", -EINVAL,
                      "field count is not an integer"},
        parse_failure{"{ name sw count 0 }", -EINVAL, "Invalid count 0"},
        parse_failure{"{ name sw count 3 }", -EINVAL, "Invalid count 3"},
        parse_failure{"{ name sw colour red }", -EINVAL,
                      "Unknown field colour"},
        parse_failure{"{ index 1 }", -EINVAL, "Missing control name"},
        // A block that is not a compound has no name either.
        parse_failure{"5", -EINVAL, "Missing control name"}),
    agc_test::printed_case_name());

TEST(ParseControlId, CardNameFailsWithTheLookupError) {
  // The expected code comes from the same lookup at run time instead of a fixed errno, which is
  // why the table row for this card leaves its result at 0.
  EXPECT_EQ(parse("{ name sw card nosuchcard }").result,
            snd_card_get_index("nosuchcard"));
}

TEST(ParseControlIdDeathTest, EveryOutputMustExist) {
  snd_config_t *root = config_from_text("control { name sw }");
  snd_config_t *node = config_node(root, "control");
  snd_ctl_elem_id_t *id = nullptr;
  ASSERT_EQ(snd_ctl_elem_id_malloc(&id), 0);
  int card = 0, count = 0;
  const char *const assertion = "Assertion `ctl_id && cardp && cchannels'";
  // Each call passes exactly one null, so every part of the assertion is tested alone.
  // EXPECT_DEATH runs its statement in a child process, so the identifier and the tree still exist
  // here and are freed at the end.
  EXPECT_DEATH(plugin_control_parse_control_id(node, nullptr, &card, &count),
               assertion);
  EXPECT_DEATH(plugin_control_parse_control_id(node, id, nullptr, &count),
               assertion);
  EXPECT_DEATH(plugin_control_parse_control_id(node, id, &card, nullptr),
               assertion);
  snd_ctl_elem_id_free(id);
  snd_config_delete(root);
}

// Nodes that other code builds may hold what no configuration text can:
// numbers beyond 32 bits in a 64-bit long, a newline in a key.  Numbers
// that the identifier or the card number cannot hold are refused rather
// than cut (4294967296 would be card or index 0); text is printed escaped.
struct built_node {
  const char *key;
  long number;  // an integer value, or
  const char *text;  // a string value
  std::string error;  // "" when it parses
  int result = -EINVAL;
  friend void PrintTo(const built_node &node, std::ostream *out) {
    *out << node.key << " " << (node.text != nullptr ? node.text : "")
         << node.number;
  }
};

class ParseBuiltNode : public testing::TestWithParam<built_node> {};

TEST_P(ParseBuiltNode, RefusesWhatTheIdentifierCannotHold) {
  const built_node &node = GetParam();
  snd_config_t *root = nullptr;
  snd_config_t *control = nullptr;
  snd_config_t *name = nullptr;
  snd_config_t *value = nullptr;
  ASSERT_EQ(snd_config_top(&root), 0);
  ASSERT_EQ(snd_config_make_compound(&control, "control", 0), 0);
  // A valid name is always present, so a refusal can only come from the node under test and not
  // from a missing name.
  ASSERT_EQ(snd_config_imake_string(&name, "name", "tovi agc enabled"), 0);
  // A non-null text decides the node type and the number is then ignored, as in the card row
  // holding "\n08".
  ASSERT_EQ(node.text != nullptr
                ? snd_config_imake_string(&value, node.key, node.text)
                : snd_config_imake_integer(&value, node.key, node.number),
            0);
  ASSERT_EQ(snd_config_add(control, name), 0);
  ASSERT_EQ(snd_config_add(control, value), 0);
  // snd_config_add hands each node to its parent, so deleting the root in parse_root releases all
  // of them.
  ASSERT_EQ(snd_config_add(root, control), 0);
  const parsed_control parsed = parse_root(root);
  if (node.error.empty()) {
    EXPECT_EQ(parsed.result, 0);
    EXPECT_TRUE(parsed.errors.empty());
  } else {
    EXPECT_EQ(parsed.result, node.result);
    EXPECT_EQ(parsed.errors,
              (std::vector<seam::alsa_error>{
                  {"plugin_control_parse_control_id", node.error}}));
  }
}

std::vector<built_node> built_nodes() {
  std::vector<built_node> nodes = {
      {"forged\nline", 1, nullptr, "Unknown field forged\\nline"},
      {"card", 0, "\n08", "Cannot get index for \\n08", -ENODEV},
      {"index", -1, nullptr, "Invalid index -1"},
      {"index", 0, nullptr, ""},
      {"device", -1, nullptr, ""},
  };
  // Where long has 32 bits, 2^32 cannot be stored in a node at all, so these rows exist only for a
  // 64-bit long.
  if (sizeof(long) == 8) {
    // The cast comes before the addition, since UINT_MAX + 1 in unsigned arithmetic wraps to 0.
    // Cut to 32 bits, -beyond + 1 would turn into card 1, so it must be refused. beyond - 1 is
    // 4294967295, the largest unsigned int, and is still accepted as a subdevice.
    const long beyond = static_cast<long>(UINT_MAX) + 1;  // 2^32
    nodes.insert(nodes.end(),
                 {{"card", beyond, nullptr, "Invalid card 4294967296"},
                  {"card", -beyond + 1, nullptr, "Invalid card -4294967295"},
                  {"index", beyond, nullptr, "Invalid index 4294967296"},
                  {"device", beyond, nullptr, "Invalid device 4294967296"},
                  {"subdevice", beyond - 1, nullptr, ""},
                  {"subdevice", beyond, nullptr, "Invalid subdevice 4294967296"}});
  }
  return nodes;
}

INSTANTIATE_TEST_SUITE_P(Nodes, ParseBuiltNode, testing::ValuesIn(built_nodes()),
    agc_test::printed_case_name());

}  // namespace
