#include <errno.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alsa_seam.h"
#include "plugin_control/plugin_control_unexported.h"

namespace {

struct parsed_control {
  int result = 0;
  int card = -100;
  int count = -100;
  std::string name;
  int iface = -1;
  unsigned int index = 0, device = 0, subdevice = 0;
  std::vector<seam::alsa_error> errors;
};

parsed_control parse(const std::string &control_text) {
  seam::reset();
  snd_config_t *root = config_from_text("control " + control_text);
  snd_ctl_elem_id_t *id = nullptr;
  EXPECT_EQ(snd_ctl_elem_id_malloc(&id), 0);
  parsed_control parsed;
  parsed.result = plugin_control_parse_control_id(
      config_node(root, "control"), id, &parsed.card, &parsed.count);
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

TEST(ParseControlId, NameAloneTakesTheDefaults) {
  const parsed_control parsed = parse("{ name \"tovi agc enabled\" }");
  EXPECT_EQ(parsed.result, 0);
  EXPECT_EQ(parsed.name, "tovi agc enabled");
  EXPECT_EQ(parsed.iface, SND_CTL_ELEM_IFACE_MIXER);
  EXPECT_EQ(parsed.index, 0u);
  EXPECT_EQ(parsed.device, 0u);
  EXPECT_EQ(parsed.subdevice, 0u);
  EXPECT_EQ(parsed.card, -1);
  EXPECT_EQ(parsed.count, 2);
  EXPECT_TRUE(parsed.errors.empty());
}

TEST(ParseControlId, EveryKeyIsRead) {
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
  EXPECT_EQ(parse("{ name sw interface CARD }").iface,
            SND_CTL_ELEM_IFACE_CARD);
  EXPECT_EQ(parse("{ name sw iface 1 }").iface, SND_CTL_ELEM_IFACE_HWDEP);
}

TEST(ParseControlId, NegativeDeviceAndSubdeviceBecomeZero) {
  const parsed_control parsed = parse("{ name sw device -5 subdevice -2 }");
  EXPECT_EQ(parsed.result, 0);
  EXPECT_EQ(parsed.device, 0u);
  EXPECT_EQ(parsed.subdevice, 0u);
}

struct parse_failure {
  const char *control;
  int result;  // 0: the result of the alsa-lib call that refused the value
  const char *error;  // nullptr: no error-handler report
};

class ParseControlIdFailure : public testing::TestWithParam<parse_failure> {};

TEST_P(ParseControlIdFailure, IsReportedUnderTheParserName) {
  const parse_failure &failure = GetParam();
  const parsed_control parsed = parse(failure.control);
  if (failure.result != 0) {
    EXPECT_EQ(parsed.result, failure.result);
  } else {
    EXPECT_LT(parsed.result, 0);
  }
  if (failure.error == nullptr) {
    EXPECT_TRUE(parsed.errors.empty());
  } else {
    EXPECT_EQ(parsed.errors,
              (std::vector<seam::alsa_error>{
                  {"plugin_control_parse_control_id", failure.error}}));
  }
}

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
        parse_failure{"5", -EINVAL, "Missing control name"}));

TEST(ParseControlId, CardNameFailsWithTheLookupError) {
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
  EXPECT_DEATH(plugin_control_parse_control_id(node, nullptr, &card, &count),
               assertion);
  EXPECT_DEATH(plugin_control_parse_control_id(node, id, nullptr, &count),
               assertion);
  EXPECT_DEATH(plugin_control_parse_control_id(node, id, &card, nullptr),
               assertion);
  snd_ctl_elem_id_free(id);
  snd_config_delete(root);
}

}  // namespace
