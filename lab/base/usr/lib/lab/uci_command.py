"""The command line of `uci`. Apart from its launcher so that Python keeps it compiled."""

import fcntl
import os
import sys

from uci_store import CONFIG_DIR, INVALID, NOT_FOUND, PARSE_ERROR, STAGING_DIR
from uci_store import Package, UciError, is_name, quote, split_statements

USAGE = "Usage: uci [-q] [-X] [-c <path>] [-t <path>] <command> [<arguments>]"


class UsageError(Exception):
    pass


class Uci:
    def __init__(self):
        self.quiet = False
        self.internal_names = False
        self.config_dir = CONFIG_DIR
        self.staging_dir = STAGING_DIR

    def take_options(self, words):
        while words and words[0].startswith("-"):
            option = words.pop(0)
            if option == "-q":
                self.quiet = True
            elif option == "-X":
                self.internal_names = True
            elif option == "-c" and words:
                self.config_dir = words.pop(0)
            elif option == "-t" and words:
                self.staging_dir = words.pop(0)
            else:
                raise UsageError

    def run(self, command="", *arguments):
        """Runs one command and gives its exit status."""
        try:
            if command in ("set", "delete", "del", "rename", "reorder", "add_list", "del_list") and len(arguments) == 1:
                self.change("delete" if command == "del" else command, *arguments)
            elif command in ("show", "export", "changes", "commit") and len(arguments) <= 1:
                for key in arguments or sorted(name for name in os.listdir(self.config_dir) if is_name(name, "-")):
                    getattr(self, command)(key)
            elif (command, len(arguments)) in (("get", 1), ("revert", 1), ("add", 2), ("batch", 0)):
                getattr(self, command)(*arguments)
            else:
                raise UsageError
        except (UciError, OSError) as error:
            if not self.quiet:
                print("uci:", error if isinstance(error, UciError) else "I/O error", file=sys.stderr)
            return 1
        return 0

    def look_up(self, key):
        """Splits "package[.section[.option]]" into the loaded package and the two names."""
        package, *names = key.split(".")
        section, option = (names + ["", ""])[:2]
        section_valid = len(names) < 1 or is_name(section) or section.startswith("@")
        if len(names) > 2 or not section_valid or (len(names) == 2 and not is_name(option)):
            raise UciError(PARSE_ERROR)
        return Package(package, self.config_dir, self.staging_dir), section, option

    def existing(self, key):
        package, name, option = self.look_up(key)
        section = package.find(name)
        if name and (section is None or (option and option not in section)):
            raise UciError(NOT_FOUND)
        return package, section, option

    def get(self, key):
        _, section, option = self.existing(key)
        if section is None:
            raise UciError(INVALID)
        value = section[option] if option else section.kind
        print(value if isinstance(value, str) else " ".join(quote(item) if " " in item else item for item in value))

    def change(self, operation, assignment):
        key, equals, value = assignment.partition("=")
        package, name, option = self.look_up(key)
        if any(character < " " and character not in "\t\n\r" for character in value):
            raise UciError(PARSE_ERROR)
        if not name or bool(equals) == (operation == "delete") or (operation == "rename" and not is_name(value)):
            raise UciError(INVALID)
        if operation == "set" and not option and not is_name(value, "-"):
            raise UciError(INVALID)
        section = package.find(name)
        if section is None and name.startswith("@"):
            raise UciError(NOT_FOUND)
        if operation == "set" and section is not None and option and section.get(option, "") == value:
            return
        package.stage(operation, name if section is None else section.name, option, value)

    def add(self, package_name, kind):
        package = Package(package_name, self.config_dir, self.staging_dir)
        if not is_name(kind, "-"):
            raise UciError(INVALID)
        name = package.next_anonymous_name(kind)
        package.stage("add", name, "", kind)
        print(name)

    def show(self, key):
        package, only_section, only_option = self.existing(key)
        seen = {}
        for section in package.sections:
            index = seen[section.kind] = seen.get(section.kind, -1) + 1
            if only_section is not None and section is not only_section:
                continue
            by_position = section.anonymous and not self.internal_names and only_section is None
            prefix = f"{package.name}.@{section.kind}[{index}]" if by_position else f"{package.name}.{section.name}"
            if not only_option:
                print(f"{prefix}={section.kind}")
            for option in [only_option] if only_option else section:
                print(f"{prefix}.{option}=" + " ".join(map(quote, section.items_of(option))))

    def export(self, key):
        package = self.look_up(key)[0]
        print(f"package {package.name}\n{package.export()}", end="")

    def changes(self, key):
        package = self.look_up(key)[0]
        for operation, section, option, value in package.changes:
            name = ".".join(filter(None, [package.name, section, option]))
            sign = {"add_list": "+=", "del_list": "-="}.get(operation, "=")
            print(f"-{name}" if operation == "delete" else name + sign + quote(value))

    def commit(self, key):
        self.look_up(key)[0].commit()

    def revert(self, key):
        package, name, option = self.look_up(key)
        section = package.find(name)
        package.revert(*filter(None, [name if section is None else section.name, option]))

    def batch(self):
        for words in split_statements(sys.stdin.read()):
            self.run(*words)


def main(words):
    uci = Uci()
    try:
        uci.take_options(words)
        os.makedirs(uci.staging_dir, exist_ok=True)
        # A batch may be fed by another uci, which must not be locked out.
        if words != ["batch"]:
            fcntl.flock(os.open(uci.staging_dir, os.O_RDONLY), fcntl.LOCK_EX)
        return uci.run(*words)
    except UsageError:
        print(USAGE, file=sys.stderr)
        return 255
