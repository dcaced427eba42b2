// SPDX-License-Identifier: BSD-3-Clause
// Plugin PCMs opened through alsa-lib, prepared, written to and closed over
// and over, most of them failing on the way at one of the plugin's failure
// points: a bad block, a slave that cannot be created, each step of loading
// the switch, each step of init.  After all the cycles the process holds
// exactly the heap blocks and file descriptors it held before them.
//
// Without a sound card the switch's steps end at opening the card's control
// device.  With one (AGC_TEST_SWITCH_CARD, as in the test machine) the
// cycles also create the switch element, use an existing one, and fail at
// each step of its creation.
#include <errno.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "alsa_seam.h"
#include "heap_counter.h"
#include "plugin_pcm.h"
#include "plugin_test_support.h"

namespace {

using plugin_test::open_descriptors;
using reliability::plugin_pcm;

constexpr int kCycles = 10000;
const std::string kNull = "slave.pcm { type null } ";
const char kSwitch[] = "tovi agc enabled";

// One kind of cycle: the PCM's block, the alsa-lib call made to fail (if
// any) and how, and the results of the open and of setting the hardware
// parameters (which runs init), 0 when that step succeeds.
struct cycle {
  std::string block;
  const char *failing = nullptr;
  int error = 0;
  int open_result = 0;
  int prepare_result = 0;
  bool without_switch = false;  // the card's switch element removed first
};

std::vector<cycle> cycles_without_card() {
  const std::string control = kNull + "control { name \"" + kSwitch + "\" }";
  return {
      {kNull},
      {kNull + "colour red", nullptr, 0, -EINVAL},
      {"", nullptr, 0, -EINVAL},
      {"slave.pcm { type no_such_type }", nullptr, 0, -ENXIO},
      {kNull + "control { name x count 3 }", nullptr, 0, -EINVAL},
      {control, "snd_ctl_elem_id_malloc", -ENOMEM, -ENOMEM},
      {control, "snd_ctl_elem_info_malloc", -ENOMEM, -ENOMEM},
      {control, "snd_ctl_elem_value_malloc", -ENOMEM, -ENOMEM},
      {control, "snd_pcm_info_malloc", -ENOMEM, -ENOMEM},
      {control, "snd_pcm_info", -EIO, -EIO},
      {control, nullptr, 0, -EINVAL},  // the null slave is on no card
      {kNull + "control { name x card 0 }", "snd_ctl_open", -EBUSY, -EBUSY},
      {kNull, "snd_pcm_format_width", -EINVAL, 0, -1},
      {kNull, "snd_pcm_sw_params_malloc", -ENOMEM, 0, -ENOMEM},
      {kNull, "snd_pcm_sw_params_current", -EIO, 0, -EIO},
      {kNull, "snd_pcm_sw_params_set_tstamp_mode", -EINVAL, 0, -EINVAL},
      {kNull, "snd_pcm_sw_params_set_tstamp_type", -EINVAL, 0, -EINVAL},
      {kNull, "snd_pcm_sw_params", -EIO, 0, -EIO},
  };
}

std::vector<cycle> cycles_on_card(const std::string &card) {
  const std::string control = kNull + "control { name \"" + kSwitch +
                              "\" card \"" + card + "\" }";
  return {
      {control, nullptr, 0, 0, 0, true},
      {control},
      {control, "snd_ctl_open", -EBUSY, -EBUSY},
      {control, "snd_ctl_elem_info", -EIO, -EIO},
      {control, "snd_ctl_add_boolean_elem_set", -ENOMEM, -ENOMEM, 0, true},
      {control, "snd_ctl_elem_write", -EIO, -EIO, 0, true},
      {control, "snd_ctl_elem_unlock", -EIO, -EIO, 0, true},
  };
}

void remove_switch(const std::string &card) {
  snd_ctl_t *ctl = nullptr;
  ASSERT_EQ(snd_ctl_open(&ctl, ("hw:CARD=" + card).c_str(), 0), 0);
  snd_ctl_elem_id_t *id;
  snd_ctl_elem_id_alloca(&id);
  snd_ctl_elem_id_set_interface(id, SND_CTL_ELEM_IFACE_MIXER);
  snd_ctl_elem_id_set_name(id, kSwitch);
  snd_ctl_elem_remove(ctl, id);  // -ENOENT when it is not there
  snd_ctl_close(ctl);
}

// Open, prepare, write a period, close; the armed failure must strike.
void run_cycle(const cycle &c, const char *card) {
  if (c.without_switch) remove_switch(card);
  if (c.failing != nullptr) seam::fail_next(c.failing, c.error);
  {
    plugin_pcm plugin(c.block);
    ASSERT_EQ(plugin.open_result(), c.open_result) << c.block;
    if (c.open_result == 0) {
      const plugin_test::stream_format format;
      ASSERT_EQ(plugin.configure(format), c.prepare_result) << c.block;
      if (c.prepare_result == 0) {
        static const std::vector<char> audio =
            plugin_test::test_audio(16, format.channels, format.rate,
                                    format.period);
        ASSERT_EQ(snd_pcm_writei(plugin.pcm(), audio.data(), format.period),
                  static_cast<snd_pcm_sframes_t>(format.period));
      }
    }
  }
  if (c.failing != nullptr) {
    ASSERT_GE(seam::calls(c.failing), 1) << c.failing;
  }
  seam::reset();
}

TEST(OpenCloseCycles, LeaveNoHeapBlockAndNoDescriptorBehind) {
  std::vector<cycle> cycles = cycles_without_card();
  const char *card = std::getenv("AGC_TEST_SWITCH_CARD");
  if (card != nullptr) {
    for (const cycle &c : cycles_on_card(card)) cycles.push_back(c);
  }
  // Once round, so that alsa-lib's caches (the plugin's library, the
  // global configuration, what the slave types need) are filled before
  // counting.
  for (const cycle &c : cycles) run_cycle(c, card);
  const int64_t blocks = heap::outstanding_blocks();
  const int descriptors = open_descriptors();

  const size_t rounds = (kCycles + cycles.size() - 1) / cycles.size();
  for (size_t round = 0; round < rounds; ++round) {
    for (const cycle &c : cycles) {
      run_cycle(c, card);
      if (testing::Test::HasFatalFailure()) return;
    }
  }
  EXPECT_LE(heap::outstanding_blocks(), blocks);
  EXPECT_EQ(open_descriptors(), descriptors);
  std::printf("open/close cycles: %zu, %zu kinds\n", rounds * cycles.size(),
              cycles.size());
}

}  // namespace
