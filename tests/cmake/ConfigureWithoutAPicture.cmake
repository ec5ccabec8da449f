# For each picture in resources/, configures a copy of the project's top-level CMakeLists.txt with the other pictures beside
# it and that one left out, and requires the configure to fail with an error that names the missing file, before JUCE.
# Arguments: SOURCE_DIR (the project), WORK_DIR (emptied and reused), GENERATOR (the CMake generator to configure with).
cmake_minimum_required(VERSION 3.22)

file(GLOB pictures RELATIVE "${SOURCE_DIR}/resources" "${SOURCE_DIR}/resources/*.png")
list(LENGTH pictures count)
if(NOT count EQUAL 4)
    message(FATAL_ERROR "expected the four panel pictures in ${SOURCE_DIR}/resources, found: ${pictures}")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")

foreach(missing IN LISTS pictures)
    set(tree "${WORK_DIR}/${missing}")
    file(MAKE_DIRECTORY "${tree}/resources")
    file(COPY "${SOURCE_DIR}/CMakeLists.txt" DESTINATION "${tree}")

    foreach(picture IN LISTS pictures)
        if(NOT picture STREQUAL missing)
            file(CREATE_LINK "${SOURCE_DIR}/resources/${picture}" "${tree}/resources/${picture}" SYMBOLIC)
        endif()
    endforeach()

    execute_process(COMMAND "${CMAKE_COMMAND}" -G "${GENERATOR}" -S "${tree}" -B "${tree}/build"
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)

    if(result EQUAL 0)
        message(FATAL_ERROR "configuring without ${missing} succeeded")
    endif()

    string(FIND "${errors}" "resources/${missing} is missing" named)
    if(named EQUAL -1)
        message(FATAL_ERROR "configuring without ${missing} failed without naming it:\n${errors}")
    endif()

    if(EXISTS "${tree}/build/JUCE")
        message(FATAL_ERROR "configuring without ${missing} went on to configure JUCE")
    endif()

    message(STATUS "without ${missing}: configuring stops and names it")
endforeach()
