# Desktop tests that need an X display: one executable of their own, labelled "display" and
# run one at a time beside the window layer's (they share its lock on the display).
if(HELVORIN_TESTS)
  file(GLOB HV_DESKTOP_DISPLAY_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
  if(HV_DESKTOP_DISPLAY_TESTS)
    add_executable(hv_desktop_display_tests ${HV_DESKTOP_DISPLAY_TESTS})
    target_link_libraries(hv_desktop_display_tests PRIVATE hv_desktop GTest::gtest GTest::gtest_main)
    helvorin_test_program(hv_desktop_display_tests)
    target_include_directories(hv_desktop_display_tests PRIVATE ${PROJECT_SOURCE_DIR})
    add_dependencies(hv_desktop_display_tests helvorin)
    target_compile_definitions(hv_desktop_display_tests PRIVATE
      CAPTURE_DIR="${CMAKE_BINARY_DIR}/window_captures"
      HELVORIN_DESKTOP_BINARY="$<TARGET_FILE:helvorin>"
      EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")
    gtest_discover_tests(hv_desktop_display_tests
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS display RESOURCE_LOCK x_display RUN_SERIAL TRUE)
  endif()
endif()
