# SPDX-License-Identifier: BSD-3-Clause
# Removes what the installs recorded in MANIFEST and CREATED_DIRS put on the
# system: the files, then the folders they created, deepest first, when
# empty.  Both lists hold paths without DESTDIR: uninstall with the DESTDIR
# the install had.
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: ${MANIFEST} not found")
endif()
file(STRINGS "${MANIFEST}" files)
foreach(file IN LISTS files)
  set(file "$ENV{DESTDIR}${file}")
  if(EXISTS "${file}" OR IS_SYMLINK "${file}")
    message(STATUS "Removing ${file}")
    file(REMOVE "${file}")
  endif()
endforeach()

if(EXISTS "${CREATED_DIRS}")
  file(STRINGS "${CREATED_DIRS}" dirs)
  list(REVERSE dirs)
  foreach(dir IN LISTS dirs)
    set(dir "$ENV{DESTDIR}${dir}")
    if(IS_DIRECTORY "${dir}" AND NOT IS_SYMLINK "${dir}")
      file(GLOB entries "${dir}/*" "${dir}/.*")
      if(NOT entries)
        message(STATUS "Removing ${dir}")
        file(REMOVE_RECURSE "${dir}")
      endif()
    endif()
  endforeach()
  file(REMOVE "${CREATED_DIRS}")
endif()
file(REMOVE "${MANIFEST}")
