# Stages the browser build's resources: the desktop build's resource root plus the extra files
# named on the command line, with every file whose bytes equal an earlier one's left out and
# named in `web-links.txt` instead ("LINK<tab>TARGET" per line, both relative to the root), which the
# program turns into links before the game starts. The same picture or font then crosses the
# network once. Files are only rewritten when they change, and `STAMP` only when anything did, so
# the program is relinked only for a real change.
#
#   cmake -DSOURCE=DIR -DEXTRA="FILE@REL;..." -DOUT=DIR -DSTAMP=FILE -P stage_resources.cmake
cmake_minimum_required(VERSION 3.20)

file(GLOB_RECURSE _files RELATIVE "${SOURCE}" LIST_DIRECTORIES false "${SOURCE}/*")
list(SORT _files)
set(_entries "")
foreach(_rel IN LISTS _files)
    list(APPEND _entries "${SOURCE}/${_rel}@${_rel}")
endforeach()
list(APPEND _entries ${EXTRA})

set(_links "")
set(_kept "")
set(_changed FALSE)
foreach(_entry IN LISTS _entries)
    string(FIND "${_entry}" "@" _at REVERSE)
    string(SUBSTRING "${_entry}" 0 ${_at} _from)
    math(EXPR _after "${_at} + 1")
    string(SUBSTRING "${_entry}" ${_after} -1 _rel)
    file(SHA256 "${_from}" _hash)
    file(SIZE "${_from}" _size)
    # Empty files are never linked: an empty marker file is its own file.
    if(_size GREATER 0 AND DEFINED _first_${_hash})
        string(APPEND _links "${_rel}\t${_first_${_hash}}\n")
        continue()
    endif()
    set(_first_${_hash} "${_rel}")
    list(APPEND _kept "${_rel}")
    set(_to "${OUT}/${_rel}")
    if(EXISTS "${_to}")
        file(SHA256 "${_to}" _old)
    else()
        set(_old "")
    endif()
    if(NOT _old STREQUAL _hash)
        get_filename_component(_dir "${_to}" DIRECTORY)
        file(MAKE_DIRECTORY "${_dir}")
        file(COPY_FILE "${_from}" "${_to}")
        set(_changed TRUE)
    endif()
endforeach()

# What an earlier run staged and this one does not (a file removed, or now a link) goes.
file(GLOB_RECURSE _staged RELATIVE "${OUT}" LIST_DIRECTORIES false "${OUT}/*")
foreach(_rel IN LISTS _staged)
    if(NOT _rel IN_LIST _kept AND NOT _rel STREQUAL "web-links.txt")
        file(REMOVE "${OUT}/${_rel}")
        set(_changed TRUE)
    endif()
endforeach()

set(_old_links "")
if(EXISTS "${OUT}/web-links.txt")
    file(READ "${OUT}/web-links.txt" _old_links)
endif()
if(NOT _old_links STREQUAL _links)
    file(WRITE "${OUT}/web-links.txt" "${_links}")
    set(_changed TRUE)
endif()
if(_changed OR NOT EXISTS "${STAMP}")
    file(TOUCH "${STAMP}")
endif()
