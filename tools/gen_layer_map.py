#!/usr/bin/env python3
"""The list of layers in docs/ARCHITECTURE.md, generated from the DEPS of CMakeLists.txt.

    tools/gen_layer_map.py           rewrites the section between the layer markers
    tools/gen_layer_map.py --check   exits 1, with a diff, when the map differs from it

The order is bottom-up (every layer after everything it uses); what a layer may use is its
DEPS line (shown without the DEPS that another of them already reaches).  What each layer holds is the one paragraph kept below, per target: a new layer
fails the check until it has one.  Details belong in the folder's NOTES.md, not here.
"""

import difflib
import os
import sys
import textwrap

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import layer_graph  # noqa: E402

MAP = "docs/ARCHITECTURE.md"
BEGIN = "<!-- layers:begin (tools/gen_layer_map.py writes this list from CMakeLists.txt) -->"
END = "<!-- layers:end -->"
WIDTH = 110

HOLDS = {
    "hv_platform":
        "The run time of our own: logical units and files, the edit-descriptor formatter and list-directed "
        "input and output, the clock, environment and command line, programs run from argument vectors, the "
        "random generator, arrays with bounds, the worker threads (`threads.h`) and the stop.",
    "tesvora_numerics":
        "General mathematics, strings and the free-format readers, random deviates, dates and directories; "
        "3-D geometry, FFT, spherical harmonics.",
    "tesvora_symmetry":
        "Space-group tables (Hall and Hermann-Mauguin symbols, Wyckoff positions), operators, settings, "
        "subgroups and the symmetry of positions and tensors.",
    "tesvora_scattering":
        "The element table and the X-ray, neutron, magnetic and anomalous scattering tables with their "
        "look-ups; rows generated from `scattering/data/*.csv`.",
    "tesvora_crystal":
        "Cells, atoms, reflections, propagation vectors; geometry (distances, angles, neighbours, restraints, "
        "settings) and molecules.",
    "tesvora_profiles":
        "Peak shapes of the library: constant-wavelength (Gaussian, Lorentzian, pseudo-Voigt, axial "
        "divergence) and time-of-flight (back-to-back exponentials, Ikeda-Carpenter) profiles.",
    "tesvora_formats":
        "Structure files held in memory and read or written: KXQ, CIF, SHELX and control-file phases; grid "
        "exports (`.vts`, `.pgrid`, `.pdb`).",
    "tesvora_magnetic":
        "Magnetic space groups and their table, magnetic CIF files, the moment data of a magnetic atom and "
        "the magnetic models (propagation vectors, Shubnikov groups).",
    "tesvora_bondvalence":
        "Bond-valence sums, the instability index, bond-valence and energy maps, and the parameter tables.",
    "hv_window":
        "The window layer on FLTK, X11 and libpng: main window, menus, panes, dialogs, plots drawn on "
        "pixmaps, the event queue, screen captures; linked only by the desktop program and `supercell`.",
    "hv_engine_services":
        "The engine's bottom (`Run_IO`): screen lines, messages and the stop, the job-file opener, the run "
        "clock and seed, the fixed limits (`Engine_Limits.h`) and the hooks a front end binds.",
    "hv_engine_state":
        "The job state in records by owner (`Engine_State`: `Job`, `Pattern`, `Phase`, `Phase_Pattern`, "
        "`Atom`), which every subsystem fills and reads.",
    "hv_engine_dimensions":
        "The run dimensions and the global arrays sized by them; the copy and removal of patterns and "
        "phases; codes every layer decodes (`Irefs_Code.h`, `Pattern_Points.h`).",
    "hv_engine_parameters":
        "Refinable parameters (`Refinement_Codes`): codewords and parameter numbers, the symmetry constraints "
        "put on them at a read, the phase commands, symbolic parameter names.",
    "hv_engine_profiles":
        "The engine's peak profiles (`Peak_Profiles`): widths, the peak shape of every profile code, "
        "microstrain, size and shift terms with their derivatives.",
    "hv_engine_data":
        "Observed data files, one layout per data-format code, and the instrumental resolution files, with "
        "the checks every layout shares.",
    "hv_engine_control_file":
        "The control file read and written section by section (`Control_File`); the rewrite goes beside the "
        "file and is renamed into place only when complete.",
    "hv_engine_scattering":
        "The species scattering data of the job (`Species_Scattering`), built once per job from the library's "
        "tables, with their listing.",
    "hv_engine_structure_factors":
        "The structure-factor members (`Structure_Factors`): nuclear, object form factors, symmetry modes, "
        "magnetic moments, magnetic space groups, modulations, each with its derivatives.",
    "hv_engine_reflections":
        "The reflections of a powder pattern (`Reflection_Input`): generation from the phase's symmetry, "
        "ordering, Lorentz factor and corrections; integrated intensities and Laue data read and listed.",
    "hv_engine_orbital":
        "Refinable magnetic form factors of model atoms (`Orbital_Models`) and flipping ratios of polarised "
        "neutrons.",
    "hv_engine_plotfiles":
        "The profile plot files (`.prf` and its layouts, `.pl1`/`.pl2`, `.calc`, Grace) and the point blocks "
        "of the listing (`Plot_Files`).",
    "hv_engine_rigid_bodies":
        "Rigid-body groups (`Rigid_Bodies`): the group table and set-up, TLS, Z-matrix groups and the `Jbt` 4 "
        "structure factor with its derivatives.",
    "hv_engine_annealing":
        "The searches' fast structure factors and atom-reflection table (`Annealing`), the configuration "
        "vector and store of the searches, the Monte-Carlo search.",
    "hv_engine_strfac_dispatch":
        "The structure-factor dispatcher (`Strfac_Dispatch::Phase_Strfac` routes a reflection to its member by "
        "`Jbt`) and the integrated-intensity passes of a cycle.",
    "hv_engine_laue":
        "The per-cycle calculation of Laue patterns (`Laue_Intensities`), plain and with twin domains.",
    "hv_engine_setup":
        "The run set-up (`Setup_Run`): the stages between the control file and the first cycle (listings, "
        "data, backgrounds, reflections of every phase and pattern, parameter list, calculation modes).",
    "hv_engine_pattern_profiles":
        "The calculated profile of a pattern point by point (constant wavelength, time of flight, energy) "
        "with its derivatives and its share of the normal equations.",
    "hv_engine_exchange":
        "Files for other programs and viewers (CIF, SHELX, Fourier and charge-flipping inputs, VESTA scenes, "
        "`.hvx`), the maximum-entropy data set.",
    "hv_engine_annealing_run":
        "The simulated annealing driver (`Simulated_Annealing_Run`) with its files, listings and cost pass.",
    "hv_engine_least_squares":
        "The cycles (`Refinement_Cycles`): the pattern pass, normal equations and their solution, shift limits, "
        "constraints and restraints, reliability factors.",
    "hv_engine_results":
        "The cycle listing (`Cycle_Results`) and everything written at the end of a run (`End_Of_Run`): final "
        "reflections, listings, the saved control file, pattern and exchange files.",
    "hv_engine_run":
        "The run driver `Run_Job` and its stage table: control file, set-up, cycles or search, final results.",
    "hv_console":
        "The console program `helvorin_console`: command line, log file, keyboard dialogue, sequential series "
        "of data files.",
    "hv_desktop":
        "The desktop program `helvorin` on the window layer: menus, the live pattern plot, the message boxes "
        "and the sequential mode.",
    "hv_supercell":
        "The separate `supercell` tool: the supercell and propagation-vector searches, in its text window or "
        "on the terminal.",
}


def wrap(text, first="", rest=""):
    return textwrap.fill(text, WIDTH, initial_indent=first, subsequent_indent=rest,
                         break_long_words=False, break_on_hyphens=False)


def generate(root):
    layers = layer_graph.read_layers(root)
    missing = [t for t in layers if t not in HOLDS]
    stale = [t for t in HOLDS if t not in layers]
    if missing or stale:
        raise SystemExit("tools/gen_layer_map.py: give each layer its paragraph in HOLDS"
                         + (f"; missing: {', '.join(missing)}" if missing else "")
                         + (f"; no such layer: {', '.join(stale)}" if stale else ""))
    out = [BEGIN, ""]
    for number, target in enumerate(layer_graph.bottom_up(layers), 1):
        layer = layers[target]
        notes = os.path.join(layer.folder, "NOTES.md")
        where = (f"[`{layer.folder}/`](../{notes})" if os.path.exists(os.path.join(root, notes))
                 else f"`{layer.folder}/`")
        # The DEPS that no other DEPS of the layer reaches already: the rest follow from them.
        direct = [d for d in layer.deps if not any(d in layers[o].closure for o in layer.deps if o != d)]
        uses = ("Uses " + ", ".join(f"`{d}`" for d in direct) + (" and below" if any(
            layers[d].deps for d in direct) else "")) if direct else "Uses the standard library and POSIX only"
        out.append(wrap(f"{number}. **`{target}`**, {where}: {HOLDS[target]} {uses}.", "", "    "))
    out += ["", END]
    return "\n".join(out)


def main():
    root = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    args = sys.argv[1:]
    if args and args[0] not in ("--check",):
        root = os.path.abspath(args.pop(0))
    check = "--check" in args
    path = os.path.join(root, MAP)
    with open(path, encoding="utf-8") as f:
        text = f.read()
    if BEGIN not in text or END not in text:
        print(f"{MAP}: the layer markers are missing", file=sys.stderr)
        return 1
    head, rest = text.split(BEGIN, 1)
    old, tail = rest.split(END, 1)
    old = BEGIN + old + END
    new = generate(root)
    if old == new:
        return 0
    if check:
        sys.stdout.writelines(difflib.unified_diff(old.splitlines(True), new.splitlines(True),
                                                   f"{MAP} (committed)", f"{MAP} (from CMakeLists.txt)"))
        print(f"\n{MAP}: the layer list differs from CMakeLists.txt; run tools/gen_layer_map.py",
              file=sys.stderr)
        return 1
    with open(path, "w", encoding="utf-8") as f:
        f.write(head + new + tail)
    return 0


if __name__ == "__main__":
    sys.exit(main())
