"""An installation whose tables python3-dbf wrote: the installer's plan reads
its version records and settings, refuses or passes as the rules say, saves
the previous version, and leaves a saved paths.dbf that python3-dbf reads
back with blank server and personnel paths."""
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

START = os.environ.get("KIT_START_BINARY", "start")
KITPACK = os.environ.get("KIT_KITPACK_BINARY", "kitpack")

SIGNATURE = "KOVRA-KIT-DESCR-V1"


def kit_text(key_table, version_key):
    return "\n".join([SIGNATURE, "PYTHON KIT", "900", "600", "4", key_table, "1", "start.exe",
                      "2", "\\KOVRA", "data.let", "1", "16384", "0", "-", "kovra.srv",
                      "version", version_key]) + "\n"


def version_table(path, records):
    t = dbf.Table(path, "KOD C(3); NAME C(10); DATA D; VERS C(4)", dbf_type="db3",
                  codepage="cp866")
    t.open(dbf.READ_WRITE)
    for key, version in records:
        t.append((key, "program", None, version))
    t.close()


def paths_table(path, year, server, personnel):
    t = dbf.Table(path, "NAME C(20); VALUE C(60)", dbf_type="db3", codepage="cp866")
    t.open(dbf.READ_WRITE)
    for row in (("ТЕКУЩИЙ ГОД", year), ("ТЕКУЩИЙ МЕСЯЦ РАБОТЫ", "3"),
                ("ДИСК СЕРВЕРА", server), ("ПУТЬ К КОВРА-КАДРАМ", personnel)):
        t.append(row)
    t.close()


def paths_values(path):
    t = dbf.Table(path, codepage="cp866")
    t.open(dbf.READ_ONLY)
    values = {record.name.strip(): record.value.strip() for record in t}
    t.close()
    return values


def tree(root):
    out = {}
    for dirpath, dirnames, filenames in os.walk(root):
        for name in dirnames:
            out[os.path.relpath(os.path.join(dirpath, name), root)] = None
        for name in filenames:
            full = os.path.join(dirpath, name)
            if name != "INS_INFO.$$$":
                with open(full, "rb") as f:
                    out[os.path.relpath(full, root)] = f.read()
    return out


class PythonWrittenInstallation(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        base = self.tmp.name
        self.a, self.c, self.d, self.work = (os.path.join(base, n) for n in "acdw")
        for d in (self.a, self.c, self.d, self.work):
            os.makedirs(d)
        self.install = os.path.join(self.c, "KOVRA")
        os.makedirs(self.install)
        with open(os.path.join(self.a, "START.EXE"), "wb") as f:
            f.write(b"MZ")
        with open(os.path.join(self.install, "accounts.ntx"), "wb") as f:
            f.write(b"index")

    def tearDown(self):
        self.tmp.cleanup()

    def pack(self, key_table, version_key):
        text = os.path.join(self.work, "kit.txt")
        with open(text, "w", encoding="utf-8") as f:
            f.write(kit_text(key_table, version_key))
        subprocess.run([KITPACK, "pack", text, os.path.join(self.a, "KIT.###")], check=True,
                       timeout=60)

    def run_installer(self, keys, status=0):
        """Status 0: the run ended at a refusal; 3: the plan passed and the key
        script ran out where entry processing asks for diskette 2."""
        with open(os.path.join(self.work, "keys.txt"), "w") as f:
            f.write(keys)
        run = subprocess.run([START, "--screen", "none", "--keys", os.path.join(self.work, "keys.txt"),
                              "--drive", "A:=" + self.a, "--drive", "C:=" + self.c,
                              "--drive", "D:=" + self.d], capture_output=True, timeout=60)
        self.assertEqual(run.returncode, status, run.stderr)
        with open(os.path.join(self.c, "INS_INFO.$$$"), "rb") as f:
            return f.read().decode("cp866").replace("\r", "")

    def test_accounting_version_below_64_is_refused(self):
        self.pack("stand55b.dbf", "1")
        version_table(os.path.join(self.install, "stand55b.dbf"), [("1", "6.3")])
        before = tree(self.c)
        log = self.run_installer("Enter Enter Enter\n")
        self.assertIn("Error! Type= 10c", log)
        self.assertEqual(tree(self.c), before)
        plan = subprocess.run([KITPACK, "plan", os.path.join(self.a, "KIT.###"), self.install],
                              capture_output=True, timeout=60)
        self.assertEqual(plan.returncode, 1)
        self.assertIn("REFUSED: message 268", plan.stdout.decode("utf-8"))
        self.assertEqual(tree(self.c), before)

    def test_old_payroll_is_saved_and_the_saved_settings_are_blank(self):
        self.pack("stand55z.dbf", "2")
        version_table(os.path.join(self.install, "stand55z.dbf"), [("1", "9.9"), ("2", "9.5")])
        paths_table(os.path.join(self.install, "paths.dbf"), "1999", "D:\\SERVER\\", "D:\\KADRY")
        for year in ("G1998", "G1999"):
            os.makedirs(os.path.join(self.install, year))
        server = os.path.join(self.d, "SERVER")
        for year in ("G1998", "G1999"):
            os.makedirs(os.path.join(server, year))
        paths_table(os.path.join(server, "paths.dbf"), "1999", "", "")
        os.makedirs(os.path.join(self.d, "KADRY"))
        log = self.run_installer("Enter Enter Left Enter Enter\n", status=3)
        self.assertNotIn("Error!", log)
        self.assertIn("PATHdisk=3\n", log)
        with open(os.path.join(self.install, "VERSION"), "rb") as f:
            self.assertEqual(f.read(), b"95")
        saved = paths_values(os.path.join(self.c, "ZARP.99", "PATHS.DBF"))
        self.assertEqual(saved["ДИСК СЕРВЕРА"], "")
        self.assertEqual(saved["ПУТЬ К КОВРА-КАДРАМ"], "")
        working = paths_values(os.path.join(self.install, "paths.dbf"))
        self.assertEqual(working["ДИСК СЕРВЕРА"], "D:\\SERVER\\")
        self.assertEqual(working["ПУТЬ К КОВРА-КАДРАМ"], "D:\\KADRY")
        self.assertEqual(sorted(os.listdir(server)), ["G1999", "paths.dbf"])
        self.assertTrue(os.path.isdir(os.path.join(self.d, "KADR0.OLD")))


if __name__ == "__main__":
    unittest.main()
