# Shared build rules for every component.

# Local builds of several work trees share one compiler cache when it exists;
# a machine without it builds as before.
find_program(TOVAN_CCACHE ccache)
if(TOVAN_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_C_COMPILER_LAUNCHER ${TOVAN_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${TOVAN_CCACHE})
endif()

# Tables of cases and records are aggregates whose trailing members take
# their defaults; both compilers accept them as written.
add_compile_options(-Wall -Wextra -Werror -Wno-unused-parameter
                    $<$<COMPILE_LANGUAGE:CXX>:-Wno-missing-field-initializers>)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12 at -O3 reports overlaps and overflows inside libstdc++'s own string
  # and vector code that cannot happen. The benchmark build still shows them,
  # but only the checked builds (CI's) stop on them.
  add_compile_options($<$<CONFIG:Release>:-Wno-error=restrict>
                      $<$<CONFIG:Release>:-Wno-error=array-bounds>
                      $<$<CONFIG:Release>:-Wno-error=stringop-overread>
                      $<$<CONFIG:Release>:-Wno-error=stringop-overflow>)
endif()

# Profile feedback (GCC): "generate" builds programs that count which code
# they run; a training run over sample messages (scripts/bench) writes the
# counts under TOVAN_PROFILE_DIR; "use" then optimises the code by them: hot
# paths for speed, cold branches out of the way, the code laid out by first
# use. Code the training never ran is optimised as without a profile (other
# programs share these libraries). Both stages build in the same folder: the
# counts are filed by object path, and generated sources lie in the build
# tree. A count for code edited since training is dropped with a warning.
set(TOVAN_PROFILE "" CACHE STRING "Profile feedback stage: empty, generate or use")
set(TOVAN_PROFILE_DIR "${CMAKE_BINARY_DIR}/profile" CACHE PATH "Where profile counts are kept")
if(TOVAN_PROFILE STREQUAL "generate")
  add_compile_options(-fprofile-generate=${TOVAN_PROFILE_DIR}
                      -fprofile-prefix-path=${CMAKE_BINARY_DIR} -fprofile-update=prefer-atomic)
  # A program that ends without exit handlers writes its counts itself, through
  # a weak reference that would not pull the writer out of the archive.
  add_link_options(-fprofile-generate=${TOVAN_PROFILE_DIR} LINKER:-u,__gcov_dump)
elseif(TOVAN_PROFILE STREQUAL "use")
  add_compile_options(-fprofile-use=${TOVAN_PROFILE_DIR} -fprofile-prefix-path=${CMAKE_BINARY_DIR}
                      -fprofile-partial-training -Wno-missing-profile
                      -Wno-error=coverage-mismatch)
  add_link_options(-fprofile-use=${TOVAN_PROFILE_DIR} -fprofile-partial-training)
  # Copies and fills of a length known only at run time call the C library,
  # as they do without a profile: from the sizes it counted, the profile
  # otherwise has them inlined as string instructions, whose start-up cost
  # is many times that of copying the names and item texts that make most
  # of them (a seventh of the printer's time went to one such copy).
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
    set(_tovan_stringops -mmemcpy-strategy=libcall:-1:noalign
                         -mmemset-strategy=libcall:-1:noalign)
    add_compile_options(${_tovan_stringops})
    add_link_options(${_tovan_stringops})
  endif()
elseif(TOVAN_PROFILE)
  message(FATAL_ERROR "TOVAN_PROFILE is ${TOVAN_PROFILE}: empty, generate or use")
endif()
if(TOVAN_PROFILE AND (TOVAN_SANITIZE OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU"))
  message(FATAL_ERROR "TOVAN_PROFILE needs GCC and a build without sanitizers")
endif()

if(TOVAN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

find_package(Python3 REQUIRED COMPONENTS Interpreter)

# tovan_exports(<target> <symbol>...): only the listed C names leave the
# shared library; everything else, including inlined C++ from headers, stays
# local.
function(tovan_exports target)
  set(_map ${CMAKE_CURRENT_BINARY_DIR}/${target}.exports.map)
  set(_text "{\n  global:\n")
  foreach(_s IN LISTS ARGN)
    string(APPEND _text "    ${_s};\n")
  endforeach()
  string(APPEND _text "  local: *;\n};\n")
  file(WRITE ${_map} "${_text}")
  target_link_options(${target} PRIVATE "-Wl,--version-script=${_map}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${_map})
  # The built library is checked against the same list.
  if(TOVAN_TESTS)
    add_test(NAME Exports.${target}
             COMMAND tovan_export_check $<TARGET_FILE:${target}> ${ARGN})
  endif()
endfunction()

# tovan_generate(OUTPUT <file>... SCRIPT <script.py> [ARGS <arg>...]
#                [DEPENDS <file>...] [COMMENT <text>])
# Runs a generator (Python 3, standard library only) at build time. The
# folders of the outputs are made first; the script and DEPENDS (its data
# tables) are dependencies.
function(tovan_generate)
  cmake_parse_arguments(G "" "SCRIPT;COMMENT" "OUTPUT;ARGS;DEPENDS" ${ARGN})
  if(NOT G_OUTPUT OR NOT G_SCRIPT)
    message(FATAL_ERROR "tovan_generate: OUTPUT and SCRIPT are required")
  endif()
  set(_dirs)
  foreach(_o IN LISTS G_OUTPUT)
    get_filename_component(_d ${_o} DIRECTORY)
    list(APPEND _dirs ${_d})
  endforeach()
  list(REMOVE_DUPLICATES _dirs)
  if(NOT G_COMMENT)
    get_filename_component(_s ${G_SCRIPT} NAME)
    set(G_COMMENT "Generating with ${_s}")
  endif()
  add_custom_command(
    OUTPUT ${G_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_dirs}
    COMMAND Python3::Interpreter ${G_SCRIPT} ${G_ARGS}
    DEPENDS ${G_SCRIPT} ${G_DEPENDS}
    COMMENT "${G_COMMENT}"
    VERBATIM)
endfunction()

# tovan_gtest(<name> SOURCES ... LIBS ... [ENV var=value ...] [LABELS ...])
function(tovan_gtest name)
  if(NOT TOVAN_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} testkit GTest::gtest_main GTest::gmock)
  # Under the sanitizers, optimising the test bodies (long runs of expanded
  # assertion macros) costs more than twice their compile time and buys
  # nothing: the code under test keeps the tree's own level.
  if(TOVAN_SANITIZE)
    target_compile_options(${name} PRIVATE -O0)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # The environment goes in front of the test command through env(1): the
  # ENVIRONMENT property of discovered tests keeps only the first entry of a
  # list, and the command prefix is also used for the discovery run.
  set(_env "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0"
           "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1" ${T_ENV})
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "/usr/bin/env;${_env}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}")
endfunction()

# tovan_golden_cases(<target> <folder> [ENV <var=value>...]): the golden cases
# of a command-line tool (<folder>/*.case: arguments, standard input, the
# expected standard output, standard error and exit status), run as the test
# Golden.<target> by the one runner, testkit/golden/run_cases.py.
function(tovan_golden_cases target folder)
  if(NOT TOVAN_TESTS)
    return()
  endif()
  cmake_parse_arguments(G "" "" "ENV" ${ARGN})
  set(_env)
  foreach(_e IN LISTS G_ENV)
    list(APPEND _env "--env=${_e}")
  endforeach()
  add_test(NAME Golden.${target}
           COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/testkit/golden/run_cases.py
                   $<TARGET_FILE:${target}> ${folder} ${_env})
endfunction()

# tovan_add_subfolders(): adds every subfolder of the current folder that has
# a CMakeLists.txt, in name order.
macro(tovan_add_subfolders)
  file(GLOB _tovan_subfolders LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(_tovan_d IN LISTS _tovan_subfolders)
    if(IS_DIRECTORY ${_tovan_d} AND EXISTS ${_tovan_d}/CMakeLists.txt)
      add_subdirectory(${_tovan_d})
    endif()
  endforeach()
endmacro()
