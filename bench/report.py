#!/usr/bin/python3 -B
"""Runs the editor's benchmarks and prints one table: each figure beside its
yardstick, the ratio, the bar and whether the bar is met. Exits with status 1
when a bar is missed or a figure could not be measured.

Every comparison runs both sides in the same run, interleaved, so that a noisy
machine moves both sides alike. Figures are medians; the frame and file ratios
are medians of the ratios within each repetition. The document and file sizes
are those bench/EditorBench.cpp reports.
"""

import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

# The Xvfb start-up and the X connection are the window tests' own.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "window"))
import editor_process  # noqa: E402
import frame_loop  # noqa: E402
import harness  # noqa: E402
import xserver  # noqa: E402

KIB = 1024
MIB = 1024 * KIB

# The largest document the text field holds whole. Larger ones are shown
# read-only, and their frames must not cost more than its frame by the bar.
FRAME_REFERENCE = 16383
FRAME_BAR = 1.05
# The yardstick of the read-only frames: a document one byte too long for the field, shown as
# they are (the same 16383 bytes, and a read-only notice), so that only the size differs.
READ_ONLY_REFERENCE = FRAME_REFERENCE + 1
LOAD_BAR = 0.95
SAVE_BAR = 1.10
# Smaller files are shown for information: fixed costs weigh on them.
FILE_BARRED_FROM = 64 * MIB
MEMORY_SIZES = [64 * MIB, 512 * MIB]
MEMORY_BAR = 1.05
STARTUP_BAR = 1.10
# Typing a character per frame: the editor's frame against the same panels with a bare text
# field, and that field alone; the history's memory after 10,000 one-character edits.
TYPING_SIDES = ["editor", "panels", "field"]
TYPING_BAR = 1.10
HISTORY_COUNTERS = ["counted", "heap"]
HISTORY_EDITS = 10000
HISTORY_BAR = 1 * 1024 * 1024
# Of one CPU, at most, for an editor left alone.
IDLE_BAR = 0.01
LATENCY_BAR = 1.10
# Frames a second with a key held, against the display's refresh rate: Xvfb's monitor reports
# none, and the editor then takes 60 Hz.
REFRESH_RATE = 60.0
HELD_KEY_BAR = 1.05
HELD_CPU_BAR = 1.50
# A frame that hands a recovery copy to its thread, against the frame of the
# same edit before the copy falls due.
RECOVERY_FRAME_BAR = 1.25
RECOVERY_SIZE = 16383
# A load or a save that goes on across frames, its progress drawn, against the same click with
# all of its work inside its own frame: at most the bar, in time.
DRAWN_ACTIONS = {"load_drawn": "load", "save_drawn": "save"}
DRAWN_SIDES = ["drawn", "one_frame"]
DRAWN_BAR = 1.05

# The clear colour 0.1, 0.1, 0.1 as 8-bit channels.
CLEAR_CHANNEL = round(0.1 * 255)
SCREEN = (1280, 720)


def size_name(size):
    if size >= MIB and size % MIB == 0:
        return f"{size // MIB}MiB"
    if size >= KIB and size % KIB == 0:
        return f"{size // KIB}KiB"
    return f"{size}B"


def progress(text):
    print(text, file=sys.stderr, flush=True)


# ---- Frame, load and save: Google Benchmark, each comparison interleaved -----


def run_editor_bench(build, repetitions, out_dir):
    results = os.path.join(out_dir, "editor_bench.json")
    log = os.path.join(out_dir, "editor_bench.log")
    command = [
        os.path.join(build, "bench", "editor_bench"),
        f"--benchmark_repetitions={repetitions}",
        f"--benchmark_out={results}",
        "--benchmark_out_format=json",
    ]
    with open(log, "w") as log_file:
        subprocess.run(command, check=True, stdout=log_file, stderr=subprocess.STDOUT)
    with open(results) as results_file:
        report = json.load(results_file)

    # Each benchmark reports, per repetition, the median seconds of each side:
    # "frame" one counter "document_<bytes>" per document, "recovery_frame" the
    # counters "editing" and "copying", "load/<bytes>", "save/<bytes>" and
    # "recovery_copy/<bytes>" the counters "editor" and "limit", "load_drawn/<bytes>" and
    # "save_drawn/<bytes>" the counters "drawn" and "one_frame".
    frames = {}
    recovery = {"editing": [], "copying": []}
    files = {}
    typing = {}
    errors = {}
    for entry in report["benchmarks"]:
        if entry.get("run_type") != "iteration":
            continue
        # "load/67108864/iterations:8/real_time" -> "load", 67108864
        parts = [part for part in entry["run_name"].split("/")
                 if ":" not in part and part != "real_time"]
        action, size = parts[0], int(parts[1]) if len(parts) > 1 else None
        if entry.get("error_occurred"):
            errors[(action, size)] = entry.get("error_message", "error")
            continue
        if action == "frame":
            for key, seconds in entry.items():
                document = re.fullmatch(r"document_(\d+)", key)
                if document:
                    frames.setdefault(int(document.group(1)), []).append(seconds)
        elif action in ("typing", "history"):
            for side in TYPING_SIDES if action == "typing" else HISTORY_COUNTERS:
                typing.setdefault((action, side), []).append(entry[side])
        elif action == "recovery_frame":
            for side, values in recovery.items():
                values.append(entry[side])
        elif action in DRAWN_ACTIONS:
            sides = files.setdefault((action, size), {side: [] for side in DRAWN_SIDES})
            for side, values in sides.items():
                values.append(entry[side])
        else:
            sides = files.setdefault((action, size), {"editor": [], "limit": []})
            for side, values in sides.items():
                values.append(entry[side])
    return frames, recovery, files, typing, errors


def measured_sizes(table, files, errors, action, name, measure):
    """The file sizes `action` was measured at, each with its row's name
    (`measure` of the size); the rows of those it failed at, or the row `name`
    when there is none, say why instead."""
    sizes = sorted({size for a, size in list(files) + list(errors) if a == action})
    if not sizes:
        table.missing(name, "not measured")
    for size in sizes:
        if (action, size) in errors:
            table.missing(measure(size), errors[(action, size)])
        else:
            yield size, measure(size)


def paired_ratio(numerator, denominator):
    """Median over repetitions of numerator / denominator. Both sides of one
    repetition ran interleaved, so their ratio is what a slow spell of the
    machine moves least; the ratio of two medians can pair a fast repetition
    of one side with a slow one of the other."""
    return statistics.median(n / d for n, d in zip(numerator, denominator))


# ---- Peak memory of one load, from a child process --------------------------


def write_document(path, size):
    line = b"    position.x += step.x * deltaTime; // keep the sprite moving\n"
    chunk = line * (MIB // len(line))
    with open(path, "wb") as document:
        done = 0
        while done < size:
            part = chunk[: min(len(chunk), size - done)]
            document.write(part)
            done += len(part)
        document.flush()
        os.fsync(document.fileno())


def run_load_peak(build, path):
    command = [os.path.join(build, "bench", "load_peak"), path]
    output = subprocess.run(command, check=True, capture_output=True, text=True).stdout.split()
    return int(output[0]), int(output[1])


def measure_memory(build, rounds, scratch):
    free = shutil.disk_usage(scratch).free
    if free < sum(MEMORY_SIZES) + 2048 * MIB:
        return None, "not enough free disk space"
    # The load of an empty file is the yardstick taken off.
    paths = {}
    for size in [0] + MEMORY_SIZES:
        paths[size] = os.path.join(scratch, f"peak-{size_name(size)}")
        write_document(paths[size], size)
    peaks = {size: [] for size in paths}
    for _ in range(rounds):
        for size, path in paths.items():
            peak, loaded = run_load_peak(build, path)
            if loaded != size:
                return None, f"loadFile read {loaded} of {size} bytes"
            peaks[size].append(peak)
    for path in paths.values():
        os.remove(path)
    base = statistics.median(peaks.pop(0))
    return {size: statistics.median(values) - base for size, values in peaks.items()}, None


# ---- The first frame of a document the fallback fonts draw ------------------


def write_japanese(path, size):
    """A game's strings file in Japanese: numbered lines of kanji and kana,
    1 500 kanji and the kana among them, cut to `size` bytes on a character."""
    kanji = [chr(0x4E00 + 7 * i) for i in range(1500)]
    kana = [chr(c) for c in range(0x3041, 0x3097)]
    text, line = "", 0
    while len(text.encode()) < size:
        words = "".join(kanji[(13 * line + k) % len(kanji)] for k in range(8))
        words += "".join(kana[(5 * line + k) % len(kana)] for k in range(6))
        text += f'line_{line} = "{words}"\n'
        line += 1
    data = text.encode()[:size].decode(errors="ignore").encode()
    with open(path, "wb") as document:
        document.write(data)


def measure_first_frames(build, runs, scratch):
    """Median seconds of the first frame and resident bytes after it, for a
    Japanese document and for the ASCII one of the same size, each run in a
    process of its own, the two in turn."""
    paths = {"japanese": os.path.join(scratch, "japanese.txt"),
             "ascii": os.path.join(scratch, "ascii.txt")}
    write_japanese(paths["japanese"], FRAME_REFERENCE)
    write_document(paths["ascii"], FRAME_REFERENCE)
    samples = {name: [] for name in paths}
    for run in range(runs):
        for name in sorted(paths, reverse=run % 2 == 1):
            command = [os.path.join(build, "bench", "first_frame"), paths[name]]
            output = subprocess.run(command, check=True, capture_output=True, text=True).stdout
            seconds, resident = output.split()
            samples[name].append((float(seconds), int(resident)))
    return {name: (statistics.median(s[0] for s in values),
                   statistics.median(s[1] for s in values))
            for name, values in samples.items()}


# ---- Start-up under Xvfb, seen from outside ---------------------------------


class Screen:
    """An own Xvfb of the window's size, whose root shows black where no
    window is, and reads of its pixels."""

    def __init__(self):
        self.x = xserver.Xvfb(screen=SCREEN, extra_args=["-br"])
        self.display = self.x.display
        self.root = self.x.root()

    def shows_clear_colour(self):
        # Two opposite corners of the window, which no GUI window covers.
        for x, y in ((0, 0), (SCREEN[0] - 1, SCREEN[1] - 1)):
            channels = self.x.image(self.root, x, y, 1, 1).getpixel((0, 0))
            if any(abs(channel - CLEAR_CHANNEL) > 2 for channel in channels):
                return False
        return True

    def close(self):
        self.x.close()


def start_once(screen, program, resources, scratch):
    """Seconds from start to the first frame on screen, and VmRSS after 1 s."""
    deadline = time.monotonic() + 10
    while screen.shows_clear_colour():
        if time.monotonic() > deadline:
            raise RuntimeError("the screen still shows an earlier window")
        time.sleep(0.01)
    workdir = tempfile.mkdtemp(dir=scratch)
    shutil.copytree(resources, os.path.join(workdir, "res"))
    started = time.perf_counter()
    process = editor_process.launch(program, workdir, screen.display,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while not screen.shows_clear_colour():
            if process.poll() is not None:
                raise RuntimeError(f"{program} exited with {process.returncode}")
            if time.perf_counter() - started > 10:
                raise RuntimeError(f"{program} showed no frame within 10 s")
            time.sleep(0.0005)
        first_frame = time.perf_counter() - started
        time.sleep(max(0.0, started + 1.0 - time.perf_counter()))
        resident = harness.status_bytes(process.pid, "VmRSS:")
    finally:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            pass
        editor_process.finish(process)
        shutil.rmtree(workdir, ignore_errors=True)
    return first_frame, resident


def measure_startup(build, runs, scratch):
    editor = os.path.join(build, "VelkorGameEngine")
    minimal = os.path.join(build, "bench", "minimal_window")
    resources = os.path.join(build, "res")
    screen = Screen()
    samples = {editor: [], minimal: []}
    try:
        for run in range(runs):
            # Each goes first in every other round.
            for program in (editor, minimal) if run % 2 == 0 else (minimal, editor):
                samples[program].append(start_once(screen, program, resources, scratch))
    finally:
        screen.close()

    def medians(program):
        return (statistics.median(s[0] for s in samples[program]),
                statistics.median(s[1] for s in samples[program]))

    return medians(editor), medians(minimal)


# ---- The table --------------------------------------------------------------


class Table:
    def __init__(self):
        self.rows = []
        self.missed = 0

    def add(self, measure, figure, reference, ratio=None, bar=None, met=None):
        ratio_text = "-" if ratio is None else f"{ratio:.3f}"
        if bar is None:
            bar, result = "-", "info"
        else:
            result = "pass" if met else "FAIL"
            self.missed += 0 if met else 1
        self.rows.append((measure, figure, reference, ratio_text, bar, result))

    def missing(self, measure, why):
        self.missed += 1
        self.rows.append((measure, why, "", "", "", "FAIL"))

    def print(self):
        header = ("Measure", "Figure", "Reference", "Ratio", "Bar", "Result")
        widths = [max(len(row[i]) for row in self.rows + [header]) for i in range(len(header))]
        line = "+".join("-" * (w + 2) for w in widths)
        print("|".join(f" {cell:<{w}} " for cell, w in zip(header, widths)))
        print(line)
        for row in self.rows:
            print("|".join(f" {cell:<{w}} " for cell, w in zip(row, widths)))


def micros(seconds):
    return f"{seconds * 1e6:.2f} us"


def millis(seconds):
    return f"{seconds * 1e3:.1f} ms"


def throughput(size, seconds):
    return f"{size / seconds / 1e9:.2f} GB/s"


def mib(amount):
    return f"{amount / MIB:.1f} MiB"


def percent(share):
    return f"{share * 100:.2f} %"


def frame_loop_rows(table, build, args, scratch):
    programs = frame_loop.Programs(build)
    try:
        progress(f"the idle editor's CPU time: {args.idle_runs} interleaved runs each ...")
        idle = frame_loop.measure_idle(programs, args.idle_runs, scratch)
        progress(f"key to frame: {args.latency_runs} interleaved runs of "
                 f"{2 * args.latency_keys} keys each ...")
        latencies = frame_loop.measure_latency(programs, args.latency_runs, args.latency_keys,
                                               scratch)
        progress(f"a key held: {args.idle_runs} interleaved runs each ...")
        held = frame_loop.measure_held_key(programs, args.idle_runs, scratch)
    finally:
        programs.close()
    for minimised, measure in ((False, "idle CPU, shown"), (True, "idle CPU, minimised")):
        share = idle[(True, minimised)]
        table.add(measure, percent(share), f"{percent(idle[(False, minimised)])} continuous",
                  None, f"<= {IDLE_BAR * 100:.0f} %", share <= IDLE_BAR)
    editor, continuous = (statistics.median(latencies[side]) for side in (True, False))
    ratio = editor / continuous
    table.add("key to frame", millis(editor), f"{millis(continuous)} continuous", ratio,
              f"<= {LATENCY_BAR:.2f}", ratio <= LATENCY_BAR)
    (editor_rate, editor_share), (continuous_rate, continuous_share) = (
        tuple(statistics.median(values) for values in zip(*held[side])) for side in (True, False))
    ratio = editor_rate / REFRESH_RATE
    table.add("frames a second, a key held", f"{editor_rate:.1f} /s",
              f"{REFRESH_RATE:.0f} Hz refresh", ratio, f"<= {HELD_KEY_BAR:.2f}",
              ratio <= HELD_KEY_BAR)
    table.add("frames a second, a key held", f"{editor_rate:.1f} /s",
              f"{continuous_rate:.1f} /s continuous", editor_rate / continuous_rate)
    # What REFRESH_RATE frames a second cost, at the continuous loop's CPU time a frame.
    refresh_share = continuous_share / continuous_rate * REFRESH_RATE
    ratio = editor_share / refresh_share
    table.add("CPU, a key held", percent(editor_share),
              f"{percent(refresh_share)} {REFRESH_RATE:.0f} frames/s", ratio,
              f"<= {HELD_CPU_BAR:.2f}", ratio <= HELD_CPU_BAR)
    table.add("CPU, a key held", percent(editor_share), f"{percent(continuous_share)} continuous",
              editor_share / continuous_share)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True, help="the build folder")
    parser.add_argument("--repetitions", type=int, default=11)
    parser.add_argument("--memory-rounds", type=int, default=3)
    parser.add_argument("--first-frame-runs", type=int, default=5)
    parser.add_argument("--startup-runs", type=int, default=10)
    parser.add_argument("--idle-runs", type=int, default=3)
    parser.add_argument("--latency-runs", type=int, default=4)
    parser.add_argument("--latency-keys", type=int, default=10)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    out_dir = os.path.join(build, "bench-results")
    os.makedirs(out_dir, exist_ok=True)
    scratch = tempfile.mkdtemp(prefix="velkor-bench-")
    table = Table()
    try:
        progress(f"frames, loads and saves: {args.repetitions} interleaved repetitions ...")
        frames, recovery, files, typing, errors = run_editor_bench(build, args.repetitions, out_dir)

        reference = frames.get(FRAME_REFERENCE)
        if ("frame", None) in errors:
            table.missing("frame", errors[("frame", None)])
            reference = None
        elif reference is None:
            table.missing("frame", f"no frame of a {size_name(FRAME_REFERENCE)} document")
        read_only = frames.get(READ_ONLY_REFERENCE)
        for size in sorted(frames) if reference else []:
            measure = f"frame, document {size_name(size)}"
            figure = micros(statistics.median(frames[size]))
            if size == FRAME_REFERENCE:
                table.add(measure, figure, "(the reference)")
                continue
            barred = size > READ_ONLY_REFERENCE and read_only is not None
            yardstick, at = (read_only, READ_ONLY_REFERENCE) if barred else (reference,
                                                                             FRAME_REFERENCE)
            ratio = paired_ratio(frames[size], yardstick)
            table.add(measure, figure, f"{micros(statistics.median(yardstick))} at {size_name(at)}",
                      ratio, f"<= {FRAME_BAR:.2f}" if barred else None, ratio <= FRAME_BAR)

        if ("typing", None) in errors or ("typing", "editor") not in typing:
            table.missing("typing", errors.get(("typing", None), "not measured"))
        else:
            editor = typing[("typing", "editor")]
            for side, bar in (("panels", TYPING_BAR), ("field", None)):
                reference = typing[("typing", side)]
                ratio = paired_ratio(editor, reference)
                what = "the same panels, bare field" if side == "panels" else "bare field alone"
                table.add("typing, a character a frame",
                          micros(statistics.median(editor)),
                          f"{micros(statistics.median(reference))} {what}", ratio,
                          f"<= {bar:.2f}" if bar else None, bar is None or ratio <= bar)
        if ("history", None) in errors or ("history", "heap") not in typing:
            table.missing("history", errors.get(("history", None), "not measured"))
        else:
            heap = statistics.median(typing[("history", "heap")])
            table.add(f"history after {HISTORY_EDITS} edits", f"{heap / KIB:.0f} KiB heap",
                      f"{mib(HISTORY_BAR)}", heap / HISTORY_BAR, "< 1.00", heap < HISTORY_BAR)

        measure = "frame, writing a recovery copy"
        if ("recovery_frame", None) in errors:
            table.missing(measure, errors[("recovery_frame", None)])
        elif not recovery["copying"]:
            table.missing(measure, "not measured")
        else:
            ratio = paired_ratio(recovery["copying"], recovery["editing"])
            table.add(measure, micros(statistics.median(recovery["copying"])),
                      f"{micros(statistics.median(recovery['editing']))} editing "
                      f"{size_name(RECOVERY_SIZE)}", ratio, f"<= {RECOVERY_FRAME_BAR:.2f}",
                      ratio <= RECOVERY_FRAME_BAR)
        measure = f"recovery copy {size_name(RECOVERY_SIZE)}, its thread"
        key = ("recovery_copy", RECOVERY_SIZE)
        if key in errors or key not in files:
            table.missing(measure, errors.get(key, "not measured"))
        else:
            editor, limit = files[key]["editor"], files[key]["limit"]
            table.add(measure, micros(statistics.median(editor)),
                      f"{micros(statistics.median(limit))} write+fsync+rename",
                      paired_ratio(editor, limit))

        # Loads against POSIX reads, as throughput: at least the bar. Saves against
        # a durable save (write, fsync, rename), as time: at most the bar.
        for action in ("load", "save"):
            for size, measure in measured_sizes(
                    table, files, errors, action, f"{action}File",
                    lambda size: f"{action}File {size_name(size)}"):
                editor = files[(action, size)]["editor"]
                limit = files[(action, size)]["limit"]
                barred = size >= FILE_BARRED_FROM
                if action == "load":
                    ratio = paired_ratio(limit, editor)
                    table.add(measure, throughput(size, statistics.median(editor)),
                              f"{throughput(size, statistics.median(limit))} POSIX", ratio,
                              f">= {LOAD_BAR:.2f}" if barred else None, ratio >= LOAD_BAR)
                else:
                    ratio = paired_ratio(editor, limit)
                    table.add(measure, millis(statistics.median(editor)),
                              f"{millis(statistics.median(limit))} write+fsync+rename", ratio,
                              f"<= {SAVE_BAR:.2f}" if barred else None, ratio <= SAVE_BAR)

        for action, what in DRAWN_ACTIONS.items():
            for size, measure in measured_sizes(
                    table, files, errors, action, f"{what}, progress drawn",
                    lambda size: f"{what} {size_name(size)}, progress drawn"):
                drawn = files[(action, size)]["drawn"]
                one_frame = files[(action, size)]["one_frame"]
                ratio = paired_ratio(drawn, one_frame)
                table.add(measure, millis(statistics.median(drawn)),
                          f"{millis(statistics.median(one_frame))} in one frame", ratio,
                          f"<= {DRAWN_BAR:.2f}", ratio <= DRAWN_BAR)

        progress(f"peak memory of a load: {args.memory_rounds} interleaved rounds ...")
        peaks, failed = measure_memory(build, args.memory_rounds, scratch)
        for size in MEMORY_SIZES:
            measure = f"peak RSS of a {size_name(size)} load"
            if peaks is None:
                table.missing(measure, failed)
                continue
            ratio = peaks[size] / size
            table.add(measure, f"+{mib(peaks[size])}", f"N = {mib(size)}", ratio,
                      f"<= {MEMORY_BAR:.2f}", ratio <= MEMORY_BAR)

        progress(f"first frames of a Japanese document: {args.first_frame_runs} runs each ...")
        first = measure_first_frames(build, args.first_frame_runs, scratch)
        (japanese_frame, japanese_rss), (ascii_frame, ascii_rss) = first["japanese"], first["ascii"]
        table.add(f"first frame, Japanese {size_name(FRAME_REFERENCE)}", millis(japanese_frame),
                  f"{millis(ascii_frame)} ASCII", japanese_frame / ascii_frame)
        table.add("memory a Japanese document adds", f"+{mib(japanese_rss - ascii_rss)}",
                  f"{mib(ascii_rss)} with ASCII", japanese_rss / ascii_rss)

        progress(f"start-up under Xvfb: {args.startup_runs} interleaved runs each ...")
        (editor_frame, editor_rss), (minimal_frame, minimal_rss) = measure_startup(
            build, args.startup_runs, scratch)
        ratio = editor_frame / minimal_frame
        table.add("start-up to first frame", millis(editor_frame),
                  f"{millis(minimal_frame)} minimal", ratio, f"<= {STARTUP_BAR:.2f}",
                  ratio <= STARTUP_BAR)
        ratio = editor_rss / minimal_rss
        table.add("resident memory after 1 s", mib(editor_rss), f"{mib(minimal_rss)} minimal",
                  ratio, f"<= {STARTUP_BAR:.2f}", ratio <= STARTUP_BAR)

        frame_loop_rows(table, build, args, scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    print(f"Machine: {os.cpu_count()} CPUs, "
          f"{os.sysconf('SC_PAGE_SIZE') * os.sysconf('SC_PHYS_PAGES') / 2**30:.1f} GiB RAM; "
          f"medians of {args.repetitions} (frames, files), {args.memory_rounds} (memory), "
          f"{args.first_frame_runs} (first frames), {args.startup_runs} (start-up), "
          f"{args.idle_runs} (idle) interleaved runs, "
          f"{args.latency_runs * 2 * args.latency_keys} keys (key to frame) a side")
    table.print()
    print("All bars met." if table.missed == 0 else f"{table.missed} bar(s) missed.")
    return 0 if table.missed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
