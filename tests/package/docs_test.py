"""The README and the pages in docs/ point only at what is there: every relative link leads to a
file (and, with an anchor, to one of its headings), and every file or script of the repository
that they name in code exists.

Usage: docs_test.py CHECKOUT"""
import re
import sys
import unittest
from pathlib import Path

CHECKOUT = Path(__file__).resolve().parents[2]
# A name in code that starts with one of the repository's own folders is a file or folder of it;
# what a build makes (build/, build-windows/) and other systems' paths are not.
OWN_FOLDERS = ("app", "bench", "cmake", "docs", "platform", "scripts", "tests", "viewer")
OWN_PATH = re.compile(r"(?<![\w./-])((?:%s)/[\w./*-]*[\w/*])" % "|".join(OWN_FOLDERS))
LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")
CODE = re.compile(r"```.*?```|`[^`\n]+`", re.S)


def pages():
    yield CHECKOUT / "README.md"
    yield CHECKOUT / "SECURITY.md"
    yield from sorted((CHECKOUT / "docs").rglob("*.md"))
    yield from sorted((CHECKOUT / "docs").rglob("*.txt"))


def anchor_of(heading):
    """A heading's anchor as the usual Markdown renderers make it."""
    return re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")


def anchors(page):
    return {anchor_of(line.lstrip("#")) for line in page.read_text().splitlines() if line.startswith("#")}


class Docs(unittest.TestCase):
    def test_every_relative_link_leads_to_a_file_and_heading_that_exist(self):
        for page in pages():
            for target in LINK.findall(page.read_text()):
                if re.match(r"[a-z]+:", target):
                    continue
                with self.subTest(page=page.name, link=target):
                    path, _, anchor = target.partition("#")
                    linked = (page.parent / path).resolve() if path else page
                    self.assertTrue(linked.exists(), f"{page.relative_to(CHECKOUT)} links to {target}, which is not there")
                    if anchor and linked.suffix == ".md":
                        self.assertIn(anchor, anchors(linked))

    def test_every_file_of_the_repository_named_in_code_exists(self):
        for page in pages():
            for code in CODE.findall(page.read_text()):
                for name in OWN_PATH.findall(code):
                    with self.subTest(page=page.name, name=name):
                        self.assertTrue(any(CHECKOUT.glob(name)) if "*" in name else (CHECKOUT / name).exists(),
                                        f"{page.relative_to(CHECKOUT)} names {name}, which is not there")

    def test_the_checks_find_what_is_broken(self):
        # The patterns themselves, on a page that names what is not there.
        page = "see [gone](docs/gone.md) and `scripts/gone.sh --tests`, not `build/kinolo` or `/usr/share/x`"
        self.assertEqual(LINK.findall(page), ["docs/gone.md"])
        names = [name for code in CODE.findall(page) for name in OWN_PATH.findall(code)]
        self.assertEqual(names, ["scripts/gone.sh"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
