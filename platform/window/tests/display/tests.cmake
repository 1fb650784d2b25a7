# Tests that need an X display: one executable of their own, labelled "display" and run one at
# a time (no window may cover another's pixels while they are captured).  ./test.sh gives them
# its own Xvfb server; every other test runs with no display at all.
if(HELVORIN_TESTS)
  file(GLOB HV_WINDOW_DISPLAY_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
  if(HV_WINDOW_DISPLAY_TESTS)
    add_executable(hv_window_display_tests ${HV_WINDOW_DISPLAY_TESTS})
    target_link_libraries(hv_window_display_tests PRIVATE hv_window GTest::gtest GTest::gtest_main)
    target_compile_definitions(hv_window_display_tests PRIVATE
      CAPTURE_DIR="${CMAKE_BINARY_DIR}/window_captures")
    gtest_discover_tests(hv_window_display_tests
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS display RESOURCE_LOCK x_display)
  endif()
endif()
