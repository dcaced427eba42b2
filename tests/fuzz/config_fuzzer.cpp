// SPDX-License-Identifier: BSD-3-Clause
// Arbitrary bytes parsed by alsa-lib as the inside of the configuration
// block of a PCM of the plugin's type, which is then opened through
// alsa-lib from the built shared object; when it opens, a short stream is
// prepared, written and closed.  The text keeps its `control` blocks and
// every other key; its `slave`, when it has one, is replaced by a null
// slave, so that the plugin's own reading of the block is what runs (and no
// slave writes files or loads libraries the text names).
//
// Every outcome must be a success or a clean error: the sanitizers see no
// out-of-bounds access and no leak, and every format handed to the system
// log or to alsa-lib's error handler is a constant of a loaded object, never
// text from the configuration.
//
// Inputs with '<' are skipped: that is alsa-lib's include syntax, which
// would read any file (or block on a device) the text names.  So are those
// with '?', alsa-lib's keep-if-defined mark: its parser writes through a
// freed node when a marked compound over an existing one is left open
// ("a { b 1 } ?a { c { d }" crashes snd_config_load itself).  So are texts
// that use alsa-lib's own expansions (`@args`, `@func`): alsa-lib evaluates
// those before the plugin is called, and asserts on some malformed ones.
#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <sanitizer/lsan_interface.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <cstdint>

namespace {

// Aborts, so that libFuzzer keeps the input, when `format` is not part of
// a loaded object's image (it was built at run time, from the text).
void require_constant(const char *format, const char *receiver) {
  Dl_info info;
  if (format == nullptr || dladdr(format, &info) == 0) {
    fprintf(stderr, "%s was handed a format that is no constant: \"%s\"\n",
            receiver, format == nullptr ? "(null)" : format);
    abort();
  }
}

// Formats the message as the receiver would, so that the sanitizers check
// the arguments against the format.
[[gnu::format(printf, 1, 0)]] void format_message(const char *format,
                                                  va_list args) {
  char message[1024];
  vsnprintf(message, sizeof message, format, args);
}

void check_alsa_error(const char *, int, const char *, int,
                      const char *format, ...) {
  require_constant(format, "snd_lib_error");
  va_list args;
  va_start(args, format);
  format_message(format, args);
  va_end(args);
}

// Whether a node at or under `node` is one of alsa-lib's expansions
// (`@args`, `@func` and the like), which alsa-lib evaluates itself before
// the plugin sees the block.
bool has_expansion(snd_config_t *node) {
  const char *id = nullptr;
  if (snd_config_get_id(node, &id) >= 0 && id != nullptr && id[0] == '@') {
    return true;
  }
  if (snd_config_get_type(node) != SND_CONFIG_TYPE_COMPOUND) return false;
  snd_config_iterator_t position, next;
  snd_config_for_each(position, next, node) {
    if (has_expansion(snd_config_iterator_entry(position))) return true;
  }
  return false;
}

constexpr char kSlave[] = "slave.pcm { type null }";

// The tree the plugin is opened from: its type pointed at the built shared
// object, and the PCM "agc" with the text loaded into its block.  Returns
// nullptr when alsa-lib refused to parse the text or it uses expansions.
snd_config_t *load_tree(const char *text, size_t size) {
  snd_config_t *root = nullptr;
  snd_input_t *input = nullptr;
  static const char kHead[] =
      "pcm_type.agc_alsa_plugin.lib \"" AGC_PLUGIN_PATH "\"\n"
      "pcm.agc { }\n";
  snd_config_top(&root);
  snd_input_buffer_open(&input, kHead, sizeof kHead - 1);
  snd_config_load(root, input);
  snd_input_close(input);

  snd_config_t *block = nullptr;
  snd_config_search(root, "pcm.agc", &block);
  // alsa-lib's parser leaks on some of its own errors (a key used both as
  // a compound and as a value, for one): what it allocates is not watched.
  __lsan_disable();
  snd_input_buffer_open(&input, text, static_cast<ssize_t>(size));
  const int parsed = snd_config_load(block, input);
  snd_input_close(input);
  __lsan_enable();
  if (parsed < 0 || has_expansion(block)) {
    snd_config_delete(root);
    return nullptr;
  }

  // The type is the plugin's whatever the text says.
  snd_config_t *node = nullptr;
  if (snd_config_search(block, "type", &node) >= 0) snd_config_delete(node);
  snd_config_t *type = nullptr;
  snd_config_imake_string(&type, "type", "agc_alsa_plugin");
  snd_config_add(block, type);

  if (snd_config_search(block, "slave", &node) >= 0) {
    snd_config_delete(node);
    snd_input_buffer_open(&input, kSlave, sizeof kSlave - 1);
    snd_config_load(block, input);
    snd_input_close(input);
  }
  return root;
}

// A short playback stream through the opened PCM.
void run_stream(snd_pcm_t *pcm) {
  snd_pcm_hw_params_t *params = nullptr;
  snd_pcm_hw_params_alloca(&params);
  snd_pcm_hw_params_any(pcm, params);
  if (snd_pcm_hw_params_set_access(pcm, params,
                                   SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
      snd_pcm_hw_params_set_format(pcm, params, SND_PCM_FORMAT_S16_LE) < 0 ||
      snd_pcm_hw_params_set_channels(pcm, params, 2) < 0 ||
      snd_pcm_hw_params_set_rate(pcm, params, 48000, 0) < 0 ||
      snd_pcm_hw_params_set_period_size(pcm, params, 480, 0) < 0 ||
      snd_pcm_hw_params_set_buffer_size(pcm, params, 1920) < 0 ||
      snd_pcm_hw_params(pcm, params) < 0) {
    return;
  }
  // A loud ramp, so that the filter and the gain control have work.
  static int16_t frames[2 * 480];
  for (int sample = 0; sample < 2 * 480; ++sample) {
    frames[sample] = static_cast<int16_t>(sample * 61 - 29000);
  }
  for (int write = 0; write < 3; ++write) {
    if (snd_pcm_writei(pcm, frames, 480) < 0) return;
  }
}

}  // namespace

// The plugin's messages go to the system log: checked and dropped here.
// Visible, so that the plugin alsa-lib loads binds to these.
#pragma GCC visibility push(default)
extern "C" void vsyslog(int, const char *format, va_list args) {
  require_constant(format, "syslog");
  format_message(format, args);
}

extern "C" void syslog(int priority, const char *format, ...) {
  va_list args;
  va_start(args, format);
  vsyslog(priority, format, args);
  va_end(args);
}

extern "C" void __syslog_chk(int priority, int, const char *format, ...) {
  va_list args;
  va_start(args, format);
  vsyslog(priority, format, args);
  va_end(args);
}

extern "C" void __vsyslog_chk(int priority, int, const char *format,
                              va_list args) {
  vsyslog(priority, format, args);
}
#pragma GCC visibility pop

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  snd_lib_error_set_handler(check_alsa_error);
  // An empty global configuration defines no control devices, so that no
  // switch block reaches a sound card of the machine.
  setenv("ALSA_CONFIG_PATH", "/dev/null", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const char *text = reinterpret_cast<const char *>(data);
  if (memchr(text, '<', size) != nullptr || memchr(text, '?', size) != nullptr) {
    return -1;
  }
  snd_config_t *root = load_tree(text, size);
  if (root == nullptr) return 0;
  snd_pcm_t *pcm = nullptr;
  if (snd_pcm_open_lconf(&pcm, "agc", SND_PCM_STREAM_PLAYBACK, 0, root) == 0) {
    run_stream(pcm);
    snd_pcm_close(pcm);
  }
  snd_config_delete(root);
  return 0;
}
