"""Tables written by python3-dbf, read field by field by the table module
through `kitpack dbf`, give the same field definitions and values."""
import os
import subprocess
import sys
import tempfile
import unittest

try:
    import dbf
except ImportError:
    # The Debian package lives in the system interpreter's dist-packages.
    if os.path.exists("/usr/bin/python3") and os.path.realpath(sys.executable) != "/usr/bin/python3":
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    raise

KITPACK = os.environ.get("KIT_KITPACK_BINARY", "kitpack")


def kitpack_dbf(path):
    run = subprocess.run([KITPACK, "dbf", path], capture_output=True, timeout=60)
    return run.returncode, run.stdout.decode("utf-8"), run.stderr.decode("utf-8")


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def parse_listing(text):
    """(fields, records): fields as (name, type, length, decimals), records as
    (flag, [texts])."""
    lines = text.split("\n")
    assert lines[0].startswith("fields ")
    n = int(lines[0].split()[1])
    fields = []
    for line in lines[1:1 + n]:
        _, name, type_, length, decimals = line.split()
        fields.append((name, type_, int(length), int(decimals)))
    count = int(lines[1 + n].split()[1])
    records = []
    for line in lines[2 + n:2 + n + count]:
        head, rest = line[:8], line[8:]
        assert rest.startswith("|") and rest.endswith("|"), line
        records.append((head[7], rest[1:-1].split("|")))
    return fields, records


class PythonDbfTables(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.path = os.path.join(self.tmp.name, "people.dbf")

    def tearDown(self):
        self.tmp.cleanup()

    def make(self, field_specs, rows, delete=()):
        t = dbf.Table(self.path, field_specs, dbf_type="db3", codepage="cp866")
        t.open(dbf.READ_WRITE)
        for row in rows:
            t.append(row)
        for i in delete:
            dbf.delete(t[i])
        t.close()

    def test_fields_and_values_agree(self):
        rows = [("Иванов Пётр", 1999, 12.5, "x" * 253 + "y", True),
                ("Smith", -7, 0, "", False),
                ("ДИСК СЕРВЕРА", 2024, -3.25, "F:\\DATA\\", None)]
        self.make("NAME C(20); YEAR N(4,0); PRICE N(8,2); NOTE C(254); OK L", rows, delete=[1])
        before = read_bytes(self.path)
        status, out, err = kitpack_dbf(self.path)
        self.assertEqual(status, 0, err)
        fields, records = parse_listing(out)
        self.assertEqual(fields, [("NAME", "C", 20, 0), ("YEAR", "N", 4, 0), ("PRICE", "N", 8, 2),
                                  ("NOTE", "C", 254, 0), ("OK", "L", 1, 0)])
        self.assertEqual(len(records), len(rows))
        self.assertEqual([flag for flag, _ in records], [" ", "*", " "])
        for (flag, texts), row in zip(records, rows):
            name, year, price, note, ok = row
            # Every field comes back at its full width, as stored.
            self.assertEqual([len(t) for t in texts], [20, 4, 8, 254, 1])
            self.assertEqual(texts[0].rstrip(), name)
            self.assertEqual(int(texts[1]), year)
            self.assertAlmostEqual(float(texts[2]), price)
            self.assertEqual(texts[3].rstrip(), note)
            self.assertEqual(texts[4].strip() in ("T", "Y"), bool(ok))
        # Listing a table never changes it.
        self.assertEqual(read_bytes(self.path), before)

    def test_empty_table(self):
        self.make("KEY C(3); VAL C(5)", [])
        status, out, err = kitpack_dbf(self.path)
        self.assertEqual(status, 0, err)
        fields, records = parse_listing(out)
        self.assertEqual(fields, [("KEY", "C", 3, 0), ("VAL", "C", 5, 0)])
        self.assertEqual(records, [])

    def test_unreadable_table_names_the_error(self):
        with open(self.path, "wb") as f:
            f.write(b"\x83" + bytes(40))
        status, out, err = kitpack_dbf(self.path)
        self.assertEqual(status, 1)
        self.assertIn("dbf_error 2", err)


if __name__ == "__main__":
    unittest.main()
