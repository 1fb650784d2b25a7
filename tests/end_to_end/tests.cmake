# End-to-end refinements of real data by the built console program (the bundled examples).
if(HELVORIN_TESTS)
  # Debian's interpreter, for which tools/install-deps.sh installs python3-gemmi and
  # python3-pycifrw, and which holds cctbx (an interpreter of another installation earlier on
  # the PATH does not see them): the independent references of the tests below.
  find_program(HELVORIN_DEBIAN_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
  if(NOT HELVORIN_DEBIAN_PYTHON)
    set(HELVORIN_DEBIAN_PYTHON python3)
  endif()
  file(GLOB HV_END_TO_END_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
  if(HV_END_TO_END_TESTS)
    add_executable(hv_end_to_end_tests ${HV_END_TO_END_TESTS})
    target_link_libraries(hv_end_to_end_tests PRIVATE hv_console GTest::gtest GTest::gtest_main)
    helvorin_test_program(hv_end_to_end_tests)
    target_include_directories(hv_end_to_end_tests PRIVATE ${PROJECT_SOURCE_DIR})
    add_dependencies(hv_end_to_end_tests helvorin_console supercell)
    target_compile_definitions(hv_end_to_end_tests PRIVATE
      HELVORIN_CONSOLE_BINARY="$<TARGET_FILE:helvorin_console>"
      SUPERCELL_BINARY="$<TARGET_FILE:supercell>"
      EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples"
      DEBIAN_PYTHON="${HELVORIN_DEBIAN_PYTHON}"
      TESTDATA_DIR="${CMAKE_CURRENT_LIST_DIR}/testdata")
    helvorin_test_cost(hv_end_to_end_tests cost)
    gtest_discover_tests(hv_end_to_end_tests
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      DISCOVERY_TIMEOUT 60
      PROPERTIES COST ${cost})
  endif()
  # The files the example writes for other programs, read back by independent readers.
  add_test(NAME exchange_files_read_back
    COMMAND ${HELVORIN_DEBIAN_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/read_exchange_files.py
      $<TARGET_FILE:helvorin_console> ${PROJECT_SOURCE_DIR})
  # The cell mass every bundled job gives for a phase against Z x M summed from its own atoms.
  add_test(NAME example_cell_masses
    COMMAND ${HELVORIN_DEBIAN_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/example_cell_masses.py ${PROJECT_SOURCE_DIR})
  set_tests_properties(example_cell_masses PROPERTIES SKIP_RETURN_CODE 77)
  # Codes given by hand to atoms on every Wyckoff position of a table of groups, against cctbx.
  add_test(NAME site_codes_by_hand
    COMMAND ${HELVORIN_DEBIAN_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/site_codes_by_hand.py
      $<TARGET_FILE:helvorin_console> ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(site_codes_by_hand PROPERTIES SKIP_RETURN_CODE 77)
  # f' and f'' of X-ray jobs at synchrotron wavelengths and at the laboratory lines, against
  # Sasaki's table (cctbx) and gemmi's Cromer-Liberman.
  add_test(NAME anomalous_terms_at_wavelength
    COMMAND ${HELVORIN_DEBIAN_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/anomalous_terms_at_wavelength.py
      $<TARGET_FILE:helvorin_console> ${PROJECT_SOURCE_DIR})
  set_tests_properties(anomalous_terms_at_wavelength PROPERTIES SKIP_RETURN_CODE 77)
  # The distances, angles and restraint template of two refinements against cctbx from the
  # refined structure, and one deviation for bonds that symmetry makes equivalent.
  add_test(NAME distances_from_refined_values
    COMMAND ${HELVORIN_DEBIAN_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/distances_from_refined_values.py
      $<TARGET_FILE:helvorin_console> ${PROJECT_SOURCE_DIR})
  set_tests_properties(distances_from_refined_values PROPERTIES SKIP_RETURN_CODE 77)
  # The deviations of the listed distances and angles against a propagation over the listed
  # covariance, and those that symmetry fixes at 0.
  add_test(NAME distance_deviations_propagated
    COMMAND ${HELVORIN_DEBIAN_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/distance_deviations_propagated.py
      $<TARGET_FILE:helvorin_console> ${PROJECT_SOURCE_DIR})
  set_tests_properties(distance_deviations_propagated PROPERTIES SKIP_RETURN_CODE 77)
  # The weight fractions of a mixture the program calculates with noise, and their deviations
  # against a propagation over the listed covariance.
  add_test(NAME weight_fraction_deviations
    COMMAND ${HELVORIN_DEBIAN_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/weight_fraction_deviations.py
      $<TARGET_FILE:helvorin_console> ${PROJECT_SOURCE_DIR})
  set_tests_properties(weight_fraction_deviations PROPERTIES SKIP_RETURN_CODE 77)
  # The cell volume's deviation of a cubic, an orthorhombic and a hexagonal refinement against a
  # propagation over the listed covariance, in the listing, the CIF and the .seq file.
  add_test(NAME cell_volume_deviations
    COMMAND ${HELVORIN_DEBIAN_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/cell_volume_deviations.py
      $<TARGET_FILE:helvorin_console> ${PROJECT_SOURCE_DIR})
  set_tests_properties(cell_volume_deviations PROPERTIES SKIP_RETURN_CODE 77)
  # Each of these runs several bundled jobs: started with the other long tests.
  set_tests_properties(exchange_files_read_back example_cell_masses site_codes_by_hand
    anomalous_terms_at_wavelength distances_from_refined_values distance_deviations_propagated
    weight_fraction_deviations cell_volume_deviations PROPERTIES COST ${HELVORIN_LONG_TESTS_COST})
endif()
