// SPDX-License-Identifier: BSD-3-Clause
#include "alsa_seam.h"

#include <dlfcn.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <map>
#include <mutex>
#include <string_view>
#include <stdexcept>
#include <utility>

namespace {

// Looked up by the function's name as it is, so that a forwarded call
// allocates nothing once its name has been counted (the allocation-free
// audio path is proved with the seam linked in).
struct seam_state {
  std::map<std::string, int, std::less<>> armed_failures;
  std::map<std::string, int, std::less<>> call_counts;
  std::vector<bool> switch_values;
  std::vector<seam::log_line> lines;
  std::vector<seam::alsa_error> errors;
};

seam_state &state() {
  // Built on first use, so a log line or alsa-lib error that arrives while other static objects
  // are still being initialised finds it constructed.
  static seam_state instance;
  return instance;
}

// Streams on several threads log and call through the seam at once (the
// concurrency tests); the tests read what was recorded after joining them.
std::mutex &state_lock() {
  static std::mutex lock;
  return lock;
}

// alsa-lib calls some of its own public functions; only calls from the code
// under test count.
bool called_from_alsa_lib(const void *return_address) {
  // Finds the shared object that holds the caller's code. A path such as /usr/lib/libasound.so.2
  // matches, while a plugin named libasound_module_pcm_x.so does not, because ".so" must come
  // right after "libasound". An address that belongs to no known object counts as code under test.
  Dl_info info;
  return dladdr(return_address, &info) != 0 && info.dli_fname != nullptr &&
         strstr(info.dli_fname, "libasound.so") != nullptr;
}

// Counts the call and reports the armed failure, if any.
bool take_failure(const char *function, const void *return_address,
                  int *error) {
  // Tested before anything is touched, so an internal alsa-lib call neither adds to the count nor
  // uses up a failure meant for the code under test.
  if (called_from_alsa_lib(return_address)) return false;
  const std::lock_guard<std::mutex> guard(state_lock());
  seam_state &s = state();
  auto count = s.call_counts.find(std::string_view(function));
  if (count == s.call_counts.end()) {
    // The first call of a name allocates its map entry; later ones just increment. A call that is
    // then made to fail is counted as well.
    s.call_counts.emplace(function, 1);
  } else {
    ++count->second;
  }
  auto armed = s.armed_failures.find(std::string_view(function));
  if (armed == s.armed_failures.end()) return false;
  *error = armed->second;
  // A failure strikes once: with -EIO armed for snd_pcm_info, the first call returns -EIO and the
  // second reaches the real function.
  s.armed_failures.erase(armed);
  return true;
}

template <typename Function>
Function real(const char *name) {
  // RTLD_NEXT searches the objects after this one; an ordinary lookup could return the wrapper
  // itself, which would then call itself without end.
  void *symbol = dlsym(RTLD_NEXT, name);
  if (symbol == nullptr) throw std::runtime_error(name);
  return reinterpret_cast<Function>(symbol);
}

void record_line(int priority, const char *format, va_list args) {
  // Text beyond 1023 characters is cut off. Formatting comes before the lock, which covers just
  // the append.
  char text[1024];
  vsnprintf(text, sizeof text, format, args);
  const std::lock_guard<std::mutex> guard(state_lock());
  state().lines.push_back({priority, text});
}

void record_alsa_error(const char *, int, const char *function, int,
                       const char *format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const std::lock_guard<std::mutex> guard(state_lock());
  // The file, line and error number are dropped, and a null function name is recorded as empty
  // text.
  state().errors.push_back({function == nullptr ? "" : function, text});
}

// The error handler is installed before any test runs.
const bool handler_installed =
    snd_lib_error_set_handler(record_alsa_error) == 0;

}  // namespace

namespace seam {

void fail_next(const std::string &function, int error) {
  // Arming a name again before it is called replaces the earlier error. No lock is taken here, so
  // failures are to be armed before streams start on other threads.
  state().armed_failures[function] = error;
}

void set_switch_reads(std::vector<bool> values) {
  state().switch_values = std::move(values);
}

int calls(const std::string &function) {
  auto count = state().call_counts.find(function);
  return count == state().call_counts.end() ? 0 : count->second;
}

void reset() {
  (void)handler_installed;
  // Assigned in place, so references handed out by syslog_lines() and alsa_errors() stay valid and
  // show empty lists. Failures armed but not struck are dropped too.
  state() = seam_state{};
}

const std::vector<log_line> &syslog_lines() { return state().lines; }
const std::vector<alsa_error> &alsa_errors() { return state().errors; }

}  // namespace seam

// The caller owns the returned tree and must release it with snd_config_delete().
snd_config_t *config_from_text(const std::string &text) {
  snd_input_t *input = nullptr;
  snd_config_t *config = nullptr;
  if (snd_input_buffer_open(&input, text.data(),
                            static_cast<ssize_t>(text.size())) < 0 ||
      snd_config_top(&config) < 0) {
    throw std::runtime_error("configuration");
  }
  const int err = snd_config_load(config, input);
  snd_input_close(input);
  if (err < 0) {
    snd_config_delete(config);
    throw std::runtime_error("configuration text: " + text);
  }
  return config;
}

// The node still belongs to the tree under root, so it must not be used after root is deleted. A
// missing key throws instead of giving null.
snd_config_t *config_node(snd_config_t *root, const std::string &key) {
  snd_config_t *node = nullptr;
  if (snd_config_search(root, key.c_str(), &node) < 0) {
    throw std::runtime_error("no configuration node " + key);
  }
  return node;
}

// The interposed functions.  Each forwards to the real one unless a failure
// is armed for it.
#define SEAM_FORWARD(name, parameters, arguments)                          \
  extern "C" int name parameters {                                         \
    static const auto real_function =                                      \
        real<int(*) parameters>(#name);                                    \
    int error = 0;                                                         \
    if (take_failure(#name, __builtin_return_address(0), &error)) {        \
      return error;                                                        \
    }                                                                      \
    return real_function arguments;                                        \
  }

// Each use defines a function under alsa-lib's own name, which is also the key for fail_next() and
// calls(). The return address is taken in the wrapper itself; taken inside take_failure() it would
// point into the wrapper, not to the wrapper's caller.
SEAM_FORWARD(snd_config_copy, (snd_config_t * *dst, snd_config_t *src),
             (dst, src))
SEAM_FORWARD(snd_ctl_elem_id_malloc, (snd_ctl_elem_id_t * *ptr), (ptr))
SEAM_FORWARD(snd_ctl_elem_info_malloc, (snd_ctl_elem_info_t * *ptr), (ptr))
SEAM_FORWARD(snd_ctl_elem_value_malloc, (snd_ctl_elem_value_t * *ptr), (ptr))
SEAM_FORWARD(snd_pcm_info_malloc, (snd_pcm_info_t * *ptr), (ptr))
SEAM_FORWARD(snd_pcm_info, (snd_pcm_t * pcm, snd_pcm_info_t *info),
             (pcm, info))
SEAM_FORWARD(snd_ctl_open, (snd_ctl_t * *ctl, const char *name, int mode),
             (ctl, name, mode))
SEAM_FORWARD(snd_ctl_elem_info, (snd_ctl_t * ctl, snd_ctl_elem_info_t *info),
             (ctl, info))
SEAM_FORWARD(snd_ctl_add_boolean_elem_set,
             (snd_ctl_t * ctl, snd_ctl_elem_info_t *info,
              unsigned int element_count, unsigned int member_count),
             (ctl, info, element_count, member_count))
SEAM_FORWARD(snd_ctl_elem_write,
             (snd_ctl_t * ctl, snd_ctl_elem_value_t *data), (ctl, data))
SEAM_FORWARD(snd_ctl_elem_unlock, (snd_ctl_t * ctl, snd_ctl_elem_id_t *id),
             (ctl, id))
SEAM_FORWARD(snd_pcm_format_width, (snd_pcm_format_t format), (format))
SEAM_FORWARD(snd_pcm_sw_params_malloc, (snd_pcm_sw_params_t * *ptr), (ptr))
SEAM_FORWARD(snd_pcm_sw_params_current,
             (snd_pcm_t * pcm, snd_pcm_sw_params_t *params), (pcm, params))
SEAM_FORWARD(snd_pcm_sw_params_set_tstamp_mode,
             (snd_pcm_t * pcm, snd_pcm_sw_params_t *params,
              snd_pcm_tstamp_t mode),
             (pcm, params, mode))
SEAM_FORWARD(snd_pcm_sw_params_set_tstamp_type,
             (snd_pcm_t * pcm, snd_pcm_sw_params_t *params,
              snd_pcm_tstamp_type_t type),
             (pcm, params, type))
SEAM_FORWARD(snd_pcm_sw_params,
             (snd_pcm_t * pcm, snd_pcm_sw_params_t *params), (pcm, params))

// A switch read: the armed failure, else the armed value, else the card.
extern "C" int snd_ctl_elem_read(snd_ctl_t *ctl, snd_ctl_elem_value_t *data) {
  static const auto real_function =
      real<int (*)(snd_ctl_t *, snd_ctl_elem_value_t *)>("snd_ctl_elem_read");
  int error = 0;
  if (take_failure("snd_ctl_elem_read", __builtin_return_address(0),
                   &error)) {
    return error;
  }
  // take_failure() returns false both for alsa-lib's own calls and when nothing is armed, so the
  // caller has to be tested again before a value is used up.
  if (!called_from_alsa_lib(__builtin_return_address(0))) {
    const std::lock_guard<std::mutex> guard(state_lock());
    std::vector<bool> &values = state().switch_values;
    if (!values.empty()) {
      snd_ctl_elem_value_set_boolean(data, 0, values.front() ? 1 : 0);
      // With {true, false} armed, the reads give 1, 0, 0 and so on: the last value is kept so that
      // the list does not run empty.
      if (values.size() > 1) values.erase(values.begin());
      return 0;
    }
  }
  return real_function(ctl, data);
}

// The system log, as the code under test writes it.
extern "C" void vsyslog(int priority, const char *format, va_list args) {
  // Defined under the C library's name, so the message is recorded and does not reach the system
  // log.
  record_line(priority, format, args);
}

extern "C" void syslog(int priority, const char *format, ...) {
  va_list args;
  va_start(args, format);
  record_line(priority, format, args);
  va_end(args);
}

// With glibc's fortified headers a syslog() call compiles to this function; the extra flag
// argument has no use here.
extern "C" void __syslog_chk(int priority, int, const char *format, ...) {
  va_list args;
  va_start(args, format);
  record_line(priority, format, args);
  va_end(args);
}

extern "C" void __vsyslog_chk(int priority, int, const char *format,
                              va_list args) {
  record_line(priority, format, args);
}
