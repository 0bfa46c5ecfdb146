#!/usr/bin/python3
"""Turns engine_bench's JSON into the ratios of docs/performance.md and the
plot of edit time against archive size. Usage: report.py BENCH.json PLOT.png"""
import json
import sys

results = {}
for run in json.load(open(sys.argv[1]))["benchmarks"]:
    if run.get("aggregate_name", "median") != "median":
        continue
    name, size = run["run_name"].split("/")
    results[(name, int(size))] = run["real_time"]  # microseconds

sizes = sorted({size for _, size in results})
print("| archive | raw read | load | load / raw read | atomic copy | + folder sync | append | append / copy | modify | modify / copy |")
print("|---|---|---|---|---|---|---|---|---|---|")
for size in sizes:
    raw, load = results[("BM_RawRead", size)], results[("BM_Load", size)]
    copy, synced, append, modify = (results[(n, size)] for n in
                                    ("BM_AtomicCopy", "BM_AtomicCopySyncedFolder", "BM_Append", "BM_Modify"))
    label = f"{size / 1e6:g} MB" if size >= 1e6 else f"{size / 1e3:g} KB"
    print(f"| {label} | {raw:.1f} µs | {load:.1f} µs | {load / raw:.2f}× | {copy / 1e3:.2f} ms | {synced / 1e3:.2f} ms | "
          f"{append / 1e3:.2f} ms | {append / copy:.2f}× | {modify / 1e3:.2f} ms | {modify / copy:.2f}× |")

if len(sys.argv) > 2:
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    megabytes = [size / 1e6 for size in sizes]
    plt.figure(figsize=(6, 4))
    for name, label in (("BM_AtomicCopy", "atomic copy (baseline)"),
                        ("BM_AtomicCopySyncedFolder", "atomic copy + folder sync"),
                        ("BM_Append", "append"), ("BM_Modify", "modify")):
        plt.plot(megabytes, [results[(name, size)] / 1e3 for size in sizes], marker="o", label=label)
    plt.xscale("log")
    plt.yscale("log")
    plt.xlabel("archive size (MB)")
    plt.ylabel("time per edit (ms)")
    plt.title("Edit time against archive size")
    plt.grid(True, which="both", alpha=0.3)
    plt.legend()
    plt.tight_layout()
    plt.savefig(sys.argv[2], dpi=100)
