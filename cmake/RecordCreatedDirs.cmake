# SPDX-License-Identifier: BSD-3-Clause
# Helpers of the install script for the uninstall target.  Paths are kept
# without DESTDIR, as CMake's own install manifest keeps them.

# Sets out_var to every folder on the way to one of dirs that does not exist
# yet, parents first: the folders this install is about to create.
function(agc_missing_dirs out_var dirs)
  set(missing_all)
  foreach(dir IN LISTS dirs)
    if(NOT IS_ABSOLUTE "${dir}")
      set(dir "${CMAKE_INSTALL_PREFIX}/${dir}")
    endif()
    set(missing)
    while(NOT EXISTS "$ENV{DESTDIR}${dir}")
      list(PREPEND missing "${dir}")
      get_filename_component(dir "${dir}" DIRECTORY)
    endwhile()
    list(APPEND missing_all ${missing})
  endforeach()
  list(REMOVE_DUPLICATES missing_all)
  set(${out_var} "${missing_all}" PARENT_SCOPE)
endfunction()

# Adds lines to list_file, keeping what earlier installs recorded there.
function(agc_record_lines list_file lines)
  set(recorded)
  if(EXISTS "${list_file}")
    file(STRINGS "${list_file}" recorded)
  endif()
  list(APPEND recorded ${lines})
  list(REMOVE_DUPLICATES recorded)
  list(JOIN recorded "\n" text)
  file(WRITE "${list_file}" "${text}\n")
endfunction()
