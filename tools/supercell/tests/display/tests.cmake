# The supercell tool in its real window: one executable of its own, labelled "display" and
# run one at a time, as the window layer's display tests are.
if(HELVORIN_TESTS)
  add_executable(hv_supercell_display_tests ${CMAKE_CURRENT_LIST_DIR}/supercell_display_test.cpp)
  target_link_libraries(hv_supercell_display_tests PRIVATE hv_supercell GTest::gtest GTest::gtest_main)
  helvorin_test_program(hv_supercell_display_tests)
  target_compile_definitions(hv_supercell_display_tests PRIVATE CAPTURE_DIR="${CMAKE_BINARY_DIR}/window_captures")
  gtest_discover_tests(hv_supercell_display_tests
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS display RESOURCE_LOCK x_display RUN_SERIAL TRUE)
endif()
