// The job state follows the job's own dimensions: a whole refinement (the joint neutron and
// X-ray PbSO4 job: two patterns, one phase of five atoms) run through the engine's own stages
// makes the records of its own patterns, phases and atoms only, not the largest numbers the
// engine allows.  A loop over every slot that writes through the making access (instead of
// for_all, or a read through the const one) shows here as a slot made beyond the job.
#include "engine/data/Resolution_Function.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/run/Run_Job.h"
#include "engine/services/Engine_Limits.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Species_Form_Factor_Arrays.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <utility>

namespace job_state_size_test {

namespace {

namespace fs = std::filesystem;
using namespace Engine_State;

TEST(JobStateSize, RecordsMadeForTheJobsOwnPatternsPhasesAndAtoms) {
  const fs::path examples = fs::path(TESTDATA_DIR).parent_path().parent_path().parent_path().parent_path() / "examples";
  for (const char* name : {"pbso4_joint.pcr", "PBSO4.CWN", "PBSO4.XRA"})
    fs::copy_file(examples / name, test_scratch::Path(name), fs::copy_options::overwrite_existing);
  // The control file names its data files relative to the folder the job runs in.
  const fs::path before = fs::current_path();
  fs::current_path(test_scratch::Dir());
  Run_IO::Job_Code = "pbso4_joint";
  Run_IO::Data_File_Names(1) = "PBSO4";
  Run_IO::Data_File_Ext(1) = ".CWN";
  Run_Driver::Run_Job();
  fs::current_path(before);
  ASSERT_FALSE(Run_Driver::Last_Job_Abnormal);
  ASSERT_TRUE(fs::exists(test_scratch::Path("pbso4_joint.sum")));

  ASSERT_EQ(Run_Dimensions::NPATT, 2);
  ASSERT_EQ(Job.Nph, 1);
  const int atoms = std::as_const(Phase)(1).Nat;
  ASSERT_EQ(atoms, 5);
  EXPECT_EQ(Pattern.made_count(), 2);
  EXPECT_EQ(Species_Form_Factors.made_count(), 2);
  EXPECT_LE(Resolution_Function::Resolution.made_count(), 2);
  EXPECT_EQ(Phase.made_count(), 1);
  EXPECT_EQ(Phase_Pattern.made_count(), 2);
  EXPECT_EQ(Atom.made_count(), atoms);
  EXPECT_EQ(Atom_Species.made_count(), atoms);
}

}  // namespace

}  // namespace job_state_size_test
