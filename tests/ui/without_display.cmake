# Starts the window program with no display in its environment: it must say in one line what to
# use instead and end with status 1, not crash inside Qt.
# cmake -DPROGRAM=<path to kestrix> -P without_display.cmake
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
            ${PROGRAM}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err
    TIMEOUT 30
)
if(NOT status EQUAL 1)
    message(FATAL_ERROR "exit status ${status}, expected 1; stderr: ${err}")
endif()
if(NOT out STREQUAL "")
    message(FATAL_ERROR "unexpected output: ${out}")
endif()
if(NOT err MATCHES "^Kestrix precisa de uma tela gráfica \\(DISPLAY ou WAYLAND_DISPLAY\\); sem ela, use kestrix-cli\\.\n$")
    message(FATAL_ERROR "unexpected message: ${err}")
endif()
