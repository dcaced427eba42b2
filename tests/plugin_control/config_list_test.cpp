#include <errno.h>

#include <gtest/gtest.h>

#include "alsa_seam.h"
#include "plugin_control/plugin_control.h"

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
  plugin_control_free_config_list(nullptr);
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
