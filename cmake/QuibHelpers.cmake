# quib_add_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2 [LABELS l] [ENV K=V ...] [TIMEOUT s]
#               [LAUNCHER program args...] [DESKTOP])
# One GoogleTest executable registered with CTest; runs offscreen unless ENV says otherwise, and
# inside LAUNCHER when one is given. DESKTOP runs it on a desktop of its own (Xvfb + openbox,
# tests/support/with_desktop.sh).
function(quib_add_test name)
  cmake_parse_arguments(T "DESKTOP" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV;LAUNCHER" ${ARGN})
  # While several people write tests side by side, a test whose files are not there yet can be
  # skipped instead of breaking everybody's configure (never in CI).
  if(QUIB_SKIP_INCOMPLETE_TESTS)
    foreach(source ${T_SOURCES})
      if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${source})
        message(STATUS "skipping ${name}: ${source} not written yet")
        return()
      endif()
    endforeach()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} quib_test_support GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  if(T_DESKTOP)
    add_test(NAME ${name} COMMAND ${T_LAUNCHER} ${PROJECT_SOURCE_DIR}/tests/support/with_desktop.sh $<TARGET_FILE:${name}>)
    list(APPEND T_ENV QT_QPA_PLATFORM=xcb)
  else()
    add_test(NAME ${name} COMMAND ${T_LAUNCHER} $<TARGET_FILE:${name}>)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  # Failures that tests cause on purpose are logged beside the test, not in the user's log.
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUIB_SOURCE_DIR=${PROJECT_SOURCE_DIR};XDG_STATE_HOME=${CMAKE_CURRENT_BINARY_DIR}/${name}.state;${T_ENV}")
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
  if("sanitize" IN_LIST T_LABELS)
    add_dependencies(sanitized_tests ${name})
  endif()
endfunction()

# quib_add_module(NAME DIR dir LIBS ...): a static (PIC) library of every .cpp in one folder.
# The app and the host are assembled from these; tests link just the modules they exercise.
function(quib_add_module name)
  cmake_parse_arguments(M "" "DIR" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${M_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${M_DIR}/*.h)
  if(sources)
    add_library(${name} STATIC ${sources} ${headers})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${M_LIBS})
  else()  # a folder not written yet
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${M_LIBS})
  endif()
endfunction()
