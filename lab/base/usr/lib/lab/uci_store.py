"""Settings files in UCI syntax, and the changes staged on top of them."""

import os

CONFIG_DIR = "/etc/config"
STAGING_DIR = "/tmp/.uci"
NOT_FOUND = "Entry not found"
INVALID = "Invalid argument"
PARSE_ERROR = "Parse error"


class UciError(Exception):
    pass


def quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


def split_statements(text):
    """Yields the words of each line. A quoted word may span lines."""
    words, word, open_quote = [], None, None
    characters = iter(text + "\n")
    for character in characters:
        if character == open_quote:
            open_quote = None
        elif character == "\\" and open_quote != "'":
            word = (word or "") + next(characters, "").replace("\n", "")
        elif open_quote:
            word += character
        elif character in "'\"":
            open_quote, word = character, word or ""
        elif character in " \t\r\n#":
            if word is not None:
                words.append(word)
                word = None
            if character == "#":
                character = next(c for c in characters if c == "\n")
            if character == "\n" and words:
                yield words
                words = []
        else:
            word = (word or "") + character
    if open_quote:
        raise UciError(PARSE_ERROR)


def is_name(text, also=""):
    return text != "" and text.isascii() and all(c.isalnum() or c in "_" + also for c in text)


def read_text(path):
    with open(path, encoding="utf-8", errors="surrogateescape", newline="") as file:
        return file.read()


def write_text(path, text, mode="w"):
    with open(path, mode, encoding="utf-8", errors="surrogateescape", newline="") as file:
        file.write(text)


class Section(dict):
    """Maps each option's name to its text, or to a list of texts."""

    def __init__(self, kind, name, anonymous):
        super().__init__()
        self.kind, self.name, self.anonymous = kind, name, anonymous

    def items_of(self, option):
        value = self.get(option, [])
        return [value] if isinstance(value, str) else value

    def words(self, option):
        return " ".join(self.items_of(option)).split()

    def flag(self, option):
        return self.get(option) in ("1", "on", "true", "yes", "enabled")


class Package:
    """One settings file as its readers see it: with the staged changes applied."""

    def __init__(self, name, config_dir=CONFIG_DIR, staging_dir=STAGING_DIR):
        if not is_name(name, "-"):
            raise UciError(PARSE_ERROR)
        self.name = name
        self.sections = []
        self.changes = []
        self._path = f"{config_dir}/{name}"
        self._staging_path = f"{staging_dir}/{name}"
        self._sections_made = 0
        if not os.path.isfile(self._path):
            raise UciError(NOT_FOUND)
        self._parse(read_text(self._path))
        if os.path.exists(self._staging_path):
            self._replay(read_text(self._staging_path))

    def of_kind(self, kind):
        return [section for section in self.sections if section.kind == kind]

    def find(self, name):
        """The section called `name` or "@kind[n]", or None."""
        if not name.startswith("@"):
            return next((section for section in self.sections if section.name == name), None)
        kind, _, index = name[1:].partition("[")
        if not index.endswith("]") or not index[:-1].removeprefix("-").isdigit():
            raise UciError(INVALID)
        candidates = self.of_kind(kind) if kind else self.sections
        position = int(index[:-1])
        return candidates[position] if -len(candidates) <= position < len(candidates) else None

    def next_anonymous_name(self, kind):
        return f"cfg{self._sections_made + 1:02x}{sum(kind.encode()) * 251 % 0x10000:04x}"

    def stage(self, *change):
        """Applies a change (operation, section, option, value) and keeps it for later readers."""
        self._apply(*change)
        self.changes.append(change)
        write_text(self._staging_path, " ".join(map(quote, change)) + "\n", "a")

    def revert(self, *prefix):
        kept = [change for change in self.changes if tuple(change[1:][: len(prefix)]) != prefix]
        write_text(self._staging_path, "".join(" ".join(map(quote, change)) + "\n" for change in kept))

    def commit(self):
        if not self.changes:
            return
        beside = f"{os.path.dirname(self._path)}/.{self.name}.new"
        try:
            write_text(beside, self.export())
        except OSError:
            os.remove(beside)
            raise
        os.rename(beside, self._path)
        os.remove(self._staging_path)

    def export(self):
        lines = []
        for section in self.sections:
            lines += ["", f"config {section.kind}" + ("" if section.anonymous else " " + quote(section.name))]
            for option, value in section.items():
                keyword = "option" if isinstance(value, str) else "list"
                lines += [f"\t{keyword} {option} {quote(item)}" for item in section.items_of(option)]
        return "\n".join(lines) + "\n\n"

    def _parse(self, text):
        section = None
        for keyword, *words in split_statements(text):
            if keyword == "config" and len(words) == 1:
                section = self._append(words[0], self.next_anonymous_name(words[0]), anonymous=True)
            elif keyword == "config" and len(words) == 2 and is_name(words[1]):
                self._apply("set", words[1], "", words[0])
                section = self.find(words[1])
            elif keyword in ("option", "list") and section is not None and len(words) in (1, 2) and is_name(words[0]):
                operation = "set" if keyword == "option" else "add_list"
                self._apply_to_option(operation, section, words[0], "".join(words[1:]))
            elif keyword != "package":
                raise UciError(PARSE_ERROR)

    def _replay(self, text):
        for change in split_statements(text):
            self.changes.append(change)
            try:
                self._apply(*change)
            except UciError:
                pass  # The file was replaced under the change.

    def _append(self, kind, name, anonymous):
        self._sections_made += 1
        self.sections.append(Section(kind, name, anonymous))
        return self.sections[-1]

    def _apply(self, operation, name, option, value):
        section = self.find(name)
        if section is None and operation in ("add", "set") and not option:
            self._append(value, name, anonymous=operation == "add")
        elif section is None:
            raise UciError(INVALID if operation in ("set", "add_list") else NOT_FOUND)
        elif option:
            self._apply_to_option(operation, section, option, value)
        else:
            self._apply_to_section(operation, section, value)

    def _apply_to_section(self, operation, section, value):
        others = [other for other in self.sections if other is not section]
        if operation == "set":
            section.kind = value
        elif operation == "delete":
            self.sections = others
        elif operation == "rename":
            section.name, section.anonymous = value, False
        elif operation == "reorder" and value.isdigit():
            others.insert(int(value), section)
            self.sections = others
        else:
            raise UciError(INVALID)

    @staticmethod
    def _apply_to_option(operation, section, option, value):
        if operation == "set" and value:
            section[option] = value
        elif operation == "set":
            section.pop(option, None)
        elif operation == "add_list":
            section[option] = [*section.items_of(option), value]
        elif operation == "del_list":
            if isinstance(section.get(option), list):
                section[option] = [item for item in section[option] if item != value]
                if not section[option]:
                    del section[option]
        elif option not in section:
            raise UciError(NOT_FOUND)
        elif operation == "delete":
            del section[option]
        elif operation == "rename":
            section[value] = section.pop(option)
        else:
            raise UciError(INVALID)
