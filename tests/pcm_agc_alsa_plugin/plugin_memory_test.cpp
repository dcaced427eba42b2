// SPDX-License-Identifier: BSD-3-Clause
// Exhausted memory for the plugin's own records ends the process with an
// assertion that names the record, wherever in the open, the load of the
// switch or init it happens.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>

#include "allocation_seam.h"
#include "alsa_seam.h"
#include "common/plugin_name.h"
#include "pcm_agc_alsa_plugin/pcm_agc_alsa_plugin.h"
#include "plugin_control/plugin_control_unexported.h"

namespace {

// The death test's message, kept by the parent that reads it.
class keeps_message : public testing::MatcherInterface<const std::string &> {
 public:
  explicit keeps_message(std::string *message) : message_(message) {}
  bool MatchAndExplain(const std::string &text,
                       testing::MatchResultListener *) const override {
    *message_ = text;
    return true;
  }
  void DescribeTo(std::ostream *os) const override { *os << "any message"; }

 private:
  std::string *message_;
};

// The expression of the assertion `run` ends the process with, or the
// whole message when it names none.
template <typename Run>
std::string assertion_that_ends(Run run) {
  std::string message;
  EXPECT_DEATH(run(), testing::Matcher<const std::string &>(
                          new keeps_message(&message)));
  const std::string opening = "Assertion `";
  const size_t begin = message.find(opening);
  const size_t end = message.find("' failed", begin);
  if (begin == std::string::npos || end == std::string::npos) return message;
  return message.substr(begin + opening.size(),
                        end - begin - opening.size());
}

// The assertions that end the process when the allocations of `run` fail,
// one call site at a time.  Naming the records by what fails rather than
// by the order of the calls keeps the test true when the code allocates
// in another order.
template <typename Run>
std::multiset<std::string> assertions_of_every_site(Run run) {
  allocation::start();
  run(nullptr);
  allocation::stop();
  std::multiset<std::string> named;
  for (allocation::site site : allocation::sites()) {
    named.insert(assertion_that_ends([&] { run(site); }));
  }
  return named;
}

// The entry point as alsa-lib calls it for this block, with the
// allocations of the plugin's own code at `failing_site` failing.
void open_failing(allocation::site failing_site) {
  snd_config_t *root = config_from_text(
      "pcm.agc { type agc_alsa_plugin slave.pcm { type null } "
      "control { name \"tovi agc enabled\" } }");
  snd_pcm_t *pcm = nullptr;
  allocation::start(failing_site);
  _snd_pcm_agc_alsa_plugin_open(&pcm, "agc", root, config_node(root, "pcm.agc"),
                                SND_PCM_STREAM_PLAYBACK, 0);
  allocation::stop();
  if (pcm != nullptr) snd_pcm_close(pcm);
  snd_config_delete(root);
}

TEST(PluginMemoryDeathTest, EveryRecordOfTheOpenIsNamed) {
  // The configuration list, its growth by the control block, the handle
  // record, private_data, the switch list, then (after the PCM exists) the
  // switch's record.
  const std::multiset<std::string> records = {
      "new_snd_config_list != NULL",     "configs != NULL",
      "external_plugin_handler != NULL", "private_data != NULL",
      "new_user_control_list != NULL",   "user_control != NULL",
  };
  EXPECT_EQ(assertions_of_every_site(open_failing), records);
}

TEST(PluginMemoryDeathTest, GrowingTheSwitchListIsNamed) {
  const std::multiset<std::string> named =
      assertions_of_every_site([](allocation::site failing_site) {
        user_control **list = plugin_control_new_user_control_list();
        user_control *control = plugin_control_new_user_control();
        allocation::start(failing_site);
        plugin_control_add_user_control(&list, control);
        allocation::stop();
        plugin_control_free_user_control_list(list);
      });
  EXPECT_EQ(named, std::multiset<std::string>{"user_controls != NULL"});
}

TEST(PluginMemoryDeathTest, InitNamesTheStagingArea) {
  snd_pcm_t *pcm = nullptr;
  ASSERT_EQ(snd_pcm_open(&pcm, "null", SND_PCM_STREAM_PLAYBACK, 0), 0);
  snd_pcm_extplug_t ext{};
  ext.name = AGC_PLUGIN_NAME;
  ext.pcm = pcm;
  ext.format = SND_PCM_FORMAT_S16_LE;
  ext.rate = 48000;
  ext.channels = 2;
  const std::multiset<std::string> named =
      assertions_of_every_site([&](allocation::site failing_site) {
        ext.private_data = pcm_agc_alsa_plugin_new_private_data();
        allocation::start(failing_site);
        pcm_agc_alsa_plugin_init(&ext);
        allocation::stop();
        pcm_agc_alsa_plugin_free_private_data(
            static_cast<private_data *>(ext.private_data));
      });
  EXPECT_EQ(named.count("staging != NULL"), 1u);
  snd_pcm_close(pcm);
}

}  // namespace
