"""`acidcom titrate` against the simulator titrating one acid model, the
volumes fed on standard input as a user types them and to the simulator's
FIFO as the burette adds them: the equivalence point printed is the model's
within half a step, the file is one pandas reads as it is, the sidecar holds
the titration's metadata, and a volume that adds nothing is refused.

Usage: titrate_end_to_end.py ACIDCOM METER_SIM MODEL"""

import os
import re
import subprocess
import sys
import tempfile

import pandas

# acid, its concentration and volume, the base's concentration, the
# equivalence volume, the entries (totals, or +increments) and the step
# around the equivalence point.
MODELS = {
    "strong-acid": (["--acid-molar", "0.1", "--acid-ml", "25", "--base-molar", "0.1"], 25.0,
                    ["5", "10", "15", "20", "+2", "23", "+1", "+1", "26", "27", "28", "+2", "35"], 1.0),
    "weak-acid": (["--pka", "4.76", "--acid-molar", "0.05", "--acid-ml", "20", "--base-molar", "0.1"], 10.0,
                  ["2", "4", "6", "8", "9", "9.5", "+0.5", "10.5", "11", "+1", "14"], 0.5),
}


def total_after(entries):
    totals, total = [], 0.0
    for entry in entries:
        total = total + float(entry[1:]) if entry.startswith("+") else float(entry)
        totals.append(total)
    return totals


def main(acidcom, meter_sim, model):
    options, equivalence, entries, step = MODELS[model]
    scratch = tempfile.mkdtemp()
    fifo = os.path.join(scratch, "titrant")
    run_csv = os.path.join(scratch, "run.csv")
    sim = subprocess.Popen([meter_sim, "--titration", model, "--titrant", fifo, "--settle", "0.02", *options],
                           stdout=subprocess.PIPE, text=True)
    try:
        device = sim.stdout.readline().strip()
        errors = open(os.path.join(scratch, "stderr"), "w+")
        titrate = subprocess.Popen([acidcom, "titrate", "-o", run_csv, "-d", device, "--stable=/0.2s",
                                    "--stable-timeout", "10s", "--sample", "acid, 20 mL", "--titrant", "NaOH",
                                    "--concentration", "0.1"],
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=errors, text=True)
        assert titrate.stdout.readline().startswith("    0.00 mL  pH "), "the sample is read first"
        for number, (entry, total) in enumerate(zip(entries, total_after(entries))):
            with open(fifo, "w") as burette:
                burette.write(f"{total}\n")
            if number == 3:
                titrate.stdin.write(f"{total_after(entries)[number - 1]}\n")  # the same volume again
            titrate.stdin.write(entry + "\n")
            titrate.stdin.flush()
            row = titrate.stdout.readline()
            assert row.startswith(f"{total:8.2f} mL  pH "), f"after {entry!r}: {row!r}"
        titrate.stdin.close()
        rest = titrate.stdout.read()
        assert titrate.wait(timeout=10) == 0, f"exit status {titrate.returncode}"
    finally:
        sim.terminate()
        sim.wait()
    errors.seek(0)
    told = errors.read()
    assert "is the same as the" in told and "each reading must add titrant" in told, told

    points = re.findall(r"^equivalence point: ([\d.]+) mL at pH ([\d.]+)", rest, re.M)
    assert len(points) == 1, rest
    found = float(points[0][0])
    assert abs(found - equivalence) <= step / 2, f"{found} mL, the model's {equivalence} mL"

    curve = pandas.read_csv(run_csv)
    assert list(curve.columns) == ["time", "volume_ml", "ph", "mv", "celsius", "settle_s"], list(curve.columns)
    assert list(curve["volume_ml"]) == [0.0] + total_after(entries)
    assert curve["ph"].is_monotonic_increasing, list(curve["ph"])
    assert curve["settle_s"].notna().all() and curve["ph"].dtype == float
    assert pandas.to_datetime(curve["time"]).is_monotonic_increasing
    with open(run_csv + ".meta") as sidecar:
        meta = sidecar.read()
    for line in ["sample: acid, 20 mL", "titrant: NaOH", "titrant_molar: 0.1", f"device: {device}"]:
        assert line in meta.splitlines(), meta
    print(f"{model}: equivalence point {found} mL, the model's {equivalence} mL")


if __name__ == "__main__":
    main(*sys.argv[1:])
