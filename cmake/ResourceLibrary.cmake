# orvanta_resource_library(<name>
#     [STRINGS <string table file>]
#     [BITMAPS <NAME> <image file> ...]
#     [RAW <TYPE>/<NAME> <file> ...]
#     [DEPENDS <targets or files> ...])
#
# Builds <name>.rcc beside the programs: the resource library the program loads by its
# file name (<name>.dll is looked up as <name>.rcc). Inside the bundle:
#   strings.txt          the string table (number<TAB>text lines)
#   BITMAP/<NAME>        an image, by name
#   RAW/<TYPE>/<NAME>    a raw resource; TYPE and NAME are decimal numbers or upper-case names
# Files may be generated at build time by custom commands of the calling folder.
add_custom_target(resource_libraries)

function(orvanta_resource_library name)
  cmake_parse_arguments(RL "" "STRINGS" "BITMAPS;RAW;DEPENDS" ${ARGN})
  set(qrc ${CMAKE_CURRENT_BINARY_DIR}/${name}.qrc)
  set(entries "")
  set(files "")
  if(RL_STRINGS)
    get_filename_component(f ${RL_STRINGS} ABSOLUTE)
    string(APPEND entries "  <file alias=\"strings.txt\">${f}</file>\n")
    list(APPEND files ${f})
  endif()
  list(LENGTH RL_BITMAPS n)
  if(n GREATER 0)
    math(EXPR last "${n} - 1")
    foreach(i RANGE 0 ${last} 2)
      math(EXPR j "${i} + 1")
      list(GET RL_BITMAPS ${i} bname)
      list(GET RL_BITMAPS ${j} bfile)
      get_filename_component(bfile ${bfile} ABSOLUTE)
      string(TOUPPER ${bname} bname)
      string(APPEND entries "  <file alias=\"BITMAP/${bname}\">${bfile}</file>\n")
      list(APPEND files ${bfile})
    endforeach()
  endif()
  list(LENGTH RL_RAW n)
  if(n GREATER 0)
    math(EXPR last "${n} - 1")
    foreach(i RANGE 0 ${last} 2)
      math(EXPR j "${i} + 1")
      list(GET RL_RAW ${i} rname)
      list(GET RL_RAW ${j} rfile)
      # Relative names: a source file when it exists, else a file generated in the build folder.
      if(NOT IS_ABSOLUTE ${rfile})
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${rfile})
          set(rfile ${CMAKE_CURRENT_SOURCE_DIR}/${rfile})
        else()
          set(rfile ${CMAKE_CURRENT_BINARY_DIR}/${rfile})
        endif()
      endif()
      string(TOUPPER ${rname} rname)
      string(APPEND entries "  <file alias=\"RAW/${rname}\">${rfile}</file>\n")
      list(APPEND files ${rfile})
    endforeach()
  endif()
  file(WRITE ${qrc}.in "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/\">\n${entries}</qresource>\n</RCC>\n")
  configure_file(${qrc}.in ${qrc} COPYONLY)
  set(out ${ORVANTA_BIN_DIR}/${name}.rcc)
  add_custom_command(OUTPUT ${out}
    COMMAND Qt6::rcc --binary --no-compress -o ${out} ${qrc}
    DEPENDS ${qrc} ${files} ${RL_DEPENDS}
    COMMENT "Resource library ${name}"
    VERBATIM)
  add_custom_target(${name}_rcc ALL DEPENDS ${out})
  add_dependencies(resource_libraries ${name}_rcc)
endfunction()

# The version block's arguments shared by programs and resource libraries.
macro(_orvanta_version_args)
  cmake_parse_arguments(VB "" "DESCRIPTION;VERSION;LANG;CODEPAGE;NAME;PRODUCT" "" ${ARGN})
  if(NOT VB_VERSION)
    set(VB_VERSION ${PROJECT_VERSION}.0)
  endif()
  if(NOT VB_PRODUCT)
    set(VB_PRODUCT ${ORVANTA_PRODUCT})
  endif()
  if(NOT VB_LANG)
    set(VB_LANG 0409)
  endif()
  if(NOT VB_CODEPAGE)
    set(VB_CODEPAGE 04b0)
  endif()
  set(VB_ARGS --version ${VB_VERSION} --lang ${VB_LANG} --codepage ${VB_CODEPAGE}
    "CompanyName=${ORVANTA_COMPANY}" "FileDescription=${VB_DESCRIPTION}" "FileVersion=${VB_VERSION}"
    "InternalName=${VB_NAME}" "LegalCopyright=${ORVANTA_COPYRIGHT}" "OriginalFilename=${VB_NAME}"
    "ProductName=${VB_PRODUCT}" "ProductVersion=${VB_VERSION}")
endmacro()

# orvanta_version_block(<target> DESCRIPTION <text> [VERSION a.b.c.d] [LANG hex] [CODEPAGE hex] [NAME n] [PRODUCT p])
# Embeds a version block into a program or shared library (read back by TVersionInfo).
function(orvanta_version_block target)
  _orvanta_version_args(NAME ${target} ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND mkversionblock --out ${out} --cpp ${VB_ARGS}
    DEPENDS mkversionblock
    COMMENT "Version block of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()

# orvanta_version_file(<output file> DESCRIPTION <text> [VERSION ...] [LANG hex] [CODEPAGE hex] [NAME n])
# Writes a raw version block for a resource library (packed as RAW 16/1).
function(orvanta_version_file out)
  _orvanta_version_args(${ARGN})
  add_custom_command(OUTPUT ${out}
    COMMAND mkversionblock --out ${out} ${VB_ARGS}
    DEPENDS mkversionblock
    VERBATIM)
endfunction()
