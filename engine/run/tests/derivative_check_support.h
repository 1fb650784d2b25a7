// The derivative check shared by the test files of each family of jobs (see
// derivative_check_support.cpp for how a family is checked).
#pragma once

#include <string>
#include <vector>

namespace derivative_check {

struct Family {
  std::string name, pcr, data;      // the control file's stem and the data file, in testdata/derivatives
  std::vector<std::string> kinds;  // the kinds of parameters the job refines
  std::vector<std::string> files = {};  // further files the job reads (the data of further patterns, a background
                                        // file), in testdata/derivatives
};

// Runs the family's job, compares the analytic derivative of every calculated value by every
// refined parameter with a central difference, and checks that the kinds refined are `kinds`.
void Check_Family(const Family& f);

}  // namespace derivative_check
