#!/usr/bin/env python3
"""Ctrl+C ends `scripts/run` as a person expects: the program (and the virtual display the
script started) stop, the script says that it ended, and its status is 0, so that make reports no
error. Runs the script against a stand-in program (a process that only waits), with a display
and without one (then the script starts Xvfb itself), and interrupts the whole process group as a
terminal does.

    run_interrupt_test.py SOURCE_DIR
"""
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import tempfile
import time


def processes_with(marker: str):
    found = []
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            environ = (entry / "environ").read_bytes()
        except OSError:
            continue
        if marker.encode() in environ:
            found.append(int(entry.name))
    return found


def interrupt_run(source: pathlib.Path, with_display: bool) -> list:
    failures = []
    with tempfile.TemporaryDirectory() as build:
        program = pathlib.Path(build) / "bin" / "tolvarium"
        program.parent.mkdir()
        program.write_text("#!/bin/sh\nexec sleep 600\n")
        program.chmod(0o755)
        marker = f"TOLVARIUM_RUN_TEST_MARK={os.getpid()}-{int(with_display)}"
        env = dict(os.environ, TOLVARIUM_SUPABASE_URL="http://127.0.0.1:9", TOLVARIUM_RUN_TEST_MARK=marker.split("=")[1])
        env.pop("WAYLAND_DISPLAY", None)
        if with_display:
            env["DISPLAY"] = ":99"
        else:
            env.pop("DISPLAY", None)
        run = subprocess.Popen([str(source / "scripts" / "run"), build], cwd=source, env=env, start_new_session=True,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and not any(
                pathlib.Path(f"/proc/{pid}/cmdline").read_bytes().startswith(b"sleep")
                for pid in processes_with(marker) if pathlib.Path(f"/proc/{pid}/cmdline").exists()):
            time.sleep(0.1)
        time.sleep(0.5)
        os.killpg(run.pid, signal.SIGINT)  # what Ctrl+C does in a terminal
        try:
            output, _ = run.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            os.killpg(run.pid, signal.SIGKILL)
            output, _ = run.communicate()
            failures.append("the script did not end after the interrupt")
        text = output.decode(errors="replace")
        case = "with a display" if with_display else "on a virtual display"
        if run.returncode != 0:
            failures.append(f"{case}: status {run.returncode}, not 0\n{text}")
        last = text.strip().splitlines()[-1] if text.strip() else ""
        if "ended" not in last.lower() and "terminado" not in last.lower():
            failures.append(f"{case}: the last line does not say it ended: {last!r}")
        time.sleep(0.5)
        left = processes_with(marker)
        if left:
            for pid in left:
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass
            failures.append(f"{case}: processes left running: {left}")
    return failures


def main() -> int:
    source = pathlib.Path(sys.argv[1]).resolve()
    failures = interrupt_run(source, with_display=True)
    if shutil.which("Xvfb"):
        failures += interrupt_run(source, with_display=False)
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
