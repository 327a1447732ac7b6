# vitrine_embed_version(target
#     [FILE_VERSION text] [PRODUCT_VERSION text]
#     [FIXED_FILE_VERSION a.b.c.d] [FIXED_PRODUCT_VERSION a.b.c.d]
#     [LANGUAGE hex CODEPAGE hex]
#     [STRINGS name value [name value ...]])
#
# Embeds version information in an executable: the build runs
# vitrine_versiongen (tools/) on a description of these values, and compiles
# the generated source, which places the information in the executable's
# ".vitrine.version" section, into `target`. FILE_VERSION and PRODUCT_VERSION
# become the "FileVersion" and "ProductVersion" strings; strings need
# LANGUAGE and CODEPAGE (the one translation). Call it in the directory that
# creates `target`.
function(vitrine_embed_version target)
  cmake_parse_arguments(ARG ""
    "FILE_VERSION;PRODUCT_VERSION;FIXED_FILE_VERSION;FIXED_PRODUCT_VERSION;LANGUAGE;CODEPAGE"
    "STRINGS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "vitrine_embed_version: unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()

  set(strings)
  if(DEFINED ARG_FILE_VERSION)
    list(APPEND strings FileVersion "${ARG_FILE_VERSION}")
  endif()
  if(DEFINED ARG_PRODUCT_VERSION)
    list(APPEND strings ProductVersion "${ARG_PRODUCT_VERSION}")
  endif()
  list(APPEND strings ${ARG_STRINGS})
  list(LENGTH strings count)
  math(EXPR odd "${count} % 2")
  if(odd)
    message(FATAL_ERROR "vitrine_embed_version: STRINGS must be name/value pairs")
  endif()

  set(description "")
  if(DEFINED ARG_FIXED_FILE_VERSION)
    string(APPEND description "fixed-file-version ${ARG_FIXED_FILE_VERSION}\n")
  endif()
  if(DEFINED ARG_FIXED_PRODUCT_VERSION)
    string(APPEND description "fixed-product-version ${ARG_FIXED_PRODUCT_VERSION}\n")
  endif()
  if(DEFINED ARG_LANGUAGE OR DEFINED ARG_CODEPAGE)
    if(NOT DEFINED ARG_LANGUAGE OR NOT DEFINED ARG_CODEPAGE)
      message(FATAL_ERROR "vitrine_embed_version: LANGUAGE and CODEPAGE go together")
    endif()
    string(REGEX REPLACE "^0[xX]" "" language "${ARG_LANGUAGE}")
    string(REGEX REPLACE "^0[xX]" "" codepage "${ARG_CODEPAGE}")
    string(APPEND description "translation ${language} ${codepage}\n")
  endif()
  while(strings)
    list(POP_FRONT strings name value)
    if(name MATCHES "[ \t\n]" OR value MATCHES "\n")
      message(FATAL_ERROR "vitrine_embed_version: string \"${name}\" cannot be stored")
    endif()
    string(APPEND description "string ${name} ${value}\n")
  endwhile()

  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}.version)
  # file(GENERATE) rewrites the description only when it changes, so the
  # blob is regenerated exactly when a value does.
  file(GENERATE OUTPUT ${dir}/version.txt CONTENT "${description}")
  add_custom_command(
    OUTPUT ${dir}/VersionInfo.cpp
    COMMAND vitrine_versiongen ${dir}/version.txt ${dir}/VersionInfo.cpp
    DEPENDS vitrine_versiongen ${dir}/version.txt
    COMMENT "Generating the version information of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${dir}/VersionInfo.cpp)
endfunction()

# The version information of Vitrine itself; the program and the tests that
# read it take it from here so that they carry the same. The version is the
# project's (CMakeLists.txt); the product version string is a text of its
# own.
function(vitrine_embed_program_version target)
  vitrine_embed_version(${target}
    FILE_VERSION ${PROJECT_VERSION}
    PRODUCT_VERSION 1.0.0.0
    FIXED_FILE_VERSION ${PROJECT_VERSION}
    FIXED_PRODUCT_VERSION ${PROJECT_VERSION}
    LANGUAGE 0x040D
    CODEPAGE 0x04E7
    STRINGS
      CompanyName "Vitrine Developers"
      FileDescription Vitrine
      InternalName Vitrine
      LegalCopyright "Copyright (C) 2026 Vitrine Developers"
      LegalTrademarks Vitrine
      OriginalFilename Vitrine
      ProductName Vitrine)
endfunction()
