# Where an installed Orvanta keeps its parts (GNU folder names, so a distribution's choices apply):
#   ${CMAKE_INSTALL_BINDIR}            the programs
#   ORVANTA_INSTALL_LIBRARY_DIR        resource libraries and the program's own shared libraries
#   ORVANTA_INSTALL_DATA_DIR           read-only data: cutter pictures, virtual cutter profiles
# The programs find the two folders relative to their own, so an installed tree can be moved as a
# whole (a package's staging folder, DESTDIR, a per-user prefix).
# On a multiarch system the library folder is the architecture's whatever the prefix (as Debian
# itself does), so a package below /usr and an install below /usr/local or ~/.local agree.
if(NOT DEFINED CMAKE_INSTALL_LIBDIR AND CMAKE_LIBRARY_ARCHITECTURE AND EXISTS /etc/debian_version)
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries (LIBDIR)")
endif()
include(GNUInstallDirs)

set(ORVANTA_INSTALL_LIBRARY_DIR ${CMAKE_INSTALL_LIBDIR}/orvanta)
set(ORVANTA_INSTALL_DATA_DIR ${CMAKE_INSTALL_DATADIR}/orvanta)

function(_orvanta_relative_to_bindir out dir)
  if(NOT IS_ABSOLUTE ${dir})
    set(dir ${CMAKE_INSTALL_PREFIX}/${dir})
  endif()
  file(RELATIVE_PATH rel ${CMAKE_INSTALL_FULL_BINDIR} ${dir})
  if(rel STREQUAL "")
    set(rel .)
  endif()
  set(${out} ${rel} PARENT_SCOPE)
endfunction()

_orvanta_relative_to_bindir(ORVANTA_RELATIVE_LIBRARY_DIR ${ORVANTA_INSTALL_LIBRARY_DIR})
_orvanta_relative_to_bindir(ORVANTA_RELATIVE_DATA_DIR ${ORVANTA_INSTALL_DATA_DIR})
