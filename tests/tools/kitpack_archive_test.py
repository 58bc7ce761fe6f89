"""Kit archives written by `kitpack archive`, read by independent readers:
Python's zipfile (names, dates, compression, flags) and Info-ZIP's unzip
(listing and testing without a warning, also behind a stub)."""
import os
import subprocess
import tempfile
import time
import unittest
import zipfile

KITPACK = os.environ.get("KIT_KITPACK_BINARY", "kitpack")


def kitpack(*args, cwd):
    run = subprocess.run([KITPACK, "archive", *args], cwd=cwd, capture_output=True, timeout=60)
    return run.returncode, run.stdout.decode("utf-8"), run.stderr.decode("utf-8")


def cp866_name(info):
    """The stored bytes of a name zipfile read as CP437 (no UTF-8 mark)."""
    assert not info.flag_bits & 0x800, info.filename
    return info.filename.encode("cp437").decode("cp866")


class KitpackArchive(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def put(self, rel, data, when=None):
        path = os.path.join(self.dir, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        if when is not None:
            os.utime(path, (when, when))
        return path

    def local(self, *fields):
        return time.mktime(fields + (0, 0, -1))

    def test_names_dates_and_data_as_standard_readers_see_them(self):
        payload = bytes(range(256)) * 400
        self.put("in/kovra.dbf", payload, self.local(1999, 3, 5, 10, 11, 13))  # odd second
        self.put("in/forms/a.frm", b"form")
        self.put("in/Док/акт.txt", "акт".encode("cp866"))
        self.put("in/old.txt", b"old", self.local(1975, 6, 1, 12, 0, 0))    # before DOS dates
        os.makedirs(os.path.join(self.dir, "in/empty"))
        status, out, err = kitpack("KIT.DAT", "in/kovra.dbf", "in/forms", "in/Док", "in/old.txt",
                                   "in/empty", cwd=self.dir)
        self.assertEqual(status, 0, err)
        self.assertIn("4 file(s)", out)
        archive = os.path.join(self.dir, "KIT.DAT")
        with zipfile.ZipFile(archive) as z:
            infos = z.infolist()
            self.assertEqual([cp866_name(i) for i in infos],
                             ["KOVRA.DBF", "FORMS/", "FORMS/A.FRM", "ДОК/", "ДОК/АКТ.TXT",
                              "OLD.TXT", "EMPTY/"])
            byname = {cp866_name(i): i for i in infos}
            self.assertEqual(z.read(byname["KOVRA.DBF"]), payload)
            self.assertEqual(z.read(byname["ДОК/АКТ.TXT"]), "акт".encode("cp866"))
            self.assertEqual(byname["KOVRA.DBF"].compress_type, zipfile.ZIP_DEFLATED)
            self.assertEqual(byname["KOVRA.DBF"].date_time, (1999, 3, 5, 10, 11, 12))
            self.assertEqual(byname["OLD.TXT"].date_time, (1980, 1, 1, 0, 0, 0))
            self.assertIsNone(z.testzip())
        for command in (["unzip", "-l", archive], ["unzip", "-tq", archive]):
            run = subprocess.run(command, capture_output=True, timeout=60)
            self.assertEqual(run.returncode, 0, run.stdout + run.stderr)

    def test_a_stub_comes_first_and_the_offsets_count_from_the_start(self):
        stub = b"MZ" + bytes(5000)
        self.put("STUB.COM", stub)
        self.put("one.txt", b"one" * 1000)
        status, _, err = kitpack("KIT.EXE", "--stub", "STUB.COM", "one.txt", cwd=self.dir)
        self.assertEqual(status, 0, err)
        archive = os.path.join(self.dir, "KIT.EXE")
        with open(archive, "rb") as f:
            self.assertEqual(f.read(len(stub)), stub)
        # unzip warns (status 1) of bytes it has to skip; it must not need to.
        for command in (["unzip", "-l", archive], ["unzip", "-tq", archive]):
            run = subprocess.run(command, capture_output=True, timeout=60)
            self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        with zipfile.ZipFile(archive) as z:
            self.assertEqual(z.read("ONE.TXT"), b"one" * 1000)

    def test_what_the_extractor_would_refuse_is_refused_and_nothing_is_written(self):
        self.put("KIT.DAT", b"the previous archive")
        self.put("ok.txt", b"ok")
        self.put("long/longname1.txt", b"x")
        self.put("twice/A.TXT", b"x")
        self.put("other/a.txt", b"x")
        os.symlink(os.path.join(self.dir, "other"), os.path.join(self.dir, "dirlink"))
        cases = [
            (["ok.txt", "longname1.txt"], "longname1.txt"),                # missing
            (["ok.txt", "long"], "LONGNAME1.TXT".lower()),                  # not 8.3
            (["ok.txt", "twice/A.TXT", "other/a.txt"], "named twice"),
            (["ok.txt", "dirlink"], "link to a directory"),
            ([self.put("€.txt", b"x")], "not a DOS 8.3 name"),             # no CP866 form
            ([self.put("a b.txt", b"x")], "not a DOS 8.3 name"),
            ([self.put("con.txt", b"x")], "not a DOS 8.3 name"),
            (["ok.txt", "--stub", "missing.com"], "missing.com"),
        ]
        for args, why in cases:
            status, _, err = kitpack("KIT.DAT", *args, cwd=self.dir)
            self.assertEqual(status, 1, args)
            self.assertIn(why, err, args)
            with open(os.path.join(self.dir, "KIT.DAT"), "rb") as f:
                self.assertEqual(f.read(), b"the previous archive", args)
            self.assertEqual([n for n in os.listdir(self.dir) if n.startswith("KIT.DAT.")], [], args)
        status, _, _ = kitpack("KIT.DAT", cwd=self.dir)
        self.assertEqual(status, 2)


if __name__ == "__main__":
    unittest.main()
