# SPDX-License-Identifier: BSD-3-Clause
# Writes the manual page agc_alsa_plugin(7) from the plain-text reference,
# so the two never disagree.  The text's layout is what this reads:
#   Title                  underlined with "=", the page's NAME line
#   Heading                underlined with "-", a section
#   - key                  an entry (consecutive ones share the text below)
#     text                 indented by two spaces: the entry's text
#       detail             indented further: kept line for line
#   <tab>code              kept line for line
#   other lines            paragraphs; blank lines separate them
# Usage: cmake -DINPUT=doc/agc_alsa_plugin.txt -DOUTPUT=agc_alsa_plugin.7
#   -DVERSION=0.2.0 -DDATE=2027-01-04 -P text_to_man.cmake
cmake_minimum_required(VERSION 3.25)
foreach(arg INPUT OUTPUT VERSION DATE)
  if(NOT DEFINED ${arg})
    message(FATAL_ERROR "text_to_man.cmake needs -D${arg}=...")
  endif()
endforeach()

# List handling splits at ";", pairs "[" with "]" and takes "\" for an
# escape: the text's own are swapped for characters that text never holds,
# and back when written (a backslash as roff's "\e").
string(ASCII 1 semicolon)
string(ASCII 2 open_bracket)
string(ASCII 3 close_bracket)
string(ASCII 4 backslash)
file(READ "${INPUT}" text)
string(REPLACE "\\" "${backslash}" text "${text}")
string(REPLACE ";" "${semicolon}" text "${text}")
string(REPLACE "[" "${open_bracket}" text "${text}")
string(REPLACE "]" "${close_bracket}" text "${text}")
string(REGEX REPLACE "\n$" "" text "${text}")
string(REPLACE "\n" ";" lines "${text}")

# Text as roff: no line taken for a request.
function(roff out_var line)
  string(REGEX REPLACE "^([.'])" "\\\\&\\1" line "${line}")
  set(${out_var} "${line}" PARENT_SCOPE)
endfunction()

set(out "")
set(fill ON)        # OFF inside .nf
set(in_entry OFF)
set(tags "")        # entries waiting for their text
set(need_break ON)  # a paragraph starts at the next text line
list(LENGTH lines count)
math(EXPR last "${count} - 1")
set(skip OFF)
foreach(i RANGE 0 ${last})
  if(skip)
    set(skip OFF)
    continue()
  endif()
  list(GET lines ${i} line)
  if(line MATCHES "SPDX-License-Identifier")
    continue()
  endif()
  set(next "")
  if(i LESS last)
    math(EXPR n "${i} + 1")
    list(GET lines ${n} next)
  endif()

  # Lines kept line for line: code, an entry's details, indented lines
  # between paragraphs.
  set(is_kept ON)
  if(line MATCHES "^\t(.*)$")
    string(REPLACE "\t" "    " kept "${CMAKE_MATCH_1}")
  elseif(in_entry AND line MATCHES "^  (  +[^ ].*)$")
    set(kept "${CMAKE_MATCH_1}")
  elseif(NOT in_entry AND line MATCHES "^  ( *[^ ].*)$")
    set(kept "${CMAKE_MATCH_1}")
  else()
    set(is_kept OFF)
  endif()

  if(NOT fill AND NOT is_kept)
    string(APPEND out ".fi\n")
    set(fill ON)
    if(NOT in_entry)
      string(APPEND out ".RE\n")
    endif()
  endif()

  if(next MATCHES "^=+$" AND NOT line STREQUAL "")
    set(title "${line}")
    set(skip ON)
    roff(name "${line}")
    string(APPEND out ".SH NAME\nagc_alsa_plugin \\- ${name}\n.SH DESCRIPTION\n")
    set(need_break OFF)
  elseif(next MATCHES "^-+$" AND NOT line STREQUAL "")
    set(skip ON)
    string(TOUPPER "${line}" heading)
    roff(heading "${heading}")
    string(APPEND out ".SH \"${heading}\"\n")
    set(in_entry OFF)
    set(need_break OFF)
  elseif(line STREQUAL "")
    set(need_break ON)
  elseif(line MATCHES "^- (.*)$")
    roff(tag "${CMAKE_MATCH_1}")
    list(APPEND tags "\\fB${tag}\\fR")
    set(in_entry ON)
  elseif(is_kept)
    if(tags)
      list(JOIN tags ", " joined)
      string(APPEND out ".TP\n${joined}\n")
      set(tags "")
    endif()
    roff(kept "${kept}")
    if(fill)
      if(NOT in_entry)
        string(APPEND out ".PP\n.RS 4\n")
      endif()
      string(APPEND out ".nf\n")
      set(fill OFF)
    endif()
    string(APPEND out "${kept}\n")
    set(need_break OFF)
  elseif(in_entry AND line MATCHES "^  ([^ ].*)$")
    roff(body "${CMAKE_MATCH_1}")
    if(tags)
      list(JOIN tags ", " joined)
      string(APPEND out ".TP\n${joined}\n")
      set(tags "")
    elseif(need_break)
      string(APPEND out ".IP\n")
    endif()
    string(APPEND out "${body}\n")
    set(need_break OFF)
  else()
    if(tags)
      # An entry whose only text is kept lines or nothing: its tag alone.
      list(JOIN tags ", " joined)
      string(APPEND out ".TP\n${joined}\n")
      set(tags "")
    endif()
    roff(body "${line}")
    if(need_break OR in_entry)
      string(APPEND out ".PP\n")
    endif()
    set(in_entry OFF)
    string(APPEND out "${body}\n")
    set(need_break OFF)
  endif()
endforeach()
if(NOT fill)
  string(APPEND out ".fi\n")
endif()

string(APPEND out ".SH \"SEE ALSO\"\n\\fBagc_process\\fR(1), \\fBaplay\\fR(1), \\fBamixer\\fR(1)\n")
string(REPLACE "${semicolon}" ";" out "${out}")
string(REPLACE "${open_bracket}" "[" out "${out}")
string(REPLACE "${close_bracket}" "]" out "${out}")
string(REPLACE "${backslash}" "\\e" out "${out}")
file(WRITE "${OUTPUT}"
  ".\\\" SPDX-License-Identifier: BSD-3-Clause\n"
  ".\\\" Written from agc_alsa_plugin.txt by text_to_man.cmake.\n"
  ".TH AGC_ALSA_PLUGIN 7 ${DATE} \"agc_alsa_plugin ${VERSION}\" \"ALSA plugins\"\n"
  "${out}")
