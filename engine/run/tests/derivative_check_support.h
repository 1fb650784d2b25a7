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

// The analytic derivatives of the family's job as the least-squares pass forms them, with the
// job's Opt switch set as asked (the control file copied with its value changed): the
// optimised passes or the general pass of the same job.
struct Pass_Derivatives {
  std::vector<std::string> names;             // of the refined parameters
  std::vector<std::vector<double>> analytic;  // [observation][parameter - 1]
  std::vector<double> values;                 // calculated value of each observation
  int calculation_mode = 0;                   // of pattern 1, as the set-up chose it
};
Pass_Derivatives Analytic_Derivatives(const Family& f, bool optimised);

// The kind of a refined parameter named `name` (Cell_A_ph1_pat1 -> Cell_A).
std::string Parameter_Kind(const std::string& name);

}  // namespace derivative_check
