"""A whole hotspot site in namespaces, running the shipped firmware. README.md shows how it is used."""

from .build import PROJECT, settings
from .host import CommandFailed
from .site import Site
from .waiting import holds_for, wait_until

__all__ = ["PROJECT", "CommandFailed", "Site", "holds_for", "settings", "wait_until"]
