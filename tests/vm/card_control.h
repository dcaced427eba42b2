// SPDX-License-Identifier: BSD-3-Clause
// A control client of one sound card in the test machine, independent of the
// code under test: looks at, writes, adds and removes elements the way any
// other mixer client would.
#ifndef AGC_TESTS_VM_CARD_CONTROL_H
#define AGC_TESTS_VM_CARD_CONTROL_H

#include <alsa/asoundlib.h>

#include <optional>
#include <string>
#include <vector>

// What the card reports about one element.
struct element_facts {
  snd_ctl_elem_iface_t iface;
  unsigned int device;
  unsigned int subdevice;
  snd_ctl_elem_type_t type;
  unsigned int count;
  bool locked;
  std::vector<bool> values;
};

class card_control {
 public:
  explicit card_control(const std::string &card);  // "Dummy", "Loopback"
  ~card_control();
  card_control(const card_control &) = delete;
  card_control &operator=(const card_control &) = delete;

  // The mixer element `name` at `index` (any device), if the card has it.
  std::optional<element_facts> find(const std::string &name,
                                    unsigned int index = 0) const;
  unsigned int element_count() const;
  // A boolean element of `count` members added by this client; it stays
  // locked by this client until unlock().
  void add_switch(const std::string &name, unsigned int index,
                  unsigned int count, const std::vector<bool> &values);
  // A one-member boolean element that no client can read, unlocked.
  void add_write_only_switch(const std::string &name);
  void unlock(const std::string &name, unsigned int index = 0);
  // Removes every mixer element named `name`, all indexes.
  void remove_all(const std::string &name);

 private:
  snd_ctl_t *ctl_ = nullptr;
};

// Exit status of a shell command line run as another process.
int run_command(const std::string &command_line);

#endif
