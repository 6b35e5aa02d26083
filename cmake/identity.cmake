# The module's identity, each fact from its one source, written into the build
# tree at configure time for the code, the tests and the scripts:
#   - the version: project(VERSION), or -DPELMO_VERSION=A.B.C.D for a test build
#     of another version;
#   - the product's name and its manufacturer, for the version block and the
#     installer packages;
#   - CLSID_PelmoBtn, IID_IPelmoBtn and LIBID_PELMOHELPERLib: the IDL, as widl
#     compiles it (-u, the GUID definitions), in the Windows builds.
# Output in ${PELMO_IDENTITY_DIR}:
#   pelmo_version.h    the version, product name and manufacturer for the
#                      version block (.rc) and the tool
#   pelmo_identity.h   the GUIDs as initialisers and as registry text
#   pelmo_script_identity.h  the registry script's class, in every build
#   identity.sh        version=, product_name=, manufacturer=, clsid=, iid=,
#                      libid= and the function installer_version for the
#                      shell scripts
# The registry script must name the IDL's class and library; a script that
# does not stops the configuration. The host build, without widl, takes the
# class from the registry script alone.

set(PELMO_VERSION "" CACHE STRING "The version stamped into the module and its packages (empty: the project's)")
set(pelmo_version "${PROJECT_VERSION}")
if(PELMO_VERSION)
  set(pelmo_version "${PELMO_VERSION}")
endif()
if(NOT pelmo_version MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
  message(FATAL_ERROR "the version '${pelmo_version}' is not four numbers A.B.C.D")
endif()
set(pelmo_version_parts ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4})
foreach(part IN LISTS pelmo_version_parts)
  if(part GREATER 65535)
    message(FATAL_ERROR "the version '${pelmo_version}' has a part above 65535")
  endif()
endforeach()
set(pelmo_product_name "PelmoHelper Module")
set(pelmo_manufacturer "Zolva")
set(pelmo_copyright "Copyright (C) 2026 ${pelmo_manufacturer}")
list(JOIN pelmo_version_parts "," pelmo_version_commas)
list(JOIN pelmo_version_parts ", " pelmo_version_text)

set(PELMO_IDENTITY_DIR ${CMAKE_BINARY_DIR}/identity)
file(MAKE_DIRECTORY ${PELMO_IDENTITY_DIR})
file(CONFIGURE OUTPUT ${PELMO_IDENTITY_DIR}/pelmo_version.h CONTENT [[
#pragma once
// Generated at configure time (cmake/identity.cmake): the module's version,
// product name and manufacturer.
#define PELMO_VERSION_NUMBERS @pelmo_version_commas@
#define PELMO_VERSION_TEXT "@pelmo_version_text@"
#define PELMO_VERSION_DOTTED "@pelmo_version@"
#define PELMO_PRODUCT_NAME "@pelmo_product_name@"
#define PELMO_MANUFACTURER "@pelmo_manufacturer@"
#define PELMO_COPYRIGHT "@pelmo_copyright@"
]] @ONLY)
# Windows Installer compares the first three fields of a ProductVersion only,
# each at most 255.255.65535: A.B.C.D becomes A.B.(C*1000+D), so that every
# build the version block counts is newer to the installer as well (1.0.0.1 ->
# 1.0.1, 1.0.2.15 -> 1.0.2015). Fields are decimal (leading zeros allowed);
# a version that does not fit (A, B <= 255, C <= 64, D <= 999) prints nothing
# and returns 1.
string(CONCAT pelmo_installer_version_function
  "installer_version() {\n"
  "  [[ \$1 =~ ^0*([0-9]{1,3})\\.0*([0-9]{1,3})\\.0*([0-9]{1,3})\\.0*([0-9]{1,3})\$ ]] || return 1\n"
  "  local a=\$((10#\${BASH_REMATCH[1]})) b=\$((10#\${BASH_REMATCH[2]})) c=\$((10#\${BASH_REMATCH[3]})) d=\$((10#\${BASH_REMATCH[4]}))\n"
  "  (( a <= 255 && b <= 255 && c <= 64 && d <= 999 )) || return 1\n"
  "  echo \"\$a.\$b.\$((c * 1000 + d))\"\n"
  "}\n")
set(pelmo_identity_shell "version=${pelmo_version}\nproduct_name='${pelmo_product_name}'\nmanufacturer='${pelmo_manufacturer}'\n${pelmo_installer_version_function}")

# The class the registry script registers, in every build: the host build has
# no widl, and the registry script fuzzer preloads keys under this name.
set(rgs ${PROJECT_SOURCE_DIR}/resources/PelmoHelper.rgs)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${rgs})
file(READ ${rgs} rgs_text)
string(TOUPPER "${rgs_text}" rgs_text)
if(NOT rgs_text MATCHES "CLSID = S '({[0-9A-F]+-[0-9A-F]+-[0-9A-F]+-[0-9A-F]+-[0-9A-F]+})'")
  message(FATAL_ERROR "${rgs} names no class (CLSID = s '{...}')")
endif()
set(pelmo_script_clsid_text ${CMAKE_MATCH_1})
file(CONFIGURE OUTPUT ${PELMO_IDENTITY_DIR}/pelmo_script_identity.h CONTENT [[
#pragma once
// Generated at configure time (cmake/identity.cmake): the class the registry
// script registers, in its registry form, as UTF-16 text.
#define PELMO_SCRIPT_CLSID_TEXT u"@pelmo_script_clsid_text@"
]] @ONLY)

if(WIN32)
  set(idl ${PROJECT_SOURCE_DIR}/resources/PelmoHelper.idl)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${idl})
  find_program(PELMO_WIDL_FOR_GUIDS NAMES i686-w64-mingw32-widl x86_64-w64-mingw32-widl widl REQUIRED)
  execute_process(
    COMMAND ${PELMO_WIDL_FOR_GUIDS} --nostdinc -u -U ${PELMO_IDENTITY_DIR}/PelmoHelper_i.c ${idl}
    RESULT_VARIABLE widl_result ERROR_VARIABLE widl_error)
  if(NOT widl_result EQUAL 0)
    message(FATAL_ERROR "widl could not read ${idl}: ${widl_error}")
  endif()
  file(STRINGS ${PELMO_IDENTITY_DIR}/PelmoHelper_i.c guid_lines REGEX "^MIDL_DEFINE_GUID\\(")
  set(pelmo_identity_guids "")
  # name in the IDL's output, our macro's name, the shell variable
  foreach(row "CLSID_PelmoBtn;PELMO_CLSID_PELMOBTN;clsid" "IID_IPelmoBtn;PELMO_IID_IPELMOBTN;iid"
              "LIBID_PELMOHELPERLib;PELMO_LIBID_PELMOHELPERLIB;libid")
    list(GET row 0 name)
    list(GET row 1 macro)
    list(GET row 2 shell)
    set(found "")
    foreach(line IN LISTS guid_lines)
      if(line MATCHES "^MIDL_DEFINE_GUID\\([A-Z]+, ${name}, ")
        string(REGEX MATCHALL "0x[0-9a-fA-F]+" found "${line}")
      endif()
    endforeach()
    list(LENGTH found count)
    if(NOT count EQUAL 11)
      message(FATAL_ERROR "the IDL defines no ${name}")
    endif()
    foreach(i RANGE 1 11)
      math(EXPR at "${i} - 1")
      list(GET found ${at} g${i})
      string(SUBSTRING "${g${i}}" 2 -1 g${i})
    endforeach()
    # Registry text: {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}, upper case.
    string(TOUPPER "{${g1}-${g2}-${g3}-${g4}${g5}-${g6}${g7}${g8}${g9}${g10}${g11}}" text)
    string(APPEND pelmo_identity_guids
      "#define ${macro} {0x${g1}, 0x${g2}, 0x${g3}, {0x${g4}, 0x${g5}, 0x${g6}, 0x${g7}, 0x${g8}, 0x${g9}, 0x${g10}, 0x${g11}}}\n"
      "#define ${macro}_TEXT L\"${text}\"\n")
    string(APPEND pelmo_identity_shell "${shell}='${text}'\n")
    set(pelmo_${shell}_text ${text})
  endforeach()
  file(CONFIGURE OUTPUT ${PELMO_IDENTITY_DIR}/pelmo_identity.h CONTENT [[
#pragma once
// Generated at configure time (cmake/identity.cmake) from the IDL's GUIDs as
// widl compiles them: NAME initialises a GUID, NAME_TEXT is its registry form.
@pelmo_identity_guids@]] @ONLY)

  # The registry script registers the IDL's class and library.
  if(NOT pelmo_script_clsid_text STREQUAL pelmo_clsid_text)
    message(FATAL_ERROR "${rgs} registers the class ${pelmo_script_clsid_text}, not the IDL's ${pelmo_clsid_text}")
  endif()
  foreach(shell clsid libid)
    string(FIND "${rgs_text}" "${pelmo_${shell}_text}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${rgs} does not name the IDL's ${shell} ${pelmo_${shell}_text}")
    endif()
  endforeach()
endif()
file(CONFIGURE OUTPUT ${PELMO_IDENTITY_DIR}/identity.sh CONTENT "${pelmo_identity_shell}" @ONLY)
