# Run by the install step: writes the manual pages with the installed folders filled in,
# compresses them and installs them. Set by the caller: ORVANTA_MAN_PAGES, ORVANTA_MAN_WORK,
# ORVANTA_VERSION, ORVANTA_INSTALL_MANDIR, ORVANTA_INSTALL_LIBRARY_DIR, ORVANTA_INSTALL_DATA_DIR.
function(_orvanta_full out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

_orvanta_full(ORVANTA_LIBRARY_DIR "${ORVANTA_INSTALL_LIBRARY_DIR}")
_orvanta_full(ORVANTA_DATA_DIR "${ORVANTA_INSTALL_DATA_DIR}")
_orvanta_full(mandir "${ORVANTA_INSTALL_MANDIR}")

# One work folder per destination: installs to different places may run at the same time.
string(SHA1 key "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}")
set(work "${ORVANTA_MAN_WORK}/${key}")
file(MAKE_DIRECTORY "${work}")

set(pages)
foreach(source IN LISTS ORVANTA_MAN_PAGES)
  get_filename_component(name "${source}" NAME)
  configure_file("${source}" "${work}/${name}" @ONLY)
  file(REMOVE "${work}/${name}.gz")
  # -n: no name or time stamp inside, so the same page compresses to the same bytes.
  execute_process(COMMAND gzip -9 -n -f "${work}/${name}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Compressing the manual page ${name} failed: ${status}")
  endif()
  list(APPEND pages "${work}/${name}.gz")
endforeach()
file(INSTALL DESTINATION "${mandir}/man1" TYPE FILE PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
  FILES ${pages})
