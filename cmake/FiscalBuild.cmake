# Shared compile settings and helpers for every target of the tree.

add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                    -Wno-missing-field-initializers)
if(FISCAL_WERROR)
  add_compile_options(-Werror)
endif()
if(FISCAL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(FISCAL_LIBFUZZER)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Module version "a.b.c.d" known to every library and program.
add_compile_definitions(FISCAL_VERSION_TEXT="${PROJECT_VERSION}")

# fiscal_add_test(NAME SOURCES a.cpp b.cpp LIBS x y)
# One GoogleTest executable; each test case becomes its own ctest entry so that
# ctest -j runs them side by side.
function(fiscal_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       PROPERTIES TIMEOUT 120)
endfunction()
