# Who may run beside whom under ctest -j: every test names its kind (or
# kinds) here, and the kind alone decides its CTest resources, its lock, its
# place in the order and a label of the same name (`ctest -L display`). A new
# kind of test is a new row of the table below, not a new mechanism.
#
#   dv_schedule(<test> <kind>...)            a test made by add_test
#   dv_discover_gtests(<target> <kind>...)   every case of a GoogleTest program
#
# With several kinds a test takes the most of each resource and every lock,
# for example `dv_schedule(e2e_sound display sound)`.
#
# The kinds:
#   display   a Windows program that has the display to itself: it shows a
#             window, takes the focus or the pointer, or sets the display
#             mode (full screen, and ChangeDisplaySettings(NULL) on window
#             creation: Wine switches the X screen's output off and on
#             again). Takes every desktop slot and one processor.
#   desktop   a Windows program that shares the desktop: hidden windows,
#             devices, files. Takes one desktop slot and no processor (it
#             mostly waits for Wine's X11 driver).
#   pointer   shares the desktop, but moves or clips the one cursor of the
#             display (and reads it back): one such test at a time.
#   offscreen a Windows program that shares the desktop and renders all the
#             time (a viewer writing pictures, no window shown): a desktop
#             slot and a processor.
#   native    a host program (fuzzing, the documentation's checks, Python or
#             Node.js checks): one processor, no desktop.
#   sound     plays through the sound device into an ALSA capture of its own
#             (an .asoundrc in a HOME of the test's own, see docs/developing.md):
#             a processor of its own, so that the mix keeps time on a busy
#             machine. A sound test whose program shows a window is
#             `display sound`.
#   browser   headless Chromium (several processes that compute): two
#             processors, one browser at a time.
#
# Order: CTest starts the highest COST first. The tests that take the display
# alone go first, with the native ones beside them on the other processors,
# then the ones that share the desktop. CTest's measured costs do not
# override a COST set here, so a rerun keeps the same order.
#
# The resource file: the desktop has DV_DESKTOP_SLOTS slots, `cores` one slot
# per processor this process may run on (nproc follows taskset and cgroups;
# cmake_host_system_information counts the machine's: 15 under
# `taskset -c 0,1`), at least two so that a browser test can start on a
# one-processor machine. scripts/test.sh configures in the same run, so its
# count is the run's.

set(DV_DESKTOP_SLOTS 64)
execute_process(COMMAND nproc OUTPUT_VARIABLE DV_CORES OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE dv_nproc_rc ERROR_QUIET)
if(NOT dv_nproc_rc EQUAL 0 OR NOT DV_CORES GREATER 0)
  cmake_host_system_information(RESULT DV_CORES QUERY NUMBER_OF_LOGICAL_CORES)
endif()
if(NOT DV_CORES GREATER 1)
  set(DV_CORES 2)
endif()
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/ctest-resources.json
  "{\"version\": {\"major\": 1, \"minor\": 0},\n"
  " \"local\": [{\"desktop\": [{\"id\": \"0\", \"slots\": ${DV_DESKTOP_SLOTS}}],\n"
  "            \"cores\": [{\"id\": \"0\", \"slots\": ${DV_CORES}}]}]}\n")
set(CTEST_RESOURCE_SPEC_FILE ${CMAKE_CURRENT_BINARY_DIR}/ctest-resources.json)

# The table: desktop slots, processors, lock ("-" for none), COST.
set(DV_KIND_display   ${DV_DESKTOP_SLOTS} 1 - 1000)
set(DV_KIND_desktop   1 0 - 0)
set(DV_KIND_pointer   1 0 pointer 0)
set(DV_KIND_offscreen 1 1 - 1000)
set(DV_KIND_native    0 1 - 500)
set(DV_KIND_sound     1 1 - 500)
set(DV_KIND_browser   0 2 browser 500)

# dv_schedule_resources(<kind>...): the resources, locks and COST of the
# kinds, in DV_SCHEDULE_GROUPS, DV_SCHEDULE_LOCKS and DV_SCHEDULE_COST.
function(dv_schedule_resources)
  set(desktop 0)
  set(cores 0)
  set(cost 0)
  set(locks)
  foreach(kind ${ARGN})
    if(NOT DEFINED DV_KIND_${kind})
      message(FATAL_ERROR "No test kind '${kind}': tests/schedule.cmake lists them")
    endif()
    list(GET DV_KIND_${kind} 0 d)
    list(GET DV_KIND_${kind} 1 c)
    list(GET DV_KIND_${kind} 2 l)
    list(GET DV_KIND_${kind} 3 o)
    if(d GREATER desktop)
      set(desktop ${d})
    endif()
    if(c GREATER cores)
      set(cores ${c})
    endif()
    if(o GREATER cost)
      set(cost ${o})
    endif()
    if(NOT l STREQUAL "-")
      list(APPEND locks ${l})
    endif()
  endforeach()
  set(groups)
  if(desktop GREATER 0)
    list(APPEND groups desktop:${desktop})
  endif()
  if(cores GREATER 0)
    list(APPEND groups cores:${cores})
  endif()
  list(JOIN groups "," groups)
  set(DV_SCHEDULE_GROUPS "${groups}" PARENT_SCOPE)
  set(DV_SCHEDULE_LOCKS "${locks}" PARENT_SCOPE)
  set(DV_SCHEDULE_COST ${cost} PARENT_SCOPE)
endfunction()

# dv_schedule(<test> <kind>...): schedules a test made by add_test and adds
# each kind to its labels (its other properties, LABELS included, stay).
function(dv_schedule test)
  dv_schedule_resources(${ARGN})
  set_tests_properties(${test} PROPERTIES COST ${DV_SCHEDULE_COST})
  if(DV_SCHEDULE_GROUPS)
    set_tests_properties(${test} PROPERTIES RESOURCE_GROUPS "${DV_SCHEDULE_GROUPS}")
  endif()
  if(DV_SCHEDULE_LOCKS)
    set_tests_properties(${test} PROPERTIES RESOURCE_LOCK "${DV_SCHEDULE_LOCKS}")
  endif()
  set_property(TEST ${test} APPEND PROPERTY LABELS ${ARGN})
endfunction()

# dv_discover_gtests(<target> <kind>... [LABELS <label>...] [TIMEOUT <s>]):
# gtest_discover_tests for a unit test program, every case scheduled as the
# kinds say and labelled with them and with LABELS (unit by default). The
# cases are found when CTest starts (PRE_TEST), so their properties go into a
# file that CTest reads after the discovery's: gtest_discover_tests'
# PROPERTIES would split a list (two labels, two locks) into words.
function(dv_discover_gtests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT" "LABELS")
  if(NOT arg_LABELS)
    set(arg_LABELS unit)
  endif()
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 300)
  endif()
  dv_schedule_resources(${arg_UNPARSED_ARGUMENTS})
  list(APPEND arg_LABELS ${arg_UNPARSED_ARGUMENTS})
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    PROPERTIES TIMEOUT ${arg_TIMEOUT})
  set(props "LABELS [==[${arg_LABELS}]==] COST ${DV_SCHEDULE_COST}")
  if(DV_SCHEDULE_GROUPS)
    string(APPEND props " RESOURCE_GROUPS [==[${DV_SCHEDULE_GROUPS}]==]")
  endif()
  if(DV_SCHEDULE_LOCKS)
    string(APPEND props " RESOURCE_LOCK [==[${DV_SCHEDULE_LOCKS}]==]")
  endif()
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_schedule.cmake)
  file(WRITE ${file} "if(${target}_TESTS)\n"
                     "  set_tests_properties(\${${target}_TESTS} PROPERTIES ${props})\n"
                     "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()
