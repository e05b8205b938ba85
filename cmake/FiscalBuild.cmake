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
if(FISCAL_TSAN)
  if(FISCAL_SANITIZE)
    message(FATAL_ERROR "FISCAL_TSAN and FISCAL_SANITIZE cannot be combined")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  # The distribution's kj mutex made visible to the sanitizer (tsan_kj.cpp),
  # preloaded into every test program and the programs it starts.
  add_library(fiscal_tsan_kj SHARED ${CMAKE_CURRENT_LIST_DIR}/tsan_kj.cpp)
  set_target_properties(fiscal_tsan_kj PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  set(FISCAL_TSAN_PRELOAD ${CMAKE_BINARY_DIR}/libfiscal_tsan_kj.so)
endif()
if(FISCAL_LIBFUZZER)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Module version "a.b.c.d" known to every library and program.
add_compile_definitions(FISCAL_VERSION_TEXT="${PROJECT_VERSION}")

# The test programs of threads and what threads share (exchange threads, shared
# memory and named mutexes, the server object, the server link, the RPC server,
# the background worker and the service program's device tasks on it), by
# program name. Their tests carry the label
# "thread" and the target thread_tests builds them: scripts/test runs them
# under ThreadSanitizer.
set(FISCAL_THREAD_TEST_PROGRAMS
    "tech_thread|thread_messages|ipc_|shared_memory|named_mutex|quillsrv|local_server|bg_worker|kalvimo_vorkel_task")
add_custom_target(thread_tests)

# fiscal_add_test(NAME SOURCES a.cpp b.cpp LIBS x y)
# One GoogleTest executable; each test case becomes its own ctest entry so that
# ctest -j runs them side by side.
function(fiscal_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  set(properties TIMEOUT 120)
  if(name MATCHES "${FISCAL_THREAD_TEST_PROGRAMS}")
    list(APPEND properties LABELS thread)
    add_dependencies(thread_tests ${name})
  endif()
  if(FISCAL_TSAN)
    list(APPEND properties ENVIRONMENT LD_PRELOAD=${FISCAL_TSAN_PRELOAD})
    add_dependencies(${name} fiscal_tsan_kj)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${properties})
endfunction()
