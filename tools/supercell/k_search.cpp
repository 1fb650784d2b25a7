#include "tools/supercell/supercell_var.h"
#include "tools/supercell/window_module.h"

namespace supercell_var {

void k_search() {
  window_module::mess(" => The propagation-vector search is not available in this build");
  Stop_Tool(2);
}

}  // namespace supercell_var
