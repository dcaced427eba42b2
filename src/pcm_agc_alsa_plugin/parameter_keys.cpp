#include "pcm_agc_alsa_plugin/parameter_keys.h"

parameter_key_result pcm_agc_alsa_plugin_read_parameter_key(
    snd_config_t *entry, const char *key,
    agc::parameters &parameters,
    char (&message)[agc::tuning::kMessageSize]) {
  const agc::tuning::parameter_spec *spec = agc::tuning::find_parameter(key);
  if (spec == nullptr) return parameter_key_result::not_a_parameter;

  using Kind = agc::tuning::parameter_value::Kind;
  agc::tuning::parameter_value value{Kind::kCompound};
  switch (snd_config_get_type(entry)) {
    case SND_CONFIG_TYPE_INTEGER: {
      long integer = 0;
      snd_config_get_integer(entry, &integer);
      value.kind = Kind::kInteger;
      value.integer = integer;
      break;
    }
    case SND_CONFIG_TYPE_INTEGER64: {
      long long integer = 0;
      snd_config_get_integer64(entry, &integer);
      value.kind = Kind::kInteger;
      value.integer = integer;
      break;
    }
    case SND_CONFIG_TYPE_REAL:
      value.kind = Kind::kReal;
      snd_config_get_real(entry, &value.real);
      break;
    case SND_CONFIG_TYPE_STRING:
      value.kind = Kind::kText;
      if (snd_config_get_string(entry, &value.text) < 0 || value.text == nullptr) {
        value.text = "";
      }
      break;
    default:  // a compound, or a pointer, which no parameter can be
      break;
  }
  return agc::tuning::set_parameter(parameters, *spec, value, message)
             ? parameter_key_result::stored
             : parameter_key_result::refused;
}
