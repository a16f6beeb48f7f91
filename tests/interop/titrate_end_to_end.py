# SPDX-License-Identifier: MIT
"""`acidcom titrate` against the simulator titrating one acid model, the
volumes fed on standard input as a user types them and to the simulator's
FIFO as the burette adds them, in two runs (the first ended by Ctrl-C, the
second going on with the file): the equivalence point printed is the model's within half a step, the
file is one pandas reads as it is (the weak acid's written for a spreadsheet
of a comma-decimal locale, --csv-locale comma) and acidcom plot draws, the
sidecar holds the titration's
metadata, a volume that adds nothing is refused, a typo far past the steps
is asked about and, taken, can be taken back, and the report is written.

Usage: titrate_end_to_end.py ACIDCOM METER_SIM MODEL"""

import os
import re
import signal
import subprocess
import sys
import tempfile
import time

import pandas

# acid, its concentration and volume, the base's concentration, the
# equivalence volume, the entries (totals, or +increments) and the step
# around the equivalence point.
MODELS = {
    "strong-acid": (["--sample-molar", "0.1", "--sample-ml", "25", "--titrant-molar", "0.1"], 25.0,
                    ["5", "10", "15", "20", "+2", "23", "+1", "+1", "26", "27", "28", "+2", "35"], 1.0),
    "weak-acid": (["--pka", "4.76", "--sample-molar", "0.05", "--sample-ml", "20", "--titrant-molar", "0.1"], 10.0,
                  ["2", "4", "6", "8", "9", "9.5", "+0.5", "10.5", "11", "+1", "14"], 0.5),
    # Sodium hydroxide titrated with hydrochloric acid: a falling curve.
    "strong-base": (["--sample-molar", "0.05", "--sample-ml", "20", "--titrant-molar", "0.1"], 10.0,
                    ["2", "4", "6", "8", "9", "9.5", "+0.5", "10.5", "11", "+1", "14"], 0.5),
}


# How each model's file spells its lines (--csv-locale).
LOCALES = {"weak-acid": "comma"}


def total_after(entries):
    totals, total = [], 0.0
    for entry in entries:
        total = total + float(entry[1:]) if entry.startswith("+") else float(entry)
        totals.append(total)
    return totals


def titrate(acidcom, device, run_csv, errors, extra, locale):
    return subprocess.Popen([acidcom, "titrate", "-o", run_csv, "-d", device, "--csv-locale", locale, "--stable=/0.2s",
                             "--stable-timeout", "10s", "--sample", "acid, 20 mL", "--titrant", "NaOH",
                             "--concentration", "0.1", *extra],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=errors, text=True)


def main(acidcom, meter_sim, model):
    options, equivalence, entries, step = MODELS[model]
    locale = LOCALES.get(model, "point")
    scratch = tempfile.mkdtemp()
    fifo = os.path.join(scratch, "titrant")
    run_csv = os.path.join(scratch, "run.csv")
    sim = subprocess.Popen([meter_sim, "--titration", model, "--titrant", fifo, "--settle", "20ms",
                            "--noise", "0.002", *options], stdout=subprocess.PIPE, text=True)
    halfway = len(entries) // 2
    try:
        device = sim.stdout.readline().strip()
        errors = open(os.path.join(scratch, "stderr"), "w+")
        run = titrate(acidcom, device, run_csv, errors, [], locale)
        assert run.stdout.readline().startswith("    0.00 mL  pH "), "the sample is read first"
        for number, (entry, total) in enumerate(zip(entries, total_after(entries))):
            if number == halfway:
                # The first run ends by Ctrl-C while it waits for a volume, as q ends it; the second goes on
                # with its file.
                time.sleep(0.3)
                run.send_signal(signal.SIGINT)
                run.stdout.read()
                assert run.wait(timeout=10) == 0, f"Ctrl-C: exit status {run.returncode}"
                assert os.path.exists(os.path.join(scratch, "run.html")), "Ctrl-C: no report"
                run.stdin.close()
                run = titrate(acidcom, device, run_csv, errors, ["--append"], locale)
            with open(fifo, "w") as burette:
                burette.write(f"{total}\n")
            if number == 3:
                run.stdin.write(f"{total_after(entries)[number - 1]}\n")  # the same volume again
            if number == 4:
                # A typo ten times past the steps: asked about, taken, and taken back.
                run.stdin.write(f"{total * 10}\ny\n")
                run.stdin.flush()
                assert run.stdout.readline().startswith(f"{total * 10:8.2f} mL  pH "), "the typo taken"
                run.stdin.write("u\n")
            run.stdin.write(entry + "\n")
            run.stdin.flush()
            row = run.stdout.readline()
            assert row.startswith(f"{total:8.2f} mL  pH "), f"after {entry!r}: {row!r}"
        run.stdin.close()
        rest = run.stdout.read()
        assert run.wait(timeout=10) == 0, f"exit status {run.returncode}"
    finally:
        sim.terminate()
        sim.wait()
    errors.seek(0)
    told = errors.read()
    assert "is the same as the" in told and "each reading must add titrant" in told, told
    assert "more than 10 steps of" in told and "took back the reading at" in told, told
    assert "going on after" in told, told

    points = re.findall(r"^equivalence point: ([\d.]+) mL at pH ([\d.]+)", rest, re.M)
    assert len(points) == 1, rest
    found = float(points[0][0])
    assert abs(found - equivalence) <= step / 2, f"{found} mL, the model's {equivalence} mL"

    comma = locale == "comma"
    curve = pandas.read_csv(run_csv, sep=";" if comma else ",", decimal="," if comma else ".")
    assert list(curve.columns) == ["time", "volume_ml", "ph", "mv", "celsius", "settle_s", "drift_ph_min"], \
        list(curve.columns)
    assert list(curve["volume_ml"]) == [0.0] + total_after(entries)
    falling = model.endswith("base")
    assert curve["ph"].is_monotonic_decreasing if falling else curve["ph"].is_monotonic_increasing, list(curve["ph"])
    assert curve["settle_s"].notna().all() and curve["ph"].dtype == float
    assert curve["drift_ph_min"].notna().all(), list(curve["drift_ph_min"])
    assert pandas.to_datetime(curve["time"]).is_monotonic_increasing
    plot = subprocess.run([acidcom, "plot", run_csv], capture_output=True, text=True, timeout=60)
    assert plot.returncode == 0 and plot.stderr == "", plot.stderr
    with open(run_csv + ".meta") as sidecar:
        meta = sidecar.read()
    for line in ["sample: acid, 20 mL", "titrant: NaOH", "titrant_molar: 0.1", f"device: {device}"]:
        assert line in meta.splitlines(), meta
    with open(os.path.join(scratch, "run.html")) as report:
        page = report.read()
    assert "<svg" in page and f"{found:.2f} &plusmn;" in page and "titrant_molar" in page, page[:400]
    print(f"{model}: equivalence point {found} mL, the model's {equivalence} mL")


if __name__ == "__main__":
    main(*sys.argv[1:])
