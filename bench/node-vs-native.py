#!/usr/bin/env python3
"""The runner for Node against the native runner on the same matches.

Checks that both print the same, then runs them in turn, ROUNDS times (one
unmeasured round first), and reports the medians of each round's ratio of
Node to native, in processor time (the process and its threads: V8 compiles
on threads of its own) and in wall time. A ratio taken within one round
keeps the two runs close in time, which matters on a machine whose speed
drifts. Node is started without NODE_EXTRA_CA_CERTS: with it, Node reads a
whole certificate bundle before it runs anything.

usage: bench/node-vs-native.py NATIVE_RUNNER NODE_RUNNER.js [--rounds N]
                               [-- RUNNER ARGS (default: --seed 7 --matches 10)]
"""

import argparse
import os
import resource
import statistics
import subprocess
import sys
import time


def timed(cmd, env):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    subprocess.run(cmd, stdout=subprocess.DEVNULL, env=env, check=True)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return cpu, wall


def spread(values):
    return f"{statistics.median(values):.3f} ({min(values):.2f}-{max(values):.2f})"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("native")
    parser.add_argument("node_runner")
    parser.add_argument("--rounds", type=int, default=20)
    argv = sys.argv[1:]
    runner_args = ["--seed", "7", "--matches", "10"]
    if "--" in argv:
        runner_args = argv[argv.index("--") + 1:]
        argv = argv[:argv.index("--")]
    args = parser.parse_args(argv)
    if args.rounds < 1:
        parser.error("--rounds must be at least 1")

    env = dict(os.environ)
    env.pop("NODE_EXTRA_CA_CERTS", None)
    native = [args.native] + runner_args
    node = ["node", args.node_runner] + runner_args

    runs = [subprocess.run(c, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
            for c in (native, node)]
    for cmd, run in zip((native, node), runs):
        if run.returncode != 0:
            sys.exit(f"{' '.join(cmd)} failed ({run.returncode}): "
                     f"{run.stderr.decode(errors='replace').strip().splitlines()[:1]}")
    if runs[0].stdout != runs[1].stdout:
        sys.exit("The two runners print different things: no comparison.")

    cpu_ratios, wall_ratios, native_cpu, node_cpu = [], [], [], []
    for n in range(args.rounds + 1):
        a = timed(native, env)
        b = timed(node, env)
        if n == 0:
            continue  # files and caches warmed
        native_cpu.append(a[0])
        node_cpu.append(b[0])
        cpu_ratios.append(b[0] / a[0])
        wall_ratios.append(b[1] / a[1])

    print(f"runner arguments: {' '.join(runner_args)}; rounds: {args.rounds}")
    print(f"native cpu: {spread(native_cpu)} s")
    print(f"Node cpu:   {spread(node_cpu)} s")
    print(f"Node / native, cpu:  {spread(cpu_ratios)}  (median of the rounds' ratios)")
    print(f"Node / native, wall: {spread(wall_ratios)}")
    print("load average: %.1f %.1f %.1f" % os.getloadavg())


if __name__ == "__main__":
    main()
