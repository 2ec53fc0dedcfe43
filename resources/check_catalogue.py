#!/usr/bin/env python3
"""Checks one translated catalogue against the template, for CTest.

    check_catalogue.py CODE RESOURCES_DIR

Fails (exit status 1, one line per fault) when resources/CODE.po
- misses a text of lumivarta.pot, or leaves it empty or fuzzy;
- shows a text in English: the translation is the English identifier (or its
  English rewording in en.po) unchanged, unless the text holds no word once its
  placeholders are taken out (numbers, "%1: %2") or glossary/untranslated.txt
  lets it through (names and units everywhere, or a word the language shares
  with English, such as French "Message");
- has other placeholders (%1, %s, %d, {name}) than its identifier, or loses the
  accelerator of a menu text (&File);
- uses a glossary term inconsistently: when the English text holds a term of
  glossary/CODE.txt as a word (plural -s/-es allowed), the translation holds
  that term's translation. Words of alphabetic scripts (Latin, Cyrillic, Greek,
  Arabic) are compared by their stem, the word less its last two letters (four
  letters at least), so that case endings and plurals pass; texts in scripts
  without inflection (Thai, Chinese, Japanese, Korean) must hold the term as
  written. A translation that keeps the English term itself passes (a command
  word such as "device password set"). Command-line options (--screen),
  metavariables in capitals (FILE) and {placeholders} are not words, and a
  glossary line "phrase<TAB>-" names an English phrase that is not the term
  ("code page" holds no page).
A missing glossary skips the last check. msgfmt -c runs as a test of its own.
"""

import re
import sys
import unicodedata
from pathlib import Path

PLACEHOLDER = re.compile(r"%[0-9]+|%[sd]|\{[a-z_]+\}")
ACCELERATOR = re.compile(r"&[^&\s]")
OPTION = re.compile(r"--[a-z][a-z0-9-]*")
CAPITALS = re.compile(r"\b[A-Z]{2,}\b")


def unquote(text):
    out, i = [], 0
    escapes = {"n": "\n", "t": "\t", '"': '"', "\\": "\\", "r": "\r"}
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text):
            out.append(escapes.get(text[i + 1], "\\" + text[i + 1]))
            i += 2
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def read_po(path):
    """{msgid: (msgstr, fuzzy)} of a .po file without plural forms or contexts."""
    entries, msgid, msgstr, field, fuzzy, flags = {}, None, None, None, False, ""

    def flush():
        if msgid is not None:
            entries[msgid] = (msgstr or "", fuzzy)

    for line in path.read_text(encoding="utf-8").splitlines():
        if line.startswith("#~"):
            continue
        if line.startswith("#,"):
            flags += line
            continue
        if line.startswith("msgid "):
            flush()
            msgid, msgstr, field = unquote(line[6:].strip()[1:-1]), None, "id"
            fuzzy, flags = "fuzzy" in flags, ""
        elif line.startswith("msgstr "):
            msgstr, field = unquote(line[7:].strip()[1:-1]), "str"
        elif line.startswith('"') and field == "id":
            msgid += unquote(line.strip()[1:-1])
        elif line.startswith('"') and field == "str":
            msgstr += unquote(line.strip()[1:-1])
    flush()
    entries.pop("", None)
    return entries


def read_table(path):
    """Lines 'first<TAB>second' (or a single column), without # comments."""
    rows = []
    if not path.exists():
        return None
    for line in path.read_text(encoding="utf-8").splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        rows.append(line.split("\t"))
    return rows


def inflected_script(word):
    for ch in word:
        name = unicodedata.name(ch, "")
        if name.startswith(("LATIN", "CYRILLIC", "GREEK", "ARABIC")):
            return True
    return False


def stems(translation):
    """The forms one alternative of a glossary translation may take."""
    words = []
    for word in translation.casefold().split():
        if inflected_script(word) and len(word) > 3:
            word = word[: max(3, len(word) - 2)]
        words.append(word)
    return words


def has_term(english, term):
    return re.search(r"(?<![\w-])" + re.escape(term) + r"(?:s|es)?(?![\w-])", english, re.IGNORECASE) is not None


def main():
    code, resources = sys.argv[1], Path(sys.argv[2])
    template = read_po(resources / "lumivarta.pot")
    english = {k: v for k, (v, _) in read_po(resources / "en.po").items() if v}
    catalogue = read_po(resources / f"{code}.po")
    allowed_rows = read_table(resources / "glossary" / "untranslated.txt") or []
    allowed = {row[0] for row in allowed_rows if len(row) == 1}
    allowed |= {row[1] for row in allowed_rows if len(row) == 2 and row[0] == code}
    glossary, not_terms = [], []
    for row in read_table(resources / "glossary" / f"{code}.txt") or []:
        if len(row) == 2 and row[1].strip() == "-":
            not_terms.append(row[0].strip())
        elif len(row) == 2:
            glossary.append((row[0].strip(), [stems(alt) for alt in row[1].split("|") if alt.strip()]))

    faults = []
    for msgid in template:
        shown = english.get(msgid, msgid)
        text, fuzzy = catalogue.get(msgid, ("", False))
        where = msgid if len(msgid) <= 70 else msgid[:67] + "..."
        if not text or fuzzy:
            faults.append(f"not translated: {where!r}")
            continue
        if text in (msgid, shown) and text not in allowed:
            if re.search(r"[^\W\d_]", PLACEHOLDER.sub("", text)):
                faults.append(f"left in English: {where!r}")
        if sorted(PLACEHOLDER.findall(text)) != sorted(PLACEHOLDER.findall(msgid)):
            faults.append(f"placeholders {sorted(PLACEHOLDER.findall(text))} instead of "
                          f"{sorted(PLACEHOLDER.findall(msgid))}: {where!r}")
        if ACCELERATOR.search(msgid) and not ACCELERATOR.search(text):
            faults.append(f"accelerator lost: {where!r}")
        words = CAPITALS.sub(" ", OPTION.sub(" ", PLACEHOLDER.sub(" ", shown)))
        for phrase in not_terms:
            words = re.sub(re.escape(phrase), " ", words, flags=re.IGNORECASE)
        folded = text.casefold()
        for term, alternatives in glossary:
            if not has_term(words, term) or has_term(text, term):
                continue
            if not any(all(stem in folded for stem in alt) for alt in alternatives):
                faults.append(f"glossary: {term!r} is not translated as in glossary/{code}.txt: {where!r} -> {text!r}")

    for fault in faults:
        print(f"{code}.po: {fault}")
    print(f"{code}.po: {len(template)} texts checked, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
