// SPDX-License-Identifier: BSD-3-Clause
#include <errno.h>

#include <gtest/gtest.h>

#include "alsa_seam.h"
#include "plugin_control/plugin_control_unexported.h"

namespace {

const char *node_name(snd_config_t *node) {
  const char *name = nullptr;
  snd_config_t *child = nullptr;
  if (snd_config_search(node, "name", &child) < 0 ||
      snd_config_get_string(child, &name) < 0) {
    return nullptr;
  }
  return name;
}

TEST(ConfigList, StartsEmptyAndKeepsDeepCopiesInOrder) {
  snd_config_t *root = config_from_text(
      "a { name first } b { name second } c { name third }");
  snd_config_t **configs = plugin_control_new_config_list();
  ASSERT_NE(configs, nullptr);
  EXPECT_EQ(configs[0], nullptr);

  for (const char *key : {"a", "b", "c"}) {
    configs = plugin_control_add_config(configs, config_node(root, key));
  }
  // The copies do not depend on the tree they were taken from.
  snd_config_delete(root);
  EXPECT_STREQ(node_name(configs[0]), "first");
  EXPECT_STREQ(node_name(configs[1]), "second");
  EXPECT_STREQ(node_name(configs[2]), "third");
  EXPECT_EQ(configs[3], nullptr);
  plugin_control_free_config_list(configs);
}

TEST(ConfigList, AddingToNullListStartsOne) {
  snd_config_t *root = config_from_text("control { name only }");
  snd_config_t **configs =
      plugin_control_add_config(nullptr, config_node(root, "control"));
  snd_config_delete(root);
  EXPECT_STREQ(node_name(configs[0]), "only");
  EXPECT_EQ(configs[1], nullptr);
  plugin_control_free_config_list(configs);
}

// The entry point's list refers to the nodes of the tree alsa-lib passed,
// which outlives it: freeing the list leaves them in their tree, and a list
// may hold copies and references side by side.
TEST(ConfigList, ReferencesLeaveTheNodesInTheirTree) {
  snd_config_t *root = config_from_text("a { name first } b { name second }");
  snd_config_t **configs = plugin_control_new_config_list();
  configs = plugin_control_add_config_reference(configs, config_node(root, "a"));
  configs = plugin_control_add_config(configs, config_node(root, "b"));
  configs = plugin_control_add_config_reference(configs, config_node(root, "b"));
  EXPECT_EQ(configs[0], config_node(root, "a"));
  EXPECT_NE(configs[1], config_node(root, "b"));
  EXPECT_EQ(configs[2], config_node(root, "b"));
  EXPECT_EQ(configs[3], nullptr);
  plugin_control_free_config_list(configs);
  EXPECT_STREQ(node_name(config_node(root, "a")), "first");
  EXPECT_STREQ(node_name(config_node(root, "b")), "second");
  snd_config_delete(root);
}

// Exhausted memory while copying a node ends the process, naming the copy.
TEST(ConfigListDeathTest, FailedCopyIsNamed) {
  snd_config_t *root = config_from_text("control { name only }");
  snd_config_t **configs = plugin_control_new_config_list();
  EXPECT_DEATH(
      {
        seam::fail_next("snd_config_copy", -ENOMEM);
        plugin_control_add_config(configs, config_node(root, "control"));
      },
      "Assertion `snd_config_copy\\(&copy, config\\) >= 0' failed");
  plugin_control_free_config_list(configs);
  snd_config_delete(root);
}

}  // namespace
