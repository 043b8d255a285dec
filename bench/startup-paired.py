#!/usr/bin/env python3
"""Start-up in turns: each round runs every orvelc given and luac5.4 once,
in a shuffled order, so that a change in the machine's load falls on all of
them alike (hyperfine runs one command's runs in a block). Prints each
program's median time and its median ratio to luac's time in the same round.

  bench/startup-paired.py [-r ROUNDS] [-i empty|small] ORVELC...

Uses the inputs bench/startup.sh writes ($BENCH_DIR/startup); images go
there too, standard output to /dev/null."""
import argparse
import os
import random
import statistics
import time

parser = argparse.ArgumentParser()
parser.add_argument("-r", "--rounds", type=int, default=1000)
parser.add_argument("-i", "--input", default="empty", choices=["empty", "small"])
parser.add_argument("programs", nargs="+")
args = parser.parse_args()
work = os.path.join(os.environ.get("BENCH_DIR", "/tmp/orvel-bench"), "startup")
commands = [[p, f"{work}/{args.input}.script", f"{work}/out.orv"] for p in args.programs]
commands.append(["luac5.4", "-o", f"{work}/out.luac", f"{work}/{args.input}.lua"])
null = [(os.POSIX_SPAWN_DUP2, os.open(os.devnull, os.O_WRONLY), 1)]


def run(command):
    start = time.perf_counter_ns()
    pid = os.posix_spawnp(command[0], command, os.environ, file_actions=null)
    _, status = os.waitpid(pid, 0)
    if status != 0:
        raise SystemExit(f"{command[0]} failed")
    return time.perf_counter_ns() - start


times = [[] for _ in commands]
for rounds, keep in ((20, False), (args.rounds, True)):  # warm-up first
    for _ in range(rounds):
        order = list(range(len(commands)))
        random.shuffle(order)
        for i in order:
            t = run(commands[i])
            if keep:
                times[i].append(t)
luac = times[-1]
print(f"{'program':40} {'median ms':>9} {'/ luac':>7}   ({args.rounds} rounds, {args.input})")
for command, t in zip(commands, times):
    ratio = statistics.median(a / b for a, b in zip(t, luac))
    print(f"{command[0]:40} {statistics.median(t) / 1e6:9.3f} {ratio:7.3f}")
