#!/usr/bin/python3
"""The player's guide as a page any browser opens: Markdown in, one HTML file
out. Run by Debian's own Python, whose python3-markdown does the reading.

    guide_page.py GUIDE.md PAGE.html
"""

import html
import re
import sys
from pathlib import Path

import markdown

STYLE = """
body { font-family: "Microsoft YaHei", "PingFang SC", "Noto Sans CJK SC", sans-serif; line-height: 1.7;
       max-width: 56em; margin: 2em auto; padding: 0 1.5em; color: #1f2328; background: #fff; }
h1, h2 { border-bottom: 1px solid #d8dee4; padding-bottom: .3em; }
code { font-family: Consolas, monospace; background: #f2f4f6; padding: .1em .35em; border-radius: 4px; }
img { max-width: 100%; height: auto; border: 1px solid #d8dee4; }
table { border-collapse: collapse; }
th, td { border: 1px solid #d8dee4; padding: .35em .7em; }
"""


# A line break inside a paragraph shows as a space, which Chinese text has none of.
WIDE = "\u2e80-\u9fff\uf900-\ufaff\uff00-\uffef"
WIDE_BREAK = re.compile(f"(?<=[{WIDE}])\n[ \t]*(?=[{WIDE}])")


# Python-Markdown nests a list only under four spaces; the guide, as most
# Markdown readers take it, indents an item's lines by its marker's width.
SHORT_INDENT = re.compile(r"^ {2,3}(?=\S)", re.M)


def page(text: str) -> str:
    text = SHORT_INDENT.sub("    ", text)
    body = markdown.markdown(text, extensions=["tables", "fenced_code", "sane_lists"], output_format="html")
    body = "".join(part if part.startswith("<pre") else WIDE_BREAK.sub("", part)
                   for part in re.split(r"(<pre>.*?</pre>)", body, flags=re.S))
    first = re.search(r"^#\s+(.+)$", text, re.M)
    title = html.escape(first.group(1).strip()) if first else "使用说明"
    return ("<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
            f"<title>{title}</title>\n<style>{STYLE}</style>\n</head>\n<body>\n{body}\n</body>\n</html>\n")


def main() -> int:
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    src, out = Path(sys.argv[1]), Path(sys.argv[2])
    out.write_text(page(src.read_text(encoding="utf-8")), encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
