"""Checks the texts a replay wrote (action "texts") in one language.

  texts.py TABLE LANGUAGE EXPECTED DIR
TABLE is the text table (core/LanguageTable.inc, rows {key, English, German}); LANGUAGE is
english or german. EXPECTED lists "FILE<TAB>NAME<TAB>TEXT" lines: the control NAME shows
TEXT in DIR/FILE. In german, no control of any DIR/*.txt may show a text of the table's
English column that differs from its German one. Exits with 1 and one line per fault.
"""

import glob
import os
import re
import sys

ROW = re.compile(r'^\{"([A-Z_0-9]+)", "((?:[^"\\]|\\.)*)", "((?:[^"\\]|\\.)*)"\},?$')
TAG = re.compile(r"</?(?:b|i|color(?:=[^>]*)?)>")


def plain(text):
    return TAG.sub("", text).replace("\\n", "\n").strip()


def read_dump(path):
    shown = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            name, _, text = line.rstrip("\n").partition("\t")
            shown.append((name, text))
    return shown


def main(argv):
    table, language, expected, folder = argv[1:5]
    english = {}
    with open(table, encoding="utf-8") as f:
        for line in f:
            m = ROW.match(line.strip())
            if m and m.group(2) != m.group(3):
                english[plain(m.group(2))] = m.group(1)
    faults = []
    with open(expected, encoding="utf-8") as f:
        for line in f:
            if not line.strip() or line.startswith("#"):
                continue
            file, name, text = line.rstrip("\n").split("\t", 2)
            path = os.path.join(folder, file)
            if not os.path.exists(path):
                faults.append(f"{file}: not written")
                continue
            shown = [t for n, t in read_dump(path) if n == name]
            if text not in shown:
                faults.append(f'{file}: {name} shows {shown}, not "{text}"')
    if language == "german":
        for path in sorted(glob.glob(os.path.join(folder, "*.txt"))):
            for name, text in read_dump(path):
                key = english.get(plain(text))
                if key:
                    faults.append(f'{os.path.basename(path)}: {name or "a control"} shows '
                                  f'the English text of {key}: "{text}"')
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
