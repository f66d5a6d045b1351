# devoviza_test(<name> SOURCES ... [PLATFORM_FREE] [WITH_SIM [SIM_UPDATE] [SIM_TLS]] [RELEASE_DEADLINE]
#               [LIBS lib...] [ENV var=value...] [LOCKS lock...] [TIMEOUT s] [COST s])
#
# One GoogleTest binary, registered as one ctest entry (one Wine process).
# PLATFORM_FREE tests build in every build; in the Windows build they run under
# Wine as "<name>" and, from the native sub-build, as "native.<name>".
# Other tests build only for Windows and link the Win32 layer and resources.
# Every test links the shared helpers of tests/common.
# ENV sets environment variables (LANG=ko_KR.UTF-8 runs in the Korean prefix).
# LOCKS names shared state (the program's registry key, fixed ports) so that
# ctest -j never runs two users of it at once.
# WITH_SIM runs the binary through scripts/with-sim: the web access simulator
# on a free port, its address in DEVOVIZA_SIM_URL (see that script). SIM_UPDATE
# also serves the simulator on the build's fixed update port, which only one
# test at a time may do on the machine's own loopback (scripts/own-network).
# SIM_TLS also serves HTTPS under a test certificate authority made for the
# run (see scripts/with-sim). Windows tests link the tests' request deadline
# (src/net/CMakeLists.txt); RELEASE_DEADLINE the product's.
# COST: the seconds the entry takes in a whole run, for the longer entries (see
# devoviza_cost).

set(DEVOVIZA_NATIVE_DIR "${CMAKE_BINARY_DIR}/native")

# ctest -j starts the entries in order of cost, the highest first. An entry
# without one gets ctest's average of its earlier runs in this build, and a
# clean clone has none, so its longest entries would start late and end the
# run alone. An entry given a cost keeps it (ctest then ignores its own
# measurement): the long ones are given theirs, roughly the seconds each takes
# in a whole run.
function(devoviza_cost name seconds)
  if(seconds)
    set_tests_properties(${name} PROPERTIES COST ${seconds})
  endif()
endfunction()

# Seven entries run side by side: each takes one of the "slots" of
# cmake/test-slots.json (the test preset's resource file). The builders that
# ctest runs beside them (label "builder": the native sanitizer build and the
# Wine bench programs) take none and run at the lowest priority, on the
# processor time the scenarios leave while they wait on Wine. Called at the end
# of every folder that registers tests; the top folder checks that none forgot.
function(devoviza_slots)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    get_test_property(${test} LABELS labels)
    if(NOT "builder" IN_LIST labels)
      set_tests_properties(${test} PROPERTIES RESOURCE_GROUPS "slots:1")
    endif()
  endforeach()
  set_property(DIRECTORY PROPERTY DEVOVIZA_SLOTS_SET ON)
endfunction()

function(devoviza_check_slots dir)
  get_property(tests DIRECTORY "${dir}" PROPERTY TESTS)
  get_property(set DIRECTORY "${dir}" PROPERTY DEVOVIZA_SLOTS_SET)
  if(tests AND NOT set)
    message(FATAL_ERROR "${dir} registers tests but does not end with devoviza_slots()")
  endif()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    devoviza_check_slots("${sub}")
  endforeach()
endfunction()

# What every test program is compiled and linked with; the precompiled header
# below is only used when these match.
function(devoviza_test_compile_settings target)
  target_link_libraries(${target} PRIVATE devoviza_core devoviza_test_common GTest::gtest_main)
  target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}/tests")
  target_compile_options(${target} PRIVATE -Winvalid-pch ${DEVOVIZA_PCH_WARNINGS})
  if(WIN32)
    target_link_libraries(${target} PRIVATE devoviza_test_win devoviza_win devoviza_res)
  endif()
endfunction()

# The precompiled header all test programs share (GoogleTest, Windows and the
# standard library): parsed once instead of for every test source, whose own
# code is far smaller than those headers.
function(devoviza_test_pch)
  add_library(devoviza_test_pch STATIC "${CMAKE_SOURCE_DIR}/tests/common/precompiled.cpp")
  devoviza_test_compile_settings(devoviza_test_pch)
  target_precompile_headers(devoviza_test_pch PRIVATE "${CMAKE_SOURCE_DIR}/tests/common/precompiled.h")
endfunction()

function(devoviza_test name)
  cmake_parse_arguments(T "PLATFORM_FREE;WITH_SIM;SIM_UPDATE;SIM_TLS;RELEASE_DEADLINE" "TIMEOUT;COST" "SOURCES;LOCKS;LIBS;ENV" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(NOT WIN32 AND NOT T_PLATFORM_FREE)
    return()
  endif()
  set(target "test_${name}")
  string(REPLACE "." "_" target "${target}")
  add_executable(${target} ${T_SOURCES})
  devoviza_test_compile_settings(${target})
  target_precompile_headers(${target} REUSE_FROM devoviza_test_pch)
  target_link_libraries(${target} PRIVATE ${T_LIBS})
  if(WIN32)
    # The tests' shorter request deadline, unless RELEASE_DEADLINE asks for the product's.
    if(T_RELEASE_DEADLINE)
      target_link_libraries(${target} PRIVATE devoviza_deadline_release)
    else()
      target_link_libraries(${target} PRIVATE devoviza_deadline_test)
    endif()
  endif()
  if(WIN32 AND (T_WITH_SIM OR T_SIM_UPDATE))
    set(sim_args --build "${CMAKE_BINARY_DIR}")
    set(network)
    if(T_SIM_UPDATE)
      list(APPEND sim_args --update)
      # The unit tests share their prefix's wineserver, which holds the sockets.
      set(network "${CMAKE_SOURCE_DIR}/scripts/own-network" "${CMAKE_BINARY_DIR}" --shared --)
    endif()
    if(T_SIM_TLS)
      list(APPEND sim_args --tls)
    endif()
    add_test(NAME ${name}
      COMMAND ${network} "${CMAKE_SOURCE_DIR}/scripts/with-sim" ${sim_args} -- "${DEVOVIZA_WINE_RUN}" $<TARGET_FILE:${target}>)
  else()
    add_test(NAME ${name} COMMAND ${target})
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
  devoviza_cost(${name} "${T_COST}")
  if(T_LOCKS)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${T_LOCKS}")
  endif()
  if(T_ENV)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${T_ENV}")
  endif()
  if(WIN32 AND T_PLATFORM_FREE AND DEVOVIZA_WITH_NATIVE)
    add_test(NAME native.${name} COMMAND "${DEVOVIZA_NATIVE_DIR}/bin/${target}")
    set_tests_properties(native.${name} PROPERTIES TIMEOUT ${T_TIMEOUT} FIXTURES_REQUIRED native_build
      ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1")
  endif()
endfunction()

# devoviza_korean_run(<name> <test target> [LOCKS lock...])
# A GoogleTest binary again in the Korean prefix, running only its suites whose
# name ends in "InBothLanguages" (a suite name, so renaming a case keeps it in
# the run). This GoogleTest (1.12) passes when its filter selects nothing: the
# entry fails then instead.
function(devoviza_korean_run name target)
  cmake_parse_arguments(K "" "" "LOCKS" ${ARGN})
  add_test(NAME ${name} COMMAND ${target} "--gtest_filter=*InBothLanguages.*")
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "LANG=ko_KR.UTF-8;DEVOVIZA_EXPECT_LANG=ko" TIMEOUT 300
    FAIL_REGULAR_EXPRESSION "Running 0 tests from")
  if(K_LOCKS)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${K_LOCKS}")
  endif()
endfunction()

# devoviza_fuzz(<name> SOURCES ... CORPUS dir [SECONDS s] [SEED n])
# A libFuzzer target of the native clang build, run for a bounded time from the
# committed seed corpus by the Windows build's ctest, with a fixed seed (the
# long campaign, bench/fuzz_campaign.sh, chooses its own). Inputs that fail
# are kept in build/windows/fuzz-failures/<name>.
function(devoviza_fuzz name)
  cmake_parse_arguments(F "" "CORPUS;SECONDS;SEED" "SOURCES" ${ARGN})
  if(NOT F_SECONDS)
    set(F_SECONDS 20)
  endif()
  if(NOT F_SEED)
    set(F_SEED 1)
  endif()
  set(target "fuzz_${name}")
  if(DEVOVIZA_FUZZ AND NOT WIN32)
    add_executable(${target} ${F_SOURCES})
    target_link_libraries(${target} PRIVATE devoviza_core)
    target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}/tests")
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  elseif(WIN32 AND DEVOVIZA_WITH_NATIVE)
    add_test(NAME native.fuzz.${name}
      COMMAND "${CMAKE_SOURCE_DIR}/scripts/run-fuzz" "${DEVOVIZA_NATIVE_DIR}/bin/${target}" "${F_CORPUS}" ${F_SECONDS} ${F_SEED}
        "${CMAKE_BINARY_DIR}/fuzz-failures/${name}")
    set_tests_properties(native.fuzz.${name} PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED native_build)
    devoviza_cost(native.fuzz.${name} ${F_SECONDS})
  endif()
endfunction()
