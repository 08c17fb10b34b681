#!/usr/bin/env python3
"""Builds the word files of the enemy languages from Debian's word-list packages.

Run once by hand (the results are committed; the build needs none of the packages):

    apt-get install wamerican wfrench wspanish wngerman hunspell-vi
    python3 assets/words/build_words.py

Each output file holds one word or short phrase per line, plain ASCII, ending in a newline.
The play screen sorts lines by length in bytes into four groups (2-4, 5-6, 7-10, 11 and more);
every group gets up to PER_GROUP entries, drawn with a fixed seed so a rebuild gives the same lists.
"""

import os
import random
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
PER_GROUP = 600
SEED = 20240611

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


def load_blocklist():
    sections = {}
    current = None
    for line in read_lines(os.path.join(HERE, "blocklist.txt")):
        if line.startswith("#"):
            continue
        if line.startswith("[") and line.endswith("]"):
            current = sections.setdefault(line[1:-1], set())
        elif current is not None:
            current.add(line.lower())
    return sections


BLOCK = load_blocklist()


def offensive(word, lang):
    w = word.lower()
    block = BLOCK.get(lang, set())
    if lang == "vi":
        return w in block
    return w in block or any(part in block for part in w.split(" "))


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


def pick(words, per_group=PER_GROUP, max_long=16):
    """Up to per_group entries of each length group, sorted, without repeats."""
    rng = random.Random(SEED)
    groups = [[], [], [], []]
    for w in sorted(set(words)):
        g = group_of(w)
        if g is None:
            continue
        if len(w) > max_long and not (" " in w and len(w) <= 24):
            continue  # very long single words make unfair mini-bosses
        groups[g].append(w)
    out = []
    for g in groups:
        chosen = g if len(g) <= per_group else rng.sample(g, per_group)
        out.extend(sorted(chosen))
    return out, [len(g) for g in groups]


def dictionary_words(lang, path, keep_capitalised=False, proper_nouns=frozenset()):
    words = []
    for raw in read_lines(path):
        w = fold(raw)
        if not LETTERS.match(w):
            continue  # apostrophes, digits, letters the keyboard lacks
        if w.isupper() and len(w) > 1:
            continue  # abbreviations
        if w[0].isupper():
            if not keep_capitalised or w in proper_nouns or not w[1:].islower():
                continue  # proper nouns (German nouns are kept unless they are names)
        if offensive(w, lang):
            continue
        words.append(w)
    return words


def english_proper_nouns():
    # Capitalised entries of the English list are names of people and places; used to drop the
    # same names from the German list, where every noun is capitalised.
    return frozenset(w for w in read_lines("/usr/share/dict/american-english") if w[:1].isupper())


def vietnamese_words():
    # The Vietnamese dictionary lists single syllables; the longer groups come from compound words
    # and short phrases in vi_phrases.txt, each checked syllable by syllable against it.
    syllables = set(w.lower() for w in read_lines("/usr/share/hunspell/vi_VN.dic")[1:])
    # The dictionary places tone marks in the older style (hoà, khoẻ): compare folded forms.
    folded_syllables = set(fold(s) for s in syllables)
    words = []
    for s in syllables:
        f = fold(s)
        if LETTERS.match(f) and not offensive(f, "vi"):
            words.append(f)
    for line in read_lines(os.path.join(HERE, "vi_phrases.txt")):
        if line.startswith("#"):
            continue
        unknown = [s for s in line.lower().split() if fold(s) not in folded_syllables]
        if unknown:
            print("vi_phrases.txt: not in the dictionary: %s (%s)" % (", ".join(unknown), line), file=sys.stderr)
            continue
        f = fold(line)
        if PHRASE.match(f) and not offensive(f, "vi"):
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


def main():
    names = english_proper_nouns()
    write("words_en.txt", dictionary_words("en", "/usr/share/dict/american-english"))
    write("words_fr.txt", dictionary_words("fr", "/usr/share/dict/french"))
    write("words_es.txt", dictionary_words("es", "/usr/share/dict/spanish"))
    write("words_de.txt", dictionary_words("de", "/usr/share/dict/ngerman", keep_capitalised=True, proper_nouns=names))
    write("words_vi.txt", vietnamese_words())


if __name__ == "__main__":
    main()
