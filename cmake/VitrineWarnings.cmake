# Every target links vitrine_warnings, so the warning set and the sanitizer
# switches live in one place.
add_library(vitrine_warnings INTERFACE)
target_compile_options(vitrine_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  -Wcast-align -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough)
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
