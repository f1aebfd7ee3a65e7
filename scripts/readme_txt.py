#!/usr/bin/env python3
"""Writes README.txt, the administrator's guide in the Windows package, from the parts of
README.md marked for it, so that the two never tell different stories.

Usage: readme_txt.py <README.md> <version> > README.txt

The parts lie between the lines "<!-- package: begin -->" and "<!-- package: end -->"
(any number of them, in order). Markdown becomes plain text for Notepad: headings are
underlined, code spans and emphasis lose their marks, links keep their text,
paragraphs and list items are wrapped at 78 columns, indented blocks stay as they are
(a code span ending in a blank is quoted) and a table becomes one entry per row. Line
ends are CR LF; text beyond ASCII stays UTF-8.
"""
import re
import sys
import textwrap

WIDTH = 78
BEGIN = "<!-- package: begin -->"
END = "<!-- package: end -->"


def marked_lines(text):
    lines, inside = [], False
    for number, line in enumerate(text.splitlines(), 1):
        if line.strip() == BEGIN:
            if inside:
                sys.exit(f"ERROR: README.md line {number}: a package part begins inside another")
            inside = True
        elif line.strip() == END:
            if not inside:
                sys.exit(f"ERROR: README.md line {number}: a package part ends that never began")
            inside = False
            lines.append("")
        elif inside:
            lines.append(line)
    if inside:
        sys.exit("ERROR: README.md: the last package part never ends")
    if not lines:
        sys.exit("ERROR: README.md marks no part for the package")
    return lines


def inline(text):
    text = re.sub(r"\[([^\]]+)\]\([^)]*\)", r"\1", text)
    text = re.sub(r"\*\*([^*]+)\*\*", r"\1", text)
    # A code span that ends in a blank ("ERROR: ") keeps it inside quotes.
    text = re.sub(r"`([^`]*)`", lambda span: f'"{span[1]}"' if span[1].endswith(" ") else span[1], text)
    return text.replace("\\|", "|")


def cells(row):
    return [inline(cell.strip()) for cell in re.split(r"(?<!\\)\|", row.strip())[1:-1]]


def table(rows):
    header, body = cells(rows[0]), [cells(row) for row in rows[2:]]
    out = []
    for row in body:
        out.append("  " + row[0])
        rest = row[1:] if len(header) == 2 else [f"{name}: {cell}" for name, cell in zip(header[1:], row[1:])]
        for cell in rest:
            out += textwrap.wrap(cell, WIDTH, initial_indent="      ", subsequent_indent="      ",
                                 break_on_hyphens=False, break_long_words=False)
    return out


def heading(line):
    level = len(line) - len(line.lstrip("#"))
    title = inline(line[level:].strip())
    return ["", title, ("-" if level <= 2 else "~") * len(title)]


def convert(lines):
    out, index = [], 0
    while index < len(lines):
        line = lines[index]
        if not line.strip():
            out.append("")
            index += 1
        elif line.startswith("#"):
            out += heading(line) + [""]
            index += 1
        elif line.startswith("|"):
            rows = []
            while index < len(lines) and lines[index].startswith("|"):
                rows.append(lines[index])
                index += 1
            out += table(rows)
        elif line.startswith("    "):
            while index < len(lines) and (lines[index].startswith("    ") or not lines[index].strip()):
                if lines[index].strip() or (index + 1 < len(lines) and lines[index + 1].startswith("    ")):
                    out.append("  " + lines[index][4:])
                index += 1
            out.append("")
        else:
            # A paragraph or a list item, with the lines that continue it.
            item = re.match(r"(- |\d+\. )", line)
            marker = item.group(1) if item else ""
            words = [line[len(marker):].strip()]
            index += 1
            while (index < len(lines) and lines[index].strip() and not lines[index].startswith(("#", "|"))
                   and not re.match(r"(- |\d+\. )", lines[index])
                   and not (lines[index].startswith("    ") and not marker)):
                words.append(lines[index].strip())
                index += 1
            first = "  " + marker if marker else ""
            out += textwrap.wrap(inline(" ".join(words)), WIDTH, initial_indent=first,
                                 subsequent_indent=" " * len(first), break_on_hyphens=False,
                                 break_long_words=False)
    # No run of blank lines, none at either end.
    text = re.sub(r"\n{3,}", "\n\n", "\n".join(out)).strip("\n")
    return text


def main():
    source, version = sys.argv[1], sys.argv[2]
    body = convert(marked_lines(open(source, encoding="utf-8").read()))
    title = "Pennrove - Outlook Signature Updater for Windows"
    text = f"{title}\n{'=' * len(title)}\n\nVersion {version}\n\n{body}\n"
    sys.stdout.buffer.write(text.replace("\n", "\r\n").encode("utf-8"))


if __name__ == "__main__":
    main()
