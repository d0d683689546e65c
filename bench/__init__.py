"""Measures the firmware in the lab, each figure beside what the same work costs without it."""
