"""Prints each figure beside its reference, as medians of the same run. A missed target gives the status 1."""

import argparse
import dataclasses
import json
import math
import os
import sys
from pathlib import Path

from . import accounting, churn, https, logins, redirects, running_costs, size

MEASUREMENTS = {
    "redirects": redirects.measure,
    "https": https.measure,
    "logins": logins.measure,
    "accounting": accounting.measure,
    "size": size.measure,
    "running-costs": running_costs.measure,
    "churn": churn.measure,
}


@dataclasses.dataclass
class Target:
    at_least: float = 0
    at_most: float = math.inf

    def holds(self, value):
        return self.at_least <= value <= self.at_most

    def __str__(self):
        return f"at least {self.at_least}" if self.at_least else f"at most {self.at_most}"


TARGETS = {
    "redirect_ratio": Target(at_least=1.0),
    "https_ratio": Target(at_least=0.95),
    "https_crowd_ratio": Target(at_least=0.9),
    "login_ratio": Target(at_most=1.3),
    "logout_growth": Target(at_most=2),
    "tick_ratio": Target(at_most=1.3),
    "anon_rss_mb": Target(at_most=8),
    "churn_growth_kb": Target(at_most=64),
    "mips_kb": Target(at_most=1024),
}


def missed(key, result):
    return key in TARGETS and not TARGETS[key].holds(result.value)


def line(key, result):
    verdict = f"{TARGETS[key]}: {'MISSED' if missed(key, result) else 'ok'}" if key in TARGETS else ""
    reference = f" against {result.reference:.1f} ({result.reference_is})" if result.reference_is else ""
    return f"{key:<17}{result.value:7.2f}  {verdict:<21} {result.what}: {result.figure:.1f} {result.unit}{reference}"


def as_json(results, load):
    """Each key gives its value; "details" has what lies behind the values."""
    values = {key: result.value for key, result in results.items()}
    details = {key: dataclasses.asdict(result) for key, result in results.items()}
    return json.dumps({**values, "load_average": load, "details": details}, indent=2) + "\n"


def main():
    parser = argparse.ArgumentParser(prog="scripts/bench", description=__doc__)
    parser.add_argument("--json", metavar="FILE", type=Path, help="write the same to this file")
    parser.add_argument("--only", choices=MEASUREMENTS, action="append", help="take this measurement; may be repeated")
    arguments = parser.parse_args()

    results = {}
    for name in arguments.only or MEASUREMENTS:
        for key, result in MEASUREMENTS[name]().items():
            results[key] = result
            print(line(key, result), flush=True)
    load = os.getloadavg()[1]
    print(f"The load over the last five minutes was {load:.1f}, on {os.cpu_count()} cores.")
    if arguments.json:
        arguments.json.write_text(as_json(results, load))
    return int(any(missed(key, result) for key, result in results.items()))


if __name__ == "__main__":
    sys.exit(main())
