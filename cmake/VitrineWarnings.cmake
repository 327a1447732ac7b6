# Every target links vitrine_warnings, so the warning set and the sanitizer
# switches live in one place.
add_library(vitrine_warnings INTERFACE)
target_compile_options(vitrine_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  -Wcast-align -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough -Wconversion -Wsign-conversion)
if(VITRINE_WERROR)
  target_compile_options(vitrine_warnings INTERFACE -Werror)
endif()

if(VITRINE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# The fuzz preset instruments every target for libFuzzer's coverage and the
# sanitizers; fuzz/ links libFuzzer's main into its targets only.
if(VITRINE_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# vitrine_logic_library(name [EXCLUDE_FROM_ALL] sources...): a library of a
# logic folder (inventory/, grab/, export/). It sees only the plain platform
# target: Qt's headers are not on its include path (a Qt include finds a
# refusal, cmake/VitrineBoundary.cmake), and an XCB or Xlib header fails to
# compile in it (platform/base/NoWindowSystem.h).
function(vitrine_logic_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} PRIVATE ${VITRINE_REFUSED_QT_INCLUDES})
  target_link_libraries(${name} PUBLIC vitrine_platform PRIVATE vitrine_warnings vitrine_no_window_system)
endfunction()
