# libvosk (fetched by scripts/install-deps.sh into third_party/vosk) is copied beside the programs,
# where the speech capture loads it at run time. Without it speech recognition is unavailable.
if(EXISTS ${QUIB_VOSK_SOURCE})
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/bin/libvosk.so
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/bin
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${QUIB_VOSK_SOURCE} ${CMAKE_BINARY_DIR}/bin/libvosk.so
    DEPENDS ${QUIB_VOSK_SOURCE}
    COMMENT "Copying libvosk beside the programs")
  add_custom_target(vosk_runtime DEPENDS ${CMAKE_BINARY_DIR}/bin/libvosk.so)
else()
  message(STATUS "libvosk not found in third_party/vosk: speech recognition will be unavailable")
  add_custom_target(vosk_runtime)
endif()
