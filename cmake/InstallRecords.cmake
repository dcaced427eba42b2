# SPDX-License-Identifier: BSD-3-Clause
# What each install wrote, kept in the build folder for the uninstall
# target (cmake/Uninstall.cmake).  An install's record holds the real paths
# it wrote (DESTDIR included) and the folders it created, so an uninstall
# removes exactly those, wherever it is run from.  There is one record per
# destination (DESTDIR and prefix); RECORDS_DIR/order.txt lists them in
# install order, and the uninstall target undoes the latest first.

# Sets out_var to every folder on the way to one of dirs (real paths) that
# does not exist yet, parents first: the folders this install is about to
# create.  The walk up ends at the latest at /, which exists (DESTDIR is
# part of the paths, so a DESTDIR not created yet is walked up too).
function(agc_missing_dirs out_var dirs)
  set(missing_all)
  foreach(dir IN LISTS dirs)
    set(missing)
    while(NOT EXISTS "${dir}")
      list(PREPEND missing "${dir}")
      get_filename_component(dir "${dir}" DIRECTORY)
    endwhile()
    list(APPEND missing_all ${missing})
  endforeach()
  list(REMOVE_DUPLICATES missing_all)
  set(${out_var} "${missing_all}" PARENT_SCOPE)
endfunction()

# The record file of the destination DESTDIR + prefix.
function(agc_record_file out_var records_dir destination)
  string(MD5 key "${destination}")
  set(${out_var} "${records_dir}/${key}.txt" PARENT_SCOPE)
endfunction()

# Records that the install to destination wrote files and created
# created_dirs.  An earlier install to the same destination stays in the
# record: its folders were created by it, and its files are still there.
function(agc_record_install records_dir destination files created_dirs)
  agc_record_file(record "${records_dir}" "${destination}")
  set(dirs)
  set(old_files)
  if(EXISTS "${record}")
    file(STRINGS "${record}" lines)
    foreach(line IN LISTS lines)
      if(line MATCHES "^dir (.*)$")
        list(APPEND dirs "${CMAKE_MATCH_1}")
      elseif(line MATCHES "^file (.*)$")
        list(APPEND old_files "${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endif()
  list(APPEND dirs ${created_dirs})
  list(APPEND files ${old_files})
  list(REMOVE_DUPLICATES dirs)
  list(REMOVE_DUPLICATES files)
  set(text "destination ${destination}\n")
  foreach(dir IN LISTS dirs)
    string(APPEND text "dir ${dir}\n")
  endforeach()
  foreach(file IN LISTS files)
    string(APPEND text "file ${file}\n")
  endforeach()
  file(WRITE "${record}" "${text}")

  set(order)
  if(EXISTS "${records_dir}/order.txt")
    file(STRINGS "${records_dir}/order.txt" order)
  endif()
  get_filename_component(name "${record}" NAME)
  list(REMOVE_ITEM order "${name}")
  list(APPEND order "${name}")
  list(JOIN order "\n" text)
  file(WRITE "${records_dir}/order.txt" "${text}\n")
endfunction()
