#!/usr/bin/env python3
"""Makes the fuzz targets' seed corpora (fuzz/seeds/<target>/) from the
project's own fixtures: the shipped and test templates, the expressions and
scripts inside them, and the scale replies of the scale tests. Run it again
when the fixtures change; the seeds are kept in git."""
import hashlib
import pathlib
import re
import shutil
import xml.etree.ElementTree as ET

root = pathlib.Path(__file__).resolve().parent.parent
seeds = root / "fuzz" / "seeds"
templates = sorted((root / "Reportes").glob("*.fr3")) + sorted(
    (root / "tests" / "labels" / "fixtures").glob("*.fr3"))


def put(target, data):
    folder = seeds / target
    folder.mkdir(parents=True, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    (folder / hashlib.sha1(data).hexdigest()[:16]).write_bytes(data)


shutil.rmtree(seeds, ignore_errors=True)
expressions, scripts = set(), set()
for path in templates:
    data = path.read_bytes()
    put("fuzz_template", data)
    try:
        document = ET.fromstring(data)
    except ET.ParseError:
        continue  # compressed, encrypted or malformed on purpose
    for element in document.iter():
        for name, value in element.attrib.items():
            if name == "ScriptText.Text":
                scripts.add(value)
            elif name in ("Text", "Expression", "Memo.UTF8W") or name.startswith("Variables"):
                for found in re.findall(r"\[([^\[\]]+)\]", value):
                    expressions.add(found)
                if name == "Expression" and value:
                    expressions.add(value)
for expression in sorted(expressions):
    put("fuzz_expression", expression)
    put("fuzz_expression", "Texto: [" + expression + "]")
for script in sorted(scripts):
    put("fuzz_script", script)

# Scripts of long chains and deep nesting repeated by recursion: each is
# refused by the bounds on a script's trees and on a run's depth, never by
# the stack running out (seen under the sanitizers when CI runs the seeds).
def nested(call, times, inner):
    for _ in range(times):
        inner = call + "(" + inner + ")"
    return inner


long_scripts = [
    "var i: Integer;\nbegin\n  i := 1" + "+1" * 5000 + ";\nend.",
    "var b: Boolean;\nbegin\n  b := 1" + "*1=1" * 3000 + ";\nend.",
    "begin\n  Precio.Text := Titulo.Text" + "[1]" * 5000 + ";\nend.",
    "begin\n  Precio" + ".a" * 5000 + " := 1;\nend.",
    "begin\n  Precio.Memo.Clear" + "()" * 3000 + ";\nend.",
    "var i: Integer;\nbegin\n  i := " + "(" * 3000 + "1" + ")" * 3000 + ";\nend.",
    "begin " * 3000 + "end; " * 2999 + "end.",
    "function F(n: Integer): Boolean;\nbegin\n  if n <= 0 then Result := True else Result := "
    + "not " * 190 + "F(n - 1);\nend;\nbegin\n  F(31);\nend.",
    "function F(n: Integer): Integer;\nbegin\n  Result := 0;\n  if n > 0 then Result := F(n - 1)"
    + "+1" * 498 + ";\nend;\nbegin\n  F(31);\nend.",
    "function F(n: Integer): String;\nbegin\n  if n <= 0 then Result := 'x' else Result := "
    + nested("Trim", 190, "F(n - 1)") + ";\nend;\nbegin\n  Precio.Text := F(31);\nend.",
    "function F(n: Integer): String;\nbegin\n  if n <= 0 then Result := <" + "(" * 250 + "1"
    + ")" * 250 + "> else Result := F(n - 1);\nend;\nbegin\n  F(31);\nend.",
]
for script in long_scripts:
    put("fuzz_script", script)

LITERAL = re.compile(r'"((?:[^"\\]|\\.)*)"')


def c_bytes(literals):
    """The bytes of adjacent C string literals ("\x02" "01.250\r")."""
    out = b""
    for literal in LITERAL.findall(literals):
        out += literal.encode("latin-1").decode("unicode_escape").encode("latin-1")
    return out


# Scale replies: the frames of the scale tests' table, each after the byte
# that picks its protocol's reader.
PROTOCOLS = {"p": 0, "8217": 1, "SICS": 2, "continuo": 3}
scale_test = (root / "tests" / "scale" / "tst_scale.cpp").read_text(encoding="utf-8")
for protocol, literals in re.findall(
        r'row\("(?:[^"\\]|\\.)*",\s*"(p|8217|SICS|continuo)",\s*((?:"(?:[^"\\]|\\.)*"\s*)+),',
        scale_test):
    put("fuzz_scale_reply", bytes([PROTOCOLS[protocol]]) + c_bytes(literals))

# CSV files: the shapes of the CSV reader's tests.
csv_test = (root / "tests" / "labels" / "data" / "tst_csvsource.cpp").read_text(encoding="utf-8")
for literals in re.findall(r'QByteArray\(\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\)', csv_test):
    put("fuzz_csv", c_bytes(literals))
