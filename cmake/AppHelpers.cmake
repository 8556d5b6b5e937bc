# Build helpers shared by every folder.
#
# app_add_module(<name> [DEPS <targets...>])
#   One static library from the *.cpp/*.h of the calling folder (picked up automatically).
#   A folder without sources yet gives an INTERFACE library so that dependents still link.
#
# app_add_tests(LIBS <targets...> [ENV <VAR=value...>])
#   One QtTest executable per test_*.cpp of the calling folder, registered with CTest.
#
# app_add_test(<name> SOURCES <files...> LIBS <targets...>)
#   One test executable from explicit sources.

set(APP_WARNINGS -Wall -Wextra -Wno-unused-parameter)

function(app_add_module name)
    cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
         ${CMAKE_CURRENT_SOURCE_DIR}/*/*.cpp)
    file(GLOB hdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h
         ${CMAKE_CURRENT_SOURCE_DIR}/*/*.h)
    if(srcs)
        add_library(${name} STATIC ${srcs} ${hdrs})
        target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
        target_compile_options(${name} PRIVATE ${APP_WARNINGS})
        target_link_libraries(${name} PUBLIC ${M_DEPS})
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
        target_link_libraries(${name} INTERFACE ${M_DEPS})
    endif()
endfunction()

function(app_add_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENV" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_compile_options(${name} PRIVATE ${APP_WARNINGS})
    target_link_libraries(${name} PRIVATE testtemporales testsupport ${T_LIBS} Qt6::Test)
    target_compile_definitions(${name} PRIVATE
        APP_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        APP_BINARY_DIR="${PROJECT_BINARY_DIR}"
        APP_TEST_OUTPUT_DIR="${PROJECT_BINARY_DIR}/test-output")
    add_test(NAME ${name} COMMAND ${name})
    # Each test gets a home and a VornSoft root of its own under the build folder, so that a
    # test that forgets to isolate itself still never touches the user's files. A test function
    # may run as long as ctest lets the whole program run (a loaded machine slows the kill and
    # two-workstation tests far past the toolkit's five minutes).
    set(test_home ${PROJECT_BINARY_DIR}/test-home/${name})
    file(MAKE_DIRECTORY ${test_home})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;HOME=${test_home};VORNSOFT_ROOT=${test_home};QTEST_FUNCTION_TIMEOUT=900000;${T_ENV}"
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

function(app_add_tests)
    cmake_parse_arguments(T "" "" "LIBS;ENV" ${ARGN})
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
    foreach(src IN LISTS tests)
        get_filename_component(base ${src} NAME_WE)
        file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
        string(REPLACE "/" "_" prefix ${rel})
        app_add_test(${prefix}_${base} SOURCES ${src} LIBS ${T_LIBS} ENV ${T_ENV})
    endforeach()
endfunction()
