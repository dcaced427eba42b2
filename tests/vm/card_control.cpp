// SPDX-License-Identifier: BSD-3-Clause
#include "card_control.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

namespace {

// Drives one sound card through alsa-lib's control interface so that tests can inspect and change
// its elements, and runs shell commands beside it. One control handle, opened by the constructor
// and closed by the destructor, serves the lookups and the changes. Lookups, counting and removal
// walk a fresh list of ids, while adding and unlocking build an id from a name and index. Failed
// ALSA calls passed through here become non-fatal test failures, so the calling method runs on and
// still reaches its frees.
void check(int result, const char *what) {
  if (result < 0) {
    ADD_FAILURE() << what << ": " << snd_strerror(result);
  }
}

// A mixer element id, found by name and index alone.
snd_ctl_elem_id_t *mixer_id(const std::string &name, unsigned int index) {
  snd_ctl_elem_id_t *id = nullptr;
  snd_ctl_elem_id_malloc(&id);
  snd_ctl_elem_id_set_interface(id, SND_CTL_ELEM_IFACE_MIXER);
  snd_ctl_elem_id_set_name(id, name.c_str());
  snd_ctl_elem_id_set_index(id, index);
  // The numeric id, device and subdevice stay zero from the allocation, so the element is looked
  // up by its other fields. The caller frees the id.
  return id;
}

// Every element id of the card.
std::vector<snd_ctl_elem_id_t *> all_ids(snd_ctl_t *ctl) {
  snd_ctl_elem_list_t *list = nullptr;
  snd_ctl_elem_list_malloc(&list);
  // With no space allocated yet, this first call only learns how many elements there are; the
  // second one fills in their ids.
  check(snd_ctl_elem_list(ctl, list), "snd_ctl_elem_list");
  const unsigned int count = snd_ctl_elem_list_get_count(list);
  check(snd_ctl_elem_list_alloc_space(list, count), "alloc_space");
  check(snd_ctl_elem_list(ctl, list), "snd_ctl_elem_list");
  std::vector<snd_ctl_elem_id_t *> ids;
  // Goes by the number of ids filled in, not the earlier count, since elements may have gone
  // between the two calls.
  for (unsigned int i = 0; i < snd_ctl_elem_list_get_used(list); ++i) {
    snd_ctl_elem_id_t *id = nullptr;
    snd_ctl_elem_id_malloc(&id);
    snd_ctl_elem_list_get_id(list, i, id);
    // Each id is a separate copy that outlives the list, and the caller must free it.
    ids.push_back(id);
  }
  snd_ctl_elem_list_free_space(list);
  snd_ctl_elem_list_free(list);
  return ids;
}

}  // namespace

card_control::card_control(const std::string &card) {
  check(snd_ctl_open(&ctl_, ("hw:" + card).c_str(), 0), "snd_ctl_open");
}

card_control::~card_control() {
  // A failed open is only recorded as a test failure, so the object can get here without a handle.
  if (ctl_ != nullptr) snd_ctl_close(ctl_);
}

std::optional<element_facts> card_control::find(const std::string &name,
                                                unsigned int index) const {
  std::optional<element_facts> facts;
  for (snd_ctl_elem_id_t *id : all_ids(ctl_)) {
    // The first match wins, but the loop runs on because every id still has to be freed. Device
    // and subdevice are reported, not compared.
    if (!facts && snd_ctl_elem_id_get_interface(id) == SND_CTL_ELEM_IFACE_MIXER &&
        name == snd_ctl_elem_id_get_name(id) &&
        snd_ctl_elem_id_get_index(id) == index) {
      snd_ctl_elem_info_t *info = nullptr;
      snd_ctl_elem_value_t *value = nullptr;
      snd_ctl_elem_info_malloc(&info);
      snd_ctl_elem_value_malloc(&value);
      snd_ctl_elem_info_set_id(info, id);
      check(snd_ctl_elem_info(ctl_, info), "snd_ctl_elem_info");
      snd_ctl_elem_value_set_id(value, id);
      check(snd_ctl_elem_read(ctl_, value), "snd_ctl_elem_read");
      element_facts found{snd_ctl_elem_id_get_interface(id),
                          snd_ctl_elem_id_get_device(id),
                          snd_ctl_elem_id_get_subdevice(id),
                          snd_ctl_elem_info_get_type(info),
                          snd_ctl_elem_info_get_count(info),
                          snd_ctl_elem_info_is_locked(info) != 0,
                          {}};
      // Other element types leave the values empty, though their type and member count are still
      // reported.
      if (found.type == SND_CTL_ELEM_TYPE_BOOLEAN) {
        for (unsigned int member = 0; member < found.count; ++member) {
          found.values.push_back(
              snd_ctl_elem_value_get_boolean(value, member) != 0);
        }
      }
      facts = found;
      snd_ctl_elem_value_free(value);
      snd_ctl_elem_info_free(info);
    }
    snd_ctl_elem_id_free(id);
  }
  return facts;
}

unsigned int card_control::element_count() const {
  unsigned int count = 0;
  // Counts elements of all interfaces, not just mixer ones.
  for (snd_ctl_elem_id_t *id : all_ids(ctl_)) {
    ++count;
    snd_ctl_elem_id_free(id);
  }
  return count;
}

void card_control::add_switch(const std::string &name, unsigned int index,
                              unsigned int count,
                              const std::vector<bool> &values) {
  snd_ctl_elem_id_t *id = mixer_id(name, index);
  snd_ctl_elem_info_t *info = nullptr;
  snd_ctl_elem_value_t *value = nullptr;
  snd_ctl_elem_info_malloc(&info);
  snd_ctl_elem_value_malloc(&value);
  snd_ctl_elem_info_set_id(info, id);
  // Makes one element with `count` members, not `count` elements.
  check(snd_ctl_add_boolean_elem_set(ctl_, info, 1, count),
        "snd_ctl_add_boolean_elem_set");
  snd_ctl_elem_value_set_id(value, id);
  // Members beyond the end of `values` are written as off: with a count of 2 and values {true},
  // the element becomes on, off.
  for (unsigned int member = 0; member < values.size(); ++member) {
    snd_ctl_elem_value_set_boolean(value, member, values[member]);
  }
  check(snd_ctl_elem_write(ctl_, value), "snd_ctl_elem_write");
  snd_ctl_elem_value_free(value);
  snd_ctl_elem_info_free(info);
  snd_ctl_elem_id_free(id);
}

void card_control::add_write_only_switch(const std::string &name) {
  snd_ctl_elem_id_t *id = mixer_id(name, 0);
  snd_ctl_elem_info_t *info = nullptr;
  snd_ctl_elem_value_t *value = nullptr;
  snd_ctl_elem_info_malloc(&info);
  snd_ctl_elem_value_malloc(&value);
  snd_ctl_elem_info_set_id(info, id);
  // The access must be set before the element is added, as it is part of the definition the card
  // receives: no reading, writing allowed.
  snd_ctl_elem_info_set_read_write(info, 0, 1);
  check(snd_ctl_add_boolean_elem_set(ctl_, info, 1, 1),
        "snd_ctl_add_boolean_elem_set");
  // Adding leaves the element locked by this client, so it is released here for others to write.
  check(snd_ctl_elem_unlock(ctl_, id), "snd_ctl_elem_unlock");
  snd_ctl_elem_value_set_id(value, id);
  // Confirms that the card really refuses reads, even to the client that added the element.
  EXPECT_EQ(snd_ctl_elem_read(ctl_, value), -EPERM)
      << "the element was meant to be write-only";
  snd_ctl_elem_value_free(value);
  snd_ctl_elem_info_free(info);
  snd_ctl_elem_id_free(id);
}

void card_control::unlock(const std::string &name, unsigned int index) {
  snd_ctl_elem_id_t *id = mixer_id(name, index);
  check(snd_ctl_elem_unlock(ctl_, id), "snd_ctl_elem_unlock");
  snd_ctl_elem_id_free(id);
}

void card_control::remove_all(const std::string &name) {
  // The ids were collected beforehand, so removing elements does not disturb the walk.
  for (snd_ctl_elem_id_t *id : all_ids(ctl_)) {
    if (name == snd_ctl_elem_id_get_name(id)) {
      check(snd_ctl_elem_remove(ctl_, id), "snd_ctl_elem_remove");
    }
    snd_ctl_elem_id_free(id);
  }
}

int run_command(const std::string &command_line) {
  const int status = system(command_line.c_str());
  // The wait status has to be decoded: a command ending in `exit 3` gives 3, while one whose shell
  // was killed by a signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
