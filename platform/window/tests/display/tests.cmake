# Tests that need an X display: one executable of their own, labelled "display" and run alone,
# with no other test beside them (no window may cover another's pixels while they are
# captured, and synthetic input and window mapping time out on a machine loaded by the other
# tests).  ./test.sh gives them its own Xvfb server; every other test runs with no display.
if(HELVORIN_TESTS)
  file(GLOB HV_WINDOW_DISPLAY_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
  if(HV_WINDOW_DISPLAY_TESTS)
    add_executable(hv_window_display_tests ${HV_WINDOW_DISPLAY_TESTS})
    target_link_libraries(hv_window_display_tests PRIVATE hv_window GTest::gtest GTest::gtest_main)
    helvorin_test_program(hv_window_display_tests)
    target_compile_definitions(hv_window_display_tests PRIVATE
      CAPTURE_DIR="${CMAKE_BINARY_DIR}/window_captures")
    gtest_discover_tests(hv_window_display_tests
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS display RESOURCE_LOCK x_display RUN_SERIAL TRUE)
  endif()
endif()
