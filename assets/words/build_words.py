#!/usr/bin/env python3
"""Builds the word files of the enemy languages from frequency lists checked against dictionaries.

Run once by hand (the results are committed; the build needs none of the packages):

    apt-get install wamerican wfrench wspanish wngerman hunspell-vi
    python3 assets/words/build_words.py

The words come from frequency/<lang>.txt, most common first (see SOURCES.md). A word is kept only
when the language's dictionary holds it, it is not a roman numeral, an abbreviation or a name
(names.txt), it has a
vowel, and it is not in blocklist.txt. Each output file holds one word or short phrase per line,
plain ASCII, ending in a newline. The play screen sorts lines by length in bytes into four groups
(2-4, 5-6, 7-10, 11 and more); every group gets the PER_GROUP most common entries.
"""

import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
PER_GROUP = 600
# Accented letters fold to the ASCII letter of their row; anything else that is not ASCII
# drops the word (the keyboard has no other letters).
ACCENTS = [
    ("a", "áàạảãâấầậẩẫăắằặẳẵ"),
    ("A", "ÁÀẠẢÃÂẤẦẬẨẪĂẮẰẶẲẴ"),
    ("e", "éèẹẻẽêếềệểễ"),
    ("E", "ÉÈẸẺẼÊẾỀỆỂỄ"),
    ("o", "óòọỏõôốồộổỗơớờợởỡ"),
    ("O", "ÓÒỌỎÕÔỐỒỘỔỖƠỚỜỢỞỠ"),
    ("u", "úùụủũưứừựửữ"),
    ("U", "ÚÙỤỦŨƯỨỪỰỬỮ"),
    ("i", "íìịỉĩ"),
    ("I", "ÍÌỊỈĨ"),
    ("d", "đ"),
    ("D", "Đ"),
    ("y", "ýỳỵỷỹ"),
    ("Y", "ÝỲỴỶỸ"),
]
FOLD = {c: target for target, chars in ACCENTS for c in chars}

LETTERS = re.compile(r"^[A-Za-z]+$")
PHRASE = re.compile(r"^[A-Za-z]+( [A-Za-z]+)*$")


def fold(text):
    return "".join(FOLD.get(c, c) for c in text)


def read_lines(path):
    with open(path, encoding="utf-8") as f:
        return [line.strip() for line in f if line.strip()]


VOWELS = re.compile(r"[aeiouyAEIOUY]")
# Roman numerals as the strict grammar writes them (1 to 4999), in lower case.
ROMAN = re.compile(r"^m{0,4}(cm|cd|d?c{0,3})(xc|xl|l?x{0,3})(ix|iv|v?i{0,3})$")


def roman_numeral(word):
    w = word.lower()
    return len(w) >= 2 and ROMAN.match(w) is not None


def load_sections(name):
    sections = {}
    current = None
    for line in read_lines(os.path.join(HERE, name)):
        if line.startswith("#"):
            continue
        if line.startswith("[") and line.endswith("]"):
            current = sections.setdefault(line[1:-1], set())
        elif current is not None:
            current.add(line.lower())
    return sections


BLOCK = load_sections("blocklist.txt")
# Abbreviations and apostrophe-less contractions that the dictionaries accept as words.
NOT_WORDS = load_sections("not_words.txt")
# Names and brands that the dictionaries also list in lower case, as a rarer common word.
NAMES = load_sections("names.txt")


def offensive(word, lang):
    w = word.lower()
    block = BLOCK.get(lang, set())
    if lang == "vi":
        return w in block
    return w in block or any(part in block for part in w.split(" "))


def rejected(word, lang):
    """Why a folded candidate is left out, or None when it is kept."""
    if not (LETTERS.match(word) or (lang == "vi" and PHRASE.match(word))):
        return "letters"
    if word.isupper() and len(word) > 1:
        return "abbreviation"
    if word.lower() in NOT_WORDS.get(lang, set()):
        return "abbreviation"
    if word.lower() in NAMES.get(lang, set()):
        return "name"
    if any(roman_numeral(part) for part in word.split(" ")):
        return "roman numeral"
    if any(not VOWELS.search(part) for part in word.split(" ")):
        return "no vowel"
    if offensive(word, lang):
        return "blocklist"
    return None


def group_of(line):
    n = len(line)
    if 2 <= n <= 4:
        return 0
    if 5 <= n <= 6:
        return 1
    if 7 <= n <= 10:
        return 2
    if n >= 11:
        return 3
    return None


def pick(ranked, per_group=PER_GROUP, max_long=16):
    """The per_group most common entries of each length group (ranked holds the words most common
    first), each group sorted, without repeats."""
    groups = [[], [], [], []]
    seen = set()
    for w in ranked:
        g = group_of(w)
        if g is None or w in seen:
            continue
        if len(w) > max_long and not (" " in w and len(w) <= 24):
            continue  # very long single words make unfair mini-bosses
        seen.add(w)
        groups[g].append(w)
    out = []
    for g in groups:
        out.extend(sorted(g[:per_group]))
    return out, [len(g) for g in groups]


def frequency_words(lang):
    return read_lines(os.path.join(HERE, "frequency", lang + ".txt"))


def checked_words(lang, dictionary, german_nouns=False, proper_nouns=frozenset()):
    """The frequency list's words that the dictionary holds, folded, most common first.

    English, French and Spanish words must be in the dictionary in lower case (capitalised entries
    are names, all-capital ones abbreviations). German words are taken in lower case when the
    dictionary has them so, else capitalised as nouns unless the English list has the same word
    as a name."""
    known = set(read_lines(dictionary))
    words = []
    dropped = {}
    for raw in frequency_words(lang):
        lower = raw.lower()
        if lower in known:
            w = lower
        elif german_nouns and lower[:1].upper() + lower[1:] in known and lower[:1].upper() + lower[1:] not in proper_nouns:
            w = lower[:1].upper() + lower[1:]
        else:
            dropped["not in the dictionary"] = dropped.get("not in the dictionary", 0) + 1
            continue
        w = fold(w)
        why = rejected(w, lang)
        if why:
            dropped[why] = dropped.get(why, 0) + 1
            continue
        words.append(w)
    print("%s: dropped %s" % (lang, dropped))
    return words


def english_proper_nouns():
    # Capitalised entries of the English list are names of people and places; used to drop the
    # same names from the German list, where every noun is capitalised.
    return frozenset(w for w in read_lines("/usr/share/dict/american-english") if w[:1].isupper())


def vietnamese_words():
    # The frequency list gives single syllables, checked against the dictionary; the longer groups
    # come from the compound words and short phrases of vi_phrases.txt, each checked syllable by
    # syllable. The dictionary places tone marks in the older style (hoà, khoẻ): compare folded forms.
    syllables = set(w.lower() for w in read_lines("/usr/share/hunspell/vi_VN.dic")[1:])
    folded_syllables = set(fold(s) for s in syllables)
    words = []
    for raw in frequency_words("vi"):
        f = fold(raw.lower())
        if f in folded_syllables and not rejected(f, "vi"):
            words.append(f)
    for line in read_lines(os.path.join(HERE, "vi_phrases.txt")):
        if line.startswith("#"):
            continue
        unknown = [s for s in line.lower().split() if fold(s) not in folded_syllables]
        if unknown:
            print("vi_phrases.txt: not in the dictionary: %s (%s)" % (", ".join(unknown), line), file=sys.stderr)
            continue
        f = fold(line)
        if not rejected(f, "vi"):
            words.append(f)
    return words


def write(name, words):
    lines, available = pick(words)
    with open(os.path.join(HERE, name), "w", encoding="ascii", newline="\n") as f:
        for line in lines:
            f.write(line + "\n")
    counts = [0, 0, 0, 0]
    for line in lines:
        counts[group_of(line)] += 1
    print("%s: %d lines, groups %s (available %s)" % (name, len(lines), counts, available))
    if min(counts) == 0:
        sys.exit("%s: a length group is empty" % name)


def main():
    names = english_proper_nouns()
    write("words_en.txt", checked_words("en", "/usr/share/dict/american-english"))
    write("words_fr.txt", checked_words("fr", "/usr/share/dict/french"))
    write("words_es.txt", checked_words("es", "/usr/share/dict/spanish"))
    write("words_de.txt", checked_words("de", "/usr/share/dict/ngerman", german_nouns=True, proper_nouns=names))
    write("words_vi.txt", vietnamese_words())


if __name__ == "__main__":
    main()
