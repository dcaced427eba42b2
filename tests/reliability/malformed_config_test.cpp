// SPDX-License-Identifier: BSD-3-Clause
// Bad configuration blocks of the plugin PCM and of its switch, opened
// through alsa-lib over a null slave: each is refused with its result and its
// messages, the strings in it are printed as text and never used as formats,
// and the refusal leaves the heap as it found it.
//
// The machine running these has no sound card: a switch block that parses
// fails at the card.  That failure is part of the table too.
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alsa_seam.h"
#include "heap_counter.h"
#include "plugin_pcm.h"

namespace {

using reliability::plugin_pcm;

const std::string kPlugin = "Tovi AGC alsa plugin";
const std::string kNull = "slave.pcm { type null } ";
const std::string kLongKey(3000, 'k');
const std::string kLongName(300, 'n');

// The slave could not be created.
std::string no_instance(int err) {
  return "Unable to create external alsa plugin agc: " +
         std::string(snd_strerror(err));
}

// A switch block that did not parse.
std::string unparsed(int err) {
  return "Unable to parse mixer control for alsa plugin " + kPlugin + ": " +
         snd_strerror(err);
}

struct malformed {
  std::string block;  // inside the PCM's block
  int result;
  std::vector<std::string> syslog;  // every line, in order, at error priority
  std::string parse_error;          // the switch parser's report, if any
};

// The recorder keeps the first 1023 characters of a line.
std::string as_recorded(const std::string &line) { return line.substr(0, 1023); }

std::vector<malformed> table() {
  const std::string no_slave = "No slave defined for " + kPlugin;
  const std::string no_card = "No card defined for pcm stream";
  std::vector<malformed> cases = {
      // The PCM's own block.
      {"", -EINVAL, {no_slave}, ""},
      {"comment \"only a comment\" hint { show on }", -EINVAL, {no_slave}, ""},
      {"hint.description 5 comment { nested { deeper 1 } }", -EINVAL, {no_slave}, ""},
      {kNull + "colour red", -EINVAL, {"Unknown field colour"}, ""},
      {"colour red", -EINVAL, {"Unknown field colour"}, ""},
      {"colour red " + kNull, -EINVAL, {"Unknown field colour"}, ""},
      {kNull + "Slave.pcm null", -EINVAL, {"Unknown field Slave"}, ""},
      {kNull + "controls { name x }", -EINVAL, {"Unknown field controls"}, ""},
      {kNull + "options { a { b { c { d 1 } } } }", -EINVAL, {"Unknown field options"}, ""},
      {kNull + "\"%s%n%s%n\" 1", -EINVAL, {"Unknown field %s%n%s%n"}, ""},
      {kNull + "\"%99999999d\" yes", -EINVAL, {"Unknown field %99999999d"}, ""},
      {kNull + kLongKey + " 1", -EINVAL, {"Unknown field " + kLongKey}, ""},
      {kNull + "rate -99999999999999", -EINVAL, {"Unknown field rate"}, ""},
      {kNull + "0 1", -EINVAL, {"Unknown field 0"}, ""},
      {"slave 5", -EINVAL, {no_instance(-EINVAL)}, ""},
      {"slave 1.5e300", -EINVAL, {no_instance(-EINVAL)}, ""},
      {"slave \"%s%n\"", -EINVAL, {no_instance(-EINVAL)}, ""},
      {"slave { }", -EINVAL, {no_instance(-EINVAL)}, ""},
      {"slave.pcm { }", -ENOENT, {no_instance(-ENOENT)}, ""},
      {"slave.pcm 5", -EINVAL, {no_instance(-EINVAL)}, ""},
      {"slave.pcm no_such_pcm", -ENOENT, {no_instance(-ENOENT)}, ""},
      {"slave.pcm \"" + kLongName + "\"", -ENOENT, {no_instance(-ENOENT)}, ""},
      {"slave.pcm { type no_such_type }", -ENXIO, {no_instance(-ENXIO)}, ""},
      {"slave.pcm { type 5 }", -EINVAL, {no_instance(-EINVAL)}, ""},
      {"slave.pcm { type { null 1 } }", -EINVAL, {no_instance(-EINVAL)}, ""},
      {"slave.pcm { type null colour red }", -EINVAL, {no_instance(-EINVAL)}, ""},
      {"slave { pcm { type null } colour red }", -EINVAL, {no_instance(-EINVAL)}, ""},
      {"slave { pcm { type null } format S16_LE }", -EINVAL, {no_instance(-EINVAL)}, ""},
      {"slave.pcm { type file slave.pcm { type null } }", -EINVAL, {no_instance(-EINVAL)}, ""},

      // Duplicate keys: alsa-lib merges a repeated compound into the first
      // and lets a repeated value replace the earlier one.
      {kNull + "colour red colour blue", -EINVAL, {"Unknown field colour"}, ""},
      {"slave.pcm { type null } slave.pcm { type no_such_type }", -ENXIO,
       {no_instance(-ENXIO)}, ""},
      {kNull + "control { name x } control { count 3 }", -EINVAL, {unparsed(-EINVAL)},
       "Invalid count 3"},
      {kNull + "control { name x count 2 count 0 }", -EINVAL, {unparsed(-EINVAL)},
       "Invalid count 0"},

      // The gain control's parameters: values of the wrong kind, outside
      // their range, text that looks like a format, a bad pair.
      {kNull + "target_level 3", -EINVAL,
       {"Invalid target_level 3: expected an integer from -120 to 0 (dBFS)"}, ""},
      {kNull + "threshold \"%s%n\"", -EINVAL,
       {"Invalid threshold \"%s%n\": expected an integer from -120 to 0 (dBFS)"}, ""},
      {kNull + "max_gain { a { b 1 } }", -EINVAL,
       {"Invalid max_gain (a compound): expected an integer from 0 to 120 (dB)"}, ""},
      {kNull + "clip_level 0.5", -EINVAL,
       {"Invalid clip_level 0.5: expected an integer from -120 to 0 (dBFS)"}, ""},
      {kNull + "above_target_time 1.5e300", -EINVAL,
       {"Invalid above_target_time 1.5e+300: expected seconds from 0.01 to 3600"}, ""},
      {kNull + "below_target_time \"" + kLongName + "\"", -EINVAL,
       {"Invalid below_target_time \"" + kLongName.substr(0, 40) +
        "...\": expected seconds from 0.01 to 3600"}, ""},
      {kNull + "threshold \"\\033[2J\\015x\"", -EINVAL,
       {"Invalid threshold \"\\x1b[2J\\rx\": expected an integer from -120 to 0 (dBFS)"}, ""},
      {kNull + "dynamic_range 6 threshold 0 control { name x }", -EINVAL,
       {"Invalid dynamic_range 6: needs a threshold below 0 dBFS (threshold is 0)"}, ""},

      // The switch block: values of the wrong type, compounds for scalars.
      {kNull + "control 5", -EINVAL, {unparsed(-EINVAL)}, "Missing control name"},
      {kNull + "control \"tovi agc enabled\"", -EINVAL, {unparsed(-EINVAL)}, "Missing control name"},
      {kNull + "control { }", -EINVAL, {unparsed(-EINVAL)}, "Missing control name"},
      {kNull + "control { comment { a 1 } }", -EINVAL, {unparsed(-EINVAL)}, "Missing control name"},
      {kNull + "control { name 5 }", -EINVAL, {unparsed(-EINVAL)}, "field name is not a string"},
      {kNull + "control { name 0.5 }", -EINVAL, {unparsed(-EINVAL)}, "field name is not a string"},
      {kNull + "control { name { tovi 1 } }", -EINVAL, {unparsed(-EINVAL)}, "field name is not a string"},
      {kNull + "control { name x index y }", -EINVAL, {unparsed(-EINVAL)}, "field index is not an integer"},
      {kNull + "control { name x index { } }", -EINVAL, {unparsed(-EINVAL)}, "field index is not an integer"},
      {kNull + "control { name x index 1.5 }", -EINVAL, {unparsed(-EINVAL)}, "field index is not an integer"},
      {kNull + "control { name x device \"0\" }", -EINVAL, {unparsed(-EINVAL)}, "field device is not an integer"},
      {kNull + "control { name x subdevice { a b } }", -EINVAL, {unparsed(-EINVAL)}, "field subdevice is not an integer"},
      {kNull + "control { name x count two }", -EINVAL, {unparsed(-EINVAL)}, "field count is not an integer"},
      {kNull + "control { name x count 0 }", -EINVAL, {unparsed(-EINVAL)}, "Invalid count 0"},
      {kNull + "control { name x count 3 }", -EINVAL, {unparsed(-EINVAL)}, "Invalid count 3"},
      {kNull + "control { name x count -1 }", -EINVAL, {unparsed(-EINVAL)}, "Invalid count -1"},
      {kNull + "control { name x count 2147483647 }", -EINVAL, {unparsed(-EINVAL)}, "Invalid count 2147483647"},
      {kNull + "control { name x count -2147483648 }", -EINVAL, {unparsed(-EINVAL)}, "Invalid count -2147483648"},
      {kNull + "control { name x card { } }", -EINVAL, {unparsed(-EINVAL)}, "Invalid field card"},
      {kNull + "control { name x card 2.5 }", -EINVAL, {unparsed(-EINVAL)}, "Invalid field card"},
      {kNull + "control { name x card no_such_card }", -ENODEV, {unparsed(-ENODEV)},
       "Cannot get index for no_such_card"},
      {kNull + "control { name x card \"%s%n%s\" }", -ENODEV, {unparsed(-ENODEV)},
       "Cannot get index for %s%n%s"},
      {kNull + "control { name x iface NO_SUCH_INTERFACE }", -EINVAL, {unparsed(-EINVAL)}, ""},
      {kNull + "control { name x interface 99 }", -EINVAL, {unparsed(-EINVAL)}, ""},
      {kNull + "control { name x iface { MIXER 1 } }", -EINVAL, {unparsed(-EINVAL)}, ""},
      {kNull + "control { name x colour red }", -EINVAL, {unparsed(-EINVAL)}, "Unknown field colour"},
      {kNull + "control { name x \"%n%n%n\" 1 }", -EINVAL, {unparsed(-EINVAL)}, "Unknown field %n%n%n"},
      {kNull + "control { name x " + kLongKey + " 1 }", -EINVAL, {unparsed(-EINVAL)},
       "Unknown field " + kLongKey},
      {kNull + "control { colour red }", -EINVAL, {unparsed(-EINVAL)}, "Unknown field colour"},

      // Values the element identifier cannot hold are refused, not cut to
      // fit: a name longer than its 43 bytes, a negative index.
      {kNull + "control { name \"" + kLongName + "\" }", -EINVAL, {unparsed(-EINVAL)},
       "Control name " + kLongName + " is longer than 43 bytes"},
      {kNull + "control { name \"" + std::string(44, 't') + "\" }", -EINVAL, {unparsed(-EINVAL)},
       "Control name " + std::string(44, 't') + " is longer than 43 bytes"},
      {kNull + "control { name \"" + std::string(43, 't') + "\" }", -EINVAL, {no_card}, ""},
      {kNull + "control { name x index -7 }", -EINVAL, {unparsed(-EINVAL)}, "Invalid index -7"},
      {kNull + "control { name x index -2147483648 }", -EINVAL, {unparsed(-EINVAL)},
       "Invalid index -2147483648"},
      {kNull + "control { name x index 2147483647 }", -EINVAL, {no_card}, ""},
      // A card number with a leading zero: alsa-lib would read "08" as 0.
      {kNull + "control { name x card \"08\" }", -EINVAL, {unparsed(-EINVAL)}, "Cannot get index for 08"},
      {kNull + "control { name x card \"09\" }", -EINVAL, {unparsed(-EINVAL)}, "Cannot get index for 09"},
      {kNull + "control { name x card \"00\" }", -EINVAL, {unparsed(-EINVAL)}, "Cannot get index for 00"},
      // A path must be a character device before alsa-lib opens it.
      {kNull + "control { name x card \"/\" }", -ENODEV, {unparsed(-ENODEV)}, "Cannot get index for /"},
      {kNull + "control { name x card \"/etc/passwd\" }", -ENODEV, {unparsed(-ENODEV)},
       "Cannot get index for /etc/passwd"},
      {kNull + "control { name x card \"/no/such/path\" }", -ENOENT, {unparsed(-ENOENT)},
       "Cannot get index for /no/such/path"},

      // Control characters of the configuration are printed as escapes, so
      // that no text of it can forge a log line or drive a terminal.  (In
      // alsa-lib's quoted strings a backslash and an octal number make any
      // byte but a newline, which its parser drops.)
      {kNull + "\"forged\\015line\" 1", -EINVAL, {"Unknown field forged\\rline"}, ""},
      {kNull + "\"tab\\011here\\015\\033[31m\\177\\\\\" 1", -EINVAL,
       {"Unknown field tab\\there\\r\\x1b[31m\\x7f\\\\"}, ""},
      {kNull + "control { name x \"forged\\015line\" 1 }", -EINVAL, {unparsed(-EINVAL)},
       "Unknown field forged\\rline"},
      {kNull + "control { name x card \"a\\015b\\033c\" }", -ENODEV, {unparsed(-ENODEV)},
       "Cannot get index for a\\rb\\x1bc"},
      {kNull + "control { \"k\\001\" { } }", -EINVAL, {unparsed(-EINVAL)}, "Unknown field k\\x01"},

      // Switch blocks that parse, on a machine without a sound card.
      {kNull + "control { name \"tovi agc enabled\" }", -EINVAL, {no_card}, ""},
      {kNull + "control { name \"%s%n\" card -5 }", -EINVAL, {no_card}, ""},
      {kNull + "control { name \"\" device -99999999999 subdevice 2147483647 }", -EINVAL, {no_card}, ""},
      {kNull + "control { name x card 31 }", -ENOENT,
       {"Cannot open plugin control for hw:31: " + std::string(snd_strerror(-ENOENT))}, ""},
  };
  // With a 64-bit long, alsa-lib stores numbers beyond 32 bits as 64-bit
  // integers, which the integer read refuses.  With a 32-bit long it keeps
  // only their low 32 bits, so there these blocks are ordinary ones.
  if (sizeof(long) == 8) {
    cases.insert(cases.end(), {
        {kNull + "control { name x count 9223372036854775807 }", -EINVAL, {unparsed(-EINVAL)},
         "field count is not an integer"},
        {kNull + "control { name x index 99999999999999 }", -EINVAL, {unparsed(-EINVAL)},
         "field index is not an integer"},
        {kNull + "control { name x card 4294967297 }", -EINVAL, {unparsed(-EINVAL)}, "Invalid field card"},
    });
  }
  return cases;
}

class MalformedConfiguration : public testing::Test {
 protected:
  void SetUp() override {
    // alsa-lib keeps the plugin's library loaded once it has been opened,
    // the global configuration once a control device has been looked up,
    // and what each slave type it has met needs: each path that fills a
    // cache runs before the heap is watched.
    for (const char *block :
         {"slave.pcm { type null }",
          "slave.pcm { type null } control { name x card 31 }",
          "slave.pcm { type no_such_type }",
          "slave.pcm { type file slave.pcm { type null } }"}) {
      plugin_pcm warm_up(block);
    }
    seam::reset();
  }
  void TearDown() override { seam::reset(); }
};

// Opens the block and checks the refusal; everything it allocates is gone
// when it returns.
void expect_refusal(const malformed &bad) {
  int result;
  {
    plugin_pcm plugin(bad.block);
    result = plugin.open_result();
    EXPECT_EQ(plugin.pcm(), nullptr);
  }
  EXPECT_EQ(result, bad.result) << snd_strerror(result);

  std::vector<seam::log_line> expected;
  for (const std::string &line : bad.syslog) {
    expected.push_back({LOG_ERR, as_recorded(line)});
  }
  EXPECT_EQ(seam::syslog_lines(), expected);
  if (!bad.parse_error.empty()) {
    const seam::alsa_error parse_report{"plugin_control_parse_control_id",
                                        as_recorded(bad.parse_error)};
    EXPECT_EQ(seam::alsa_errors(), std::vector<seam::alsa_error>{parse_report});
  }
  seam::reset();
}

TEST_F(MalformedConfiguration, IsRefusedWithItsMessageAndLeavesNothing) {
  const std::vector<malformed> cases = table();
  for (const malformed &bad : cases) {
    SCOPED_TRACE(bad.block.substr(0, 120));
    seam::reset();
    const int64_t blocks_before = heap::outstanding_blocks();
    expect_refusal(bad);
    // Fewer is fine: alsa-lib may let go of what an earlier stream left in
    // its caches.
    EXPECT_LE(heap::outstanding_blocks(), blocks_before) << "heap blocks left behind";
  }
}

// alsa-lib opens a `card` path to ask for the card's number, and opening a
// FIFO waits for a writer: the plugin refuses any path that is not a
// character device first.  (The alarm fails the test rather than hanging it
// if the open blocks.)
TEST_F(MalformedConfiguration, CardPathToAFifoIsRefusedWithoutBlocking) {
  char folder[] = "/tmp/agc-fifo-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string fifo = std::string(folder) + "/card";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  alarm(20);
  expect_refusal({kNull + "control { name x card \"" + fifo + "\" }", -ENODEV,
                  {unparsed(-ENODEV)}, "Cannot get index for " + fifo});
  alarm(0);
  unlink(fifo.c_str());
  rmdir(folder);
}

}  // namespace
