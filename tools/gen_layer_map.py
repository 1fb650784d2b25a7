#!/usr/bin/env python3
"""The list of layers in docs/ARCHITECTURE.md, generated from the DEPS of CMakeLists.txt.

    tools/gen_layer_map.py           rewrites the section between the layer markers
    tools/gen_layer_map.py --check   exits 1, with a diff, when the map differs from it

The order is bottom-up (every layer after everything it uses); what a layer may use is its
DEPS line, shown without the DEPS that another of them already reaches.  What each layer holds
is the one line kept below, per target: a new layer fails the check until it has one.  Details
belong in the folder's NOTES.md, not here.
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
        "The run time of our own: logical units and files, the edit-descriptor formatter, list-directed I/O, "
        "clock, environment, programs, random numbers, arrays with bounds, worker threads, the stop.",
    "tesvora_numerics": "Mathematics, strings and free-format readers, random deviates, 3-D geometry, FFT, harmonics.",
    "tesvora_symmetry": "Space-group tables and symbols, Wyckoff positions, operators, settings, subgroups.",
    "tesvora_scattering": "The element table and the X-ray, neutron, magnetic and anomalous scattering tables.",
    "tesvora_crystal": "Cells, atoms, reflections, propagation vectors; distances, angles, neighbours; molecules.",
    "tesvora_profiles": "The library's constant-wavelength and time-of-flight peak shapes.",
    "tesvora_formats": "Structure files (KXQ, CIF, SHELX, control-file phases) and grid exports.",
    "tesvora_magnetic":
        "Magnetic space groups and their table, magnetic CIF files, magnetic atoms and models.",
    "tesvora_bondvalence": "Bond-valence sums, instability index, bond-valence and energy maps, parameter tables.",
    "hv_window":
        "The window layer on FLTK, X11 and libpng (windows, menus, panes, dialogs, plots, captures); linked only "
        "by the desktop program and `supercell`.",
    "hv_engine_services":
        "The engine's bottom (`Run_IO`): screen lines, messages and the stop, job files, the fixed limits, the "
        "shared units, the hooks a front end binds.",
    "hv_engine_state": "The job state in records by owner (`Engine_State`: `Job`, `Pattern`, `Phase`, `Atom`...).",
    "hv_engine_dimensions":
        "The run dimensions and the arrays they size; pattern and phase edits; codes every layer decodes.",
    "hv_engine_parameters":
        "Refinable parameters (`Refinement_Codes`): codewords, numbering, symmetry constraints, parameter names.",
    "hv_engine_profiles": "The engine's peak shapes, widths and microstructure terms (`Peak_Profiles`).",
    "hv_engine_data": "Observed data files, one layout per format code, and instrumental resolution files.",
    "hv_engine_control_file": "The control file read and written section by section (`Control_File`).",
    "hv_engine_scattering": "The species scattering data of a job (`Species_Scattering`).",
    "hv_engine_structure_factors":
        "The structure-factor members (`Structure_Factors`): nuclear, objects, modes, magnetic, modulated.",
    "hv_engine_rigid_bodies": "Rigid-body groups, TLS and the `Jbt` 4 structure factor (`Rigid_Bodies`).",
    "hv_engine_reflections":
        "Reflections of powder patterns (`Reflection_Input`), integrated intensities and Laue data.",
    "hv_engine_orbital": "Refinable magnetic form factors (`Orbital_Models`) and flipping ratios.",
    "hv_engine_plotfiles": "Profile plot files and the point blocks of the listing (`Plot_Files`).",
    "hv_engine_annealing": "The searches' fast structure factors, configurations and the Monte-Carlo search.",
    "hv_engine_strfac_dispatch":
        "The structure-factor dispatcher (`Phase_Strfac`, by `Jbt`) and the integrated-intensity passes.",
    "hv_engine_laue": "The per-cycle calculation of Laue patterns (`Laue_Intensities`).",
    "hv_engine_setup": "The run set-up (`Setup_Run`): every stage between the control file and the first cycle.",
    "hv_engine_pattern_profiles":
        "The calculated profile point by point, with its derivatives and its share of the normal equations.",
    "hv_engine_exchange": "Files for other programs and viewers (CIF, SHELX, Fourier, VESTA, `.hvx`).",
    "hv_engine_annealing_run": "The simulated-annealing driver with its files and its cost pass.",
    "hv_engine_least_squares":
        "The cycles (`Refinement_Cycles`): pattern pass, normal equations, the application of the shifts"
        " (`Apply_Shifts`), shift limits, restraints, R-factors.",
    "hv_engine_results": "The cycle listing (`Cycle_Results`, printing what the cycles applied) and everything"
                         " written at the end (`End_Of_Run`).",
    "hv_engine_run": "The run driver `Run_Job` and its table of stages.",
    "hv_console": "The console program `helvorin_console`: command line, log file, sequential series.",
    "hv_desktop": "The desktop program `helvorin`: menus, live pattern plot, message boxes, sequential mode.",
    "hv_supercell": "The separate `supercell` tool: supercell and propagation-vector searches.",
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
