// SPDX-License-Identifier: BSD-3-Clause
/* Text from the configuration, made safe to print in a log line or on the
 * application's terminal.  Keys, names and card strings come from files any
 * user may write: a newline in one would forge a second log line, an escape
 * sequence would drive the terminal.  So control characters (and the
 * backslash, to keep the result unambiguous) are written as C escapes:
 * "\n", "\t", "\r", "\\" or "\xHH".  Other bytes, UTF-8 included, stay as
 * they are.
 *
 * For the open path only: the escaped copy is allocated, and released with
 * the object. */
#ifndef AGC_COMMON_PRINTABLE_TEXT_H
#define AGC_COMMON_PRINTABLE_TEXT_H

#include <stdlib.h>
#include <string.h>

class printable_text {
 public:
  explicit printable_text(const char *text) {
    if (text == nullptr) text = "(null)";
    // Four bytes at most for every byte of the text.
    escaped_ = static_cast<char *>(malloc(4 * strlen(text) + 1));
    if (escaped_ == nullptr) return;
    char *out = escaped_;
    for (const char *in = text; *in != '\0'; ++in) {
      out = escape(static_cast<unsigned char>(*in), out);
    }
    *out = '\0';
  }
  ~printable_text() { free(escaped_); }
  printable_text(const printable_text &) = delete;
  printable_text &operator=(const printable_text &) = delete;

  const char *c_str() const {
    return escaped_ != nullptr ? escaped_ : "(not printed: out of memory)";
  }

 private:
  static char *escape(unsigned char byte, char *out) {
    static constexpr char kHex[] = "0123456789abcdef";
    if (byte == '\\' || byte == '\n' || byte == '\t' || byte == '\r') {
      *out++ = '\\';
      *out++ = byte == '\n' ? 'n' : byte == '\t' ? 't' : byte == '\r' ? 'r'
                                                                      : '\\';
    } else if (byte < 0x20 || byte == 0x7f) {
      *out++ = '\\';
      *out++ = 'x';
      *out++ = kHex[byte >> 4];
      *out++ = kHex[byte & 0xf];
    } else {
      *out++ = static_cast<char>(byte);
    }
    return out;
  }

  char *escaped_;
};

#endif
