"""A measured figure, its reference, and how the two are sampled."""

import dataclasses
import statistics


@dataclasses.dataclass
class Result:
    what: str
    unit: str
    figure: float
    reference: float | None = None
    reference_is: str | None = None

    @property
    def value(self):
        """What a target is about: the ratio, where there is a reference."""
        return self.figure if self.reference is None else self.figure / self.reference


def medians(rounds, *samplers):
    """The samplers take turns, so that the machine's other work hits them alike. The first round only warms up."""
    samples = [[sample() for sample in samplers] for _ in range(1 + rounds)]
    return [statistics.median(column) for column in zip(*samples[1:])]
