// The user guide shows control files and data files by excerpts: every line of an excerpt (an
// indented block of docs/USER_GUIDE.md that is not a command line) must stand in a bundled file
// of examples/, so that what the guide shows is what the test suite runs. A "..." line stands for
// lines left out.
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace user_guide_test {

namespace {

std::string Stripped(const std::string& line) {
  const auto first = line.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  const auto last = line.find_last_not_of(" \t\r");
  return line.substr(first, last - first + 1);
}

TEST(UserGuide, EveryExcerptStandsInABundledFile) {
  std::set<std::string> bundled;
  for (const auto& entry : std::filesystem::directory_iterator(EXAMPLES_DIR)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".pcr" && ext != ".int" && ext != ".sat" && ext != ".txt") continue;
    for (const auto& line : console_test::File_Lines(entry.path().string())) bundled.insert(Stripped(line));
  }
  ASSERT_GT(bundled.size(), 100u);
  const auto guide = console_test::File_Lines(std::string(EXAMPLES_DIR) + "/../docs/USER_GUIDE.md");
  std::vector<std::vector<std::string>> blocks;
  bool after_blank = true;
  for (const auto& line : guide) {
    const bool indented = line.rfind("    ", 0) == 0 && !Stripped(line).empty();
    if (indented && (after_blank || (!blocks.empty() && !blocks.back().empty()))) {
      if (after_blank) blocks.emplace_back();
      blocks.back().push_back(line);
    } else if (!blocks.empty() && !blocks.back().empty()) {
      blocks.emplace_back();
    }
    after_blank = Stripped(line).empty();
  }
  int checked = 0;
  for (const auto& block : blocks) {
    if (block.empty() || end_to_end::Starts(Stripped(block[0]), "helvorin")) continue;  // command lines
    // What the program shows on the screen ("## Helvorin processing ...", " => ...") is no file.
    if (end_to_end::Starts(Stripped(block[0]), "##") || end_to_end::Starts(Stripped(block[0]), "=>")) continue;
    ++checked;
    for (const auto& line : block) {
      const std::string text = Stripped(line);
      if (text == "...") continue;
      EXPECT_TRUE(bundled.count(text)) << "the guide's excerpt line is in no bundled file: " << text;
    }
  }
  EXPECT_GT(checked, 15);
}


// A file name with the job's code (or a data file's stem) put as the guide writes it, "job" (or
// "<data>"), and every number as "<n>": nacl1.hvx is job<n>.hvx, cuo_t1.prf of the series is
// <data>.prf, QZTV_Restraints_1.tpcr is QZTV_Restraints_<n>.tpcr.
std::string Generic_Name(const std::string& name, const std::string& job, const std::vector<std::string>& data) {
  std::string head, rest = name;
  if (!job.empty() && name.rfind(job, 0) == 0) {
    head = "job";
    rest = name.substr(job.size());
  } else {
    for (const std::string& d : data)
      if (!d.empty() && name.rfind(d, 0) == 0 && (name.size() == d.size() || name[d.size()] == '.' || name[d.size()] == '_')) {
        head = "<data>";
        rest = name.substr(d.size());
        break;
      }
  }
  std::string out;
  for (std::size_t k = 0; k < rest.size();) {
    if (std::isdigit(static_cast<unsigned char>(rest[k]))) {
      while (k < rest.size() && std::isdigit(static_cast<unsigned char>(rest[k]))) ++k;
      out += "<n>";
    } else {
      out += rest[k++];
    }
  }
  return head + out;
}

// The guide's table of what a run writes lists every file the bundled jobs write: each job of
// examples/ run in a copy of the folder (the search on the clusters its profile matching wrote,
// a series, and the distance analysis of Jdi 3 as well), every file it made looked up in the
// table. The names of a job of several patterns carry the pattern's number ("_2"), as the text
// under the table says.
TEST(UserGuide, TheTableOfOutputsListsEveryFileTheBundledJobsWrite) {
  std::set<std::string> listed;
  bool in_section = false;
  static const std::regex name_in_cell("`([^`]+)`");
  for (const auto& line : console_test::File_Lines(std::string(EXAMPLES_DIR) + "/../docs/USER_GUIDE.md")) {
    if (end_to_end::Starts(line, "## ")) in_section = end_to_end::Starts(line, "## 6. What a run writes");
    if (!in_section || !end_to_end::Starts(line, "| `")) continue;
    const std::string cell = line.substr(1, line.find('|', 1) - 1);
    for (auto it = std::sregex_iterator(cell.begin(), cell.end(), name_in_cell); it != std::sregex_iterator(); ++it) {
      std::string name = (*it)[1];
      if (name.rfind("data", 0) == 0) name = "<data>" + name.substr(4);
      listed.insert(Generic_Name(name, "", {}));
    }
  }
  ASSERT_GT(listed.size(), 20u);
  struct Run {
    std::string dir, job;
    std::vector<std::string> data;
    std::vector<std::vector<std::string>> commands;
  };
  const std::string distances =
      "   0   5   1\n!Jvi Jdi Hel Sol Mom Ter  Brind   RMua   RMub   RMuc   Jtyp  Nsp_Ref Ph_Shift N_Domains\n"
      "   0   3   0   0   0   0  1.0000  0.0000  0.0000  0.0000    0    0    0    0\n"
      "!Max_dst(dist) (angles)  Bond-Valence Calc.\n   3.5000   0.0000  NOBVS";
  std::vector<Run> runs = {
      {"", "pbso4_cwn", {"PBSO4"}, {{"pbso4_cwn", "PBSO4.CWN"}}},
      {"", "pbso4_xra", {"PBSO4"}, {{"pbso4_xra", "PBSO4.XRA"}}},
      {"", "pbso4_joint", {"PBSO4"}, {{"pbso4_joint"}}},
      {"", "lab6", {"NIST660CBI"}, {{"lab6", "NIST660CBI.gsas"}}},
      {"", "nac_caf2_tof", {"PG3_22048"}, {{"nac_caf2_tof", "PG3_22048.gsa"}}},
      {"", "nac_caf2_tof_exp", {"PG3_22048"}, {{"nac_caf2_tof_exp", "PG3_22048.gsa"}}},
      {"", "lactose_pm", {"lactose_synchrotron"}, {{"lactose_pm", "lactose_synchrotron.xye"}}},
      {"", "nacl", {"nacl"}, {{"nacl", "nacl.dat"}}},
      {"", "cuo_neutron", {"cuo_neutron"}, {{"cuo_neutron", "cuo_neutron.dat"}}},
      {"", "cuo_xray", {"cuo_xray"}, {{"cuo_xray", "cuo_xray.dat"}}},
      {"", "nac_caf2_joint", {"PG3_22048", "nac_caf2_xray"}, {{"nac_caf2_joint"}}},
      {"", "cuo_sxtal", {"cuo_sxtal"}, {{"cuo_sxtal", "cuo_sxtal.int"}}},
      {"", "lamno3_magnetic", {"LaMnO3_50k"}, {{"lamno3_magnetic", "LaMnO3_50k.gsas"}}},
      {"", "lamno3_magnetic_group", {"LaMnO3_50k"}, {{"lamno3_magnetic_group", "LaMnO3_50k.gsas"}}},
      {"", "lamno3_magnetic_ops", {"LaMnO3_50k"}, {{"lamno3_magnetic_ops", "LaMnO3_50k.gsas"}}},
      {"", "perovskite_k100", {"perovskite_k100"}, {{"perovskite_k100", "perovskite_k100.dat"}}},
      {"", "perovskite_k100_group", {"perovskite_k100"}, {{"perovskite_k100_group", "perovskite_k100.dat"}}},
      {"", "aminoquinoline_rb", {"aminoquinoline_xray"}, {{"aminoquinoline_rb", "aminoquinoline_xray.dat"}}},
      // The search reads the clusters of the profile matching: both in one folder.
      {"", "aminoquinoline", {"aminoquinoline_xray"},
       {{"aminoquinoline_pm", "aminoquinoline_xray.dat"}, {"aminoquinoline_sa", "aminoquinoline_pm1_cltr"}}},
      {"", "cuo_series", {"cuo_t1", "cuo_t2", "cuo_t3", "cuo_t4"},
       {{"seq", "cuo_series", "cuo_t.dat", "1", "4", "YNNNN", "n", "-temp", "cuo_t_temperatures.txt"}}},
      {"", "distances", {"nacl"}, {{"distances", "nacl.dat"}}},
  };
  // One thread a job, four jobs at a time: the runs are many, each is small.
  setenv("HELVORIN_THREADS", "1", 1);
  for (Run& r : runs) {
    r.dir = test_scratch::Path("outputs_" + r.job);
    std::filesystem::create_directories(r.dir);
    for (const auto& entry : std::filesystem::directory_iterator(EXAMPLES_DIR))
      if (entry.is_regular_file()) std::filesystem::copy_file(entry.path(), r.dir + "/" + entry.path().filename().string());
  }
  {
    const std::string pcr = console_test::File_Text(std::string(EXAMPLES_DIR) + "/nacl.pcr");
    const std::string flags = "   0   5   0\n!\nF m -3 m";
    ASSERT_NE(pcr.find(flags), std::string::npos);
    std::string text = pcr;
    text.replace(text.find(flags), std::string("   0   5   0").size(), distances);
    console_test::Write_File(test_scratch::Path("outputs_distances/distances.pcr"), text);
  }
  std::vector<std::set<std::string>> before(runs.size());
  for (std::size_t k = 0; k < runs.size(); ++k)
    for (const auto& entry : std::filesystem::directory_iterator(runs[k].dir)) before[k].insert(entry.path().filename().string());
  for (std::size_t first = 0; first < runs.size(); first += 4) {
    std::vector<std::future<std::vector<console_test::Program_Run>>> going;
    for (std::size_t k = first; k < std::min(runs.size(), first + 4); ++k)
      going.push_back(std::async(std::launch::async, [&runs, k] {
        std::vector<console_test::Program_Run> done;
        for (const auto& command : runs[k].commands) done.push_back(console_test::Run_Console(runs[k].dir, command));
        return done;
      }));
    for (std::size_t k = first; k < std::min(runs.size(), first + 4); ++k)
      for (const auto& run : going[k - first].get()) EXPECT_EQ(run.status, 0) << runs[k].job << "\n" << run.text;
  }
  for (std::size_t k = 0; k < runs.size(); ++k) {
    for (const auto& entry : std::filesystem::directory_iterator(runs[k].dir)) {
      const std::string name = entry.path().filename().string();
      if (before[k].count(name) || name[0] == '.') continue;
      std::vector<std::string> jobs;
      for (const auto& command : runs[k].commands) jobs.push_back(command[0] == "seq" ? command[1] : command[0]);
      bool found = false;
      for (const std::string& job : jobs) {
        const std::string generic = Generic_Name(name, job, runs[k].data);
        // A job of several patterns puts the pattern's number after the job's code.
        std::string single = generic;
        if (single.rfind("job_<n>", 0) == 0 && !listed.count(single)) single = "job" + single.substr(7);
        if (single.rfind("job<n>_<n>", 0) == 0 && !listed.count(single)) single = "job<n>" + single.substr(10);
        found = found || listed.count(generic) || listed.count(single);
      }
      EXPECT_TRUE(found) << name << " (written by " << runs[k].job << ") is not in the guide's table of outputs";
    }
  }
  for (const Run& r : runs)
    if (!HasFailure()) std::filesystem::remove_all(r.dir);
}

}  // namespace

}  // namespace user_guide_test
